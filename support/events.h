// The agent's named events as a test or benchmark sees them: whose they are
// (this account, this session), whether one exists and is signalled,
// signalling one.
#pragma once

#include <windows.h>

#include <string>

// This account's user name ("" when the system does not say).
std::wstring UserName();
// The modern personal print event of this account and session, and of
// another user's agent in this session.
std::wstring PersonalEventName();
std::wstring PersonalEventNameOf(const std::wstring& user);

enum class EventState { Absent, Signalled, NotSignalled };

bool EventExists(const std::wstring& name);
// Looks without changing it (the agent's events reset by hand; an
// auto-reset event would be reset by the look).
EventState EventStateOf(const std::wstring& name);
// Opens (never creates), signals and closes the event; false when no one
// has created it.
bool SignalEvent(const std::wstring& name);
