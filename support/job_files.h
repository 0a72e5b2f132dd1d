// Jobs as the printer side hands them over: a job description file with
// its EMF pages, the hand-off value and the signal.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Writes folder\name (UTF-16LE with byte-order mark) with "Document"/"JobID"
// and, when EMF files are given, "EMF"/"Count" and "File0".."FileN-1"; each
// EMF file is written as a real one-page metafile. extra is appended as it
// is. Returns the job file's path, "" when a file could not be written.
std::wstring WriteJobFile(const std::wstring& folder, const std::wstring& name, int jobId,
                          const std::vector<std::wstring>& emfFiles = {}, const std::wstring& extra = L"");

// Writes a real one-page metafile, as the printer side writes a job's pages.
bool WriteEmfFile(const std::wstring& path);

// A job that orsanto-print reports it has handed over, from its output
// lines "job <JobID>: <job path>".
struct PrintedJob {
    int jobId;
    std::wstring path;
};
std::vector<PrintedJob> PrintedJobs(const std::string& output);

// Writes the hand-off value and signals the event; false when the value
// cannot be written or no one waits on the event.
bool HandOff(const std::wstring& valueName, const std::wstring& jobPath, const std::wstring& event);
// A personal job of this account: its name as the value, the personal event.
bool HandOffPersonal(const std::wstring& jobPath);
