// growth_after_jobs: the agent's private bytes and handles after 1,000 jobs
// (log and message mode on) over after the first 10, one job at a time.
#include <stdio.h>

#include "agent_control.h"
#include "bench_names.h"
#include "core/constants.h"
#include "figures.h"
#include "footprint.h"
#include "printer_side.h"
#include "report.h"
#include "support/copydata_window.h"
#include "support/events.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/registry.h"

int RunGrowthAfterJobs()
{
    const int first = 10;
    const int total = 1000;
    // Logging and message mode on, no auxiliary programs: every job writes
    // the log, broadcasts 61456, deletes its file and sends its record.
    ConfigureCopyData(1, kClientTitle0);
    DeleteFileW(kLogFilePath);
    std::wstring jobFolder = BenchDir(L"jobs");
    ClientWindow client(kClientTitle0, 0);
    Agent agent;
    if (!StartAgent(&agent))
        return 1;
    HANDLE event = OpenAgentEvent();
    std::wstring value = UserName();
    Footprint early = {}, late = {};
    for (int job = 1; job <= total; ++job) {
        if (TimeOneJob(event, value.c_str(), jobFolder, job, &client) < 0) {
            fprintf(stderr, "growth_after_jobs: job %d did not arrive\n", job);
            StopAgent(&agent);
            return 1;
        }
        // One job at a time, the agent done with it before the next signal;
        // both measurements find it at rest, its job threads ended.
        if (job != first && job != total) {
            WaitUntilSettled(agent, 5000);
        } else {
            WaitUntilIdle(agent, 5000);
            Sleep(200);
            (job == first ? early : late) = MeasureFootprint(agent.process, agent.processId);
        }
    }
    StopAgent(&agent);
    CloseHandle(event);
    DeleteFileW(kLogFilePath);

    Figure figure = {"growth_after_jobs", "KiB private", late.privateKiB, early.privateKiB,
                     Format("handles %lu -> %lu, working set %.0f -> %.0f KiB, threads %lu -> %lu",
                            static_cast<unsigned long>(early.handles), static_cast<unsigned long>(late.handles),
                            early.workingSetKiB, late.workingSetKiB, static_cast<unsigned long>(early.threads),
                            static_cast<unsigned long>(late.threads)),
                     late.privateKiB / early.privateKiB, late.privateKiB / early.privateKiB,
                     late.privateKiB / early.privateKiB, "<= 1.05, handles equal", false};
    figure.met = figure.ratio <= 1.05 && early.handles == late.handles && early.handles != 0;
    PrintFigure(figure);
    return 0;
}
