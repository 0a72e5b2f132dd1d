// The job description file as the printer side writes it: an INI file the
// agent reads with the profile functions, UTF-16LE with the byte-order mark.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/scoped.h"

// "[Document]" with "JobID", then, when pages are given, "[EMF]" with
// "Count" and "File0".."FileN-1" (the pages' full paths); extra (further
// sections or keys) follows as it is. Lines end in CR LF.
std::wstring JobDescriptionText(int jobId, const std::vector<std::wstring>& pages, const std::wstring& extra = L"");

// Writes that text to path, created new (CreateNewFile): a file or link
// already at the name is left as it is and the write fails with
// ERROR_FILE_EXISTS. Write the pages first and this file last: the agent
// may take the job as soon as it exists. On failure nothing is left at the
// name; on success *file holds the file open (shared with nobody: close it
// before the hand-off). Returns ERROR_SUCCESS or the system's error.
DWORD WriteNewJobDescription(const std::wstring& path, int jobId, const std::vector<std::wstring>& pages,
                             const std::wstring& extra, ScopedHandle* file);

// The same, closing the file. False when it cannot be written; *error: the
// system's error.
bool WriteJobDescription(const std::wstring& path, int jobId, const std::vector<std::wstring>& pages,
                         const std::wstring& extra, DWORD* error);
