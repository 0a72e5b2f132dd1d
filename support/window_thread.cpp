// A window on a thread of its own; see window_thread.h.
#include "support/window_thread.h"

namespace {

constexpr DWORD kStartTimeoutMs = 10000;
constexpr DWORD kEndTimeoutMs = 5000;

}  // namespace

WindowThread::WindowThread(Options options) : options_(std::move(options))
{
    ready_ = CreateEventW(nullptr, TRUE /* manual reset */, FALSE, nullptr);
    // The thread uses this object's options_, window_ and ready_ until it ends. The destructor
    // waits up to 5 s for that end.
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
    if (thread_ != nullptr)
        WaitForSingleObject(ready_, kStartTimeoutMs);
}

WindowThread::~WindowThread()
{
    if (thread_ != nullptr) {
        // Posting works because Run makes the thread's queue before it signals ready_; WM_QUIT
        // ends its GetMessageW loop.
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, kEndTimeoutMs);
        CloseHandle(thread_);
    }
    CloseHandle(ready_);
}

LRESULT CALLBACK WindowThread::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // Keeps the WindowThread passed to CreateWindowExW. Messages that arrive before
        // WM_NCCREATE find no pointer and go to DefWindowProcW.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    LRESULT result = 0;
    if (self != nullptr && self->options_.handler && self->options_.handler(message, wParam, lParam, &result))
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI WindowThread::Run(LPVOID parameter)
{
    auto* self = static_cast<WindowThread*>(parameter);
    const Options& options = self->options_;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = Dispatch;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = options.windowClass.c_str();
    RegisterClassW(&windowClass);  // fails harmlessly once registered
    self->window_ = CreateWindowExW(0, options.windowClass.c_str(), options.title.c_str(), options.style, 0, 0,
                                    options.width, options.height, options.parent, nullptr /* menu */,
                                    windowClass.hInstance, self /* for WM_NCCREATE */);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
    SetEvent(self->ready_);
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and either ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The window is destroyed here because only the thread that created a window can destroy it.
    if (self->window_ != nullptr)
        DestroyWindow(self->window_);
    return 0;
}
