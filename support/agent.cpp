// The real agent's life cycle as tests and benchmarks drive it; see agent.h.
#include "support/agent.h"

#include "core/constants.h"
#include "support/events.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/registry.h"
#include "support/wait.h"

const wchar_t kAgentProgram[] = L"orsanto-agent.exe";

namespace {

// How long StartReadyAgent and StartAgentAsUser wait for the agent's events before giving up.
constexpr DWORD kReadyTimeoutMs = 15000;
// How long StopAgent waits after TerminateProcess before it closes the handle anyway.
constexpr DWORD kTerminatedWaitMs = 5000;
// Wine's settings for one program, by its file name.
const wchar_t kAppDefaultsKey[] = L"Software\\Wine\\AppDefaults\\";

}  // namespace

bool InstallAgent(const std::wstring& folder, std::initializer_list<const wchar_t*> programs)
{
    bool copied = CopyProgram(folder, kAgentProgram);
    // CopyProgram comes before the && so that every program is still copied after an earlier
    // failure; the other order would skip the rest.
    for (const wchar_t* program : programs)
        copied = CopyProgram(folder, program) && copied;
    return copied;
}

AgentProcess StartAgent(const std::wstring& folder, const std::wstring& programName, const std::wstring& arguments)
{
    // On a failed start the null handle makes IsRunning false and WaitForExit true.
    AgentProcess agent;
    PROCESS_INFORMATION process;
    if (StartProcess(folder + L"\\" + programName, arguments, &process)) {
        // The thread handle is never used, so it is closed at once. The process handle stays with
        // the caller until StopAgent.
        CloseHandle(process.hThread);
        agent.process = process.hProcess;
        agent.processId = process.dwProcessId;
    }
    return agent;
}

bool StartReadyAgent(const std::wstring& folder, Naming naming, AgentProcess* agent, const std::wstring& arguments)
{
    *agent = StartAgent(folder, kAgentProgram, arguments);
    bool legacy = naming == Naming::Legacy;
    std::wstring print = legacy ? std::wstring(kLegacyPrintEventName) : PersonalEventName();
    // The kill event is the last one the agent makes: a stop right after the
    // start finds it.
    const wchar_t* kill = legacy ? kLegacyKillEventName : kKillEventName;
    auto ready = [&] { return EventExists(print) && EventExists(kill); };
    // The wait stops early if the process exits, rather than running the full 15 seconds.
    WaitUntil([&] { return ready() || !IsRunning(*agent); }, kReadyTimeoutMs);
    // Both conditions are checked again, since the wait ending does not say which one ended it.
    return IsRunning(*agent) && ready();
}

bool StartAgentAsUser(const std::wstring& folder, const std::wstring& user)
{
    std::wstring event = PersonalEventNameOf(user);
    // An empty event name returns false before any program is started.
    if (event.empty()
        || !StartUnixProgram(L"Z:\\usr\\bin\\env USER=" + user + L" /usr/bin/wine \"" + folder + L"\\"
                             + kAgentProgram + L"\""))
        return false;
    return WaitUntil([&] { return EventExists(event); }, kReadyTimeoutMs);
}

bool IsRunning(const AgentProcess& agent)
{
    // A zero timeout only polls. WAIT_TIMEOUT means the process is still alive, and a null handle
    // counts as not running.
    return agent.process != nullptr && WaitForSingleObject(agent.process, 0) == WAIT_TIMEOUT;
}

bool WaitForExit(const AgentProcess& agent, DWORD timeoutMs)
{
    return agent.process == nullptr || WaitForSingleObject(agent.process, timeoutMs) == WAIT_OBJECT_0;
}

DWORD ExitCodeOf(const AgentProcess& agent)
{
    DWORD code = STILL_ACTIVE;
    // The call's result is not checked; if it fails, the code stays STILL_ACTIVE.
    GetExitCodeProcess(agent.process, &code);
    return code;
}

bool StopAgent(AgentProcess* agent, DWORD timeoutMs)
{
    if (agent->process == nullptr)
        return true;
    // Both kill events are signalled, since the handle does not tell which naming the agent uses.
    SignalEvent(kKillEventName);
    SignalEvent(kLegacyKillEventName);
    bool ended = WaitForExit(*agent, timeoutMs);
    if (!ended) {
        // The process is forced to end with exit code 1.
        TerminateProcess(agent->process, 1);
        WaitForSingleObject(agent->process, kTerminatedWaitMs);
    }
    // The handle is closed and cleared in every case, so a second StopAgent returns true at once.
    CloseHandle(agent->process);
    agent->process = nullptr;
    return ended;
}

bool EndRunningAgents(DWORD timeoutMs)
{
    SignalEvent(kKillEventName);
    SignalEvent(kLegacyKillEventName);
    // Named events vanish once every process has closed them, so their absence means every agent
    // holding them has ended.
    return WaitUntil([] { return !EventExists(kKillEventName) && !EventExists(kLegacyKillEventName); }, timeoutMs);
}

bool PreferLibraryBesideAgent(const wchar_t* library)
{
    std::wstring key = std::wstring(kAppDefaultsKey) + kAgentProgram + L"\\DllOverrides";
    // "native,builtin" makes Wine try a DLL file first and its own copy second.
    return SetRegistryString(HKEY_CURRENT_USER, key.c_str(), library, L"native,builtin");
}

bool SetLegacyNaming(bool on)
{
    std::wstring key = std::wstring(kAppDefaultsKey) + kAgentProgram;
    if (on)
        return SetRegistryString(HKEY_CURRENT_USER, key.c_str(), L"Version", L"nt40");
    // Deleting the program's whole key also removes its DllOverrides subkey. The result of the
    // deletion is ignored, and true is returned regardless.
    DeleteRegistryTree(HKEY_CURRENT_USER, key.c_str());
    return true;
}
