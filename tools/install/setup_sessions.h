// The sessions with a signed-in user, and that user's token: where the
// package starts an agent, and as whom.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct UserSession {
    DWORD id;
    std::wstring user;  // the account name, as the agent names its events
};

// Every session, active or disconnected, with a signed-in user.
std::vector<UserSession> UserSessions();

// The primary token of the user signed in to session; null (with the last
// error) when it cannot be had. Needs the installer's own account.
HANDLE SessionUserToken(DWORD session);
