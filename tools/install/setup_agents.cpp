// Stopping the agents of an installation folder and starting them again in
// every session, each with its own user's token.
#include "setup_agents.h"

#include <windows.h>

#include <tlhelp32.h>
#include <userenv.h>

#include <string>
#include <vector>

#include "core/constants.h"
#include "core/scoped.h"
#include "core/settings.h"
#include "printer_side/agent_events.h"
#include "setup_report.h"
#include "setup_sessions.h"

namespace {

constexpr wchar_t kAgentFileName[] = L"orsanto-agent.exe";
constexpr wchar_t kInteractiveDesktop[] = L"winsta0\\default";
constexpr DWORD kAgentEndTimeoutMs = 5000;  // agents end within a second or two of the kill event
constexpr DWORD kTerminateWaitMs = 2000;    // after TerminateProcess
constexpr DWORD kAgentReadyTimeoutMs = 10000;
constexpr DWORD kReadyPollMs = 50;

// The installation folder as given ("[INSTALLDIR]." from the package: the
// dot keeps the trailing backslash from escaping the closing quote), made
// full and without a trailing backslash.
bool FullFolder(const wchar_t* given, std::wstring* folder)
{
    wchar_t full[kPathChars];
    DWORD n = GetFullPathNameW(given, ARRAYSIZE(full), full, nullptr);
    if (n == 0 || n >= ARRAYSIZE(full))
        return false;
    *folder = full;
    while (folder->size() > 3 && folder->back() == L'\\')
        folder->pop_back();
    return true;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Handles of the running agents started from folder.
std::vector<HANDLE> OpenAgents(const std::wstring& folder)
{
    std::vector<HANDLE> agents;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid())
        return agents;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    std::wstring agentPath = folder + L"\\" + kAgentFileName;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (CompareStringOrdinal(entry.szExeFile, -1, kAgentFileName, -1, TRUE) != CSTR_EQUAL)
            continue;
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                     entry.th32ProcessID);
        if (process == nullptr)
            continue;
        wchar_t image[kPathChars];
        DWORD size = ARRAYSIZE(image);
        if (QueryFullProcessImageNameW(process, 0, image, &size) && SamePath(image, agentPath))
            agents.push_back(process);
        else
            CloseHandle(process);
    }
    return agents;
}

// Waits until every process has ended or the deadline has passed; returns
// how many are still running.
size_t WaitForEnd(const std::vector<HANDLE>& processes, ULONGLONG deadline)
{
    size_t running = 0;
    for (HANDLE process : processes) {
        ULONGLONG now = GetTickCount64();
        DWORD left = deadline > now ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(process, left) != WAIT_OBJECT_0)
            ++running;
    }
    return running;
}

// A kill event left signalled would end a new agent at once.
void ResetKillEventLeftSignalled()
{
    ScopedHandle kill(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kKillEventName));
    if (kill.IsValid() && WaitForSingleObject(kill.Get(), 0) == WAIT_OBJECT_0) {
        ResetEvent(kill.Get());
        Note(L"the kill event was left signalled: reset");
    }
}

struct Started {
    UserSession session;
    std::wstring personalEvent;
    ScopedProcess process;
};

// Starts agent in session as its user, with that user's environment, on the
// interactive desktop; false (said) when it cannot.
bool StartInSession(const std::wstring& agent, const std::wstring& folder, Started* started)
{
    const UserSession& session = started->session;
    ScopedHandle token(SessionUserToken(session.id));
    if (!token.IsValid()) {
        Fail(kExitAgentNotStarted, L"session %lu (%ls): the user's token cannot be had (error %lu)", session.id,
             session.user.c_str(), GetLastError());
        return false;
    }
    void* environment = nullptr;
    if (!CreateEnvironmentBlock(&environment, token.Get(), FALSE /* the user's own, nothing of ours */))
        environment = nullptr;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    wchar_t desktop[ARRAYSIZE(kInteractiveDesktop)];
    wcscpy(desktop, kInteractiveDesktop);
    startup.lpDesktop = desktop;
    std::wstring commandLine = L"\"" + agent + L"\"";
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_BREAKAWAY_FROM_JOB;  // outlives the installer's job
    BOOL ok = CreateProcessAsUserW(token.Get(), agent.c_str(), &commandLine[0], nullptr, nullptr,
                                   FALSE /* no handles */, flags, environment, folder.c_str(), &startup,
                                   &started->process.info);
    if (!ok && GetLastError() == ERROR_ACCESS_DENIED)  // a job that allows no breakaway
        ok = CreateProcessAsUserW(token.Get(), agent.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                                  flags & ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), environment,
                                  folder.c_str(), &startup, &started->process.info);
    DWORD error = GetLastError();
    if (environment != nullptr)
        DestroyEnvironmentBlock(environment);
    if (!ok) {
        Fail(kExitAgentNotStarted, L"session %lu (%ls): cannot start %ls (error %lu)", session.id,
             session.user.c_str(), agent.c_str(), error);
        return false;
    }
    return true;
}

