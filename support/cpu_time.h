// CPU time a process has used, read where it can be trusted: from
// GetProcessTimes on Windows, from Linux under Wine (whose GetProcessTimes
// answers with the calling process's own times whatever handle it gets).
#pragma once

#include <windows.h>

#include <string>

bool RunningOnWine();
// Kernel and user time of the process in milliseconds; -1 when unknown.
// Under Wine the time is read from /proc/<pid>/task/*/schedstat
// (nanoseconds) of the Linux process whose command line holds marker.
double ProcessCpuMs(HANDLE process, const std::wstring& marker);
