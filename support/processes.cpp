// Processes of tests, benchmarks and test programs; see processes.h.
#include "support/processes.h"

#include <tlhelp32.h>

#include "core/scoped.h"

namespace {

constexpr int kLaunchAttempts = 5;
constexpr DWORD kLaunchRetryMs = 200;
constexpr DWORD kEndWaitMs = 5000;
constexpr int kEndLooks = 5;          // looks at the process list at the most
constexpr DWORD kEndLookGapMs = 250;  // longer than a program takes to be listed once started
constexpr DWORD kPipeBytes = 4096;
constexpr DWORD kOutputPollMs = 10;

// CreateProcessW, tried again after a pause when it fails.
bool Launch(const wchar_t* program, const std::wstring& commandLine, bool inheritHandles, DWORD flags,
            STARTUPINFOW* startup, PROCESS_INFORMATION* process)
{
    for (int attempt = 1;; ++attempt) {
        std::wstring writable = commandLine;  // CreateProcessW may write to it
        if (CreateProcessW(program, &writable[0], nullptr, nullptr, inheritHandles, flags, nullptr /* environment */,
                           nullptr /* directory */, startup, process))
            return true;
        if (attempt == kLaunchAttempts)
            return false;
        Sleep(kLaunchRetryMs);
    }
}

// Drains the pipe while the program runs, so that a full pipe never blocks
// it, and stops once it has ended: a process it started (Wine's desktop
// process, for one) may hold the pipe's other end for much longer.
bool ReadUntilEnd(HANDLE pipe, HANDLE process, DWORD timeoutMs, std::string* text)
{
    std::string buffer(kPipeBytes, '\0');
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    bool ended = false;
    for (;;) {
        DWORD available = 0;
        DWORD read = 0;
        if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            if (!ReadFile(pipe, &buffer[0], available < kPipeBytes ? available : kPipeBytes, &read, nullptr))
                return ended;
            text->append(buffer, 0, read);
            continue;
        }
        if (ended || GetTickCount64() >= deadline)
            return ended;
        ended = WaitForSingleObject(process, kOutputPollMs) == WAIT_OBJECT_0;  // one more drain after the end
    }
}

// The exit code of a program that ended; -1 for one that did not, which is
// ended now.
int ExitCodeOrEnd(HANDLE process, bool ended)
{
    DWORD exitCode = static_cast<DWORD>(-1);
    if (ended)
        GetExitCodeProcess(process, &exitCode);
    else
        TerminateProcess(process, 1);
    return static_cast<int>(exitCode);
}

// Calls visit(process, id, image) for every other process that can be opened
// with access and whose image path can be read.
template <typename Visit>
void ForEachProcess(DWORD access, Visit visit)
{
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid())
        return;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId())
            continue;
        ScopedHandle process(OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process.IsValid())
            continue;
        wchar_t image[MAX_PATH * 2];
        DWORD chars = ARRAYSIZE(image);
        if (QueryFullProcessImageNameW(process.Get(), 0, image, &chars))
            visit(process.Get(), entry.th32ProcessID, std::wstring(image, chars));
    }
}

bool LiesIn(const std::wstring& image, const std::wstring& folder, const std::wstring& fileName)
{
    std::wstring prefix = folder + L"\\";
    if (image.size() <= prefix.size()
        || CompareStringOrdinal(image.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE /* ignore case */)
               != CSTR_EQUAL)
        return false;
    std::wstring name = image.substr(image.find_last_of(L'\\') + 1);
    return fileName.empty()
        || CompareStringOrdinal(name.c_str(), -1, fileName.c_str(), -1, TRUE /* ignore case */) == CSTR_EQUAL;
}

}  // namespace

bool StartProcess(const std::wstring& program, const std::wstring& arguments, PROCESS_INFORMATION* process)
{
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    return Launch(program.c_str(), commandLine, false, 0, &startup, process);
}

bool StartUnixProgram(const std::wstring& commandLine)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Wine runs a Unix program only when it is named on the command line,
    // not as the application name.
    if (!Launch(nullptr, commandLine, false, 0, &startup, &process))
        return false;
    if (process.hProcess != nullptr)
        CloseHandle(process.hProcess);
    return true;
}

int RunProgram(const std::wstring& commandLine, std::string* output, DWORD timeoutMs)
{
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return -1;
    ScopedHandle reader(readEnd);
    ScopedHandle writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    ScopedProcess process;
    bool started = Launch(nullptr, commandLine, true, CREATE_NO_WINDOW, &startup, &process.info);
    writer.Reset();  // only the program holds the write end now
    if (!started)
        return -1;
    std::string text;
    bool ended = ReadUntilEnd(readEnd, process.info.hProcess, timeoutMs, &text);
    if (output)
        *output = text;
    return ExitCodeOrEnd(process.info.hProcess, ended);
}

int RunProgramToFile(const std::wstring& commandLine, const std::wstring& outputFile, DWORD timeoutMs)
{
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    ScopedHandle output(CreateFileW(outputFile.empty() ? L"NUL" : outputFile.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_ALWAYS, 0, nullptr));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (output.IsValid()) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.Get();
        startup.hStdError = output.Get();
    }
    ScopedProcess process;
    bool started = Launch(nullptr, commandLine, output.IsValid(), CREATE_NO_WINDOW, &startup, &process.info);
    output.Reset();  // only the program holds the file now
    if (!started)
        return -1;
    bool ended = WaitForSingleObject(process.info.hProcess, timeoutMs) == WAIT_OBJECT_0;
    return ExitCodeOrEnd(process.info.hProcess, ended);
}

bool ProcessEnded(DWORD processId)
{
    ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    return !process.IsValid() || WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
}

std::vector<DWORD> ProcessesOf(const std::wstring& image)
{
    std::vector<DWORD> found;
    ForEachProcess(SYNCHRONIZE, [&](HANDLE process, DWORD processId, const std::wstring& path) {
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT
            && CompareStringOrdinal(path.c_str(), -1, image.c_str(), -1, TRUE /* ignore case */) == CSTR_EQUAL)
            found.push_back(processId);
    });
    return found;
}

void EndProcessesIn(const std::wstring& folder, const std::wstring& fileName)
{
    // A program whose start was under way (an agent ended while it started a
    // client) is listed only once its start is done; left running, it would
    // hold the test's output open. So the list is looked at again until a
    // look finds none.
    for (int look = 0; look < kEndLooks; ++look) {
        if (look > 0)
            Sleep(kEndLookGapMs);
        size_t ended = 0;
        ForEachProcess(PROCESS_TERMINATE | SYNCHRONIZE, [&](HANDLE process, DWORD, const std::wstring& image) {
            if (LiesIn(image, folder, fileName) && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process, 1);
                WaitForSingleObject(process, kEndWaitMs);
                ++ended;
            }
        });
        if (look > 0 && ended == 0)
            break;
    }
}
