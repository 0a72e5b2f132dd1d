// The agent at rest: its private bytes and threads after start-up and 5 s of
// quiet against the rest baseline started beside it (rest_private_bytes,
// rest_threads), the same again after a burst of jobs and 5 s of quiet
// (..._after_jobs; the private bytes for information: what the jobs loaded,
// user32 first, stays loaded), its working set and handles for information,
// and the libraries each has loaded. All are measured in one run: naming any of
// these figures prints them all.
#include <stdio.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "agent_control.h"
#include "baseline_control.h"
#include "bench_names.h"
#include "core/scoped.h"
#include "figures.h"
#include "footprint.h"
#include "printer_side.h"
#include "report.h"
#include "support/copydata_window.h"
#include "support/events.h"

namespace {

const int kRounds = 5;
const DWORD kQuietMs = 5000;
const int kBurstJobs = 40;
const DWORD kTakenTimeoutMs = 10000;
const DWORD kArrivedTimeoutMs = 30000;
const double kPrivateGoal = 1.30;
const double kThreadsGoal = 1.0;

// Agent and baseline measured side by side at one moment.
struct Pair {
    Footprint agent;
    Footprint baseline;
};

struct Round {
    Pair atRest;
    Pair afterJobs;
    DWORD burstPeakThreads;
    std::vector<std::wstring> agentModules, baselineModules, agentModulesAfterJobs;
};

Pair MeasurePair(const Agent& agent, const PROCESS_INFORMATION& baseline)
{
    return {MeasureFootprint(agent.process, agent.processId),
            MeasureFootprint(baseline.hProcess, baseline.dwProcessId)};
}

// Hands kBurstJobs jobs to the agent back to back and waits until every
// record has arrived and the foreground lock time-out has been put back.
bool DeliverBurst(const Agent& agent, const std::wstring& folder, int* jobId, ClientWindow* client,
                  DWORD* peakThreads)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < kBurstJobs; ++i)
        paths.push_back(WriteJobFile(folder, (*jobId)++));
    ScopedHandle event(OpenAgentEvent());
    HandOffWatch watch;
    ThreadPeak threads;
    client->ExpectRecords(paths.size(), false /* no setting change: the time-out is set aside for the session */);
    threads.Start(agent.processId);
    bool delivered = event.IsValid()
        && HandOverBackToBack(event.Get(), UserName().c_str(), paths, &watch, kTakenTimeoutMs)
        && client->WaitRecords(kArrivedTimeoutMs);
    *peakThreads = threads.Stop();
    return delivered;
}

// One fresh start of both, side by side (who starts first alternates).
bool RunRound(int round, const std::wstring& folder, int* jobId, ClientWindow* client, Round* result)
{
    std::wstring prefix = L"Global\\OrsantoBench_rest_" + std::to_wstring(GetCurrentProcessId()) + L"_"
        + std::to_wstring(round);
    Agent agent;
    PROCESS_INFORMATION baseline = {};
    bool started = round % 2 == 0 ? StartAgent(&agent) && StartRestBaseline(&baseline, prefix)
                                  : StartRestBaseline(&baseline, prefix) && StartAgent(&agent);
    bool ok = started;
    if (ok) {
        Sleep(kQuietMs);
        result->atRest = MeasurePair(agent, baseline);
        result->agentModules = LoadedModules(agent.processId);
        result->baselineModules = LoadedModules(baseline.dwProcessId);
        ok = DeliverBurst(agent, folder, jobId, client, &result->burstPeakThreads);
    }
    if (ok) {
        Sleep(kQuietMs);
        result->afterJobs = MeasurePair(agent, baseline);
        result->agentModulesAfterJobs = LoadedModules(agent.processId);
    }
    StopAgent(&agent);
    StopProcess(&baseline, RestKillEvent(prefix));
    if (!started)
        fprintf(stderr, "rest: the agent or the baseline did not get ready\n");
    else if (!ok)
        fprintf(stderr, "rest: the burst of jobs was not delivered\n");
    return ok;
}

std::vector<double> Values(const std::vector<Round>& rounds, Pair Round::*when, Footprint Pair::*side,
                           double (*field)(const Footprint&))
{
    std::vector<double> values;
    for (const Round& round : rounds)
        values.push_back(field(round.*when.*side));
    return values;
}

