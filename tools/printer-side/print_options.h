// orsanto-print's command line: its options, its exit codes and their
// parsing.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/handoff_value_name.h"

enum ExitCode {
    kExitOk = 0,
    kExitUsage = 1,
    kExitNoAgent = 2,
    kExitRegistry = 3,
    kExitFile = 4,
    kExitNotTaken = 5,
    kExitFolderRefused = 6,
};

struct Options {
    JobKind kind = kPersonalJob;
    bool legacy = false;
    std::wstring user;
    DWORD session = 0;
    bool sessionGiven = false;
    int pages = 2;
    int jobs = 1;
    DWORD paceMs = 0;
    bool wait = true;
    bool stopAgent = false;
    DWORD timeoutMs = 10000;
    int firstJobId = 1;
    std::wstring folder;  // "" until given: the default then
    std::vector<std::wstring> emfFiles;  // given pages, used instead of drawn ones
};

// Returns kExitOk or kExitUsage (with a message); --help prints the usage
// and ends the program.
int ParseOptions(int argc, wchar_t** argv, Options* options);
