// The real agent as the bench runs it; see agent_control.h.
#include "agent_control.h"

#include <stdio.h>

#include "agent_support.h"
#include "bench_names.h"
#include "core/constants.h"
#include "core/settings.h"
#include "job/handoff.h"
#include "printer_side.h"
#include "processes.h"

std::wstring AgentEventName()
{
    wchar_t user[kUserNameChars];
    FetchUserName(user);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    EventNames names;
    ComposeEventNames(false, user, session, &names);
    return names.print;
}

std::wstring AgentValueName()
{
    wchar_t user[kUserNameChars];
    FetchUserName(user);
    return HandOffValueName(false, kPersonalJob, user);
}

HANDLE OpenAgentEvent()
{
    return OpenEventW(EVENT_MODIFY_STATE, FALSE, AgentEventName().c_str());
}

bool StartAgent(Agent* agent, const std::wstring& marker)
{
    // A left-over agent would own the events.
    SignalEvent(kKillEventName);
    for (int i = 0; i < 250 && EventExists(kKillEventName); ++i)
        Sleep(20);
    std::wstring path = BenchDir(L"agent") + L"\\" + kAgentProgram;
    CopyFileW((BinDir() + L"\\" + kAgentProgram).c_str(), path.c_str(), FALSE);
    if (!StartProcess(path, marker, &agent->process))
        return false;
    std::wstring event = AgentEventName();
    for (int i = 0; i < 1500; ++i) {
        if (EventExists(event)) {
            agent->idleThreads = SettledThreadCount(agent->process.dwProcessId, kStartSettleMs, 10000);
            return true;
        }
        if (WaitForSingleObject(agent->process.hProcess, 10) == WAIT_OBJECT_0)
            break;
    }
    fprintf(stderr, "the agent did not get ready\n");
    return false;
}

void StopAgent(Agent* agent)
{
    StopProcess(&agent->process, kKillEventName);
}

bool WaitUntilIdle(const Agent& agent, DWORD timeoutMs)
{
    return WaitForThreads(agent.process.dwProcessId, agent.idleThreads, timeoutMs);
}

void ConfigureCopyData(DWORD log, const std::wstring& windowTitle)
{
    ResetMainKey();
    SetMainDword(kLogValue, log);
    SetMainDword(kMessageModeValue, 1);
    SetMainDword(kTransferModeValue, kCopyDataMode);
    SetMainDword(kMessageIdValue, 1);
    // Never started: the window is open before every job.
    SetMainString(kClientApplicationValue, std::wstring(kBenchRoot) + L"\\no-client.exe");
    SetMainString(kTargetWindowClassValue, kClientClass);
    SetMainString(kTargetWindowTitleValue, windowTitle);
}
