// Processes the bench starts and watches: starting (retried), ending through
// an event, and counting a process's threads until the count settles.
#pragma once

#include <windows.h>

#include <string>

// Starts application with arguments after its quoted path; Wine can fail a
// start under load, so the bench retries its own launches.
bool StartProcess(const std::wstring& application, const std::wstring& arguments, PROCESS_INFORMATION* process);

// Signals stopEvent, waits a bounded time, then ends the process the hard
// way; closes its handles.
void StopProcess(PROCESS_INFORMATION* process, const std::wstring& stopEvent);

DWORD CountThreads(DWORD processId);

// How long the agent's thread count must stay the same to count as settled:
// after a job, longer than its thread lives on after the delivery and than
// the agent's quiet pause before it prepares for the next job; after the
// start, longer than the libraries it loads once its events exist.
constexpr DWORD kJobSettleMs = 60;
constexpr DWORD kStartSettleMs = 500;

// The process's thread count once it has stayed the same for settleMs.
DWORD SettledThreadCount(DWORD processId, DWORD settleMs, DWORD timeoutMs);

// Waits until the process's thread count has settled at threads.
bool WaitForThreads(DWORD processId, DWORD threads, DWORD timeoutMs);
