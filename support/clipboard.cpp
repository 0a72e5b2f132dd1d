// The user's clipboard as a test fills, holds and reads it; see clipboard.h.
#include "support/clipboard.h"

#include <string.h>

#include "support/wait.h"

namespace {

// How long to keep retrying OpenClipboard while another program holds the clipboard.
constexpr DWORD kOpenTimeoutMs = 5000;

WindowThread::Options ClipboardUser()
{
    WindowThread::Options options(L"OrsantoTestClipboardUser", L"clipboard user");
    // A message-only window is never shown but can still open the clipboard and own it.
    options.parent = HWND_MESSAGE;
    return options;
}

// The clipboard is open.
bool SetClipboardText(const std::wstring& text)
{
    // EmptyClipboard must come before SetClipboardData; it makes the window that opened the
    // clipboard its owner.
    if (!EmptyClipboard())
        return false;
    // One more character is added for the terminating zero that CF_UNICODETEXT needs, so "ab"
    // gives 6 bytes.
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* chars = block != nullptr ? GlobalLock(block) : nullptr;
    if (chars == nullptr) {
        // This point is reached both when the allocation fails and when the lock fails.
        GlobalFree(block);
        return false;
    }
    memcpy(chars, text.c_str(), bytes);
    GlobalUnlock(block);
    if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
        GlobalFree(block);  // still ours when the clipboard did not take it
        return false;
    }
    // Once SetClipboardData succeeds, the system owns block, so it is not freed here.
    return true;
}

}  // namespace

OpenedClipboard::OpenedClipboard() : window_(ClipboardUser())
{
    // OpenClipboard is retried for up to five seconds, and open_ records whether it finally
    // succeeded.
    open_ = window_.Handle() != nullptr
        && WaitUntil([&] { return OpenClipboard(window_.Handle()) != FALSE; }, kOpenTimeoutMs);
}

OpenedClipboard::~OpenedClipboard()
{
    // The clipboard is closed only if this object opened it.
    if (open_)
        CloseClipboard();
}

bool PutUserTextOnClipboard(const std::wstring& text)
{
    OpenedClipboard clipboard;
    return clipboard.IsOpen() && SetClipboardText(text);
}

bool PutTextOnClipboard(const std::wstring& text, HWND owner)
{
    if (!WaitUntil([&] { return OpenClipboard(owner) != FALSE; }, kOpenTimeoutMs))
        return false;
    bool set = SetClipboardText(text);
    CloseClipboard();
    return set;
}

std::wstring UserTextOnClipboard()
{
    OpenedClipboard clipboard;
    if (!clipboard.IsOpen())
        return L"(clipboard not available)";
    std::wstring text;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* chars = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (chars != nullptr) {
        // The text is copied before the unlock. When no Unicode text is on the clipboard, the
        // result is an empty string.
        text = chars;
        GlobalUnlock(data);
    }
    return text;
}
