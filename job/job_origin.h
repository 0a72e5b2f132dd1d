// Whether a job may have come from the printer side: its job description
// file lies on a local drive and, for a job of this user, belongs to SYSTEM,
// the Administrators group or this user. Anyone who can write the main key
// could otherwise make this user's agent run, deliver and delete files of
// their choosing, or fetch a file from another host with this user's
// network credentials.
#pragma once

#include <windows.h>

#include "job/job_failure.h"

// True for a path on another host: a UNC path (\\host\share\..., also in
// its \\?\UNC\ form), a device path, or a drive the system reports as
// remote. A UNC path is judged by its text alone, never opened.
bool IsRemotePath(const wchar_t* path);

// True when owner is SYSTEM, the Administrators group or user.
bool IsTrustedJobOwner(PSID owner, PSID user);

// Refuses a job whose file lies on another host, and a job taken from a
// value other than "Shared" (shared jobs cross accounts by design) whose
// file's owner is not trusted or cannot be read; the reason is logged. A refused job ends
// with 61445 and access denied; nothing is deleted.
JobFailure CheckJobOrigin(const wchar_t* valueName, const wchar_t* jobPath);
