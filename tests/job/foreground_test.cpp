// The user's foreground lock time-out, which every delivery sets aside for
// a moment: many deliveries at once leave it as it was, and the value
// stored in the user's profile is never written.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

#include "job/foreground.h"
#include "support/foreground.h"
#include "support/registry.h"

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

namespace {

const wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
const wchar_t kStoredTimeout[] = L"ForegroundLockTimeout";

DWORD StoredTimeout()
{
    return ReadRegistryValue(HKEY_CURRENT_USER, kDesktopKey, kStoredTimeout).number;
}

}  // namespace

// Set aside for the session only: an agent killed in the middle of a
// delivery leaves the stored value as the user set it. The stored value is
// made to differ from the session's, so a write of either shows.
TEST(ForegroundTest, DeliveriesNeverWriteTheStoredTimeOut)
{
    const UINT users = 54321;
    ForegroundLockTimeoutForTest timeout(users);
    ASSERT_EQ(users, StoredTimeout()) << "the platform stores the time-out elsewhere";
    const DWORD stored = 98765;
    ASSERT_TRUE(SetRegistryRaw(HKEY_CURRENT_USER, kDesktopKey, kStoredTimeout, REG_DWORD, &stored, sizeof(stored)));
    ForegroundWindow window;
    ASSERT_NE(nullptr, window.Handle());
    for (int n = 0; n < 3; ++n)
        BringWindowToForeground(window.Handle());
    EXPECT_EQ(stored, StoredTimeout());
    EXPECT_EQ(users, ReadForegroundLockTimeout());
}
