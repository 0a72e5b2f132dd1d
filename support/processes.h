// Processes of tests, benchmarks and test programs: starting a program
// (retried, since Wine can fail a launch under load), running a console
// program for its output, finding the processes of a program, and ending
// what is left of a test's programs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Starts program (a full path) with arguments after its quoted path. The
// caller closes both handles in *process.
bool StartProcess(const std::wstring& program, const std::wstring& arguments, PROCESS_INFORMATION* process);
// Starts a Unix program under Wine by its command line (the program named by
// its Z: path). Wine gives no handle of such a process: it is waited for by
// what it does. False when it could not be started.
bool StartUnixProgram(const std::wstring& commandLine);

// Runs a console command line to its end (at most timeoutMs), capturing its
// standard output and error as they come. Returns its exit code, or -1 when
// it could not be started or did not end in time (it is ended then).
int RunProgram(const std::wstring& commandLine, std::string* output, DWORD timeoutMs = 60000);
// The same with its standard output and error appended to outputFile
// (discarded when it is ""): for programs that take long, an installation
// for one, and whose output is kept for when a test fails.
int RunProgramToFile(const std::wstring& commandLine, const std::wstring& outputFile, DWORD timeoutMs = 120000);

// True when the process has ended or no longer exists.
bool ProcessEnded(DWORD processId);
// The identifiers of the running processes started from image (a full
// path; case does not matter).
std::vector<DWORD> ProcessesOf(const std::wstring& image);

// Ends every process whose program lies in folder or a folder below it (and,
// when fileName is given, has that file name), looking again a moment later
// for programs whose start was under way, until a look finds none.
void EndProcessesIn(const std::wstring& folder, const std::wstring& fileName = L"");
