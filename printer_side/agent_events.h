// The agent's named events as the printer side uses them: their names for a
// user and session, opening one to signal it (never creating it), looking
// whether an agent has created it.
#pragma once

#include <windows.h>

#include <string>

enum class AgentEvent { Personal, Shared, Kill };

// The event's name as the agent composes it (legacy naming: the session's
// own names); false when the user's name makes it too long.
bool AgentEventName(AgentEvent event, bool legacyNaming, const std::wstring& user, DWORD session,
                    std::wstring* name);

// This process's Windows session; 0 when the system does not say.
DWORD ThisSession();

// Opens the event to signal it; null when no agent has created it. The
// printer side never creates an event: one created here would keep an agent
// from starting.
HANDLE OpenEventToSignal(const std::wstring& name);
// Opens, signals and closes the event; false when no agent has created it.
bool SignalAgentEvent(const std::wstring& name);
// Whether an agent has created the event (it is ready once its personal
// event exists).
bool AgentEventExists(const std::wstring& name);
