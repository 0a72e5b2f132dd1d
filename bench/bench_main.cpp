// orsanto-bench: measures the real agent against minimal programs that do
// only the unavoidable work, interleaved in the same run, and prints one
// "result" line per figure (scripts/bench.sh turns them into a table).
//
//   orsanto-bench.exe <figure> [jobs]    (figures: see kFigures; "steps": the step profile)
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include "figures.h"
#include "support/events.h"
#include "support/files.h"
#include "support/registry.h"

namespace {

struct FigureEntry {
    const wchar_t* name;
    int (*run)(int jobs);
};

const FigureEntry kFigures[] = {
    {L"handoff_latency", [](int jobs) { return RunHandoff(false, false, jobs); }},
    {L"handoff_latency_logged", [](int jobs) { return RunHandoff(true, false, jobs); }},
    {L"handoff_latency_design", [](int jobs) { return RunHandoff(false, true, jobs); }},
    {L"handoff_latency_logged_design", [](int jobs) { return RunHandoff(true, true, jobs); }},
    {L"burst", [](int) { return RunBurst(); }},
    {L"log_append", [](int) { return RunLogAppend(); }},
    {L"parallel_jobs", [](int) { return RunParallelJobs(); }},
    {L"idle_cpu", [](int) { return RunIdleCpu(); }},
    {L"growth_after_jobs", [](int) { return RunGrowthAfterJobs(); }},
    {L"startup", [](int) { return RunStartup(); }},
    // Measured together: each of these names prints them all.
    {L"rest_private_bytes", [](int) { return RunRest(); }},
    {L"rest_threads", [](int) { return RunRest(); }},
    {L"rest_private_bytes_after_jobs", [](int) { return RunRest(); }},
    {L"rest_threads_after_jobs", [](int) { return RunRest(); }},
    {L"rest_working_set", [](int) { return RunRest(); }},
    {L"rest_handles", [](int) { return RunRest(); }},
    {L"first_job_latency_design", [](int) { return RunFirstJob(); }},
    {L"steps", [](int) { return RunSteps(); }},
};

void PrintUsage()
{
    fprintf(stderr, "usage: orsanto-bench <figure> [jobs]; figures:");
    for (const FigureEntry& entry : kFigures)
        fprintf(stderr, " %ls", entry.name);
    fprintf(stderr, "\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* what = argc > 1 ? argv[1] : L"";
    int jobs = argc > 2 ? _wtoi(argv[2]) : 200;
    for (const FigureEntry& entry : kFigures) {
        if (wcscmp(entry.name, what) == 0) {
            int status = entry.run(jobs);
            ResetMainKey();
            return status;
        }
    }
    PrintUsage();
    return 2;
}
