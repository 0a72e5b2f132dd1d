// CPU time of another process; see cpu_time.h.
#include "cpu_time.h"

#include <stdlib.h>

#include <algorithm>

#include "agent_support.h"

bool RunningOnWine()
{
    // Wine's ntdll exports wine_get_version; Windows' does not.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

namespace {

bool IsNumber(const std::wstring& name)
{
    return !name.empty() && name.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// The Linux process id of the Wine process whose command line holds marker.
std::wstring FindLinuxProcess(const std::wstring& marker)
{
    // Narrows each character one by one, so only plain ASCII markers match.
    std::string wanted(marker.begin(), marker.end());
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE)
        return L"";
    std::wstring found;
    do {
        std::wstring name = entry.cFileName;
        if (!IsNumber(name))
            continue;
        std::string commandLine = ReadFileBytes(L"Z:\\proc\\" + name + L"\\cmdline");
        // The arguments in cmdline are separated by null bytes; spaces let find search the whole
        // line. The first matching process is taken.
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        if (commandLine.find(wanted) != std::string::npos && commandLine.find(".exe") != std::string::npos) {
            found = name;
            break;
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

double FileTimeMs(const FILETIME& t)
{
    // FILETIME counts 100 ns units, 10,000 per ms: 25,000,000 becomes 2,500 ms.
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
}

}  // namespace

double ProcessCpuMs(HANDLE process, const std::wstring& marker)
{
    // Returns -1 when the times cannot be read. Under Wine the Linux process is found by marker,
    // because the handle cannot give its Linux id.
    if (!RunningOnWine()) {
        FILETIME created, exited, kernel, user;
        if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
            return -1;
        return FileTimeMs(kernel) + FileTimeMs(user);
    }
    std::wstring pid = FindLinuxProcess(marker);
    if (pid.empty())
        return -1;
    std::wstring tasks = L"Z:\\proc\\" + pid + L"\\task\\";
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((tasks + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return -1;
    double nanoseconds = 0;
    do {
        std::wstring name = entry.cFileName;
        if (IsNumber(name))
            nanoseconds += strtod(ReadFileBytes(tasks + name + L"\\schedstat").c_str(), nullptr);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return nanoseconds / 1e6;
}
