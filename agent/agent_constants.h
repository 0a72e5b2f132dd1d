// The main loop's and the job threads' tuning (how many jobs run at once,
// how long threads and waits linger; milliseconds unless said) and the
// texts they log.
#pragma once

#include <windows.h>

#include <stddef.h>

// Jobs that run at once. Any account can signal the print events, and each
// forged job may hold its thread in a client start, a message box or a wait
// for a window; beyond this, signals wait (the events stay signalled) until
// a job ends. Twice the eight slow clients served side by side that the
// parallel figure asks for, and room for a box of every report beside them.
constexpr size_t kJobLimit = 16;

constexpr size_t kIdleJobThreadLimit = 8;          // job threads kept waiting for the next job
constexpr size_t kUnreapedThreadLimit = 64;        // job threads listed since the last reap before a signal reaps
constexpr DWORD kIdleJobThreadLinger = 100;        // a job thread waiting below another, before it ends
constexpr DWORD kQuietJobThreadLinger = 1000;      // the last job thread waiting, before it ends: none at rest
constexpr DWORD kReapThreadsDelay = 20;            // quiet after a signal, before ended job threads are reaped
constexpr DWORD kWaitingThreadEndTimeout = 1000;   // job threads waiting for a job, at shutdown
constexpr DWORD kWaitFailureBackoff = 1000;        // after a failing event wait

// Activity log texts of the agent's start, main loop and end.
constexpr wchar_t kLogAgentStarted[] = L"Agent started.";
constexpr wchar_t kLogWaiting[] = L"Waiting for events.";
constexpr wchar_t kLogPrintJob[] = L"New print job received. Start processing thread.";
constexpr wchar_t kLogSharedJob[] = L"Shared print job received. Start processing thread.";
constexpr wchar_t kLogWaitFailedFormat[] = L"Waiting for events failed. Error # %d";
constexpr wchar_t kLogSuicide[] = L"Suicide.";
constexpr wchar_t kLogAgentExits[] = L"Agent exits.";
