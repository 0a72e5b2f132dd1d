// The stand-in auxiliary programs and the fault helper as tests see them:
// the line each appends for every step it takes, and the settings file the
// stand-ins act on.
//
// A record is "<what>\t<own path>\t<argument>\t<process id>" (UTF-8, CR LF)
// in "<own file name>.log" beside the program; the argument is the job path
// the program was given.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct StandInRecord {
    std::wstring what;      // started, window, closed, finished, hang, crash
    std::wstring module;    // the program's own full path
    std::wstring argument;  // its command line after the program name
    DWORD processId = 0;
};

// In the stand-in: appends this program's record of what.
bool AppendStandInRecord(const wchar_t* what);

// In the test: the records of folder\program.
std::vector<StandInRecord> ReadStandInRecords(const std::wstring& folder, const std::wstring& program);
// Those with this what (and, when given, this argument).
std::vector<StandInRecord> StandInRecordsOf(const std::wstring& folder, const std::wstring& program,
                                            const std::wstring& what, const std::wstring* argument = nullptr);
bool WaitForStandInRecord(const std::wstring& folder, const std::wstring& program, const std::wstring& what,
                          const std::wstring& argument, DWORD timeoutMs = 20000);

// The settings file beside the stand-ins: one section per program, named
// after its file without extension (see tools/stand-ins/README.md).
extern const wchar_t kStandInSettingsFile[];
bool WriteStandInSettings(const std::wstring& folder, const std::wstring& text);
