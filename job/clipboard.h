// Clipboard mode's hand-over: the job path's block on the clipboard, put
// there by one delivery of this agent at a time, through a window of its
// own as the clipboard's owner.
#pragma once

#include <windows.h>

#include "job/payload.h"

// Opens the clipboard (waiting about a second for a program that holds it),
// checks window and format, empties it and puts the job path's block there
// under format; the clipboard is closed again on return. Returns 0, or the
// message of the failure: 61449 (not opened; the user's clipboard
// untouched), 61447 (the window is gone, or the path has no ANSI form),
// 61448.
UINT PutJobOnClipboard(UINT format, HWND window, const wchar_t* jobPath);
