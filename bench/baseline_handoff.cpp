// The least a program must do to carry a job from the printer side to an
// open client window: wait on the event, read and delete the hand-off value,
// find the window and send the copy-data record, all on the thread the
// signal woke; then it sets its done event. With a log file it appends the
// records the agent writes before its send, opened with the agent's flags.
// Baseline of the hand-off and burst benchmarks.
//
// With "design" it also does the work the agent's design asks for in the
// bench's set-up: before the send the purge of the printer's queue, the
// hand-off value read and deleted in turn with the other agents (the
// machine-wide hand-off mutex, opened once; the job goes on only when its
// own delete succeeded), the look at the job file by its handle (kind,
// final path, drive, job folder policy, owner, and the page list read once:
// "Count" of "EMF", then the section with each entry's text judged when
// there are entries), the delivery settings (policy key, then the main key;
// the window and message are taken from them), looking for the three
// auxiliary programs, the cancel check, the 61456 broadcast and the deletion
// of the job file through its handle once checked; after it, bringing the
// window forward (the foreground lock time-out set aside and put back, an
// Alt press) and the second purge. Every step after the look names the job
// file by its final path in drive form (C:\...), and so does the record
// sent. Its records then take the agents' log mutex as the agent's do, and
// the JobID is read from the job file. With "design-before-send" it leaves
// out the work after the send.
//
//   orsanto-bench-handoff.exe <job event> <done event> <quit event> <value name> <window class>
//                             <log file or -> [design | design-before-send]
//
// Without the design's work the window is the one of that class (the bench's client).
#include <windows.h>

#include <aclapi.h>
#include <winspool.h>

#include <stdio.h>
#include <wchar.h>

#include <initializer_list>

#include "bench_names.h"
#include "agent/agent_constants.h"
#include "core/constants.h"
#include "core/system_library.h"
#include "job/job_constants.h"

