// The table of the agent's machine settings (see core/settings_table.h).
// scripts/package.sh reads the installer properties from the lines that
// open a row ({L"NAME", ...), so each row opens on a line of its own.
#include "core/settings_table.h"

#include <wchar.h>

#include "core/constants.h"

namespace {

// A text setting is read into kPathChars characters with the terminator, so it may hold at most
// 259; the text rows (CLIENTAPP, WINDOWCLASS, WINDOWTITLE, CLIPBOARDFORMAT) and the folder row
// JOBFOLDER carry this limit.
constexpr size_t kTextMax = kPathChars - 1;              // the agent reads 260 characters with the terminator
// One place of kLanguageNameChars is kept for the terminator, so a language name may hold 63
// characters; only the LANGUAGE row uses this limit.
constexpr size_t kLanguageMax = kLanguageNameChars - 1;  // 64 with the terminator

// The choices of the TRANSFERMODE row, which refers to them together with their count (ARRAYSIZE),
// so a choice added here reaches the row without editing it. Each pairs a transfer mode value with
// a name and the text that describes it; the row's own description gives command line as what
// applies when no value is set.
const SettingChoice kTransferModes[] = {
    {ORSANTO_TRANSFER_COMMAND_LINE, L"TransferMode_CommandLine", L"Command line"},
    {ORSANTO_TRANSFER_COPYDATA, L"TransferMode_CopyData", L"WM_COPYDATA to the target window"},
    {ORSANTO_TRANSFER_CLIPBOARD, L"TransferMode_Clipboard", L"Clipboard and a posted message"},
};

}  // namespace

// clang-format off
const SettingRow kSettingRows[kSettingCount] = {
    {L"LOG", kLogValue, kPolicyOrMainKey, kSettingSwitch, 0, nullptr, 0, true,
     L"Log", L"Orsanto", L"Write the activity log", nullptr,
     L"Enabled: every agent appends its activity to C:\\vp_log.txt. Disabled: no log. Create the file for the users "
     L"beforehand (the installer does so with LOG=1): ordinary users cannot create files in C:\\."
     L"\n\nNot configured: the value of HKLM\\Software\\Orsanto applies.", false, 0,
     L"they can turn the log on where it cannot be written: every agent then ends with 61441 at its next start"},
    {L"MESSAGEMODE", kMessageModeValue, kPolicyOrMainKey, kSettingSwitch, 0, nullptr, 0, true,
     L"MessageMode", L"Orsanto", L"Broadcast reports instead of showing message boxes", nullptr,
     L"Enabled: the agent shows no message boxes; it broadcasts each report as the registered window message "
     L"Orsanto_notify_message (the message number and the system error code), for a client application to present. "
     L"Disabled: reports are shown in message boxes."
     L"\n\nNot configured: the value of HKLM\\Software\\Orsanto applies.", false, 0,
     L"they can hide every report: the agents broadcast them instead of showing message boxes"},
    {L"CLIENTAPP", kClientApplicationValue, kPolicyOrMainKey, kSettingText, kTextMax, nullptr, 0, false,
     L"ClientApplication", L"Delivery", L"Client application", L"Command line:",
     L"The command line of the program that receives the printed documents, usually its path. A path with spaces, "
     L"or a path with arguments, is written in double quotes: \"C:\\Program Files\\Client\\client.exe\" /x. The agent "
     L"starts it in the user's session when no window of it is open (copy-data and clipboard modes) or for every "
     L"job (command-line mode).\n\nSet here, the value wins over \"Client Application\" in HKLM\\Software\\Orsanto, "
     L"which users may need to write: pin it by policy so that no user can make every other user's agent start a "
     L"program of their choosing."
     L"\n\nNot configured: the value of HKLM\\Software\\Orsanto applies.", false, 0,
     L"they can make every user's agent start a program of their choosing"},
    {L"TRANSFERMODE", kTransferModeValue, kPolicyOrMainKey, kSettingNumber, 0, kTransferModes,
     ARRAYSIZE(kTransferModes), false,
     L"TransferMode", L"Delivery", L"Transfer mode", L"Transfer mode:",
     L"How the agent hands the path of a job description file to the client application: by a WM_COPYDATA message "
     L"to the target window, by the clipboard and a posted message, or on the client's command line."
     L"\n\nNot configured: the value of HKLM\\Software\\Orsanto applies (none: command line).", false, 0,
     L"they can change how every user's jobs are handed over"},
    {L"WINDOWCLASS", kTargetWindowClassValue, kPolicyOrMainKey, kSettingText, kTextMax, nullptr, 0, false,
     L"TargetWindowClass", L"Delivery", L"Target window class", L"Window class:",
     L"The window class of the client's window that receives jobs in copy-data and clipboard modes. Empty: any "
     L"class. The class or the title (or both) must be set in those modes."
     L"\n\nNot configured: the value of HKLM\\Software\\Orsanto applies.", true, 0,
     L"they can send every user's jobs to another window"},
    {L"WINDOWTITLE", kTargetWindowTitleValue, kPolicyOrMainKey, kSettingText, kTextMax, nullptr, 0, false,
     L"TargetWindowTitle", L"Delivery", L"Target window title", L"Window title:",
     L"The title of the client's window that receives jobs in copy-data and clipboard modes. Empty: any title. The "
     L"class or the title (or both) must be set in those modes."
     L"\n\nNot configured: the value of HKLM\\Software\\Orsanto applies.", true, 0,
     L"they can send every user's jobs to another window"},
    {L"CLIPBOARDFORMAT", kClipboardFormatValue, kPolicyOrMainKey, kSettingText, kTextMax, nullptr, 0, false,
     L"ClipboardFormat", L"Delivery", L"Clipboard format", L"Format name:",
     L"The name of the registered clipboard format under which the agent puts the job path on the clipboard in "
     L"clipboard mode."
     L"\n\nNot configured: the value of HKLM\\Software\\Orsanto applies.", false, 0,
     L"they can change the clipboard format every user's jobs are handed over in"},
    {L"MESSAGEID", kMessageIdValue, kPolicyOrMainKey, kSettingNumber, 0, nullptr, 0, false,
     L"MessageId", L"Delivery", L"Message number", L"Message number:",
     L"Copy-data mode: the number passed as dwData with the WM_COPYDATA record. Clipboard mode: the message posted "
     L"to the client's window after the job path is on the clipboard; numbers outside 32768 to 49151 (0x8000 to "
     L"0xBFFF) are posted as 32768."
     L"\n\nNot configured: the value of HKLM\\Software\\Orsanto applies.", false, kFirstPrivateMessage,
     L"they can change the message every user's jobs are announced with"},
    {L"LANGUAGE", kLanguageValue, kPolicyOrDefaultsKey, kSettingLanguage, kLanguageMax, nullptr, 0, false,
     L"DefaultLanguage", L"Orsanto", L"Default language of the messages", L"Language:",
     L"The section of orst.lng whose texts the agent shows when a user has not chosen a language under "
     L"HKCU\\Software\\Orsanto: English, German, French, Spanish, Italian, Dutch, Portuguese, Polish, Czech, "
     L"Japanese, Simplified Chinese or Russian.\n\nNot configured: the value of HKLM\\Software\\Orsanto\\Defaults "
     L"applies (none: English).", false, 0, nullptr},
    {L"JOBFOLDER", kJobFolderValue, kPolicyKeyOnly, kSettingFolder, kTextMax, nullptr, 0, false,
     L"JobFolder", L"Orsanto", L"Folder of the job description files", L"Folder:",
     L"The full path of the folder on a local drive (such as D:\\Print jobs) into which the printer side writes its "
     L"job description files. The agent refuses, with message 61445, any job whose job description file lies "
     L"outside it, and then runs and deletes nothing.\n\nSet it on shared machines and terminal servers, to a folder "
     L"that only SYSTEM and Administrators may write: then a forged hand-off value cannot point an agent at a user's "
     L"own files.\n\nOnly policy sets this value; \"Job Folder\" in HKLM\\Software\\Orsanto is ignored. Not "
     L"configured: job description files may lie in any folder.", false, 0, nullptr},
};
// clang-format on

