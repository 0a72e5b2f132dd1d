// The baseline programs as the driver runs them; see baseline_control.h.
#include "baseline_control.h"

#include "bench_names.h"
#include "support/copydata_window.h"
#include "support/events.h"
#include "support/files.h"
#include "support/processes.h"

namespace {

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

}  // namespace

std::wstring BenchProgram(const wchar_t* name)
{
    return BinDir() + L"\\" + name;
}

bool StartBaseline(Baseline* baseline, bool logged, bool design)
{
    DeleteFileW(kBaselineLog);
    std::wstring self = std::to_wstring(GetCurrentProcessId());
    baseline->jobEvent = L"Global\\OrsantoBench_printevent_" + self;
    baseline->quitEvent = L"Global\\OrsantoBench_quitevent_" + self;
    std::wstring arguments = baseline->jobEvent + L" " + baseline->quitEvent + L" " + kBaselineValue + L" "
        + kClientClass + L" " + (logged ? kBaselineLog : kNoLogArgument) + (design ? std::wstring(L" ") + kDesignArgument : L"");
    return StartProcess(BenchProgram(kHandoffBaselineProgram), arguments, &baseline->process)
        && WaitForEvent(baseline->jobEvent, baseline->process.hProcess);
}

void StopBaseline(Baseline* baseline)
{
    StopProcess(&baseline->process, baseline->quitEvent);
}

void StopProcess(PROCESS_INFORMATION* process, const std::wstring& stopEvent)
{
    if (process->hProcess == nullptr)
        return;
    SignalEvent(stopEvent);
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
    return OpenEventW(EVENT_MODIFY_STATE, FALSE, baseline.jobEvent.c_str());
}

bool StartMinimal(PROCESS_INFORMATION* process, const std::wstring& event, const std::wstring& libraries)
{
    return StartProcess(BenchProgram(kMinimalProgram), libraries.empty() ? event : event + L" " + libraries, process)
        && WaitForEvent(event, process->hProcess);
}
