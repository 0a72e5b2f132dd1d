// The Unix side of Wine as tests see it: where a Windows path lies on Unix,
// and Unix commands that make links and change modes, which Windows
// programs cannot, while a job or a tool runs.
#pragma once

#include <string>

// The Unix path of a Windows path (which need not exist yet); "" outside Wine.
std::wstring UnixPath(const std::wstring& path);

// Runs a shell command line, which Wine starts like any program, and waits
// for it through the marker (a Windows path) it touches last: for a Unix
// process Wine gives no handles to wait on. False where this cannot be done
// or the marker does not appear in time.
bool RunUnixCommands(const std::wstring& commands, const std::wstring& marker);