double PrivateKiB(const Footprint& f) { return f.privateKiB; }
double WorkingSetKiB(const Footprint& f) { return f.workingSetKiB; }
double Threads(const Footprint& f) { return f.threads; }
double Handles(const Footprint& f) { return f.handles; }

// A figure of one measure at one moment; goal 0: for information.
void PrintRestFigure(const char* name, const char* unit, const std::vector<Round>& rounds, Pair Round::*when,
                     double (*field)(const Footprint&), double goal, const std::string& note)
{
    std::vector<double> agent = Values(rounds, when, &Pair::agent, field);
    std::vector<double> baseline = Values(rounds, when, &Pair::baseline, field);
    Spread a = Summarize(agent), b = Summarize(baseline);
    Figure figure = {name, unit, a.median, b.median, SpreadText(a, b, unit) + note, a.median / b.median, 0, 0,
                     goal == 0 ? kInformationOnly : Format("<= %.2f", goal), false};
    BlockRatios(agent, baseline, agent.size(), &figure.ratioLow, &figure.ratioHigh);
    figure.met = goal != 0 && figure.ratio <= goal;
    PrintFigure(figure);
}

std::string JoinNames(const std::vector<std::wstring>& names)
{
    std::wstring text;
    for (const std::wstring& name : names)
        text += (text.empty() ? L"" : L", ") + name;
    return text.empty() ? "none" : std::string(text.begin(), text.end());
}

std::vector<std::wstring> Without(const std::vector<std::wstring>& names, const std::vector<std::wstring>& others)
{
    std::vector<std::wstring> rest;
    std::set_difference(names.begin(), names.end(), others.begin(), others.end(), std::back_inserter(rest));
    return rest;
}

void PrintModules(const Round& round)
{
    PrintNote("libraries of the agent at rest", JoinNames(round.agentModules));
    PrintNote("libraries of the rest baseline at rest", JoinNames(round.baselineModules));
    PrintNote("the agent's beyond the baseline's, at rest",
              JoinNames(Without(round.agentModules, round.baselineModules)));
    PrintNote("the agent's added by the jobs", JoinNames(Without(round.agentModulesAfterJobs, round.agentModules)));
}

}  // namespace

int RunRest()
{
    ConfigureCopyData(0, kClientTitle0);
    std::wstring folder = BenchDir(L"rest");
    ClientWindow client(kClientTitle0, 0);
    std::vector<Round> rounds(kRounds);
    int jobId = 1;
    for (int i = 0; i < kRounds; ++i) {
        if (!RunRound(i, folder, &jobId, &client, &rounds[i]))
            return 1;
    }
    DWORD peak = 0;
    for (const Round& round : rounds)
        peak = std::max(peak, round.burstPeakThreads);
    std::string atRestNote = Format("; %d fresh starts side by side, 5 s of quiet", kRounds);
    std::string afterJobsNote = Format("; %d fresh starts, each after a burst of %d jobs (the agent had at most "
                                       "%lu threads) and 5 s of quiet",
                                       kRounds, kBurstJobs, static_cast<unsigned long>(peak));
    PrintRestFigure("rest_private_bytes", "KiB private", rounds, &Round::atRest, PrivateKiB, kPrivateGoal, atRestNote);
    PrintRestFigure("rest_threads", "threads", rounds, &Round::atRest, Threads, kThreadsGoal, atRestNote);
    PrintRestFigure("rest_private_bytes_after_jobs", "KiB private", rounds, &Round::afterJobs, PrivateKiB, 0,
                    afterJobsNote);
    PrintRestFigure("rest_threads_after_jobs", "threads", rounds, &Round::afterJobs, Threads, kThreadsGoal,
                    afterJobsNote);
    PrintRestFigure("rest_working_set", "KiB resident", rounds, &Round::atRest, WorkingSetKiB, 0, atRestNote);
    PrintRestFigure("rest_handles", "handles", rounds, &Round::atRest, Handles, 0, atRestNote);
    PrintModules(rounds.front());
    return 0;
}
