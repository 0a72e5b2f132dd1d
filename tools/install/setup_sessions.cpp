// Sessions and their users through the terminal services calls.
#include "setup_sessions.h"

#include <wtsapi32.h>

namespace {

std::wstring SessionUser(DWORD session)
{
    wchar_t* name = nullptr;
    DWORD bytes = 0;
    if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &name, &bytes))
        return L"";
    std::wstring user = name != nullptr ? name : L"";
    WTSFreeMemory(name);
    return user;
}

}  // namespace

std::vector<UserSession> UserSessions()
{
    std::vector<UserSession> sessions;
    WTS_SESSION_INFOW* list = nullptr;
    DWORD count = 0;
    if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count))
        count = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (list[i].State != WTSActive && list[i].State != WTSDisconnected)
            continue;
        std::wstring user = SessionUser(list[i].SessionId);
        if (!user.empty())
            sessions.push_back({list[i].SessionId, user});
    }
    if (list != nullptr)
        WTSFreeMemory(list);
    // Windows always lists the services' session 0; a list without any
    // session says nothing (Wine lists none), so the console session is
    // taken as the one there is.
    if (count == 0) {
        DWORD console = WTSGetActiveConsoleSessionId();
        std::wstring user = console != 0xFFFFFFFF ? SessionUser(console) : L"";
        if (!user.empty())
            sessions.push_back({console, user});
    }
    return sessions;
}

HANDLE SessionUserToken(DWORD session)
{
    HANDLE token = nullptr;
    return WTSQueryUserToken(session, &token) ? token : nullptr;
}