const wchar_t* PolicyKeyPathOf(const SettingRow& row)
{
    // Only the LANGUAGE row is placed in the policy and defaults keys and gets the defaults policy
    // key; every other place, kPolicyKeyOnly of JOBFOLDER included, gets the main policy key.
    return row.place == kPolicyOrDefaultsKey ? kPolicyDefaultsKeyPath : kPolicyKeyPath;
}

// The key that holds the value where the policy key lacks it; null means the row has none.
const wchar_t* FallbackKeyPathOf(const SettingRow& row)
{
    // Paired with PolicyKeyPathOf: LANGUAGE gets kPolicyDefaultsKeyPath and kDefaultsKeyPath, LOG
    // gets kPolicyKeyPath and kMainKeyPath.
    switch (row.place) {
    case kPolicyOrMainKey: return kMainKeyPath;
    case kPolicyOrDefaultsKey: return kDefaultsKeyPath;
    // kPolicyKeyOnly lands here: JOBFOLDER has no fallback, so a "Job Folder" under
    // HKLM\Software\Orsanto is never named for it, as its description says.
    default: return nullptr;
    }
}

// The registry type of a row's value: numbers and switches are double words, every other kind
// (text, language, folder) a string.
DWORD RegistryTypeOf(const SettingRow& row)
{
    // For example MESSAGEID (kSettingNumber) and LOG (kSettingSwitch) give REG_DWORD; CLIENTAPP
    // (kSettingText) and JOBFOLDER (kSettingFolder) give REG_SZ.
    return row.kind == kSettingNumber || row.kind == kSettingSwitch ? REG_DWORD : REG_SZ;
}

// Looks a row up by its property, the name on the line that opens the row (LOG, CLIENTAPP,
// JOBFOLDER). The match is exact and case-sensitive: "LOG" finds the first row, "log" finds
// nothing.
const SettingRow* FindSettingByProperty(const wchar_t* property)
{
    // Walks all kSettingCount rows in table order; if two rows shared a property, the first would
    // be returned.
    for (const SettingRow& row : kSettingRows) {
        // wcscmp compares up to the terminator, so neither "LO" nor "LOGX" matches "LOG".
        if (wcscmp(row.property, property) == 0)
            return &row;
    }
    // Null when no row has that property; the caller must check it before reading the row.
    return nullptr;
}
