// startup: time from CreateProcessW until the agent's personal event can be
// opened, 20 starts each, against the minimal program; the minimal program
// also starts with the agent's libraries loaded first, to show what each adds.
#include <stdio.h>

#include <vector>

#include "agent_control.h"
#include "baseline_control.h"
#include "bench_names.h"
#include "core/constants.h"
#include "figures.h"
#include "printer_side.h"
#include "report.h"
#include "support/counts.h"
#include "support/events.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/registry.h"

namespace {

// A Wine process goes on tearing down after its handle is signalled and
// would slow the next start by 20 ms or so, at random.
constexpr DWORD kTeardownPause = 100;

// Starts program and returns the time until event can be opened; then ends
// the process through stopEvent and waits for it.
double TimeStart(const std::wstring& program, const std::wstring& arguments, const std::wstring& event,
                 const std::wstring& stopEvent)
{
    PROCESS_INFORMATION process = {};
    double start = NowMs();
    if (!StartProcess(program, arguments, &process))
        return -1;
    double ready = -1;
    for (int i = 0; i < 20000; ++i) {
        if (EventExists(event)) {
            ready = NowMs();
            break;
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
            break;
        Sleep(1);
    }
    StopProcess(&process, stopEvent);
    for (int i = 0; i < 500 && EventExists(event); ++i)
        Sleep(2);
    Sleep(kTeardownPause);
    return ready < 0 ? -1 : ready - start;
}

}  // namespace

int RunStartup()
{
    const int runs = 20;
    ConfigureCopyData(0, kClientTitle0);
    Agent probe;  // puts the agent's copy in place, warms the caches
    if (!StartAgent(&probe))
        return 1;
    StopAgent(&probe);
    std::wstring agentPath = BenchDir(L"agent") + L"\\" + kAgentProgram;
    std::wstring minimalPath = BenchProgram(kMinimalProgram);
    std::wstring minimalEvent = L"Global\\OrsantoBench_start_" + std::to_wstring(GetCurrentProcessId());
    std::wstring personal = PersonalEventName();

    const wchar_t* const libraries[] = {L"user32.dll", L"winspool.drv", L"user32.dll winspool.drv"};
    const int extras = ARRAYSIZE(libraries);
    std::vector<double> agentTimes, minimalTimes;
    std::vector<std::vector<double>> extraTimes(extras);
    for (int i = 0; i < runs + 1; ++i) {
        bool agentFirst = i % 2 == 0;
        double a = 0, m = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == agentFirst)
                a = TimeStart(agentPath, L"", personal, kKillEventName);
            else
                m = TimeStart(minimalPath, minimalEvent, minimalEvent, minimalEvent);
        }
        if (a < 0 || m < 0) {
            fprintf(stderr, "startup: a program did not get ready\n");
            return 1;
        }
        double extra = TimeStart(minimalPath, minimalEvent + L" " + libraries[i % extras], minimalEvent,
                                 minimalEvent);
        if (i == 0)
            continue;
        agentTimes.push_back(a);
        minimalTimes.push_back(m);
        extraTimes[i % extras].push_back(extra);
    }
    for (int e = 0; e < extras; ++e) {
        std::wstring name = libraries[e];
        PrintStep("start-up of the minimal program loading " + std::string(name.begin(), name.end()) + " (ms)",
                  Summarize(extraTimes[e]), "compare with the minimal program alone");
    }
    Spread a = Summarize(agentTimes), b = Summarize(minimalTimes);
    Figure figure = {"startup", "ms to event", a.median, b.median, SpreadText(a, b, "ms"), a.median / b.median, 0,
                     0, "<= 1.20", false};
    BlockRatios(agentTimes, minimalTimes, 4, &figure.ratioLow, &figure.ratioHigh);
    figure.met = figure.ratio <= 1.20;
    PrintFigure(figure);
    return 0;
}
