// orsanto-test-client: a client application for the tests. It receives jobs
// in the three transfer modes like any client, records every event as one
// line of its record file, and misbehaves on request, as faulty clients do.
//
// Usage: orsanto-test-client [options] [job description file path]
//   --record FILE             append one line per event to FILE
//   --class NAME, --title TEXT   its window (default OrsantoTestDouble)
//   --clipboard-format NAME   clipboard format of clipboard mode
//   --message N               message announcing a clipboard delivery
// Faults:
//   --delay-ms N              take N ms to handle WM_COPYDATA
//   --window-delay-ms N       open the window only N ms after start-up
//   --no-window               be ready for input but never open the window
//   --exit-after-ms N         end N ms after start-up
//   --exit-at-once            end at once, before anything else
//   --crash-on-copydata       die while handling WM_COPYDATA
// Everything after the options is the job path (command-line mode).
//
// Record lines: "start pid=N", "window hwnd=0x..", "copydata dwData=0x..
// cbData=N bytes=<hex>", "crash", "clipboard message=0x.. [unreadable] size=N
// bytes=<hex>", "commandline path=<hex> line=<hex>" (UTF-8), "job jobid=N
// emf=N exists=0|1" once a job's file has been read, "foreground
// delivery=N" or "not-foreground delivery=N" once it is known whether the
// agent brought the window to the front, and "exit".
#include <windows.h>

#include <stdio.h>

#include <string>

#include "orsanto/client.h"
#include "support/command_line.h"
#include "support/files.h"
#include "support/record_file.h"
#include "support/text.h"

namespace {

constexpr size_t kMaxRecordedBytes = 4096;  // a hostile cbData does not flood the record
constexpr UINT_PTR kForegroundTimer = 1;
constexpr UINT kForegroundCheckMs = 50;
constexpr int kForegroundChecks = 200;  // watch for 10 s after a delivery
constexpr int kClipboardAttempts = 20;
constexpr DWORD kClipboardRetryMs = 50;

struct Settings {
    std::wstring record;
    std::wstring windowClass = L"OrsantoTestDouble";
    std::wstring title = L"Orsanto test double";
    UINT clipboardFormat = 0;
    UINT message = 0;
    DWORD delayMs = 0;
    DWORD windowDelayMs = 0;
    DWORD exitAfterMs = 0;
    bool noWindow = false;
    bool exitAtOnce = false;
    bool crashOnCopyData = false;
    std::wstring jobPath;
};

Settings g_settings;
HWND g_window = nullptr;
int g_deliveries = 0;
int g_checksLeft = 0;

void Record(const std::string& line)
{
    if (!g_settings.record.empty())
        AppendRecordLine(g_settings.record, line);
}

std::string HexNumber(ULONGLONG value)
{
    char text[24];
    snprintf(text, sizeof(text), "0x%llx", value);
    return text;
}

// ---- Options -------------------------------------------------------------------

bool ReadNumber(const std::wstring& text, DWORD* number)
{
    wchar_t* end = nullptr;
    *number = wcstoul(text.c_str(), &end, 0);  // decimal or 0x hex
    return !text.empty() && *end == L'\0';
}

bool TakeOption(const std::wstring& name, const wchar_t** at)
{
    bool* flag = name == L"--no-window"           ? &g_settings.noWindow
                 : name == L"--exit-at-once"      ? &g_settings.exitAtOnce
                 : name == L"--crash-on-copydata" ? &g_settings.crashOnCopyData
                                                  : nullptr;
    if (flag != nullptr) {
        *flag = true;
        return true;
    }
    std::wstring value = NextToken(at);
    DWORD number = 0;
    if (name == L"--record")
        g_settings.record = value;
    else if (name == L"--class")
        g_settings.windowClass = value;
    else if (name == L"--title")
        g_settings.title = value;
    else if (name == L"--clipboard-format")
        g_settings.clipboardFormat = RegisterClipboardFormatW(value.c_str());
    else if (!ReadNumber(value, &number))
        return false;
    else if (name == L"--message")
        g_settings.message = number;
    else if (name == L"--delay-ms")
        g_settings.delayMs = number;
    else if (name == L"--window-delay-ms")
        g_settings.windowDelayMs = number;
    else if (name == L"--exit-after-ms")
        g_settings.exitAfterMs = number;
    else
        return false;
    return true;
}

bool TakeCommandLine()
{
    const wchar_t* at = AfterProgramName(GetCommandLineW());
    while (wcsncmp(at, L"--", 2) == 0) {
        if (!TakeOption(NextToken(&at), &at))
            return false;
        at = SkipBlanks(at);
    }
    std::wstring path = at;  // as the agent appends it: unquoted, with any spaces
    path.erase(path.find_last_not_of(L" \t") + 1);
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    g_settings.jobPath = path;
    return true;
}

// ---- Jobs ----------------------------------------------------------------------

// Whether the job description file names an EMF file under File<index>.
bool ListsEmfFile(const std::wstring& path, int index)
{
    wchar_t key[32];
    wchar_t file[MAX_PATH];
    swprintf(key, ARRAYSIZE(key), ORSANTO_KEY_EMF_FILE_FORMAT, index);
    return GetPrivateProfileStringW(ORSANTO_SECTION_EMF, key, L"", file, MAX_PATH, path.c_str()) > 0;
}

// Records what the job description file says: its JobID and how many EMF
// files it lists without a gap (a missing entry ends the list, whatever
// "Count" says).
void RecordJob(const std::wstring& path)
{
    UINT jobId = GetPrivateProfileIntW(ORSANTO_SECTION_DOCUMENT, ORSANTO_KEY_JOB_ID, 0, path.c_str());
    int listed = static_cast<int>(GetPrivateProfileIntW(ORSANTO_SECTION_EMF, ORSANTO_KEY_EMF_COUNT, 0, path.c_str()));
    int present = 0;
    while (present < listed && ListsEmfFile(path, present))
        ++present;
    Record("job jobid=" + std::to_string(static_cast<int>(jobId)) + " emf=" + std::to_string(present)
           + " exists=" + (FileExists(path) ? "1" : "0"));
}

// The job path of a copy-data or clipboard block, or "".
std::wstring PathOf(const void* block, size_t size)
{
    char ansi[ORSANTO_PAYLOAD_BYTES];
    wchar_t wide[ORSANTO_PAYLOAD_BYTES];
    if (!OrsantoPathFromPayload(block, size, ansi, sizeof(ansi))
        || MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, ARRAYSIZE(wide)) <= 1)
        return L"";
    return wide;
}

