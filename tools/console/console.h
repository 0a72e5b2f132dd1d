// What the console tools (orsanto-print, orsanto-setup) say: a failure on
// standard error, after the program's own name, and a note on standard
// output; formatted here once for all of them.
#pragma once

#include <windows.h>

#include <string>

// "<program>: <text>" on standard error; returns exitCode, for
// "return Fail(kExitUsage, ...)".
int Fail(int exitCode, const wchar_t* format, ...);

// "<text>" on standard output.
void Note(const wchar_t* format, ...);

// "error N: <the system's text>", for every failure message that names a
// system error.
std::wstring DescribeError(DWORD error);
