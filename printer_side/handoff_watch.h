// Waiting until an agent has taken a hand-off value: the printer side writes
// the next job under the same name only then, or the agent would never see
// the job the value held.
#pragma once

#include <windows.h>

#include "core/scoped.h"

// Watches HKLM\Software\Orsanto for changes rather than polling it, so that a
// taken value is noticed at once and a wait costs nothing meanwhile.
class HandOffWatch {
public:
    HandOffWatch();
    HandOffWatch(const HandOffWatch&) = delete;
    HandOffWatch& operator=(const HandOffWatch&) = delete;

    // True once valueName no longer exists; false after timeoutMs, or when
    // the key cannot be watched (it is missing or the system refuses).
    bool WaitUntilTaken(const wchar_t* valueName, DWORD timeoutMs);

private:
    ScopedRegKey key_;
    ScopedHandle changed_;  // auto-reset
};
