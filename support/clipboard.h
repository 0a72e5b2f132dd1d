// The user's clipboard as a test fills, holds and reads it, always opened
// through a window: Wine lets two window-less opens share the clipboard,
// which would hide a holder.
#pragma once

#include <windows.h>

#include <string>

#include "support/window_thread.h"

// The clipboard held open by this thread for as long as this lives.
class OpenedClipboard {
public:
    OpenedClipboard();
    ~OpenedClipboard();
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool IsOpen() const { return open_; }

private:
    WindowThread window_;
    bool open_ = false;
};

// Puts text on the clipboard as the user's own; false when it could not.
bool PutUserTextOnClipboard(const std::wstring& text);
// The same through owner, which owns the clipboard afterwards (and is told
// when another program empties it).
bool PutTextOnClipboard(const std::wstring& text, HWND owner);
// The text on the clipboard ("(clipboard not available)" when it cannot be opened).
std::wstring UserTextOnClipboard();
