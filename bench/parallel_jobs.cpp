// parallel_jobs: wall time from the first signal until the last of 8 clients
// has handled its record (each holds the sender 500 ms), over the same for
// one job. Job k goes to the window titled for k.
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "agent_control.h"
#include "bench_names.h"
#include "core/constants.h"
#include "figures.h"
#include "printer_side.h"
#include "printer_side/handoff_value.h"
#include "report.h"
#include "support/copydata_window.h"
#include "support/events.h"
#include "support/files.h"
#include "support/registry.h"

namespace {

const int kClients = 8;
const DWORD kHandleMs = 500;
const DWORD kArrivalTimeout = 15000;

std::wstring ClientTitle(int k)
{
    return kClientTitlePrefix + std::to_wstring(k);
}

}  // namespace

int RunParallelJobs()
{
    const int rounds = 6;
    ConfigureCopyData(0, kClientTitle0);
    std::wstring jobFolder = BenchDir(L"jobs");
    std::vector<std::unique_ptr<ClientWindow>> windows;
    for (int k = 0; k < kClients; ++k)
        windows.emplace_back(new ClientWindow(ClientTitle(k), kHandleMs));
    Agent agent;
    if (!StartAgent(&agent))
        return 1;
    HANDLE event = OpenAgentEvent();
    std::wstring value = UserName();
    int jobId = 1;

    // Jobs k = 0..count-1 go to client k; returns the wall time from the
    // first signal until the last client has handled its record.
    auto runJobs = [&](int count) -> double {
        double start = NowMs();
        for (int k = 0; k < count; ++k) {
            SetMainString(kTargetWindowTitleValue, ClientTitle(k));
            SetHandOffValue(value.c_str(), WriteJobFile(jobFolder, jobId++));
            windows[k]->Arm();
            SetEvent(event);
            // The job has read its settings once its record arrives; only
            // then may the next job's title be written.
            if (!windows[k]->WaitArrival(kArrivalTimeout))
                return -1;
        }
        double end = 0;
        for (int k = 0; k < count; ++k) {
            if (!windows[k]->WaitDone(kArrivalTimeout))
                return -1;
            end = std::max(end, windows[k]->doneMs());
        }
        WaitUntilIdle(agent, 10000);
        return end - start;
    };

    std::vector<double> one, all, ratios;
    bool failed = false;
    for (int round = 0; round < rounds + 1 && !failed; ++round) {
        double single = runJobs(1);
        double batch = runJobs(kClients);
        failed = single < 0 || batch < 0;
        if (round == 0 || failed)
            continue;
        one.push_back(single);
        all.push_back(batch);
        ratios.push_back(batch / single);
    }
    StopAgent(&agent);
    CloseHandle(event);
    if (failed) {
        fprintf(stderr, "parallel_jobs: a record did not arrive\n");
        return 1;
    }
    Spread a = Summarize(all), b = Summarize(one), r = Summarize(ratios);
    Figure figure = {"parallel_jobs", "ms wall, 8 jobs vs 1", a.median, b.median, SpreadText(a, b, "ms"),
                     a.median / b.median, r.low, r.high, "<= 1.5", false};
    figure.met = figure.ratio <= 1.5;
    PrintFigure(figure);
    return 0;
}
