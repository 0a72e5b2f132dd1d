// The foreground procedure and the user's foreground lock time-out it sets
// aside. The time-out is written to the user's profile, so two jobs that
// interleave their save and restore, or a kill between set and restore,
// would turn the user's focus protection off for good: the change is made by
// one thread at a time, and the shutdown puts back what is still changed.
#include "job/foreground.h"

#include <atomic>

#include "core/constants.h"
#include "core/scoped.h"

namespace {

constexpr UINT kWriteProfile = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;

SRWLOCK g_timeoutLock = SRWLOCK_INIT;
// Read by the shutdown without the lock when a job thread does not let go.
std::atomic<bool> g_timeoutChanged{false};
std::atomic<UINT> g_savedTimeout{0};
bool g_timeoutFrozen = false;  // under the lock: the shutdown has put it back

bool BelongsToOtherThread(HWND window)
{
    return GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId();
}

// Windows 2000 and later, and Windows Me, know AllowSetForegroundWindow.
bool HasAllowSetForegroundWindow()
{
    OSVERSIONINFOEXW extended = {};
    extended.dwOSVersionInfoSize = sizeof(extended);
    OSVERSIONINFOW* version = reinterpret_cast<OSVERSIONINFOW*>(&extended);
    if (!GetVersionExW(version)) {
        version->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!GetVersionExW(version))
            return false;
    }
    return version->dwMajorVersion > 4 || (version->dwMajorVersion == 4 && version->dwMinorVersion == 90);
}

bool IsAltKeyDown()
{
    BYTE keys[256];
    // A failed read counts as down: no keys are synthesised then.
    return !GetKeyboardState(keys) || (keys[VK_MENU] & 0x80) != 0;
}

void WriteTimeout(UINT timeout)
{
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(timeout)),
                          kWriteProfile);
}

// The lock is held.
void SetTimeoutAside()
{
    UINT saved = 0;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved, 0);
    g_savedTimeout = saved;
    g_timeoutChanged = true;
    WriteTimeout(0);
}

// The lock is held.
void PutTimeoutBack()
{
    WriteTimeout(g_savedTimeout);
    g_timeoutChanged = false;
}

BOOL CALLBACK ActivateIfOwnedBy(HWND window, LPARAM processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != 0 && owner == static_cast<DWORD>(processId)) {
        BringWindowToForeground(window);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL BringWindowToForeground(HWND window)
{
    if (!BelongsToOtherThread(window))
        return SetForegroundWindow(window);

    ScopedSrwLock lock(&g_timeoutLock);
    bool setAside = !g_timeoutFrozen;
    if (setAside)
        SetTimeoutAside();
    if (HasAllowSetForegroundWindow())
        AllowSetForegroundWindow(ASFW_ANY);
    if (!IsAltKeyDown()) {
        // An Alt press makes this thread the last input's owner, which the
        // foreground lock accepts.
        keybd_event(VK_MENU, 0, KEYEVENTF_EXTENDEDKEY, 0);
        keybd_event(VK_MENU, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    }
    BOOL result = SetForegroundWindow(window);
    if (setAside)
        PutTimeoutBack();
    return result;
}

void ActivateProcessWindow(DWORD processId)
{
    EnumWindows(ActivateIfOwnedBy, static_cast<LPARAM>(processId));
}

void RestoreForegroundLockTimeout()
{
    // A thread holds the lock only for a few calls; one that does not let
    // go in time (hung in SetForegroundWindow) does not hold the exit.
    ULONGLONG deadline = GetTickCount64() + kForegroundRestoreTimeout;
    bool locked = false;
    while (!(locked = TryAcquireSRWLockExclusive(&g_timeoutLock) != FALSE) && GetTickCount64() < deadline)
        Sleep(1);
    if (locked)
        g_timeoutFrozen = true;
    if (g_timeoutChanged)
        WriteTimeout(g_savedTimeout);
    if (locked)
        ReleaseSRWLockExclusive(&g_timeoutLock);
}
