// The agents of an installation folder: stopped before the package changes
// its files, started again afterwards in every session.
#pragma once

// stop-agents: signals the kill event, waits for the agents started from
// folder to end (ending those that do not), then resets the event.
int StopAgents(const wchar_t* folder);

// start-agents: starts folder's agent in every session with a signed-in
// user whose agent does not wait already, as that user.
int StartAgents(const wchar_t* folder);
