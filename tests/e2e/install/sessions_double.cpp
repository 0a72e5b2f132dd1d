// Sessions for orsanto-setup as a test names them, in place of the terminal
// services' list: ORSANTO_TEST_SESSIONS="1:root;7:ghost". Only this
// process's own user has a token (this machine's one user); any other
// user's token cannot be had.
#include "setup_sessions.h"

#include <stdlib.h>
#include <wchar.h>

std::vector<UserSession> UserSessions()
{
    std::vector<UserSession> sessions;
    const wchar_t* list = _wgetenv(L"ORSANTO_TEST_SESSIONS");
    std::wstring text = list != nullptr ? list : L"";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(L';', at);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring entry = text.substr(at, end - at);
        size_t colon = entry.find(L':');
        if (colon != std::wstring::npos)
            sessions.push_back({static_cast<DWORD>(wcstoul(entry.c_str(), nullptr, 10)), entry.substr(colon + 1)});
        at = end + 1;
    }
    return sessions;
}

HANDLE SessionUserToken(DWORD session)
{
    wchar_t self[256];
    DWORD size = ARRAYSIZE(self);
    for (const UserSession& entry : UserSessions()) {
        if (entry.id != session)
            continue;
        HANDLE token = nullptr;
        if (GetUserNameW(self, &size) && entry.user == self
            && OpenProcessToken(GetCurrentProcess(), TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY, &token))
            return token;
    }
    SetLastError(ERROR_NO_TOKEN);
    return nullptr;
}
