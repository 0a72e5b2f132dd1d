// A visible window of the test's own that it can put in the foreground, so
// that a client coming to the front afterwards shows the agent's work.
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