namespace {

HANDLE g_log = INVALID_HANDLE_VALUE;
HANDLE g_logMutex = nullptr;  // design: the agents' log mutex
HANDLE g_handOffMutex = nullptr;  // design: the agents' hand-off mutex
bool g_design = false;     // the design's work before the send
bool g_afterSend = false;  // and after it
UINT g_notificationMessage = 0;
decltype(&OpenPrinterW) g_openPrinter = nullptr;  // design: bound with the first job
decltype(&ClosePrinter) g_closePrinter = nullptr;

// What the copy-data delivery uses; the given class alone without the design's work.
struct Delivery {
    wchar_t windowClass[kPathChars] = L"";
    wchar_t windowTitle[kPathChars] = L"";
    DWORD messageId = 1;
};

void WriteRecord(const wchar_t* text)
{
    if (g_log == INVALID_HANDLE_VALUE)
        return;
    SYSTEMTIME now;
    GetSystemTime(&now);
    wchar_t line[kTextChars];
    int chars = swprintf(line, kTextChars, L"%d-%02d-%02d %02d:%02d:%02d.%03d:\t%ls\r\n", now.wYear, now.wMonth,
                         now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, text);
    DWORD result = g_logMutex != nullptr ? WaitForSingleObject(g_logMutex, kLogTurnTimeout) : WAIT_FAILED;
    DWORD written = 0;
    WriteFile(g_log, line, static_cast<DWORD>(chars) * sizeof(wchar_t), &written, nullptr);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
        ReleaseMutex(g_logMutex);
}

// Splits the command line at spaces (the bench passes no quoted arguments).
int SplitArguments(wchar_t* commandLine, wchar_t** arguments, int most)
{
    int count = 0;
    wchar_t* at = commandLine;
    while (*at != L'\0' && count < most) {
        while (*at == L' ')
            *at++ = L'\0';
        if (*at == L'\0')
            break;
        arguments[count++] = at;
        while (*at != L'\0' && *at != L' ')
            ++at;
    }
    return count;
}

// What the agent's purge does here, where the queue does not open.
void OpenPrinterQueue()
{
    wchar_t printerName[ARRAYSIZE(kPrinterName)];
    wcscpy(printerName, kPrinterName);
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    if (g_openPrinter != nullptr && g_openPrinter(printerName, &printer, &defaults))
        g_closePrinter(printer);
}

// What only the design's work needs loads with the first job, as the agent
// loads it: the notification message (and with it user32) and the spooler.
void LoadJobLibraries()
{
    if (g_notificationMessage != 0)
        return;
    g_notificationMessage = RegisterWindowMessageW(kNotificationMessageName);
    HMODULE spooler = LoadSystemLibrary(L"winspool.drv");
    if (spooler != nullptr && BindFunction(spooler, "OpenPrinterW", &g_openPrinter))
        BindFunction(spooler, "ClosePrinter", &g_closePrinter);
}

// The job file opened as the agent opens it for a look and for its
// deletion: the file itself, never a link's target, shared with everyone.
HANDLE OpenJobFile(const wchar_t* jobPath, DWORD access)
{
    return CreateFileW(jobPath, access | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
}

// What the agent reads of an open job file: its kind, identity and final path.
void ReadFileFacts(HANDLE file, wchar_t* finalPath)
{
    GetFileType(file);
    BY_HANDLE_FILE_INFORMATION information;
    GetFileInformationByHandle(file, &information);
    GetFinalPathNameByHandleW(file, finalPath, kPathChars, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
}

// Whether a path's text names a file on a local drive: "X:\" and a drive
// that is not remote.
bool IsLocalDrivePath(const wchar_t* path)
{
    if (path[0] == L'\0' || path[1] != L':' || path[2] != L'\\')
        return false;
    wchar_t root[] = {path[0], L':', L'\\', L'\0'};
    return GetDriveTypeW(root) != DRIVE_REMOTE;
}

// The page list read once: "Count", then, when it names entries, the
// section in one call with each entry's text judged.
void CheckPageList(const wchar_t* jobPath)
{
    if (GetPrivateProfileIntW(kEmfSection, kEmfCountKey, 0, jobPath) == 0)
        return;
    static wchar_t section[64 * 1024];  // one job at a time
    DWORD chars = GetPrivateProfileSectionW(kEmfSection, section, ARRAYSIZE(section), jobPath);
    for (wchar_t* line = section; line < section + chars && *line != L'\0'; line += wcslen(line) + 1) {
        wchar_t* equals = wcschr(line, L'=');
        if (equals != nullptr && _wcsnicmp(line, L"File", 4) == 0)
            IsLocalDrivePath(equals + 1);
    }
}

// One look at the job file by its handle: a regular file, where it really
// is (a local drive, the job folder policy read), owned by this account
// (the bench writes it), its page list; jobPath becomes the final path in
// drive form.
void CheckOrigin(wchar_t* jobPath)
{
    HANDLE file = OpenJobFile(jobPath, FILE_READ_ATTRIBUTES | READ_CONTROL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    wchar_t finalPath[kPathChars] = L"";
    ReadFileFacts(file, finalPath);
    const wchar_t* drive = wcsncmp(finalPath, L"\\\\?\\", 4) == 0 ? finalPath + 4 : finalPath;
    IsLocalDrivePath(drive);
    HKEY policy = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, 0, KEY_QUERY_VALUE, &policy) == ERROR_SUCCESS) {
        RegQueryValueExW(policy, kJobFolderValue, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(policy);
    }
    HANDLE token = nullptr;
    alignas(TOKEN_USER) BYTE user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD needed = 0;
    BOOL haveUser = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)
                    && GetTokenInformation(token, TokenUser, user, sizeof(user), &needed);
    if (token != nullptr)
        CloseHandle(token);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (haveUser && GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                    nullptr, &descriptor) == ERROR_SUCCESS) {
        EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
        LocalFree(descriptor);
    }
    CloseHandle(file);
    wcscpy(jobPath, drive);
    CheckPageList(jobPath);
}

// The deletion as the agent makes it: opened again without following, the
// same file as at the look, its [Document] section read, deleted through
// the handle.
void DeleteJobFile(const wchar_t* jobPath)
{
    HANDLE file = OpenJobFile(jobPath, DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        return;
    wchar_t finalPath[kPathChars] = L"";
    ReadFileFacts(file, finalPath);
    BYTE text[4096];
    DWORD read = 0;
    ReadFile(file, text, sizeof(text), &read, nullptr);
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition));
    CloseHandle(file);
}

