// The real agent's life cycle as tests and benchmarks drive it: a folder
// with a copy of it, starting it, waiting until it is ready in either
// naming, stopping it through the kill event, whether it runs and how it
// ended.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

extern const wchar_t kAgentProgram[];  // orsanto-agent.exe, as built

struct AgentProcess {
    HANDLE process = nullptr;
    DWORD processId = 0;
};

// Modern: the personal, shared and kill events in the global namespace;
// legacy (Windows NT 4.0 and the 95 family): fixed names local to the session.
enum class Naming { Modern, Legacy };

// Copies the agent and the given programs into folder; false when one could
// not be copied.
bool InstallAgent(const std::wstring& folder, std::initializer_list<const wchar_t*> programs = {});

// Starts folder\programName with arguments (the agent ignores them).
AgentProcess StartAgent(const std::wstring& folder, const std::wstring& programName = kAgentProgram,
                        const std::wstring& arguments = L"");
// Starts folder\orsanto-agent.exe and waits until its print and kill events
// of the naming exist (all three of its events made). False when it could
// not be started, ended first or did not get ready in time; *agent holds the
// process whenever one was started.
bool StartReadyAgent(const std::wstring& folder, Naming naming, AgentProcess* agent,
                     const std::wstring& arguments = L"");

// Starts folder\orsanto-agent.exe as another user of this machine, as that
// user's session would: under Wine, a second Unix start of Wine with that
// user's name (Wine takes the name from USER), sharing the registry, the
// shared and kill events and the log. Waits until its personal event exists;
// false when it does not get ready. It has no handle here: the kill event
// ends it like every agent.
bool StartAgentAsUser(const std::wstring& folder, const std::wstring& user);

bool IsRunning(const AgentProcess& agent);
bool WaitForExit(const AgentProcess& agent, DWORD timeoutMs);
DWORD ExitCodeOf(const AgentProcess& agent);  // STILL_ACTIVE while it runs
// Signals the kill event (both namings), waits up to timeoutMs, then ends
// the process the hard way; closes its handle. True when it ended by itself.
bool StopAgent(AgentProcess* agent, DWORD timeoutMs = 5000);
// Ends every agent still running (left over by an earlier test or run)
// through the kill events; true when their events are gone.
bool EndRunningAgents(DWORD timeoutMs = 5000);

// Makes Wine report Windows NT 4.0 to programs named orsanto-agent.exe, so
// that they use the legacy naming.
bool SetLegacyNaming(bool on);
// Makes Wine prefer a DLL file of that name to its own for orsanto-agent.exe,
// as Windows does for most DLLs, so that one planted beside the agent would
// be loaded by a plain search. SetLegacyNaming(false) undoes it.
bool PreferLibraryBesideAgent(const wchar_t* library);
