// orsanto-check: tells an administrator, line by line, what the Orsanto agent
// will do with the settings it finds and what is wrong with them. It judges
// them by the agent's own tables and rules: the table of settings, the
// delivery settings' reader, the transfer modes and the path rules.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include <string>

#include "check_access.h"
#include "check_report.h"
#include "core/constants.h"
#include "core/messages.h"
#include "core/path_rules.h"
#include "core/scoped.h"
#include "core/setting_keys.h"
#include "core/settings.h"
#include "core/settings_table.h"
#include "core/text.h"
#include "job/delivery_settings.h"
#include "job/target_window.h"
#include "job/transfer_modes.h"

namespace {

// A number setting: flags what the agent will misread.
void CheckNumber(Check* check, SettingId id, DWORD value, const wchar_t* meaning, bool required)
{
    const wchar_t* name = SettingName(id);
    Stored stored;
    // required decides whether an absent value is a problem or only a note; every caller in this
    // file passes false.
    if (!Describe(check, name, &stored)) {
        Say(check, required ? kProblem : kNote, L"\"%ls\" is not set: %ls", name, meaning);
        return;
    }
    // Size is tested before type: a value over 4 bytes of any type is reported as read as 0, while
    // one within 4 bytes but not REG_DWORD is shown with the number the agent's reader already
    // made of its bytes.
    if (stored.size > 4)
        Say(check, kProblem, L"\"%ls\" (%ls) is %ls of %lu bytes: the agent reads at most 4 bytes and takes 0: %ls",
            name, SourceName(stored), TypeName(stored.type), stored.size, meaning);
    else if (stored.type != REG_DWORD)
        Say(check, kProblem,
            L"\"%ls\" (%ls) is %ls, not REG_DWORD: the agent reads its bytes as the number %lu (0x%lX): %ls", name,
            SourceName(stored), TypeName(stored.type), value, value, meaning);
    else
        Say(check, kOk, L"\"%ls\" = %lu (%ls): %ls", name, value, SourceName(stored), meaning);
}

// A string setting: flags what the agent will misread. Returns whether it
// holds text the agent will use.
bool CheckString(Check* check, SettingId id, const wchar_t* value, Verdict ifMissing, const wchar_t* purpose)
{
    const wchar_t* name = SettingName(id);
    // The row's character limit plus its NUL, in bytes: a row whose maxChars is 259 gives (259 +
    // 1) * 2 = 520, and a stored value larger than that is reported as taken as empty.
    DWORD readBytes = static_cast<DWORD>((kSettingRows[id].maxChars + 1) * sizeof(wchar_t));
    Stored stored;
    if (!Describe(check, name, &stored)) {
        Say(check, ifMissing, L"\"%ls\" is not set (%ls)", name, purpose);
        return false;
    }
    const wchar_t* source = SourceName(stored);
    // Type, then size, then emptiness are tested; the first that fails decides the single line
    // printed, and an empty value gets the same verdict as a missing one.
    if (stored.type != REG_SZ && stored.type != REG_EXPAND_SZ)
        Say(check, kProblem, L"\"%ls\" (%ls) is %ls, not REG_SZ: the agent reads its bytes as text (\"%ls\")", name,
            source, TypeName(stored.type), value);
    else if (stored.size > readBytes)
        Say(check, kProblem,
            L"\"%ls\" (%ls) is %lu bytes long: the agent reads at most %lu bytes and takes it as empty", name, source,
            stored.size, readBytes);
    else if (IsEmptyText(value))
        Say(check, ifMissing, L"\"%ls\" (%ls) is empty (%ls)", name, source, purpose);
    else
        Say(check, stored.type == REG_EXPAND_SZ ? kNote : kOk, L"\"%ls\" = \"%ls\" (%ls)%ls", name, value, source,
            stored.type == REG_EXPAND_SZ ? L" (environment references are not expanded)" : L"");
    // The result depends only on the text already read, not on the verdict printed, so a value of
    // another type that still yields text counts as usable.
    return !IsEmptyText(value);
}

// "copy-data mode: WM_COPYDATA to the target window"; command-line mode for
// a value no mode has, as the agent takes it.
std::wstring ModeName(DWORD value)
{
    const TransferMode& mode = FindTransferMode(value);
    return std::wstring(mode.name) + L" mode: " + mode.means;
}

// The program a command line starts, found as the system would find it.
bool FindProgram(const wchar_t* commandLine, std::wstring* program)
{
    std::wstring line = commandLine;
    std::wstring first;
    // A leading quote takes the text up to the next quote, or to the end when none closes it:
    // "\"C:\\Program Files\\app.exe\" -x" gives C:\Program Files\app.exe; otherwise the first word
    // up to a space is taken.
    if (!line.empty() && line[0] == L'"') {
        size_t end = line.find(L'"', 1);
        first = line.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
    } else {
        first = line.substr(0, line.find(L' '));
    }
    wchar_t found[MAX_PATH];
    // SearchPathW with no path searches where the system looks and adds .exe only to a name
    // without an extension; on failure program keeps the unresolved first word for the report.
    if (SearchPathW(nullptr, first.c_str(), L".exe", ARRAYSIZE(found), found, nullptr) == 0) {
        *program = first;
        return false;
    }
    *program = found;
    return true;
}

// Opens the policy key and the main key; false when the main key does not open.
bool CheckMainKey(Check* check)
{
    // The returned status is the main key's; the policy key's line is printed before it is looked
    // at, so that line appears even when the main key fails.
    LSTATUS status = OpenMainSettingKeys(&check->keys);
    if (check->keys.policy.IsOpen())
        Say(check, kOk, L"HKLM\\%ls exists: the values set there are pinned", kPolicyKeyPath);
    else
        Say(check, kNote, L"HKLM\\%ls does not exist: every setting comes from the main key", kPolicyKeyPath);
    if (status != ERROR_SUCCESS) {
        Say(check, kProblem, L"HKLM\\%ls cannot be opened (error %ld): no job can be handed over or delivered",
            kMainKeyPath, status);
        return false;
    }
    Say(check, kOk, L"HKLM\\%ls exists", kMainKeyPath);
    // The delivery values are read only once the main key is open; CheckDelivery and
    // CheckJobFolder depend on check->delivery and check->keys filled here, which is why wmain
    // runs them only when this returns true.
    ReadDeliveryValues(check->keys, &check->delivery);
    return true;
}

void CheckAgentSettings(Check* check)
{
    // The values and their meanings come from check->agent, read in wmain; CheckNumber only looks
    // at where and how each value is stored.
    CheckNumber(check, kLogSetting, check->agent.logEnabled,
                check->agent.logEnabled ? L"the activity log is written" : L"no activity log", false);
    CheckNumber(check, kMessageModeSetting, check->agent.messageMode,
                IsMessageMode(check->agent) ? L"reports are broadcast, no message boxes"
                                            : L"reports are shown in message boxes",
                false);
}

void CheckDelivery(Check* check)
{
    const DeliverySettings& d = check->delivery;
    CheckNumber(check, kTransferModeSetting, d.transferMode, ModeName(d.transferMode).c_str(), false);

    // A missing or empty client application is a problem; only when it holds text is the command
    // line built and its program looked up.
    if (CheckString(check, kClientApplicationSetting, d.clientApplication, kProblem,
                    L"every job reports 112 and its job description file is deleted")) {
        ClientCommandLine commandLine;
        // The lookup uses the command line QuoteClientApplication builds, not the raw value, so it
        // sees the same quoting as that builder.
        QuoteClientApplication(d.clientApplication, &commandLine);
        std::wstring program;
        if (FindProgram(commandLine.text, &program))
            Say(check, kOk, L"client command line: %ls (starts %ls)", commandLine.text, program.c_str());
        else
            Say(check, kProblem, L"client command line: %ls: program \"%ls\" not found%ls", commandLine.text,
                program.c_str(),
                wcschr(d.clientApplication, L' ') && d.clientApplication[0] != L'"'
                    ? L" (a value with a space and no leading quote is quoted as a whole, arguments included)"
                    : L"");
    }

    // Class, title, clipboard format and message id are checked only for modes that need a target
    // window; for the others the report ends here.
    if (!NeedsTargetWindow(FindTransferMode(d.transferMode)))
        return;
    bool hasClass = CheckString(check, kTargetWindowClassSetting, d.targetWindowClass, kNote, L"any class");
    bool hasTitle = CheckString(check, kTargetWindowTitleSetting, d.targetWindowTitle, kNote, L"any title");
    // Either a class or a title is enough; only when one holds text is an open window looked for,
    // and none open is just a note.
    if (!hasClass && !hasTitle) {
        Say(check, kProblem, L"neither a target window class nor a title: every job reports 111 and its job "
                             L"description file is deleted");
    } else if (FindTargetWindow(d.targetWindowClass, d.targetWindowTitle) != nullptr) {
        Say(check, kOk, L"a target window is open now");
    } else {
        Say(check, kNote, L"no target window is open now: the agent starts the client and waits for its window");
    }
    // Only clipboard mode checks a clipboard format; its message id is shown as
    // ClampClipboardMessage turns it, while the other window modes show the id as passed in
    // dwData.
    if (d.transferMode == ORSANTO_TRANSFER_CLIPBOARD) {
        CheckString(check, kClipboardFormatSetting, d.clipboardFormat, kProblem,
                    L"every job reports 61448 and its files are deleted");
        wchar_t meaning[64];
        FormatText(meaning, ARRAYSIZE(meaning), L"the message posted is 0x%X", ClampClipboardMessage(d.messageId));
        CheckNumber(check, kMessageIdSetting, d.messageId, meaning, false);
    } else {
        CheckNumber(check, kMessageIdSetting, d.messageId, L"passed as the record's dwData", false);
    }
}

// The folder job description files must lie in: read from policy only.
void CheckJobFolder(Check* check)
{
    wchar_t folder[kPathChars] = L"";
    // The size leaves out the last character, so a value that fills the buffer still ends in the
    // NUL the zero-filled array holds; a longer one gives ERROR_MORE_DATA.
    DWORD size = sizeof(folder) - sizeof(wchar_t);
    DWORD type = REG_NONE;
    // Without a policy key the status is ERROR_FILE_NOT_FOUND, so the checks below fall through to
    // the main-key note.
    LSTATUS status = check->keys.policy.IsOpen()
                         ? RegQueryValueExW(check->keys.policy.Get(), kJobFolderValue, nullptr, &type,
                                            reinterpret_cast<BYTE*>(folder), &size)
                         : ERROR_FILE_NOT_FOUND;
    const wchar_t* reason = nullptr;
    // The tests run in order: too long, unreadable, wrong type, refused by JobFolderCanPass,
    // accepted; each returns after its single line, and only a missing policy value reaches the
    // main-key lookup.
    if (status == ERROR_MORE_DATA)
        return Say(check, kProblem, L"\"%ls\" (policy) is longer than %u characters: the agent refuses every job",
                   kJobFolderValue, static_cast<unsigned>(kPathChars - 1));
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return Say(check, kProblem, L"\"%ls\" (policy) cannot be read (error %ld): the agent refuses every job",
                   kJobFolderValue, static_cast<long>(status));
    if (status == ERROR_SUCCESS && type != REG_SZ)
        return Say(check, kProblem, L"\"%ls\" (policy) is %ls, not REG_SZ", kJobFolderValue, TypeName(type));
    if (status == ERROR_SUCCESS && !JobFolderCanPass(folder, &reason))
        return Say(check, kProblem, L"\"%ls\" = \"%ls\" (policy) %ls: the agent refuses every job",
                   kJobFolderValue, folder, reason);
    if (status == ERROR_SUCCESS)
        return Say(check, kOk,
                   L"\"%ls\" = \"%ls\" (policy): a job whose job description file lies elsewhere is refused",
                   kJobFolderValue, folder);
    Stored stored;
    // The main key is looked at only to warn that a value there is ignored.
    if (QueryStored(check->keys.fallback, kJobFolderValue, &stored))
        Say(check, kNote, L"\"%ls\" is set in the main key, where the agent ignores it: only policy sets it",
            kJobFolderValue);
    else
        Say(check, kNote, L"\"%ls\" is not set: job description files may lie in any folder", kJobFolderValue);
}

void CheckAuxiliaryPrograms(Check* check)
{
    // ifMissing makes only the converter's absence a problem; the two optional programs draw a
    // note.
    struct Program {
        const wchar_t* name;
        const wchar_t* role;
        Verdict ifMissing;
    } programs[] = {
        {kPreprocessorFileName, L"preprocessor (optional)", kNote},
        {kProgressIndicatorFileName, L"progress indicator (optional)", kNote},
        {kConverterFileName, L"converter: without it every job reports 61456 and loses its job description file",
         kProblem},
    };
    for (const Program& program : programs) {
        std::wstring path = check->folder + L"\\" + program.name;
        // Only presence is tested: any attributes, a folder's included, count as found.
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            Say(check, kOk, L"%ls found beside the agent", program.name);
        else
            Say(check, program.ifMissing, L"%ls not found beside the agent: %ls", program.name, program.role);
    }
}

void CheckLanguageFile(Check* check)
{
    wchar_t language[kLanguageNameChars];
    // The language's section name is chosen before the file is opened, so it is known even when
    // the file is missing.
    SelectLanguage(language);
    std::wstring path = check->folder + L"\\" + kLanguageFileName;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Say(check, kNote, L"%ls not found: messages are shown in English", kLanguageFileName);
        return;
    }
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    // The whole file is read in 64 KiB pieces until ReadFile fails or returns 0 bytes at its end.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    // An empty file counts as UTF-8; otherwise MB_ERR_INVALID_CHARS makes the call return 0 on any
    // invalid sequence, so a positive count means every byte decodes.
    bool utf8 = bytes.empty()
        || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0) > 0;
    // Valid UTF-8 that starts with the UTF-8 byte-order mark draws a note instead of ok.
    bool bom = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (!utf8)
        Say(check, kProblem, L"%ls is not valid UTF-8: translations show replacement characters", kLanguageFileName);
    else if (bom)
        Say(check, kNote, L"%ls begins with a byte-order mark; it is meant to be plain UTF-8", kLanguageFileName);
    else
        Say(check, kOk, L"%ls is UTF-8", kLanguageFileName);
    wchar_t keys[64];
    // The small buffer is enough because only the count matters: a positive count means the
    // section has entries, even when the copy is cut.
    if (GetPrivateProfileSectionW(language, keys, ARRAYSIZE(keys), path.c_str()) > 0)
        Say(check, kOk, L"language \"%ls\" has a section in %ls", language, kLanguageFileName);
    else
        Say(check, wcscmp(language, L"English") == 0 ? kNote : kProblem,
            L"language \"%ls\" has no section in %ls: messages are shown in English", language, kLanguageFileName);
}

