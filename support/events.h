// The agent's named events as a test or benchmark sees them: whose they are
// (this account, this session), whether one exists, signalling one.
#pragma once

#include <windows.h>

#include <string>

// This account's user name ("" when the system does not say).
std::wstring UserName();
// The modern personal print event of this account and session.
std::wstring PersonalEventName();

bool EventExists(const std::wstring& name);
// Opens (never creates), signals and closes the event; false when no one
// has created it.
bool SignalEvent(const std::wstring& name);
