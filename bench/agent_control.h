// The real agent as the bench runs it: a copy in a folder where no
// auxiliary program lies, the thread count it has while it only waits, and
// the delivery settings of the hand-off figures.
#pragma once

#include <windows.h>

#include <string>

#include "support/agent.h"

struct Agent : AgentProcess {
    DWORD idleThreads = 0;  // its thread count at rest
};

// Copies orsanto-agent.exe into kBenchRoot\agent and starts it; waits until
// its personal event exists and its thread count has settled. The agent
// ignores its command line; the bench puts a marker there to find the
// process's Linux counterpart. Stop it with StopAgent.
bool StartAgent(Agent* agent, const std::wstring& marker = L"");
// Waits until the agent is at rest again: its thread count back at
// idleThreads, every job thread ended in the quiet.
bool WaitUntilIdle(const Agent& agent, DWORD timeoutMs);
// Waits until the agent's threads have stopped coming and going after a job:
// its job thread waits for the next job (which then finds the agent warm) or
// has ended.
void WaitUntilSettled(const Agent& agent, DWORD timeoutMs);

// The agent's personal print event, opened to signal it; the caller closes it.
HANDLE OpenAgentEvent();

// Writes the delivery settings of the hand-off figures: copy-data mode,
// message mode, a client window of the bench, no client program to start.
void ConfigureCopyData(DWORD log, const std::wstring& windowTitle);
