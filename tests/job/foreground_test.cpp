// The user's foreground lock time-out, which every delivery sets aside for
// a moment: many deliveries at once leave it as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

#include "job/foreground.h"
#include "support/foreground.h"

TEST(ForegroundTest, DeliveriesAtOnceLeaveTheUsersTimeOutAsItWas)
{
    const UINT users = 123457;
    ForegroundLockTimeoutForTest timeout(users);
    ASSERT_EQ(users, ReadForegroundLockTimeout()) << "the platform does not store the time-out";
    // A window of another thread, so that bringing it forward takes the
    // procedure for other threads.
    ForegroundWindow window;
    ASSERT_NE(nullptr, window.Handle());

    const int kDeliveries = 20;
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> deliveries;
    for (int i = 0; i < kDeliveries; ++i) {
        deliveries.emplace_back([&] {
            WaitForSingleObject(go, INFINITE);
            for (int n = 0; n < 5; ++n)
                BringWindowToForeground(window.Handle());
        });
    }
    SetEvent(go);
    for (std::thread& delivery : deliveries)
        delivery.join();
    CloseHandle(go);
    EXPECT_EQ(users, ReadForegroundLockTimeout());
}
