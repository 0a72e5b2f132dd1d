// The agent's notification broadcasts as a client receives them: a hidden
// top-level window on its own thread records every one.
#pragma once

#include <windows.h>

#include <vector>

#include "support/window_thread.h"

struct Notification {
    WPARAM identifier;
    LPARAM code;
};

class NotificationListener {
public:
    NotificationListener();

    std::vector<Notification> Received() const;
    size_t Count(WPARAM identifier) const;
    // Waits for a broadcast of identifier (the first one is put in *found).
    bool WaitFor(WPARAM identifier, DWORD timeoutMs = 10000, Notification* found = nullptr) const;
    // Waits until count broadcasts of identifier have arrived.
    bool WaitForCount(WPARAM identifier, size_t count, DWORD timeoutMs = 15000) const;

private:
    bool Take(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    const UINT message_;
    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    std::vector<Notification> received_;
    WindowThread window_;  // last: it ends before what it writes to
};
