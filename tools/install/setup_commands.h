// orsanto-setup's commands, for the program and for the package's steps.
#pragma once

#include <windows.h>

// Runs the command of commandLine (a program name first, then the command
// and its arguments or NAME=value lines); returns its exit code.
int RunCommand(const wchar_t* commandLine);
