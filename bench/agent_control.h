// The real agent as the bench runs it: a copy in a folder where no
// auxiliary program lies, started and stopped through its kill event, the
// names it waits on, and the delivery settings of the hand-off figures.
#pragma once

#include <windows.h>

#include <string>

struct Agent {
    PROCESS_INFORMATION process = {};
    DWORD idleThreads = 0;  // its thread count while it only waits
};

// Copies orsanto-agent.exe into kBenchRoot\agent and starts it; waits until
// its personal event exists and its thread count has settled. The agent
// ignores its command line; the bench puts a marker there to find the
// process's Linux counterpart.
bool StartAgent(Agent* agent, const std::wstring& marker = L"");
// Kill event, then a bounded wait, then the hard way.
void StopAgent(Agent* agent);
// Waits until the agent is idle again (its thread count back at idleThreads).
bool WaitUntilIdle(const Agent& agent, DWORD timeoutMs);

// The agent's personal print event of this account and session, and the
// hand-off value of a personal job.
std::wstring AgentEventName();
std::wstring AgentValueName();
// The personal event, opened to signal it; the caller closes it.
HANDLE OpenAgentEvent();

// Writes the delivery settings of the hand-off figures: copy-data mode,
// message mode, a client window of the bench, no client program to start.
void ConfigureCopyData(DWORD log, const std::wstring& windowTitle);