// Whether the agent brings the window to the front is watched for a while.
void WatchForeground()
{
    if (g_window == nullptr)
        return;
    g_checksLeft = kForegroundChecks;
    SetTimer(g_window, kForegroundTimer, kForegroundCheckMs, nullptr);
}

void CheckForeground()
{
    bool front = GetForegroundWindow() == g_window;
    if (!front && --g_checksLeft > 0)
        return;
    KillTimer(g_window, kForegroundTimer);
    Record(std::string(front ? "foreground" : "not-foreground") + " delivery=" + std::to_string(g_deliveries));
}

void Delivered(const std::wstring& path)
{
    if (!path.empty())
        RecordJob(path);
    WatchForeground();
}

// Ends the process in the middle of handling a message, as a crashing client
// would; from inside, since a fault in a window procedure is not reliably
// fatal on every system.
[[noreturn]] void Crash()
{
    Record("crash");
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
    ExitProcess(static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
}

LRESULT TakeCopyData(const COPYDATASTRUCT* record)
{
    ++g_deliveries;
    size_t shown = record->lpData != nullptr ? (record->cbData < kMaxRecordedBytes ? record->cbData : kMaxRecordedBytes)
                                             : 0;
    Record("copydata dwData=" + HexNumber(record->dwData) + " cbData=" + std::to_string(record->cbData)
           + " bytes=" + Hex(record->lpData, shown));
    if (g_settings.crashOnCopyData)
        Crash();
    Sleep(g_settings.delayMs);
    Delivered(PathOf(record->lpData, record->cbData));
    return TRUE;
}

void TakeClipboard(UINT message)
{
    ++g_deliveries;
    std::string block;
    SIZE_T size = 0;
    bool open = false;
    for (int attempt = 0; attempt < kClipboardAttempts && !(open = OpenClipboard(g_window) != FALSE); ++attempt)
        Sleep(kClipboardRetryMs);  // another program may hold it for a moment
    HANDLE data = open && g_settings.clipboardFormat != 0 ? GetClipboardData(g_settings.clipboardFormat) : nullptr;
    const char* bytes = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (bytes != nullptr) {
        size = GlobalSize(data);
        block.assign(bytes, size < ORSANTO_PAYLOAD_BYTES ? size : ORSANTO_PAYLOAD_BYTES);
        GlobalUnlock(data);
    }
    if (open)
        CloseClipboard();
    Record("clipboard message=" + HexNumber(message) + (bytes != nullptr ? "" : " unreadable")
           + " size=" + std::to_string(size) + " bytes=" + Hex(block));
    Delivered(PathOf(block.data(), block.size()));
}

void TakeCommandLineJob()
{
    ++g_deliveries;
    Record("commandline path=" + Hex(Utf8(g_settings.jobPath)) + " line=" + Hex(Utf8(GetCommandLineW())));
    RecordJob(g_settings.jobPath);
}

// ---- Window ----------------------------------------------------------------------

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA)
        return TakeCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    if (message == WM_TIMER && wParam == kForegroundTimer) {
        CheckForeground();
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (g_settings.message != 0 && message == g_settings.message) {
        TakeClipboard(message);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool OpenWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = g_settings.windowClass.c_str();
    if (!RegisterClassW(&windowClass))
        return false;
    g_window = CreateWindowExW(0, windowClass.lpszClassName, g_settings.title.c_str(), WS_OVERLAPPEDWINDOW,
                               CW_USEDEFAULT, CW_USEDEFAULT, 400, 200, nullptr, nullptr, windowClass.hInstance,
                               nullptr);
    if (g_window == nullptr)
        return false;
    ShowWindow(g_window, SW_SHOWNORMAL);
    UpdateWindow(g_window);
    Record("window hwnd=" + HexNumber(reinterpret_cast<ULONG_PTR>(g_window)));
    if (!g_settings.jobPath.empty())
        WatchForeground();  // a command-line job arrived before the window
    return true;
}

void CALLBACK OpenWindowLater(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (!OpenWindow())
        PostQuitMessage(1);
}

void CALLBACK ExitNow(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    Record("exit");
    PostQuitMessage(0);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // No usage box: a box would hold the test that started it.
    if (!TakeCommandLine())
        return 2;
    Record("start pid=" + std::to_string(GetCurrentProcessId()));
    if (g_settings.exitAtOnce)
        return 0;
    if (!g_settings.jobPath.empty())
        TakeCommandLineJob();
    if (g_settings.exitAfterMs != 0)
        SetTimer(nullptr, 0, g_settings.exitAfterMs, ExitNow);
    // With --no-window the client is ready for input, but the agent never
    // finds its window.
    if (!g_settings.noWindow && g_settings.windowDelayMs != 0)
        SetTimer(nullptr, 0, g_settings.windowDelayMs, OpenWindowLater);
    else if (!g_settings.noWindow && !OpenWindow())
        return 1;

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
