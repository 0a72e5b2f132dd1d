// Clipboard mode's hand-over. After EmptyClipboard the clipboard belongs to
// the window that opened it, and SetClipboardData is documented to fail for
// a clipboard without an owner, so each delivery opens it with a
// message-only window of its own. Clipboard managers and remote desktop
// sharing hold the clipboard for moments: an open is retried before the job
// is given up.
#include "job/transfer_clipboard.h"
#include "job/job_constants.h"

#include <string.h>

#include "core/constants.h"
#include "core/scoped.h"
#include "job/foreground.h"
#include "job/payload.h"

namespace {

// One delivery of this agent at a time, from open to close: the user's
// clipboard then never holds a mix of two jobs' steps.
SRWLOCK g_clipboardLock = SRWLOCK_INIT;

// A message-only window that owns the clipboard for one delivery.
class ClipboardOwner {
public:
    ClipboardOwner()
        : window_(CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0,
                                  HWND_MESSAGE,  // message-only: never shown, never enumerated
                                  nullptr, nullptr, nullptr))
    {
    }
    ~ClipboardOwner()
    {
        if (window_ != nullptr)
            DestroyWindow(window_);
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;
    HWND Get() const { return window_; }

private:
    HWND window_;
};

bool OpenClipboardPatiently(HWND owner)
{
    for (DWORD attempt = 1;; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        if (attempt == kClipboardOpenAttempts)
            return false;
        Sleep(kClipboardOpenRetryInterval);
    }
}

// Puts the payload on the open clipboard. Returns the message identifier of
// the failure, or 0.
UINT PutOnOpenClipboard(UINT format, HWND window, const JobPayload& payload)
{
    // Window and format are checked before the user's clipboard is emptied.
    if (!IsWindow(window))
        return kMsgTargetInaccessible;
    if (format == 0)
        return kMsgClipboardSetFailed;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(payload.bytes));
    void* data = block != nullptr ? GlobalLock(block) : nullptr;
    if (data == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return kMsgClipboardSetFailed;
    }
    memcpy(data, payload.bytes, sizeof(payload.bytes));
    GlobalUnlock(block);
    if (SetClipboardData(format, block) == nullptr) {
        GlobalFree(block);  // still ours: the clipboard did not take it
        return kMsgClipboardSetFailed;
    }
    return 0;
}

// Opens the clipboard (waiting about a second for a program that holds it),
// checks window and format, empties it and puts the job path's block there
// under format; the clipboard is closed again on return. Returns 0, or the
// message of the failure: kMsgClipboardOpenFailed (not opened; the user's
// clipboard untouched), kMsgTargetInaccessible (the window is gone, or the
// path has no ANSI form), kMsgClipboardSetFailed (no format, or the block
// not taken).
UINT PutJobOnClipboard(UINT format, HWND window, const wchar_t* jobPath)
{
    ScopedSrwLock oneAtATime(&g_clipboardLock);
    ClipboardOwner owner;
    if (owner.Get() == nullptr || !OpenClipboardPatiently(owner.Get()))
        return kMsgClipboardOpenFailed;
    JobPayload payload;
    UINT failure = ConvertJobPath(jobPath, &payload) ? PutOnOpenClipboard(format, window, payload)
                                                     : kMsgTargetInaccessible;
    // Closed before any report, so a message box never holds the clipboard;
    // the owner window goes after it.
    CloseClipboard();
    return failure;
}

}  // namespace

JobFailure DeliverByClipboard(const TransferJob& job)
{
    UINT message = ClampClipboardMessage(job.settings->messageId);
    UINT format = RegisterClipboardFormatW(job.settings->clipboardFormat);
    UINT failure = PutJobOnClipboard(format, job.window, job.jobPath);
    if (failure != 0) {
        // The user's clipboard is untouched when it could not be opened.
        JobCleanUp cleanUp = failure == kMsgClipboardOpenFailed ? kKeepJobFiles : kDeleteJobAndEmfFiles;
        return {failure, 0, cleanUp};
    }
    BringWindowToForeground(job.window);
    PostMessageW(job.window, message, 0, 0);
    return kNoFailure;
}
