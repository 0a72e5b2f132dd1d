// A window on a thread of its own with its own message loop, so that it
// answers the agent (a broadcast, WM_COPYDATA, the clipboard, the
// foreground) while the thread that made it waits or blocks. The listener,
// the test's foreground and clipboard windows and the bench's client window
// are all made of it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class WindowThread {
public:
    // Runs on the window's thread for every message; true when it handled
    // the message (its result in *result), false to leave it to DefWindowProcW.
    using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)>;

    struct Options {
        Options(std::wstring className, std::wstring windowTitle)
            : windowClass(std::move(className)), title(std::move(windowTitle))
        {
        }
        std::wstring windowClass;  // registered here on first use
        std::wstring title;
        DWORD style = WS_OVERLAPPED;
        HWND parent = nullptr;     // HWND_MESSAGE for a message-only window
        int width = 200;
        int height = 100;
        Handler handler;           // none: the window does what DefWindowProcW does
    };

    // Returns once the window exists and its thread takes messages (or the
    // window could not be made: Handle() is null then).
    explicit WindowThread(Options options);
    // Ends the message loop; the window is destroyed on its own thread.
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    HWND Handle() const { return window_; }

private:
    static DWORD WINAPI Run(LPVOID self);
    static LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Options options_;
    HWND window_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
};
