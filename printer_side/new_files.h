// Files the printer side writes into its job folder: always created new,
// never through a link at their name, under names nobody can guess before
// they exist, and removed through their own handle when a job fails.
#pragma once

#include <windows.h>

#include <string>

#include "core/scoped.h"

// Characters of the random part of a name: 128 bits as lowercase hex.
constexpr size_t kRandomNameChars = 32;

// prefix, kRandomNameChars hex digits from the system's preferred random
// generator, then suffix: "job7-" and ".ini" give "job7-<32 hex>.ini".
// Returns ERROR_SUCCESS or the system's error.
DWORD RandomFileName(const std::wstring& prefix, const std::wstring& suffix, std::wstring* name);

// Creates the file at path, which must not exist: nothing at the name (a
// file, or a link, whose target it would otherwise write) is opened. *file
// is open for writing and deleting, shared with nobody. Returns
// ERROR_SUCCESS or the system's error (ERROR_FILE_EXISTS when something is
// there).
DWORD CreateNewFile(const std::wstring& path, ScopedHandle* file);

// Writes all bytes at the file's position; ERROR_SUCCESS or the error.
DWORD WriteAll(HANDLE file, const void* bytes, DWORD count);

// Creates path new (CreateNewFile) and writes count bytes into it. On
// success *file holds it open, so that the caller can still discard it
// (DiscardNewFile) if the job fails later; on failure nothing is left.
// Returns ERROR_SUCCESS or the system's error.
DWORD WriteNewFile(const std::wstring& path, const void* bytes, DWORD count, ScopedHandle* file);

// Marks a file made by CreateNewFile for deletion when its handle closes:
// the file itself goes, whatever its name has become since. Returns
// ERROR_SUCCESS or the system's error (the file then stays).
DWORD DiscardNewFile(HANDLE file);
