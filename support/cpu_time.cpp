// CPU time a process has used; see cpu_time.h.
#include "support/cpu_time.h"

#include <stdlib.h>

#include <algorithm>

#include "support/files.h"

namespace {

// Under Wine, drive Z: maps to the Unix root, so this folder is Linux's /proc.
const wchar_t kLinuxProcesses[] = L"Z:\\proc\\";

bool IsNumber(const std::wstring& name)
{
    // An empty name does not count as a number.
    return !name.empty() && name.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// Calls visit with the name of every numbered entry of folder.
template <typename Visit>
void ForEachNumbered(const std::wstring& folder, Visit visit)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // A visit that returns false ends the search. Entries with names other than digits are
        // skipped.
        if (IsNumber(entry.cFileName) && !visit(std::wstring(entry.cFileName)))
            break;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// The Linux process id of the Wine process whose command line holds marker.
std::wstring FindLinuxProcess(const std::wstring& marker)
{
    // Each wide character is narrowed to a char, so the match holds for markers in ASCII.
    std::string wanted(marker.begin(), marker.end());
    std::wstring found;
    ForEachNumbered(kLinuxProcesses, [&](const std::wstring& pid) {
        std::string commandLine = ReadFileBytes(kLinuxProcesses + pid + L"\\cmdline");
        // cmdline separates its arguments with zero bytes. Spaces let a marker match across them.
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        // Requiring ".exe" as well skips a process whose command line names the marker but runs no
        // Windows program.
        if (commandLine.find(wanted) != std::string::npos && commandLine.find(".exe") != std::string::npos)
            found = pid;
        // Returning false once a process is found stops the scan at the first match.
        return found.empty();
    });
    return found;
}

double FileTimeMs(const FILETIME& time)
{
    // FILETIME counts 100 ns units, 10000 to the millisecond. Example: 25,000,000 units gives 2500
    // ms.
    return static_cast<double>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 10000.0;
}

}  // namespace

bool RunningOnWine()
{
    // The test is whether ntdll exports this name.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

double ProcessCpuMs(HANDLE process, const std::wstring& marker)
{
    if (!RunningOnWine()) {
        FILETIME created, exited, kernel, user;
        if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
            return -1;
        return FileTimeMs(kernel) + FileTimeMs(user);
    }
    std::wstring pid = FindLinuxProcess(marker);
    if (pid.empty())
        return -1;
    std::wstring tasks = kLinuxProcesses + pid + L"\\task\\";
    double nanoseconds = 0;
    bool any = false;
    ForEachNumbered(tasks, [&](const std::wstring& task) {
        // strtod takes the leading number of each thread's schedstat, and the threads are summed.
        // Example: 3e6 and 2e6 ns give 5 ms.
        nanoseconds += strtod(ReadFileBytes(tasks + task + L"\\schedstat").c_str(), nullptr);
        any = true;
        return true;
    });
    // Returns -1 when no task entry was read.
    return any ? nanoseconds / 1e6 : -1;
}
