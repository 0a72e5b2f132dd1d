// The main loop's and the job threads' tuning: how many jobs run at once,
// and how long threads and waits linger. Milliseconds unless said.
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
