// first_job_latency_design: the hand-off of the first job after a fresh
// start and 5 s of quiet, from the print signal to the record's arrival in
// an open client window, against the design baseline's first job after its
// own fresh start and the same quiet. Each pays for what it loads late.
// Both start side by side; who starts and goes first alternates.
#include <stdio.h>

#include <vector>

#include "agent_control.h"
#include "baseline_control.h"
#include "bench_names.h"
#include "figures.h"
#include "printer_side.h"
#include "report.h"
#include "support/copydata_window.h"
#include "support/events.h"

namespace {

// A first job varies far more than later ones on a busy machine (from 2 ms
// to over 100 ms while others build and test): the README says how far the
// ratio moves with this many rounds.
const int kRounds = 20;  // after one untimed round
const DWORD kQuietMs = 5000;
const DWORD kIdleTimeoutMs = 5000;
const double kGoal = 1.10;

bool StartBoth(bool agentFirst, Agent* agent, Baseline* baseline)
{
    auto startAgent = [&] { return StartAgent(agent); };
    auto startBaseline = [&] { return StartBaseline(baseline, false, BaselineWork::kDesign); };
    return agentFirst ? startAgent() && startBaseline() : startBaseline() && startAgent();
}

// The first job of each; a time stays negative when its record did not arrive.
void TimeFirstJobs(bool agentFirst, const Agent& agent, const Baseline& baseline, const std::wstring& folder,
                   int* jobId, ClientWindow* client, double* agentMs, double* baselineMs)
{
    HANDLE agentEvent = OpenAgentEvent();
    HANDLE baselineEvent = OpenBaselineEvent(baseline);
    std::wstring agentValue = UserName();
    for (int side = 0; side < 2; ++side) {
        if ((side == 0) == agentFirst) {
            *agentMs = TimeOneJob(agentEvent, agentValue.c_str(), folder, (*jobId)++, client);
            WaitUntilIdle(agent, kIdleTimeoutMs);
        } else {
            *baselineMs = TimeOneJob(baselineEvent, kBaselineValue, folder, (*jobId)++, client);
            WaitUntilDone(baseline, kIdleTimeoutMs);
        }
    }
    CloseHandle(agentEvent);
    CloseHandle(baselineEvent);
}

}  // namespace

int RunFirstJob()
{
    ConfigureCopyData(0, kClientTitle0);
    std::wstring folder = BenchDir(L"first-job");
    ClientWindow client(kClientTitle0, 0);
    std::vector<double> agentTimes, baselineTimes;
    int jobId = 1;
    for (int round = 0; round < kRounds + 1; ++round) {
        bool agentFirst = round % 2 == 0;
        Agent agent;
        Baseline baseline;
        bool started = StartBoth(agentFirst, &agent, &baseline);
        double agentMs = -1, baselineMs = -1;
        if (started) {
            Sleep(kQuietMs);
            TimeFirstJobs(agentFirst, agent, baseline, folder, &jobId, &client, &agentMs, &baselineMs);
        }
        StopBaseline(&baseline);
        StopAgent(&agent);
        if (agentMs < 0 || baselineMs < 0) {
            fprintf(stderr, "first_job_latency_design: %s\n",
                    started ? "a first job did not arrive" : "the agent or the baseline did not get ready");
            return 1;
        }
        if (round == 0)
            continue;
        agentTimes.push_back(agentMs);
        baselineTimes.push_back(baselineMs);
    }
    Spread a = Summarize(agentTimes), b = Summarize(baselineTimes);
    std::string spread = SpreadText(a, b, "ms") + Format("; %d fresh starts each, 5 s of quiet", kRounds);
    Figure figure = {"first_job_latency_design", "ms, first job", a.median, b.median, spread, a.median / b.median,
                     0, 0, Format("<= %.2f", kGoal), false};
    BlockRatios(agentTimes, baselineTimes, kRounds / 4, &figure.ratioLow, &figure.ratioHigh);
    figure.met = figure.ratio <= kGoal;
    PrintFigure(figure);
    return 0;
}