void ReadString(HKEY key, const wchar_t* name, wchar_t* text)
{
    DWORD size = (kPathChars - 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        size = 0;
    text[size / sizeof(wchar_t)] = L'\0';
}

void ReadDelivery(Delivery* delivery)
{
    HKEY policy = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, 0, KEY_READ, &policy) == ERROR_SUCCESS)
        RegCloseKey(policy);  // the bench pins nothing by policy
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMainKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    wchar_t application[kPathChars];
    wchar_t format[kPathChars];
    DWORD mode = 0;
    DWORD size = sizeof(mode);
    ReadString(key, kClientApplicationValue, application);
    RegQueryValueExW(key, kTransferModeValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&mode), &size);
    ReadString(key, kTargetWindowClassValue, delivery->windowClass);
    ReadString(key, kTargetWindowTitleValue, delivery->windowTitle);
    ReadString(key, kClipboardFormatValue, format);
    size = sizeof(delivery->messageId);
    RegQueryValueExW(key, kMessageIdValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&delivery->messageId), &size);
    RegCloseKey(key);
}

// Looks for the auxiliary programs beside this program (none lie there).
void LookForPrograms()
{
    wchar_t path[MAX_PATH];
    DWORD chars = GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* folderEnd = wcsrchr(path, L'\\');
    if (chars == 0 || chars >= MAX_PATH || folderEnd == nullptr)
        return;
    for (const wchar_t* name : {kPreprocessorFileName, kProgressIndicatorFileName, kConverterFileName}) {
        swprintf(folderEnd + 1, MAX_PATH - (folderEnd + 1 - path), L"%ls", name);
        GetFileAttributesW(path);
    }
}

void SetForegroundLockTimeout(UINT timeout)
{
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(timeout)),
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

// Brings the client's window forward the way the agent does.
void BringForward(HWND window)
{
    UINT saved = 0;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved, 0);
    SetForegroundLockTimeout(0);
    AllowSetForegroundWindow(ASFW_ANY);
    BYTE keys[256];
    if (GetKeyboardState(keys) && (keys[VK_MENU] & 0x80) == 0) {
        keybd_event(VK_MENU, 0, KEYEVENTF_EXTENDEDKEY, 0);
        keybd_event(VK_MENU, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    }
    SetForegroundWindow(window);
    SetForegroundLockTimeout(saved);
}

