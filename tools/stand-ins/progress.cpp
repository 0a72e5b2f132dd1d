// Stand-in progress indicator "progress.exe": a small window that shows the
// job being worked on and ends when the agent closes it.
#include "stand_in.h"

#include <string>

namespace {

constexpr wchar_t kWindowClass[] = L"Orsanto progress indicator";
// Set in the environment of the copy that an indicator hands its window to.
constexpr wchar_t kHandedOnVariable[] = L"ORSANTO_PROGRESS_HANDED_ON";
constexpr DWORD kHandOnReadyMs = 10000;

// With "HandOn=1": starts a copy of itself with the same command line, waits
// until the copy is ready (its window open) and ends, as an indicator that
// hands its window to another process does. True when this process is to
// end now.
bool HandedOn()
{
    if (ReadIntSetting(L"HandOn", 0) == 0 || GetEnvironmentVariableW(kHandedOnVariable, nullptr, 0) != 0)
        return false;
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, ARRAYSIZE(self)) == 0)
        return false;
    SetEnvironmentVariableW(kHandedOnVariable, L"1");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    std::wstring commandLine = GetCommandLineW();  // CreateProcessW may write to it
    PROCESS_INFORMATION copy;
    if (!CreateProcessW(self, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &copy))
        return false;
    WaitForInputIdle(copy.hProcess, kHandOnReadyMs);
    CloseHandle(copy.hThread);
    CloseHandle(copy.hProcess);
    AppendStandInRecord(L"handed-on");
    return true;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        AppendStandInRecord(L"closed");
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    AppendStandInRecord(L"started");
    if (HandedOn())
        return 0;
    // A delay here stands for an indicator that is slow to show its window.
    WaitAsConfigured();

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_WAIT);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassW(&windowClass))
        return 1;
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kWindowClass, L"Orsanto - processing print job",
                                  WS_POPUP | WS_CAPTION | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 480, 80, nullptr,
                                  nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    CreateWindowExW(0, L"STATIC", JobPathArgument(), WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS, 8, 8, 456, 20, window,
                    nullptr, instance, nullptr);
    AppendStandInRecord(L"window");

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
