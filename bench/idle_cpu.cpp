// idle_cpu: CPU time the agent uses in each of three 10 s windows of
// waiting, against the minimal program in the same windows; the ratio is
// agent / (baseline + 1 ms), met when 1 or less.
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "agent_control.h"
#include "baseline_control.h"
#include "bench_names.h"
#include "figures.h"
#include "report.h"
#include "support/counts.h"
#include "support/cpu_time.h"
#include "support/processes.h"

int RunIdleCpu()
{
    const int rounds = 3;
    const DWORD windowMs = 10000;
    ConfigureCopyData(0, kClientTitle0);
    std::wstring self = std::to_wstring(GetCurrentProcessId());
    std::wstring agentMarker = L"OrsantoBench_agent_" + self;
    Agent agent;
    if (!StartAgent(&agent, agentMarker))
        return 1;
    std::wstring minimalEvent = L"Global\\OrsantoBench_idle_" + self;
    PROCESS_INFORMATION minimal = {};
    if (!StartMinimal(&minimal, minimalEvent)) {
        StopAgent(&agent);
        return 1;
    }
    Sleep(1000);  // both are past start-up

    std::vector<double> agentCpu, minimalCpu, differences;
    auto agentCpuNow = [&] { return ProcessCpuMs(agent.process, agentMarker); };
    auto minimalCpuNow = [&] { return ProcessCpuMs(minimal.hProcess, minimalEvent); };
    double agentBefore = agentCpuNow(), minimalBefore = minimalCpuNow();
    bool measured = agentBefore >= 0 && minimalBefore >= 0;
    double startAgent = agentBefore, startMinimal = minimalBefore;
    for (int round = 0; round < rounds; ++round) {
        Sleep(windowMs);
        double agentNow = agentCpuNow(), minimalNow = minimalCpuNow();
        measured = measured && agentNow >= 0 && minimalNow >= 0;
        agentCpu.push_back(agentNow - agentBefore);
        minimalCpu.push_back(minimalNow - minimalBefore);
        differences.push_back((agentNow - agentBefore) - (minimalNow - minimalBefore));
        agentBefore = agentNow;
        minimalBefore = minimalNow;
    }
    StopAgent(&agent);
    StopProcess(&minimal, minimalEvent);
    if (!measured) {
        fprintf(stderr, "idle_cpu: the CPU time of a process could not be read\n");
        return 1;
    }
    // The goal is "no more than the baseline + 1 ms": the ratio compares
    // the agent with that allowance, so 1 or less meets it.
    Spread a = Summarize(agentCpu), b = Summarize(minimalCpu);
    double ratio = a.median / (b.median + 1.0);
    double low = 1e9, high = 0;
    for (size_t i = 0; i < agentCpu.size(); ++i) {
        low = std::min(low, agentCpu[i] / (minimalCpu[i] + 1.0));
        high = std::max(high, agentCpu[i] / (minimalCpu[i] + 1.0));
    }
    std::string spread = SpreadText(a, b, "ms") + Format("; start-up used agent %.1f, minimal %.1f ms; read from %s",
                                                          startAgent, startMinimal,
                                                          RunningOnWine() ? "Linux schedstat" : "GetProcessTimes");
    Figure figure = {"idle_cpu", "ms CPU per 10 s", a.median, b.median, spread, ratio, low, high,
                     "<= baseline + 1 ms", Median(differences) <= 1.0};
    PrintFigure(figure);
    return 0;
}
