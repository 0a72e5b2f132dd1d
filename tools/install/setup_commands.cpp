// orsanto-setup's commands, read from a command line: the program's own, or
// the one a package step hands the steps' library.
#include "setup_commands.h"

#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

#include <string>

#include "setup_agents.h"
#include "setup_folder.h"
#include "setup_report.h"
#include "setup_rights.h"
#include "setup_settings.h"

namespace {

const wchar_t kUsage[] =
    L"usage: orsanto-setup COMMAND ...\n"
    L"\n"
    L"The steps the Orsanto package runs; an administrator may run them too.\n"
    L"Properties follow their command one NAME=value per line.\n"
    L"\n"
    L"  check-settings         check the properties that follow (LANGUAGES=a;b: the\n"
    L"                         shipped languages; INSTALLDIR and PREVIOUSINSTALLDIR:\n"
    L"                         an upgrade stays in its folder, never a drive's root;\n"
    L"                         RESETMAINKEYACCESS: 1 or nothing) and write nothing\n"
    L"  stop-agents FOLDER     signal the kill event, wait for the agents started\n"
    L"                         from FOLDER to end (ending those that do not), then\n"
    L"                         reset the event\n"
    L"  start-agents FOLDER    start FOLDER\\orsanto-agent.exe in every session with a\n"
    L"                         signed-in user whose agent does not wait, as that user\n"
    L"  keep-settings PRODUCTCODE\n"
    L"                         keep the settings in place under\n"
    L"                         HKLM\\Software\\Orsanto Setup\\Rollback for the\n"
    L"                         installation of PRODUCTCODE (replacing what an earlier\n"
    L"                         attempt kept)\n"
    L"  protect-folder FOLDER PROGRAMFILES\n"
    L"                         unless FOLDER lies in PROGRAMFILES, make it (created\n"
    L"                         if missing) owned by Administrators, changed only by\n"
    L"                         them and SYSTEM, read and run by Users\n"
    L"  write-settings         write the properties that follow to\n"
    L"                         HKLM\\Software\\Policies\\Orsanto (empty values write\n"
    L"                         nothing, a kept value since removed comes back;\n"
    L"                         \"Log\" and \"Message Mode\" are pinned to 0 when\n"
    L"                         neither given nor set)\n"
    L"  set-rights             access lists of HKLM\\Software\\Orsanto (where the key\n"
    L"                         is new, its list not a site's own, or the line\n"
    L"                         RESETMAINKEYACCESS=1 follows) and, when logging is on,\n"
    L"                         of C:\\vp_log.txt (created if missing)\n"
    L"  restore-settings       put back what keep-settings, set-rights and\n"
    L"                         protect-folder kept\n"
    L"  forget-settings        drop what they kept\n"
    L"  remove-settings UPGRADECODE PRODUCTCODE\n"
    L"                         delete the settings written by the package, unless\n"
    L"                         another product of UPGRADECODE remains installed\n"
    L"\n"
    L"Every line said is also appended to %ls.\n"
    L"Exit codes:\n";

void PrintUsage(FILE* stream)
{
    (void)fwprintf(stream, kUsage, SetupLogPath());
    for (int code = 0; code < kExitCodeCount; ++code)
        (void)fwprintf(stream, L"  %d  %ls\n", code, ExitSentence(code));
}

// The text after the program's name and the command word: the package
// passes NAME=value lines there, so that values with quotes and spaces
// arrive exactly as given (the usual argument parsing drops their quotes).
const wchar_t* TextAfterCommand(const wchar_t* line)
{
    // A quoted program name ends at its closing quote; with no closing quote the whole line is
    // taken as the name, so the text returned is empty.
    if (*line == L'"') {
        const wchar_t* end = wcschr(line + 1, L'"');
        line = end != nullptr ? end + 1 : line + wcslen(line);
    } else {
        // An unquoted name ends at the first blank; for a package step that is the space after
        // "orsanto-setup".
        while (*line != L'\0' && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    // The command word stops at a line break too, so for "orsanto-setup write-settings\nLOG=1" the
    // pointer returned sits on "\nLOG=1", whose leading blank line SplitLines skips.
    while (*line != L'\0' && *line != L' ' && *line != L'\t' && *line != L'\n' && *line != L'\r')
        ++line;  // the command word
    return line;
}

// check-settings and write-settings take no argument count, because their text is read whole
// through TextAfterCommand. Each other command needs its exact count, and set-rights reads its
// text the same way while still requiring two arguments. An unknown command, or a count that does
// not match, prints the usage and returns kExitUsage.
int Run(const std::wstring& command, const wchar_t* commandLine, int argc, wchar_t** argv)
{
    if (command == L"check-settings")
        return CheckSettings(TextAfterCommand(commandLine));
    if (command == L"keep-settings" && argc == 3)
        return KeepSettings(argv[2]);
    if (command == L"write-settings")
        return WriteSettings(TextAfterCommand(commandLine));
    if (command == L"stop-agents" && argc == 3)
        return StopAgents(argv[2]);
    if (command == L"start-agents" && argc == 3)
        return StartAgents(argv[2]);
    if (command == L"set-rights" && argc == 2)
        return SetRights(TextAfterCommand(commandLine));
    if (command == L"protect-folder" && argc == 4)
        return ProtectFolder(argv[2], argv[3]);
    if (command == L"restore-settings" && argc == 2)
        return RestoreSettings();
    if (command == L"forget-settings" && argc == 2)
        return ForgetSettings();
    if (command == L"remove-settings" && argc == 4)
        return RemoveSettings(argv[2], argv[3]);
    // The usage goes to stderr here, but to stdout when asked for by --help. This code still
    // reaches EndReport through RunCommand.
    PrintUsage(stderr);
    return kExitUsage;
}

}  // namespace

int RunCommand(const wchar_t* commandLine)
{
    int argc = 0;
    // When argv cannot be built, the command returns kExitUsage before StartReport, so nothing is
    // said or logged.
    wchar_t** argv = CommandLineToArgvW(commandLine, &argc);
    if (argv == nullptr)
        return kExitUsage;
    // A command with property lines is followed by them, with no space between.
    std::wstring command = argc >= 2 ? argv[1] : L"";
    // Example: "write-settings\r\nLOG=1" becomes "write-settings", so property lines do not affect
    // which command is chosen.
    size_t lineEnd = command.find_first_of(L"\r\n");
    if (lineEnd != std::wstring::npos)
        command.resize(lineEnd);
    // The report is started for every command, help included. Only the Run path passes its code
    // through EndReport, while help returns kExitOk directly.
    StartReport(command.c_str());
    int code = kExitOk;
    if (command == L"--help" || command == L"-h" || command == L"/?")
        PrintUsage(stdout);
    else
        code = EndReport(Run(command, commandLine, argc, argv));
    // The block is freed only after Run, since the arguments handed to StopAgents, ProtectFolder
    // and the others point into it.
    LocalFree(argv);
    return code;
}
