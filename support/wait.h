// Waiting for what another process or thread brings about: a condition
// polled until it holds or the time is up.
#pragma once

#include <windows.h>

constexpr DWORD kPollIntervalMs = 20;

// Polls condition every 20 ms until it holds or timeoutMs passes; true when
// it held.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(kPollIntervalMs);
    }
}
