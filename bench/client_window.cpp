// A client application's window inside the driver; see client_window.h.
#include "client_window.h"

#include <string.h>

#include "bench_names.h"
#include "core/scoped.h"
#include "stats.h"

// Waits up to 10 s for Run to create the window and signal ready_, so window() is normally set on
// return. All four events are manual-reset: once set, they stay set until something resets them.
ClientWindow::ClientWindow(const std::wstring& title, DWORD handleMs) : title_(title), handleMs_(handleMs)
{
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    arrived_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    allArrived_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Started only after the events exist, since Run and Take signal them.
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    WaitForSingleObject(ready_, 10000);
}

ClientWindow::~ClientWindow()
{
    // WindowProc answers WM_CLOSE with DestroyWindow; WM_DESTROY then posts a quit message that
    // ends Run's GetMessageW loop, letting the thread exit.
    PostMessageW(window_, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
    CloseHandle(ready_);
    CloseHandle(arrived_);
    CloseHandle(done_);
    CloseHandle(allArrived_);
}

void ClientWindow::Arm()
{
    // Manual-reset events stay set from the previous record, so without this reset the next
    // WaitArrival or WaitDone would return at once.
    ResetEvent(arrived_);
    ResetEvent(done_);
}

bool ClientWindow::WaitArrival(DWORD timeoutMs)
{
    return WaitForSingleObject(arrived_, timeoutMs) == WAIT_OBJECT_0;
}

bool ClientWindow::WaitDone(DWORD timeoutMs)
{
    return WaitForSingleObject(done_, timeoutMs) == WAIT_OBJECT_0;
}

void ClientWindow::ExpectRecords(size_t count)
{
    ScopedSrwLock lock(&lock_);
    received_.clear();
    expected_ = count;
    // The event is reset under the lock, so Take cannot compare against a half-updated count.
    ResetEvent(allArrived_);
}

bool ClientWindow::WaitRecords(DWORD timeoutMs)
{
    return WaitForSingleObject(allArrived_, timeoutMs) == WAIT_OBJECT_0;
}

std::vector<std::string> ClientWindow::Received()
{
    ScopedSrwLock lock(&lock_);
    return received_;
}

// Runs on the window thread. The arrival time is taken before anything else. strnlen keeps the
// path within cbData and stops it at the first null byte.
void ClientWindow::Take(const COPYDATASTRUCT* record)
{
    double now = NowMs();
    const char* bytes = static_cast<const char*>(record->lpData);
    std::string path(bytes, strnlen(bytes, record->cbData));
    arrivalMs_ = now;
    lastData_ = record->dwData;
    lastPath_ = path;
    {
        ScopedSrwLock lock(&lock_);
        received_.push_back(path);
        // Equality sets the event once, when the count is reached; with expected_ at 0 it is never
        // set, because the size is at least 1 after the push.
        if (received_.size() == expected_)
            SetEvent(allArrived_);
    }
    SetEvent(arrived_);
    // WindowProc returns only after this Sleep, so a sender blocked in SendMessage for WM_COPYDATA
    // waits handleMs_ longer.
    if (handleMs_ != 0) {
        Sleep(handleMs_);
        doneMs_ = NowMs();
    } else {
        doneMs_ = now;
    }
    SetEvent(done_);
}

LRESULT CALLBACK ClientWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // GWLP_USERDATA stays 0 until Run stores the pointer after creation, so earlier messages skip
    // Take.
    auto* self = reinterpret_cast<ClientWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self != nullptr) {
        self->Take(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return TRUE;
    }
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI ClientWindow::Run(LPVOID parameter)
{
    auto* self = static_cast<ClientWindow*>(parameter);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClientClass;
    RegisterClassW(&windowClass);  // fails harmlessly once registered
    self->window_ = CreateWindowExW(0, kClientClass, self->title_.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                    nullptr, nullptr, windowClass.hInstance, nullptr);
    SetWindowLongPtrW(self->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    MSG msg;
    // Makes the thread's message queue exist before ready_ is set, so a WM_CLOSE posted by the
    // destructor has a queue to land in.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(self->ready_);
    // GetMessageW returns 0 on WM_QUIT and -1 on error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
