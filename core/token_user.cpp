// Reads the user of a process token.
#include "core/token_user.h"

#include "core/scoped.h"

bool ReadTokenUser(HANDLE token, TokenUserInfo* user)
{
    DWORD needed = 0;
    return GetTokenInformation(token, TokenUser, user->buffer, sizeof(user->buffer), &needed) != FALSE;
}

bool ReadProcessUser(TokenUserInfo* user)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    ScopedHandle scopedToken(token);
    return ReadTokenUser(token, user);
}
