// The account a process token stands for, read into a buffer of the caller's
// (the agent judges job files against it; the installer's steps their own).
#pragma once

#include <windows.h>

// Room for a TOKEN_USER with the largest SID.
struct TokenUserInfo {
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    PSID Sid() const { return reinterpret_cast<const TOKEN_USER*>(buffer)->User.Sid; }
};

// The user of token; false (with the last error) if it cannot be read.
bool ReadTokenUser(HANDLE token, TokenUserInfo* user);

// The user of this process's own token, read from it once.
bool ReadProcessUser(TokenUserInfo* user);

// True when sid is SYSTEM, the Administrators group or user (which may be
// null): the accounts trusted with job files and the folder they lie in.
bool IsTrustedAccount(PSID sid, PSID user);
