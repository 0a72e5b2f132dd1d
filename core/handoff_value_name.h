// For whom a job is, and so which value under HKLM\Software\Orsanto holds
// its path: the printer side writes the value by this rule, the agent reads
// it by the same one.
#pragma once

#include <windows.h>

#include "core/constants.h"

// A job thread runs a personal job (signalled on its user's event) or a
// shared one (the shared event, common to every agent). A system job is
// signalled on the personal event; an agent takes it when its own value is
// missing.
enum JobKind : DWORD {
    kPersonalJob = 0,
    kSharedJob = 1,
    kSystemJob = 2,
};

// "SYSTEM" for a system job; under legacy naming "Print Job"; else the
// user's name for a personal job and "Shared" for a shared one.
inline const wchar_t* HandOffValueName(JobKind kind, bool legacyNaming, const wchar_t* userName)
{
    if (kind == kSystemJob)
        return kSystemJobValue;
    if (legacyNaming)
        return kLegacyJobValue;
    return kind == kSharedJob ? kSharedJobValue : userName;
}
