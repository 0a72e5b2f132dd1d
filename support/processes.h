// Processes of tests, benchmarks and test programs: starting a program
// (retried, since Wine can fail a launch under load), running a console
// program for its output, and ending what is left of a test's programs.
#pragma once

#include <windows.h>

#include <string>

// Starts program (a full path) with arguments after its quoted path. The
// caller closes both handles in *process.
bool StartProcess(const std::wstring& program, const std::wstring& arguments, PROCESS_INFORMATION* process);

// Runs a console command line to its end (at most timeoutMs), capturing its
// standard output and error as they come. Returns its exit code, or -1 when
// it could not be started or did not end in time (it is ended then).
int RunProgram(const std::wstring& commandLine, std::string* output, DWORD timeoutMs = 60000);

// True when the process has ended or no longer exists.
bool ProcessEnded(DWORD processId);

// Ends every process whose program lies in folder or a folder below it (and,
// when fileName is given, has that file name).
void EndProcessesIn(const std::wstring& folder, const std::wstring& fileName = L"");
