// The client's window: lookup by class and title, launch and wait.
#include "job/target_window.h"
#include "job/job_constants.h"

#include "core/constants.h"
#include "core/scoped.h"
#include "core/text.h"

namespace {

const wchar_t* NullIfEmpty(const wchar_t* text)
{
    return IsEmptyText(text) ? nullptr : text;
}

// Polls for the window while the client runs, for at most a minute.
HWND PollForWindow(const DeliverySettings& settings, HANDLE client)
{
    ULONGLONG deadline = GetTickCount64() + kWindowPollLimit;
    for (;;) {
        HWND window = FindTargetWindow(settings.targetWindowClass, settings.targetWindowTitle);
        if (window != nullptr || GetTickCount64() >= deadline)
            return window;
        if (WaitForSingleObject(client, kWindowPollInterval) == WAIT_OBJECT_0)  // the client has exited
            return FindTargetWindow(settings.targetWindowClass, settings.targetWindowTitle);
    }
}

}  // namespace

HWND FindTargetWindow(const wchar_t* windowClass, const wchar_t* windowTitle)
{
    return FindWindowW(NullIfEmpty(windowClass), NullIfEmpty(windowTitle));
}

bool StartClient(const wchar_t* commandLine, PROCESS_INFORMATION* process)
{
    ClientCommandLine writable;  // the call may write to its command line
    if (!CopyText(writable.text, ARRAYSIZE(writable.text), commandLine))
        return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    return CreateProcessW(nullptr, writable.text,
                          nullptr, nullptr,        // process and thread security
                          FALSE,                   // inherit handles
                          NORMAL_PRIORITY_CLASS,
                          nullptr, nullptr,        // environment, current directory
                          &startup, process)
        != FALSE;
}

HWND LocateOrLaunchClient(const DeliverySettings& settings, const ClientCommandLine& commandLine,
                          bool pollUntilFound)
{
    HWND window = FindTargetWindow(settings.targetWindowClass, settings.targetWindowTitle);
    if (IsWindow(window))
        return window;

    ScopedProcess client;
    if (!StartClient(commandLine.text, &client.info))
        return window;
    if (WaitForInputIdle(client.info.hProcess, kClientReadyTimeout) == 0) {
        window = pollUntilFound ? PollForWindow(settings, client.info.hProcess)
                                : FindTargetWindow(settings.targetWindowClass, settings.targetWindowTitle);
    }
    return window;
}
