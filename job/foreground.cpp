// The foreground procedure and the user's foreground lock time-out it sets
// aside. The time-out is set for the session only, never written to the
// user's profile nor broadcast: an agent killed between set and restore
// leaves the stored value alone, and SetForegroundWindow reads the session's.
// Two jobs that interleave their save and restore would still leave the
// session's protection off: the first delivery in saves and sets it, the
// last one out puts it back, under one lock, and the shutdown puts back what
// is still changed.
#include "job/foreground.h"

#include <atomic>

#include "core/constants.h"
#include "core/scoped.h"
#include "job/job_constants.h"

namespace {

SRWLOCK g_timeoutLock = SRWLOCK_INIT;
// Under the lock, but for the shutdown's reading when a thread does not let go.
std::atomic<UINT> g_savedTimeout{0};
std::atomic<size_t> g_deliveriesAside{0};  // deliveries with the time-out set aside
bool g_timeoutFrozen = false;              // the shutdown has put it back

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
                          0);  // the session's value only: no profile write, no broadcast
}

// The time-out is set to 0 for this delivery, unless another holds it at 0
// already; false once the shutdown has put it back.
bool SetTimeoutAside()
{
    ScopedSrwLock lock(&g_timeoutLock);
    if (g_timeoutFrozen)
        return false;
    // Saved and counted before the write, put back before the count drops:
    // a shutdown that reads them without the lock restores what it must.
    bool first = g_deliveriesAside == 0;
    if (first) {
        UINT saved = 0;
        SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved, 0);
        g_savedTimeout = saved;
    }
    ++g_deliveriesAside;
    if (first)
        WriteTimeout(0);
    return true;
}

// The last delivery with the time-out set aside puts it back.
void PutTimeoutBack()
{
    ScopedSrwLock lock(&g_timeoutLock);
    if (g_deliveriesAside == 1 && !g_timeoutFrozen)
        WriteTimeout(g_savedTimeout);
    --g_deliveriesAside;
}

}  // namespace

BOOL BringWindowToForeground(HWND window)
{
    if (!BelongsToOtherThread(window))
        return SetForegroundWindow(window);

    // Deliveries that overlap share one set-aside: none waits for another's
    // SetForegroundWindow, and jobs that overlap change the time-out twice
    // between them.
    bool setAside = SetTimeoutAside();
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

void RestoreForegroundLockTimeout()
{
    // The lock is held only for a few calls; a thread that does not let go
    // in time (stalled inside the system) does not hold the exit.
    ULONGLONG deadline = GetTickCount64() + kForegroundRestoreTimeout;
    bool locked = false;
    while (!(locked = TryAcquireSRWLockExclusive(&g_timeoutLock) != FALSE) && GetTickCount64() < deadline)
        Sleep(1);
    if (locked)
        g_timeoutFrozen = true;
    if (g_deliveriesAside != 0)
        WriteTimeout(g_savedTimeout);
    if (locked)
        ReleaseSRWLockExclusive(&g_timeoutLock);
}
