// The package's steps as a custom-action library in the package's Binary
// table: each runs an orsanto-setup command, and every line it says reaches
// the installer's own log (msiexec /l*v) as well as orsanto-setup.log. A
// step that fails also sends its reasons as the package's error message,
// which an interactive installation shows and the event log keeps.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

#include "setup_commands.h"
#include "setup_report.h"

namespace {

// The package's Error table row (scripts/package.sh): "Orsanto setup: [2]".
constexpr int kStepFailedError = 25000;
constexpr size_t kReasonsMaxChars = 4000;  // one message, not a page

MSIHANDLE g_install = 0;
std::wstring g_reasons;  // the failures said by the step under way

void ToInstaller(LineKind kind, const wchar_t* line)
{
    MSIHANDLE record = MsiCreateRecord(1);
    if (record == 0)
        return;
    MsiRecordSetStringW(record, 0, L"orsanto-setup: [1]");
    MsiRecordSetStringW(record, 1, line);
    MsiProcessMessage(g_install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
    if (kind == LineKind::Failure && g_reasons.size() < kReasonsMaxChars)
        g_reasons += (g_reasons.empty() ? L"" : L"\n") + std::wstring(line).substr(0, kReasonsMaxChars);
}

// One message for the step, with every reason it gave.
void SendFailure()
{
    MSIHANDLE record = MsiCreateRecord(2);
    if (record == 0)
        return;
    MsiRecordSetInteger(record, 1, kStepFailedError);
    MsiRecordSetStringW(record, 2, g_reasons.c_str());
    MsiProcessMessage(g_install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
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
    g_reasons.clear();
    SetReportSink(ToInstaller);
    std::wstring commandLine = L"orsanto-setup " + ReadProperty(install, property);
    int code = RunCommand(commandLine.c_str());
    SetReportSink(nullptr);
    if (code != 0 && !g_reasons.empty())
        SendFailure();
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
