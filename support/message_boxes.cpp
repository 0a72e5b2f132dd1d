// The agent's message boxes as a test finds, reads and closes them; see
// message_boxes.h.
#include "support/message_boxes.h"

#include <wchar.h>

#include "core/constants.h"
#include "support/wait.h"

namespace {

// A message box is a dialog of this class; its text is the static control
// with this identifier.
const wchar_t kDialogClass[] = L"#32770";
constexpr int kTextControl = 0xFFFF;
constexpr int kMostBoxes = 50;
constexpr DWORD kTextTimeoutMs = 2000;
constexpr DWORD kCloseTimeoutMs = 5000;
constexpr DWORD kCloseAllTimeoutMs = 2000;  // a box at a time

BOOL CALLBACK CollectBox(HWND window, LPARAM boxes)
{
    wchar_t className[32] = L"";
    wchar_t title[64] = L"";
    GetClassNameW(window, className, ARRAYSIZE(className));
    GetWindowTextW(window, title, ARRAYSIZE(title));
    if (wcscmp(className, kDialogClass) == 0 && wcscmp(title, kCaption) == 0)
        reinterpret_cast<std::vector<HWND>*>(boxes)->push_back(window);
    return TRUE;
}

void CloseBox(HWND box, DWORD timeoutMs)
{
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitUntil([&] { return !IsWindow(box); }, timeoutMs);
}

}  // namespace

HWND FindMessageBox()
{
    return FindWindowW(kDialogClass, kCaption);
}

std::vector<HWND> MessageBoxes()
{
    std::vector<HWND> boxes;
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

bool WaitForMessageBoxes(size_t count, DWORD timeoutMs)
{
    return WaitUntil([&] { return MessageBoxes().size() >= count; }, timeoutMs);
}

bool TakeMessageBox(std::wstring* text, DWORD timeoutMs)
{
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = FindMessageBox()) != nullptr; }, timeoutMs))
        return false;
    wchar_t buffer[2048] = L"";
    // The static control may be filled just after the box appears.
    WaitUntil([&] { return GetDlgItemTextW(box, kTextControl, buffer, ARRAYSIZE(buffer)) > 0; }, kTextTimeoutMs);
    if (text)
        *text = buffer;
    CloseBox(box, kCloseTimeoutMs);
    return true;
}

void CloseAllMessageBoxes()
{
    for (int i = 0; i < kMostBoxes; ++i) {
        HWND box = FindMessageBox();
        if (box == nullptr)
            return;
        CloseBox(box, kCloseAllTimeoutMs);
    }
}
