// The user's foreground lock time-out, which every delivery sets aside for
// a moment: many deliveries at once leave it as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

#include "job/foreground.h"

namespace {

UINT ReadTimeout()
{
    UINT timeout = 0;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    return timeout;
}

void WriteTimeout(UINT timeout)
{
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(timeout)),
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

// A top-level window of a thread of its own, so that bringing it to the
// foreground takes the procedure for other threads.
class OtherThreadWindow {
public:
    OtherThreadWindow()
    {
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this] {
            window_ = CreateWindowExW(0, L"STATIC", L"foreground test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                      100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            threadId_ = GetCurrentThreadId();
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            SetEvent(ready_);
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            DestroyWindow(window_);
        });
        WaitForSingleObject(ready_, 10000);
    }
    ~OtherThreadWindow()
    {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
        CloseHandle(ready_);
    }
    HWND Get() const { return window_; }

private:
    HANDLE ready_ = nullptr;
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
};

}  // namespace

TEST(ForegroundTest, DeliveriesAtOnceLeaveTheUsersTimeOutAsItWas)
{
    const UINT before = ReadTimeout();
    const UINT users = 123457;
    WriteTimeout(users);
    ASSERT_EQ(users, ReadTimeout()) << "the platform does not store the time-out";
    OtherThreadWindow window;
    ASSERT_NE(nullptr, window.Get());

    const int kDeliveries = 20;
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> deliveries;
    for (int i = 0; i < kDeliveries; ++i) {
        deliveries.emplace_back([&] {
            WaitForSingleObject(go, INFINITE);
            for (int n = 0; n < 5; ++n)
                BringWindowToForeground(window.Get());
        });
    }
    SetEvent(go);
    for (std::thread& delivery : deliveries)
        delivery.join();
    CloseHandle(go);
    EXPECT_EQ(users, ReadTimeout());
    WriteTimeout(before);
}
