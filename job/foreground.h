// Bringing a window of another process to the foreground, which Windows
// refuses a background process unless the user's foreground lock time-out
// is set aside for a moment.
#pragma once

#include <windows.h>

// Saves the foreground lock time-out, sets it to 0, allows any process to
// set the foreground, presses and releases Alt when it is up, sets the
// window to the foreground and puts the time-out back. Overlapping calls
// share one set-aside: the first saves and sets, the last puts back; after
// RestoreForegroundLockTimeout none changes it.
BOOL BringWindowToForeground(HWND window);

// At shutdown: waits (bounded) for a thread that is changing the time-out,
// puts the user's value back if it is still changed, and keeps job threads
// from changing it again, so that ending them cannot leave it at 0.
void RestoreForegroundLockTimeout();
