// An auxiliary program that misbehaves on request, installed beside the agent
// as "CustomRoutine.exe" or "orstdisp.exe": with "<job path>.<own name>.hang"
// present (say job.ini.orstdisp.hang) it never exits, with "....crash" it
// dies of an access violation. Each step is recorded as the stand-ins
// record theirs ("started", "hang", "crash", "finished"), so that the tests
// know which step a job has reached and which processes to end.
#include <windows.h>

#include <string>

#include "support/command_line.h"
#include "support/files.h"
#include "support/stand_in_records.h"

namespace {

// The fault is not handled: the process ends with its code, as a crash does,
// but without the debugger Wine would start and leave waiting for a user.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS*)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int wmain()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndOnFault);
    std::wstring name = OwnFileName();
    std::wstring marker = std::wstring(JobPathArgument()) + L"." + name.substr(0, name.find_last_of(L'.'));
    AppendStandInRecord(L"started");
    if (FileExists(marker + L".crash")) {
        AppendStandInRecord(L"crash");
        *static_cast<volatile int*>(nullptr) = 1;
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
    }
    if (FileExists(marker + L".hang")) {
        AppendStandInRecord(L"hang");
        Sleep(INFINITE);
    }
    AppendStandInRecord(L"finished");
    return 0;
}
