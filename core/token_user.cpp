// Reads the user of a process token.
#include "core/token_user.h"

#include "core/scoped.h"

bool ReadTokenUser(HANDLE token, TokenUserInfo* user)
{
    DWORD needed = 0;
    return GetTokenInformation(token, TokenUser, user->buffer, sizeof(user->buffer), &needed) != FALSE;
}

namespace {

// A process's user never changes, and the agent judges every job file
// against it: read once, it saves three round trips to the system per job.
// A failed read is not kept, so the next call tries again.
SRWLOCK g_processUserLock = SRWLOCK_INIT;
TokenUserInfo g_processUser;
bool g_processUserRead = false;

}  // namespace

bool ReadProcessUser(TokenUserInfo* user)
{
    ScopedSrwLock lock(&g_processUserLock);
    if (!g_processUserRead) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return false;
        ScopedHandle scopedToken(token);
        if (!ReadTokenUser(token, &g_processUser))
            return false;
        g_processUserRead = true;
    }
    // The copy's SID lies in its own buffer, after the header.
    auto* header = reinterpret_cast<TOKEN_USER*>(user->buffer);
    *header = *reinterpret_cast<const TOKEN_USER*>(g_processUser.buffer);
    header->User.Sid = user->buffer + sizeof(TOKEN_USER);
    return CopySid(SECURITY_MAX_SID_SIZE, header->User.Sid, g_processUser.Sid()) != FALSE;
}

bool IsTrustedAccount(PSID sid, PSID user)
{
    return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)
        || (user != nullptr && EqualSid(sid, user));
}
