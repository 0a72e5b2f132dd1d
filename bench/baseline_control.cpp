// The baseline programs as the driver runs them; see baseline_control.h.
#include "baseline_control.h"

#include "bench_names.h"
#include "support/copydata_window.h"
#include "support/events.h"
#include "support/files.h"
#include "support/processes.h"

namespace {

// Polls every 10 ms, at most 1500 times, so it gives up after about 15 seconds; it returns false
// at once when the process ends before the event appears.
bool WaitForEvent(const std::wstring& event, HANDLE process)
{
    for (int i = 0; i < 1500; ++i) {
        if (EventExists(event))
            return true;
        if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0)
            return false;
    }
    return false;
}

// The unavoidable work needs no argument: nullptr there means nothing is appended to the command
// line.
const wchar_t* WorkArgument(BaselineWork work)
{
    switch (work) {
    case BaselineWork::kDesign:
        return kDesignArgument;
    case BaselineWork::kDesignBeforeSend:
        return kDesignBeforeSendArgument;
    case BaselineWork::kUnavoidable:
        break;
    }
    return nullptr;
}

}  // namespace

std::wstring BenchProgram(const wchar_t* name)
{
    return BinDir() + L"\\" + name;
}

bool StartBaseline(Baseline* baseline, bool logged, BaselineWork work)
{
    // The process id and a count of starts make the event names unique: the third start in process
    // 4242 names its events with the suffix 4242_3, so several baselines, in one driver or in
    // several, never share an event.
    static int started = 0;
    // The log is appended to, so it is deleted first to hold only this run's records.
    DeleteFileW(kBaselineLog);
    std::wstring self = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++started);
    baseline->jobEvent = L"Global\\OrsantoBench_printevent_" + self;
    baseline->quitEvent = L"Global\\OrsantoBench_quitevent_" + self;
    std::wstring doneEvent = L"Global\\OrsantoBench_doneevent_" + self;
    // Space-separated in this order: job, done and quit events, hand-off value, client class, then
    // the log path or the no-log marker, then the work argument only when there is one.
    std::wstring arguments = baseline->jobEvent + L" " + doneEvent + L" " + baseline->quitEvent + L" "
        + kBaselineValue + L" " + kClientClass + L" " + (logged ? kBaselineLog : kNoLogArgument)
        + (WorkArgument(work) != nullptr ? std::wstring(L" ") + WorkArgument(work) : L"");
    // On a false result the process handles stay in baseline->process for StopBaseline to close.
    if (!StartProcess(BenchProgram(kHandoffBaselineProgram), arguments, &baseline->process)
        || !WaitForEvent(baseline->jobEvent, baseline->process.hProcess))
        return false;
    // Only waited on, so synchronize access is all that is asked for.
    baseline->done = OpenEventW(SYNCHRONIZE, FALSE, doneEvent.c_str());
    return baseline->done != nullptr;
}

void StopBaseline(Baseline* baseline)
{
    StopProcess(&baseline->process, baseline->quitEvent);
    if (baseline->done != nullptr)
        CloseHandle(baseline->done);
    baseline->done = nullptr;
}

bool WaitUntilDone(const Baseline& baseline, DWORD timeoutMs)
{
    // False on a time-out as well as on a failed wait.
    return WaitForSingleObject(baseline.done, timeoutMs) == WAIT_OBJECT_0;
}

void StopProcess(PROCESS_INFORMATION* process, const std::wstring& stopEvent)
{
    // A process never started, or already stopped (its record is zeroed below), returns at once,
    // so a second call does nothing.
    if (process->hProcess == nullptr)
        return;
    SignalEvent(stopEvent);
    // Each wait is bounded at 5 seconds; a process that ignores the stop event is ended with exit
    // code 1.
    if (WaitForSingleObject(process->hProcess, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(process->hProcess, 1);
        WaitForSingleObject(process->hProcess, 5000);
    }
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
    *process = {};
}

HANDLE OpenBaselineEvent(const Baseline& baseline)
{
    // Modify-state access is what signalling the event needs.
    return OpenEventW(EVENT_MODIFY_STATE, FALSE, baseline.jobEvent.c_str());
}

bool StartMinimal(PROCESS_INFORMATION* process, const std::wstring& event, const std::wstring& libraries)
{
    // The libraries follow the event after one space, only when some are given.
    return StartProcess(BenchProgram(kMinimalProgram), libraries.empty() ? event : event + L" " + libraries, process)
        && WaitForEvent(event, process->hProcess);
}

std::wstring RestKillEvent(const std::wstring& prefix)
{
    return prefix + kRestKillSuffix;
}

bool StartRestBaseline(PROCESS_INFORMATION* process, const std::wstring& prefix)
{
    // Its kill event is created last.
    return StartProcess(BenchProgram(kRestBaselineProgram), prefix, process)
        && WaitForEvent(RestKillEvent(prefix), process->hProcess);
}
