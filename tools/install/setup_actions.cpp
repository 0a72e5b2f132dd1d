// The package's steps as a custom-action library in the package's Binary
// table: each runs an orsanto-setup command, and every line it says reaches
// the installer's own log (msiexec /l*v) as well as orsanto-setup.log.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

#include "setup_commands.h"
#include "setup_report.h"

namespace {

MSIHANDLE g_install = 0;

void ToInstallerLog(const wchar_t* line)
{
    MSIHANDLE record = MsiCreateRecord(1);
    if (record == 0)
        return;
    MsiRecordSetStringW(record, 0, L"orsanto-setup: [1]");
    MsiRecordSetStringW(record, 1, line);
    MsiProcessMessage(g_install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
}

std::wstring ReadProperty(MSIHANDLE install, const wchar_t* name)
{
    DWORD chars = 0;
    wchar_t none[1] = L"";
    if (MsiGetPropertyW(install, name, none, &chars) != ERROR_MORE_DATA)
        return L"";
    std::wstring value(chars + 1, L'\0');
    chars = static_cast<DWORD>(value.size());
    if (MsiGetPropertyW(install, name, &value[0], &chars) != ERROR_SUCCESS)
        return L"";
    value.resize(chars);
    return value;
}

// The command in property, as orsanto-setup's command line would hold it.
UINT RunStep(MSIHANDLE install, const wchar_t* property)
{
    g_install = install;
    SetReportSink(ToInstallerLog);
    std::wstring commandLine = L"orsanto-setup " + ReadProperty(install, property);
    int code = RunCommand(commandLine.c_str());
    SetReportSink(nullptr);
    return code == 0 ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

}  // namespace

// A deferred, rollback or commit step: its command is its CustomActionData.
extern "C" __declspec(dllexport) UINT __stdcall DeferredStep(MSIHANDLE install)
{
    return RunStep(install, L"CustomActionData");
}

// An immediate step: its command is in OrsantoStepCommand, set just before.
extern "C" __declspec(dllexport) UINT __stdcall ImmediateStep(MSIHANDLE install)
{
    return RunStep(install, L"OrsantoStepCommand");
}
