// The baseline programs as the driver runs them: orsanto-bench-handoff.exe
// waiting on events of its own, orsanto-bench-minimal.exe and
// orsanto-bench-rest.exe, each ended through an event of its own.
#pragma once

#include <windows.h>

#include <string>

// A baseline program in the driver's folder.
std::wstring BenchProgram(const wchar_t* name);

struct Baseline {
    PROCESS_INFORMATION process = {};
    std::wstring jobEvent;
    std::wstring quitEvent;
    HANDLE done = nullptr;  // set after each job, once all its work is done
};

// What the hand-off baseline does besides the unavoidable work.
enum class BaselineWork {
    kUnavoidable,
    kDesign,            // the work the agent's design asks for, before the send and after it
    kDesignBeforeSend,  // that work before the send only
};

// Starts the hand-off baseline (its hand-off value is kBaselineValue) and
// waits until its job event exists. logged: it appends the agent's records
// to kBaselineLog (with the design's work: under the agent's log mutex, as
// the agent writes). Each baseline has events of its own: several may run.
bool StartBaseline(Baseline* baseline, bool logged, BaselineWork work);
void StopBaseline(Baseline* baseline);
// The baseline's job event, opened to signal it; the caller closes it.
HANDLE OpenBaselineEvent(const Baseline& baseline);
// Waits until the baseline has done all the work of its last job.
bool WaitUntilDone(const Baseline& baseline, DWORD timeoutMs);

// Signals stopEvent, waits a bounded time, then ends the process the hard
// way; closes its handles.
void StopProcess(PROCESS_INFORMATION* process, const std::wstring& stopEvent);

// Starts the minimal program on event (libraries, space-separated, are
// loaded first) and waits until the event exists; false if it did not.
bool StartMinimal(PROCESS_INFORMATION* process, const std::wstring& event, const std::wstring& libraries = L"");

// Starts the rest baseline on events named from prefix and waits until they
// exist; false if they did not. Its kill event is RestKillEvent(prefix).
bool StartRestBaseline(PROCESS_INFORMATION* process, const std::wstring& prefix);
std::wstring RestKillEvent(const std::wstring& prefix);
