// A visible window of the test's own that it can put in the foreground, so
// that a client coming to the front afterwards shows the agent's work; and
// the user's foreground lock time-out, which the agent sets aside.
#pragma once

#include <windows.h>

#include "support/window_thread.h"

class ForegroundWindow {
public:
    ForegroundWindow();
    // Brings the window to the front; true once it is the foreground window.
    bool TakeForeground();
    HWND Handle() const { return window_.Handle(); }

private:
    WindowThread window_;
};

// The user's foreground lock time-out (stored in the profile).
UINT ReadForegroundLockTimeout();
void WriteForegroundLockTimeout(UINT timeout);

// Sets the time-out to a value of the test's own and puts back the one
// before when it goes.
class ForegroundLockTimeoutForTest {
public:
    explicit ForegroundLockTimeoutForTest(UINT value);
    ~ForegroundLockTimeoutForTest();
    ForegroundLockTimeoutForTest(const ForegroundLockTimeoutForTest&) = delete;
    ForegroundLockTimeoutForTest& operator=(const ForegroundLockTimeoutForTest&) = delete;

private:
    UINT before_;
};
