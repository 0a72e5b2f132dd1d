// What orsanto-setup says: each line on the console, appended to its own
// log, and for the package's steps in the installer's log too, where
// administrators find the reason of a failed step.
#pragma once

#include <windows.h>

// Exit codes; each has one sentence, in the usage text and in the log.
enum ExitCode {
    kExitOk = 0,
    kExitUsage = 1,
    kExitBadValue = 2,
    kExitRegistry = 3,
    kExitLog = 4,
    kExitAgentNotFound = 5,
    kExitAgentNotStarted = 6,
    kExitAgentsLeft = 7,
    kExitOtherFolder = 8,
    kExitFolderAccess = 9,
    kExitCodeCount
};

const wchar_t* ExitSentence(int exitCode);

// Names the command for the log's lines (call once, first).
void StartReport(const wchar_t* command);

// "<text>" on standard output and in the log.
void Note(const wchar_t* format, ...);

// "warning: <text>": something worth an administrator's look that does not
// fail the step.
void Warn(const wchar_t* format, ...);

// "<text>" on standard error and in the log; returns exitCode, for
// "return Fail(kExitUsage, ...)".
int Fail(int exitCode, const wchar_t* format, ...);

// Logs how the command ended, with the sentence of its exit code; returns it.
int EndReport(int exitCode);

// What a line is, for a sink that shows failures otherwise.
enum class LineKind { Note, Warning, Failure };

// Also hands every line to sink (the installer's log, for the package's
// steps); null stops that.
void SetReportSink(void (*sink)(LineKind kind, const wchar_t* line));

// The log's path (%SystemRoot%\Temp\orsanto-setup.log). It keeps its
// newest lines: past kSetupLogMaxBytes, the older half goes at the next start.
constexpr DWORD kSetupLogMaxBytes = 1024 * 1024;
const wchar_t* SetupLogPath();
