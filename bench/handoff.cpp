// handoff_latency and its variants: the time from the print signal to the
// record's arrival in an open client window, agent against the hand-off
// baseline, one job at a time, A B B A. "logged" turns the log on for both;
// "design" has the baseline do the design's work too.
#include <stdio.h>

#include <vector>

#include "agent_control.h"
#include "baseline_control.h"
#include "bench_names.h"
#include "core/constants.h"
#include "figures.h"
#include "printer_side.h"
#include "report.h"
#include "support/copydata_window.h"
#include "support/events.h"
#include "support/files.h"
#include "support/registry.h"

namespace {

const char* FigureName(bool logged, bool design)
{
    if (design)
        return logged ? "handoff_latency_logged_design" : "handoff_latency_design";
    return logged ? "handoff_latency_logged" : "handoff_latency";
}

}  // namespace

int RunHandoff(bool logged, bool design, int jobs)
{
    const char* name = FigureName(logged, design);
    ConfigureCopyData(logged ? 1 : 0, kClientTitle0);
    DeleteFileW(kLogFilePath);
    std::wstring jobFolder = BenchDir(L"jobs");
    ClientWindow client(kClientTitle0, 0);
    Agent agent;
    Baseline baseline;
    if (!StartAgent(&agent) || !StartBaseline(&baseline, logged, design ? BaselineWork::kDesign : BaselineWork::kUnavoidable))
        return 1;
    HANDLE agentEvent = OpenAgentEvent();
    HANDLE baselineEvent = OpenBaselineEvent(baseline);
    std::wstring agentValue = UserName();

    std::vector<double> agentTimes, baselineTimes;
    int failures = 0;
    const int warmUp = 5;
    int jobId = 1;
    for (int i = 0; i < warmUp + jobs; ++i) {
        // A B B A: neither side always goes first.
        bool agentFirst = i % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            bool isAgent = (side == 0) == agentFirst;
            double latency = isAgent ? TimeOneJob(agentEvent, agentValue.c_str(), jobFolder, jobId++, &client)
                                     : TimeOneJob(baselineEvent, kBaselineValue, jobFolder, jobId++, &client);
            // Each job starts from the same state: both sides done with the
            // one before, the agent's job thread waiting for the next (jobs
            // that follow each other within its quiet second find it warm).
            if (isAgent)
                WaitUntilSettled(agent, 5000);
            else
                WaitUntilDone(baseline, 5000);
            if (latency < 0) {
                ++failures;
                continue;
            }
            if (i >= warmUp)
                (isAgent ? agentTimes : baselineTimes).push_back(latency);
        }
    }
    StopBaseline(&baseline);
    StopAgent(&agent);
    CloseHandle(agentEvent);
    CloseHandle(baselineEvent);
    DeleteFileW(kLogFilePath);
    DeleteFileW(kBaselineLog);
    if (failures != 0 || agentTimes.empty() || baselineTimes.empty()) {
        fprintf(stderr, "%s: %d jobs did not arrive\n", name, failures);
        return 1;
    }
    Spread a = Summarize(agentTimes), b = Summarize(baselineTimes);
    Figure figure = {name, "ms median", a.median, b.median, SpreadText(a, b, "ms"), a.median / b.median, 0, 0,
                     design ? "<= 1.10" : kInformationOnly, false};
    BlockRatios(agentTimes, baselineTimes, 10, &figure.ratioLow, &figure.ratioHigh);
    figure.met = design && figure.ratio <= 1.10;
    PrintFigure(figure);
    return 0;
}
