// What a process holds, counted from outside: handles (also where Wine
// gives no count), the handles Wine leaves per WaitForInputIdle, threads,
// private bytes. Settled counts are taken once the number stops moving.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "support/agent.h"

// The process's handle count; counted in the system's handle list where
// GetProcessHandleCount gives 0 (as under Wine).
DWORD HandleCount(HANDLE process, DWORD processId);
DWORD HandleCount(const AgentProcess& agent);
// The handle count once it has stopped moving for a moment.
DWORD SettledHandleCount(const AgentProcess& agent);
// Handles Wine leaves in a process for each WaitForInputIdle it makes (it
// opens the other process's idle event and never closes it; 0 on Windows),
// measured with folder\progress.exe: the agent's count grows by this per
// wait, through no fault of its own.
DWORD HandlesLeftPerInputIdleWait(const std::wstring& folder);

std::set<DWORD> ThreadIds(DWORD processId);
DWORD CountThreads(DWORD processId);
// How long the agent's thread count must stay the same to count as settled:
// after a job, longer than its thread lives on after the delivery; after the
// start, longer than what it does once its events exist.
constexpr DWORD kJobSettleMs = 60;
constexpr DWORD kStartSettleMs = 500;
// The threads, or their count, once they have stayed the same for settleMs.
std::set<DWORD> SettledThreadIds(DWORD processId, DWORD settleMs, DWORD timeoutMs);
DWORD SettledThreadCount(DWORD processId, DWORD settleMs, DWORD timeoutMs);
// Waits until the agent has finished its start: its main thread alone waits
// on its events, with every handle of its start made (its thread and handle
// counts unchanged for kStartSettleMs). False when they have not settled so
// in timeoutMs.
bool WaitForAgentAtRest(const AgentProcess& agent, DWORD timeoutMs);
// Waits until the thread count has settled at threads (the agent is idle
// again: its main thread alone, once the threads kept for the next job have
// ended in the quiet).
bool WaitForThreads(DWORD processId, DWORD threads, DWORD timeoutMs);

// The file names of the libraries loaded in the process (the program left
// out), lower case, from a module snapshot; empty when the snapshot fails.
std::set<std::wstring> LoadedLibraryNames(DWORD processId);

// The process's private bytes (0 if the system does not say).
SIZE_T PrivateBytes(HANDLE process);

// Closes, inside another process, the first handle whose object's name
// contains namePart (the process must be open with PROCESS_DUP_HANDLE).
bool CloseHandleInProcess(HANDLE process, DWORD processId, const wchar_t* namePart);