// Reads the job's value and deletes it, through one open of the key; with
// the design's work the job goes on only when this delete removed it.
bool ReadAndDeleteValue(const wchar_t* valueName, wchar_t* jobPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMainKeyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = (kPathChars - 1) * sizeof(wchar_t);
    LSTATUS status = RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(jobPath), &size);
    if (status == ERROR_SUCCESS) {
        jobPath[size / sizeof(wchar_t)] = L'\0';
        LSTATUS deleted = RegDeleteValueW(key, valueName);
        if (g_design && deleted != ERROR_SUCCESS)
            status = deleted;
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// With the design's work, in turn with the other agents.
bool TakeJob(const wchar_t* valueName, wchar_t* jobPath)
{
    DWORD turn = g_handOffMutex != nullptr ? WaitForSingleObject(g_handOffMutex, kHandOffTurnTimeout) : WAIT_FAILED;
    bool taken = ReadAndDeleteValue(valueName, jobPath);
    if (turn == WAIT_OBJECT_0 || turn == WAIT_ABANDONED)
        ReleaseMutex(g_handOffMutex);
    return taken;
}

void CarryJob(const wchar_t* valueName, const wchar_t* windowClass, int jobNumber)
{
    WriteRecord(kLogThreadStarted);
    if (g_design) {
        LoadJobLibraries();
        OpenPrinterQueue();
    }
    wchar_t jobPath[kPathChars];
    if (!TakeJob(valueName, jobPath))
        return;
    if (g_design)
        CheckOrigin(jobPath);
    wchar_t text[kTextChars];
    int jobId = g_design ? static_cast<int>(GetPrivateProfileIntW(kDocumentSection, kJobIdKey, 0, jobPath)) : jobNumber;
    swprintf(text, kTextChars, kLogJobInfoFormat, jobId);
    WriteRecord(text);

    Delivery delivery;
    wcscpy(delivery.windowClass, windowClass);
    if (g_design) {
        ReadDelivery(&delivery);
        LookForPrograms();
        wchar_t result[kPreprocessingResultChars];
        GetPrivateProfileStringW(kDocumentSection, kPreprocessingResultKey, L"", result, ARRAYSIZE(result), jobPath);
    }
    WriteRecord(kLogConverterStarting);
    WriteRecord(kTextConverterMissing);
    if (g_design) {
        SendNotifyMessageW(HWND_BROADCAST, g_notificationMessage, kMsgConverterMissing, 0);
        DeleteJobFile(jobPath);
    }

    HWND window = FindWindowW(delivery.windowClass, delivery.windowTitle[0] != L'\0' ? delivery.windowTitle : nullptr);
    char payload[kPayloadBytes] = {};
    BOOL usedDefault = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, jobPath, -1, payload, sizeof(payload), nullptr, &usedDefault);
    COPYDATASTRUCT record = {delivery.messageId, sizeof(payload), payload};
    WriteRecord(kLogSendingCopyData);
    if (!IsWindow(window))
        return;
    SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    if (g_afterSend) {
        BringForward(window);
        OpenPrinterQueue();
    }
}

void OpenLog(const wchar_t* path)
{
    g_log = CreateFileW(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    // job event, done event, quit event, value name, window class, log file, design
    wchar_t* arguments[7];
    int count = SplitArguments(commandLine, arguments, 7);
    if (count < 6)
        return 2;
    g_afterSend = count == 7 && wcscmp(arguments[6], kDesignArgument) == 0;
    g_design = g_afterSend || (count == 7 && wcscmp(arguments[6], kDesignBeforeSendArgument) == 0);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
    if (wcscmp(arguments[5], kNoLogArgument) != 0) {
        OpenLog(arguments[5]);
        if (g_log == INVALID_HANDLE_VALUE)
            return 1;
        if (g_design)
            g_logMutex = CreateMutexW(&attributes, FALSE, kLogMutexName);
    }
    if (g_design)
        g_handOffMutex = CreateMutexW(&attributes, FALSE, kHandOffMutexName);
    HANDLE done = CreateEventW(&attributes, FALSE, FALSE, arguments[1]);
    HANDLE events[2] = {
        CreateEventW(&attributes, TRUE, FALSE, arguments[0]),
        CreateEventW(&attributes, TRUE, FALSE, arguments[2]),
    };
    if (done == nullptr || events[0] == nullptr || events[1] == nullptr)
        return 1;
    for (int job = 1; WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0; ++job) {
        WriteRecord(kLogPrintJob);
        ResetEvent(events[0]);
        CarryJob(arguments[3], arguments[4], job);
        SetEvent(done);
    }
    if (g_log != INVALID_HANDLE_VALUE)
        CloseHandle(g_log);
    return 0;
}
