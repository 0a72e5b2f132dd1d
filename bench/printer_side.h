// The bench as the printer side: job description files, the hand-off value,
// the signal, and noticing when a waiting program has taken the value.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "printer_side/handoff_watch.h"

class ClientWindow;

// kBenchRoot\name, created if missing.
std::wstring BenchDir(const std::wstring& name);
// folder\job<jobId>.ini with its JobID, as the printer side writes it.
std::wstring WriteJobFile(const std::wstring& folder, int jobId);

// Hands one job to whoever waits on event (its path in the hand-off value
// valueName) and returns the time from the signal to the record's arrival
// in the client window; negative when it did not arrive or named another file.
double TimeOneJob(HANDLE event, const wchar_t* valueName, const std::wstring& folder, int jobId,
                  ClientWindow* client);

// Hands the jobs at paths to whoever waits on event one after the other as a
// printer side does: the next value written and signalled the moment the
// previous one is taken. False when one was not taken within timeoutMs.
bool HandOverBackToBack(HANDLE event, const wchar_t* valueName, const std::vector<std::wstring>& paths,
                        HandOffWatch* watch, DWORD timeoutMs);
