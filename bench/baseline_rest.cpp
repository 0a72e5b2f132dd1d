// The least a program must do to wait for print jobs in a session: read one
// setting, the user name and the session, create three named events open to
// every account (the personal one named for the user and session, as the
// agent's), and block in one wait on them. Baseline of the figures at rest;
// signalling any of its events ends it.
//
//   orsanto-bench-rest.exe <event prefix>
//
// Its events are <prefix>_<user>_SESSION<n>, <prefix>_shared and
// <prefix>_kill, the last created last (the bench waits for it).
#include <windows.h>

#include <stdio.h>

#include "bench_names.h"
#include "core/constants.h"

namespace {

// What the agent reads first: whether it logs.
DWORD ReadLogSetting()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMainKeyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExW(key, kLogValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
    }
    return value;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR prefix, int)
{
    if (prefix[0] == L'\0')
        return 2;
    ReadLogSetting();
    wchar_t user[kUserNameChars];
    DWORD userChars = ARRAYSIZE(user);
    if (!GetUserNameW(user, &userChars))
        user[0] = L'\0';
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);

    wchar_t names[3][kPathChars];
    int chars[3] = {
        swprintf(names[0], kPathChars, L"%ls_%ls_SESSION%lu", prefix, user, static_cast<unsigned long>(session)),
        swprintf(names[1], kPathChars, L"%ls%ls", prefix, kRestSharedSuffix),
        swprintf(names[2], kPathChars, L"%ls%ls", prefix, kRestKillSuffix),
    };
    for (int count : chars) {
        if (count < 0 || static_cast<size_t>(count) >= kPathChars)
            return 2;
    }

    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
    HANDLE events[3] = {};
    for (int i = 0; i < 3; ++i) {
        events[i] = CreateEventW(&attributes, TRUE, FALSE, names[i]);
        if (events[i] == nullptr)
            return 1;
    }
    WaitForMultipleObjects(3, events, FALSE, INFINITE);
    for (HANDLE event : events)
        CloseHandle(event);
    return 0;
}