void CheckLogFile(Check* check)
{
    // With logging off nothing about the log file is checked.
    if (check->agent.logEnabled == 0)
        return;
    DWORD attributes = GetFileAttributesW(kLogFilePath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Say(check, kOk, L"%ls does not exist yet; the agent creates it", kLogFilePath);
        return;
    }
    // A directory of that name cannot serve as the log; a file is opened for appending only, as
    // the agent opens it, which is what shows whether the agent can write it.
    HANDLE file = (attributes & FILE_ATTRIBUTE_DIRECTORY)
        ? INVALID_HANDLE_VALUE
        : CreateFileW(kLogFilePath, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Say(check, kProblem, L"%ls cannot be written: the agent reports 61441 and ends", kLogFilePath);
        return;
    }
    LARGE_INTEGER size = {};
    // The size is only reported; if GetFileSizeEx fails, the zero-filled size prints 0.
    GetFileSizeEx(file, &size);
    CloseHandle(file);
    Say(check, kOk, L"%ls is writable (%lld bytes)", kLogFilePath, static_cast<long long>(size.QuadPart));
}

void CheckEvents(Check* check)
{
    // The session is queried only for the newer naming; legacy names are composed with session 0.
    DWORD session = 0;
    if (!check->agent.legacyNaming)
        ProcessIdToSessionId(GetCurrentProcessId(), &session);
    EventNames names;
    ComposeEventNames(check->agent.legacyNaming, check->agent.userName, session, &names);
    Say(check, kOk, L"events: %ls, %ls, %ls", names.print, names.shared, names.kill);
    // Only the print event is opened; its absence is reported as no agent serving this user in
    // this session.
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, names.print);
    if (event != nullptr) {
        CloseHandle(event);
        // Any program can hold that name; the agent cannot be told apart.
        Say(check, kOk, L"%ls exists: an agent waits for jobs of %ls in this session, or another program holds "
                        L"that name (an agent started now would end at once)",
            names.print, check->agent.userName);
    } else {
        Say(check, kProblem, L"no agent is running for %ls in this session", check->agent.userName);
    }
}

