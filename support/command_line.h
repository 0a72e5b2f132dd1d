// Command lines of the test programs: the job path the agent appends to a
// program's command line, and options before it.
#pragma once

#include <windows.h>

#include <string>

// What follows the program name on commandLine (blanks skipped).
const wchar_t* AfterProgramName(const wchar_t* commandLine);
// Everything after this program's name, as the agent passes the job path:
// unquoted, it may hold spaces.
const wchar_t* JobPathArgument();

const wchar_t* SkipBlanks(const wchar_t* at);
// The blank-separated token at *at, double quotes removed; *at moves past it.
std::wstring NextToken(const wchar_t** at);
