// The real agent as the bench runs it; see agent_control.h.
#include "agent_control.h"

#include <stdio.h>

#include "bench_names.h"
#include "core/constants.h"
#include "printer_side.h"
#include "printer_side/agent_events.h"
#include "support/copydata_window.h"
#include "support/counts.h"
#include "support/events.h"
#include "support/files.h"
#include "support/registry.h"

namespace {

// Bounds the wait for the agent's thread count to settle after start-up: 10 seconds.
constexpr DWORD kThreadsSettledTimeoutMs = 10000;

}  // namespace

// The count recorded at the end becomes the rest figure that WaitUntilIdle compares against, so it
// is taken only after the agent has reported ready.
bool StartAgent(Agent* agent, const std::wstring& marker)
{
    // A left-over agent would own the events.
    EndRunningAgents();
    std::wstring folder = BenchDir(L"agent");
    if (!CopyProgram(folder, kAgentProgram)) {
        fprintf(stderr, "the agent cannot be copied into %ls (error %lu)\n", folder.c_str(), GetLastError());
        return false;
    }
    if (!StartReadyAgent(folder, Naming::Modern, agent, marker)) {
        fprintf(stderr, "the agent did not get ready\n");
        // A process that was started but never got ready is stopped here, so no stray agent keeps
        // the events for the next figure.
        StopAgent(agent);
        return false;
    }
    agent->idleThreads = SettledThreadCount(agent->processId, kStartSettleMs, kThreadsSettledTimeoutMs);
    return true;
}

bool WaitUntilIdle(const Agent& agent, DWORD timeoutMs)
{
    // False when the thread count has not come back to the rest figure within timeoutMs.
    return WaitForThreads(agent.processId, agent.idleThreads, timeoutMs);
}

void WaitUntilSettled(const Agent& agent, DWORD timeoutMs)
{
    // Only the wait matters here: the thread ids it returns are dropped.
    SettledThreadIds(agent.processId, kJobSettleMs, timeoutMs);
}

HANDLE OpenAgentEvent()
{
    // The personal event name of the modern naming, the one StartAgent starts the agent with.
    return OpenEventToSignal(PersonalEventName());
}

void ConfigureCopyData(DWORD log, const std::wstring& windowTitle)
{
    ResetMainKey();
    SetMainDword(kLogValue, log);
    SetMainDword(kMessageModeValue, 1);
    SetMainDword(kTransferModeValue, ORSANTO_TRANSFER_COPYDATA);
    SetMainDword(kMessageIdValue, 1);
    // Never started: the window is open before every job.
    SetMainString(kClientApplicationValue, std::wstring(kBenchRoot) + L"\\no-client.exe");
    SetMainString(kTargetWindowClassValue, kClientClass);
    SetMainString(kTargetWindowTitleValue, windowTitle);
}