std::wstring AgentFolder(int argc, wchar_t** argv)
{
    // i + 1 < argc keeps a trailing --folder without a value from reading past argv; such a flag
    // is ignored and the folder is found as below.
    for (int i = 1; i + 1 < argc; ++i) {
        if (wcscmp(argv[i], L"--folder") == 0)
            return argv[i + 1];
    }
    // Beside this program, or one folder up (installations keep it in tools\).
    wchar_t path[MAX_PATH];
    // The folder is cut at the last backslash: for C:\Orsanto\tools\orsanto-check.exe it is
    // C:\Orsanto\tools, and with no agent there but one in C:\Orsanto, that parent is returned.
    DWORD n = GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
    std::wstring folder(path, n);
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    if (GetFileAttributesW((folder + L"\\orsanto-agent.exe").c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::wstring parent = folder.substr(0, folder.find_last_of(L'\\'));
        if (GetFileAttributesW((parent + L"\\orsanto-agent.exe").c_str()) != INVALID_FILE_ATTRIBUTES)
            return parent;
    }
    // When neither folder holds the agent, this program's own folder is returned and the later
    // checks report what is missing there.
    return folder;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Help is looked for among all the arguments and wins over every other one.
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--help") == 0 || wcscmp(argv[i], L"/?") == 0) {
            wprintf(L"usage: orsanto-check [--folder AGENT_FOLDER]\n"
                    L"Checks the Orsanto agent's settings and installation; exit code 0 when the\n"
                    L"agent can deliver jobs, 1 otherwise.\n");
            return 0;
        }
    }
    Check check;
    check.folder = AgentFolder(argc, argv);
    // The agent's settings are read before any check, so CheckLogFile and CheckEvents can use them
    // even when the main key does not open.
    ReadAgentSettings(&check.agent);
    wprintf(L"Orsanto agent in %ls\n", check.folder.c_str());

    // These checks need the keys and delivery values that CheckMainKey fills; the installation
    // checks after them run in any case.
    if (CheckMainKey(&check)) {
        CheckAgentSettings(&check);
        CheckDelivery(&check);
        CheckJobFolder(&check);
        CheckWhoSetsTheSettings(&check);
    }
    CheckAuxiliaryPrograms(&check);
    CheckLanguageFile(&check);
    CheckLogFile(&check);
    CheckEvents(&check);

    // Only PROBLEM lines, counted by Say, decide the closing line and the exit code: 0 with none,
    // 1 otherwise; notes never change it.
    wprintf(check.problems == 0 ? L"The agent can deliver jobs.\n" : L"%d problem(s) found.\n", check.problems);
    return check.problems == 0 ? 0 : 1;
}
