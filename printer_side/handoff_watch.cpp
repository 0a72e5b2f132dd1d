// Waiting until an agent has taken a hand-off value; see handoff_watch.h.
#include "printer_side/handoff_watch.h"

#include "core/constants.h"

HandOffWatch::HandOffWatch() : changed_(CreateEventW(nullptr, FALSE /* auto-reset */, FALSE, nullptr))
{
    key_.Open(HKEY_LOCAL_MACHINE, kMainKeyPath, KEY_NOTIFY | KEY_QUERY_VALUE);
}

bool HandOffWatch::WaitUntilTaken(const wchar_t* valueName, DWORD timeoutMs)
{
    if (!key_.IsOpen() || !changed_.IsValid())
        return false;
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    ResetEvent(changed_.Get());
    for (;;) {
        // Armed before the look, so that a deletion in between still wakes.
        if (RegNotifyChangeKeyValue(key_.Get(), FALSE /* this key only */, REG_NOTIFY_CHANGE_LAST_SET, changed_.Get(),
                                    TRUE /* asynchronous */) != ERROR_SUCCESS)
            return false;
        if (RegQueryValueExW(key_.Get(), valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND)
            return true;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline || WaitForSingleObject(changed_.Get(), static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0)
            return false;
    }
}