// Ready once its personal event exists; an agent that ends first cannot
// serve its session (see the activity log or its message box).
bool WaitUntilReady(const Started& started, ULONGLONG deadline)
{
    for (;;) {
        if (AgentEventExists(started.personalEvent)) {
            Note(L"session %lu (%ls): agent started (process %lu)", started.session.id, started.session.user.c_str(),
                 started.process.info.dwProcessId);
            return true;
        }
        if (WaitForSingleObject(started.process.info.hProcess, kReadyPollMs) == WAIT_OBJECT_0) {
            Fail(kExitAgentNotStarted, L"session %lu (%ls): the agent ended at start-up", started.session.id,
                 started.session.user.c_str());
            return false;
        }
        if (GetTickCount64() >= deadline) {
            Note(L"session %lu (%ls): agent started but not ready yet", started.session.id,
                 started.session.user.c_str());
            return true;
        }
    }
}

}  // namespace

int StopAgents(const wchar_t* givenFolder)
{
    std::wstring folder;
    if (!FullFolder(givenFolder, &folder))
        return Fail(kExitUsage, L"not a folder: %ls", givenFolder);
    // The agents are listed before the signal, so that one that ends at
    // once is still counted as ended rather than missed.
    std::vector<HANDLE> agents = OpenAgents(folder);
    if (agents.empty()) {
        // The event is the whole machine's: agents of other installations
        // are left alone.
        Note(L"no agent runs from %ls", folder.c_str());
        return kExitOk;
    }
    ScopedHandle kill(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kKillEventName));
    if (kill.IsValid())
        SetEvent(kill.Get());
    size_t running = WaitForEnd(agents, GetTickCount64() + kAgentEndTimeoutMs);
    // Agents never reset the event, and a new agent ends at once while it is
    // signalled: reset it before anyone can start one.
    if (kill.IsValid())
        ResetEvent(kill.Get());
    kill.Reset();

    // An agent that did not end would keep its files in use: the package
    // cannot replace or remove them.
    size_t left = 0;
    if (running > 0) {
        for (HANDLE agent : agents) {
            if (WaitForSingleObject(agent, 0) != WAIT_OBJECT_0)
                TerminateProcess(agent, 1);
        }
        left = WaitForEnd(agents, GetTickCount64() + kTerminateWaitMs);
    }
    for (HANDLE agent : agents)
        CloseHandle(agent);
    Note(L"%u agent(s) from %ls stopped, %u of them ended by force", static_cast<unsigned>(agents.size() - left),
         folder.c_str(), static_cast<unsigned>(running - left));
    if (left > 0)
        return Fail(kExitAgentsLeft, L"%u agent(s) from %ls could not be stopped", static_cast<unsigned>(left),
                    folder.c_str());
    return kExitOk;
}

int StartAgents(const wchar_t* givenFolder)
{
    std::wstring folder;
    if (!FullFolder(givenFolder, &folder))
        return Fail(kExitUsage, L"not a folder: %ls", givenFolder);
    std::wstring agent = folder + L"\\" + kAgentFileName;
    if (GetFileAttributesW(agent.c_str()) == INVALID_FILE_ATTRIBUTES)
        return Fail(kExitAgentNotFound, L"%ls not found", agent.c_str());
    std::vector<UserSession> sessions = UserSessions();
    if (sessions.empty()) {
        Note(L"no user is signed in: the agents start at the next logon");
        return kExitOk;
    }
    ResetKillEventLeftSignalled();

    bool legacy = QueryLegacyNaming();
    std::vector<Started> started(sessions.size());
    size_t count = 0;
    int result = kExitOk;
    for (const UserSession& session : sessions) {
        std::wstring personalEvent;
        if (!AgentEventName(AgentEvent::Personal, legacy, session.user, session.id, &personalEvent)) {
            result = Fail(kExitAgentNotStarted, L"session %lu: the user name \"%ls\" is too long for an event name",
                          session.id, session.user.c_str());
            continue;
        }
        if (AgentEventExists(personalEvent)) {
            Note(L"session %lu (%ls): an agent already serves it", session.id, session.user.c_str());
            continue;
        }
        Started& next = started[count];
        next.session = session;
        next.personalEvent = personalEvent;
        if (StartInSession(agent, folder, &next))
            ++count;
        else
            result = kExitAgentNotStarted;
    }
    ULONGLONG deadline = GetTickCount64() + kAgentReadyTimeoutMs;
    for (size_t i = 0; i < count; ++i) {
        if (!WaitUntilReady(started[i], deadline))
            result = kExitAgentNotStarted;
    }
    return result;
}
