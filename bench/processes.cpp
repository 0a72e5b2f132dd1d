// Processes the bench starts and watches; see processes.h.
#include "processes.h"

#include <tlhelp32.h>

#include "agent_support.h"

bool StartProcess(const std::wstring& application, const std::wstring& arguments, PROCESS_INFORMATION* process)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The path is quoted so spaces in it keep it one argument; arguments follow after one
        // space, or nothing when empty. The line is rebuilt on each attempt and passed as a
        // writable buffer, since CreateProcessW may write into it.
        std::wstring commandLine = L"\"" + application + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        if (CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, process))
            return true;
        // Five attempts with a 200 ms pause after each failure, about 1 s of pauses before giving
        // up.
        Sleep(200);
    }
    return false;
}

void StopProcess(PROCESS_INFORMATION* process, const std::wstring& stopEvent)
{
    // A process that was never started or was already stopped is zeroed, so it is skipped and a
    // second call does nothing.
    if (process->hProcess == nullptr)
        return;
    SignalEvent(stopEvent);
    // The process gets 5 s to end after the signal; otherwise it is terminated with exit code 1
    // and given another 5 s.
    if (WaitForSingleObject(process->hProcess, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(process->hProcess, 1);
        WaitForSingleObject(process->hProcess, 5000);
    }
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
    *process = {};
}

DWORD CountThreads(DWORD processId)
{
    // A thread snapshot covers the whole system and ignores the process id, so threads are
    // filtered by owner below; a failed snapshot counts as 0.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    DWORD count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == processId;
    CloseHandle(snapshot);
    return count;
}

DWORD SettledThreadCount(DWORD processId, DWORD settleMs, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // since marks the last change. With settleMs 60, a count that changes 30 ms in restarts the 60
    // ms wait from then. The deadline caps everything, so a count still changing at timeoutMs is
    // returned as it stands.
    DWORD count = CountThreads(processId);
    ULONGLONG since = GetTickCount64();
    while (GetTickCount64() - since < settleMs && GetTickCount64() < deadline) {
        Sleep(1);
        DWORD now = CountThreads(processId);
        if (now != count) {
            count = now;
            since = GetTickCount64();
        }
    }
    return count;
}

bool WaitForThreads(DWORD processId, DWORD threads, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < deadline) {
        // Each try gets only what is left of the deadline, and a count that settles at another
        // number is tried again until time runs out.
        DWORD settled = SettledThreadCount(processId, kJobSettleMs, static_cast<DWORD>(deadline - GetTickCount64()));
        if (settled == threads)
            return true;
    }
    return false;
}
