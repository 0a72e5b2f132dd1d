// The Unix side of Wine as tests see it; see unix_side.h.
#include "support/unix_side.h"

#include <windows.h>

#include "core/system_library.h"
#include "support/processes.h"
#include "support/text.h"
#include "support/wait.h"

// Wine's own export: the Unix path of a Windows path, on the process heap.
extern "C" char* CDECL wine_get_unix_file_name(LPCWSTR dosPath);

namespace {

constexpr DWORD kUnixCommandTimeoutMs = 10000;

}  // namespace

std::wstring UnixPath(const std::wstring& path)
{
    decltype(&wine_get_unix_file_name) toUnix = nullptr;
    if (!BindFunction(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name", &toUnix))
        return L"";
    char* unixPath = toUnix(path.c_str());
    if (unixPath == nullptr)
        return L"";
    std::wstring text = FromUtf8(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return text;
}

bool RunUnixCommands(const std::wstring& commands, const std::wstring& marker)
{
    std::wstring unixMarker = UnixPath(marker);
    PROCESS_INFORMATION process = {};
    if (unixMarker.empty()
        || !StartProcess(L"Z:\\bin\\sh",
                         // nothing of the test's output for it to hold
                         L"-c \"exec </dev/null >/dev/null 2>&1; " + commands + L" && touch " + unixMarker + L"\"",
                         &process))
        return false;
    return WaitUntil([&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; },
                     kUnixCommandTimeoutMs);
}
