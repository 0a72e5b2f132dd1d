// orsanto-setup's console lines and its log. The log lies in the system's
// temporary folder, where users may create files too: it is opened without
// following a reparse point and written only when it is a plain file with
// one name, so no one can point these lines at another file.
#include "setup_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include <string>

#include "core/constants.h"
#include "core/scoped.h"
#include "core/text.h"

namespace {

constexpr wchar_t kLogName[] = L"\\Temp\\orsanto-setup.log";

const wchar_t* const kSentences[kExitCodeCount] = {
    L"done",
    L"bad usage",
    L"a property value the agent cannot use",
    L"the registry cannot be written",
    L"the activity log cannot be set up",
    L"the agent is not in the installation folder",
    L"the agent did not start",
    L"agents could not be stopped",
    L"an upgrade names another installation folder than the installed one",
    L"the installation folder's access list cannot be set",
};

wchar_t g_command[64] = L"";
void (*g_sink)(LineKind kind, const wchar_t* line) = nullptr;
wchar_t g_logPath[kPathChars] = L"";

// Opens the log (access: for appending, or to trim it); an invalid handle
// when it is not a plain file of one name (or cannot be opened).
HANDLE OpenLog(DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE)
{
    if (g_logPath[0] == L'\0')
        return INVALID_HANDLE_VALUE;
    ScopedHandle file(CreateFileW(g_logPath, access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr /* the folder's access list */,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!file.IsValid() || !GetFileInformationByHandle(file.Get(), &info) || info.nNumberOfLinks != 1
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return INVALID_HANDLE_VALUE;
    return file.Release();
}

// One UTF-8 line of the log: time, process, command, text.
void LogLine(const wchar_t* kind, const wchar_t* text)
{
    ScopedHandle file(OpenLog());
    if (!file.IsValid())
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t line[2300];
    FormatText(line, ARRAYSIZE(line), L"%04u-%02u-%02u %02u:%02u:%02u [%lu] %ls %ls%ls\r\n", now.wYear, now.wMonth,
               now.wDay, now.wHour, now.wMinute, now.wSecond, GetCurrentProcessId(), g_command, kind, text);
    char bytes[sizeof(line) * 2];
    int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, sizeof(bytes), nullptr, nullptr);
    DWORD written = 0;
    if (size > 1)
        WriteFile(file.Get(), bytes, static_cast<DWORD>(size - 1), &written, nullptr);
}

// Keeps the log bounded: past its limit, the newest half stays, from the
// start of a line. Through the handle checked, never by another path.
void TrimLog()
{
    ScopedHandle file(OpenLog(GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE));
    LARGE_INTEGER size = {};
    if (!file.IsValid() || !GetFileSizeEx(file.Get(), &size) || size.QuadPart <= kSetupLogMaxBytes)
        return;
    std::string kept(kSetupLogMaxBytes / 2, '\0');
    LARGE_INTEGER from = {};
    from.QuadPart = size.QuadPart - static_cast<LONGLONG>(kept.size());
    DWORD read = 0;
    if (!SetFilePointerEx(file.Get(), from, nullptr, FILE_BEGIN)
        || !ReadFile(file.Get(), &kept[0], static_cast<DWORD>(kept.size()), &read, nullptr))
        return;
    kept.resize(read);
    size_t lineStart = kept.find('\n');
    kept.erase(0, lineStart == std::string::npos ? kept.size() : lineStart + 1);
    LARGE_INTEGER start = {};
    DWORD written = 0;
    if (SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN)
        && WriteFile(file.Get(), kept.data(), static_cast<DWORD>(kept.size()), &written, nullptr))
        SetEndOfFile(file.Get());
}

void Say(FILE* stream, LineKind kind, const wchar_t* prefix, const wchar_t* format, va_list args)
{
    wchar_t text[2048];
    _vsnwprintf(text, ARRAYSIZE(text) - 1, format, args);
    text[ARRAYSIZE(text) - 1] = L'\0';
    (void)fwprintf(stream, stream == stderr ? L"orsanto-setup: %ls%ls\n" : L"%ls%ls\n", prefix, text);
    (void)fflush(stream);
    LogLine(prefix, text);
    if (g_sink != nullptr) {
        wchar_t line[2200];
        FormatText(line, ARRAYSIZE(line), L"%ls %ls%ls", g_command, prefix, text);
        g_sink(kind, line);
    }
}

}  // namespace

const wchar_t* ExitSentence(int exitCode)
{
    return exitCode >= 0 && exitCode < kExitCodeCount ? kSentences[exitCode] : L"unknown";
}

void StartReport(const wchar_t* command)
{
    FormatText(g_command, ARRAYSIZE(g_command), L"%ls", command);
    wchar_t windows[kPathChars];
    UINT n = GetSystemWindowsDirectoryW(windows, ARRAYSIZE(windows));
    if (n == 0 || n + wcslen(kLogName) >= ARRAYSIZE(g_logPath))
        return;
    FormatText(g_logPath, ARRAYSIZE(g_logPath), L"%ls%ls", windows, kLogName);
    TrimLog();
    LogLine(L"", L"started (orsanto-setup " ORSANTO_SETUP_VERSION L")");
}

void SetReportSink(void (*sink)(LineKind kind, const wchar_t* line))
{
    g_sink = sink;
}

const wchar_t* SetupLogPath()
{
    return g_logPath;
}

void Note(const wchar_t* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    va_list args;
    va_start(args, format);
    Say(stdout, LineKind::Note, L"", format, args);
    va_end(args);
}

void Warn(const wchar_t* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    va_list args;
    va_start(args, format);
    Say(stdout, LineKind::Warning, L"warning: ", format, args);
    va_end(args);
}

int Fail(int exitCode, const wchar_t* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    va_list args;
    va_start(args, format);
    Say(stderr, LineKind::Failure, L"", format, args);
    va_end(args);
    return exitCode;
}

int EndReport(int exitCode)
{
    wchar_t text[128];
    FormatText(text, ARRAYSIZE(text), L"exit code %d: %ls", exitCode, ExitSentence(exitCode));
    LogLine(L"", text);
    return exitCode;
}
