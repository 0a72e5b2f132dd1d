// orsanto-sample-client: an example client application for the Orsanto
// virtual printer. It receives the path of a job description file in each of
// the agent's three transfer modes and shows the job: path, JobID, EMF files
// and the pages drawn from them. It opens only files on a local drive
// (OrsantoIsLocalDrivePath): an entry naming a share, a mapped network drive,
// a device or a pipe is shown as skipped, never opened.
//
// The agent's side of the bargain, in short:
//   copy-data mode   WM_COPYDATA to our window: dwData = the configured
//                    "Message ID", cbData = 260, lpData = ANSI path + NUL.
//   clipboard mode   a 260-byte block (ANSI path + NUL) on the clipboard in
//                    the registered format "Clipboard Format", then the
//                    message "Message ID" (0x8000..0xBFFF) posted to us.
//   command line     the path appended to our command line, unquoted.
// The agent finds our window by the class and title configured as "Target
// Window Class" and "Target Window Title".
//
// Usage: orsanto-sample-client [options] [job description file path]
//   --class NAME              window class (default OrsantoSampleClient)
//   --title TEXT              window title (default "Orsanto sample client")
//   --clipboard-format NAME   clipboard format of clipboard mode
//   --message N               message announcing a clipboard delivery
// Everything after the options is the job path (command-line mode).
#include <windows.h>

#include <stdio.h>

#include "orsanto/client.h"

#include <string>
#include <vector>

namespace {

constexpr size_t kPayloadBytes = ORSANTO_PAYLOAD_BYTES;  // the copy-data and clipboard blocks
constexpr int kMargin = 8;
constexpr int kTextHeight = 130;  // the job's description above the pages
constexpr int kClipboardAttempts = 20;
constexpr DWORD kClipboardRetryMs = 50;
// The longest entry read from the job description file: the longest path
// Win32 takes. An entry that fills the buffer was cut short and is skipped.
constexpr DWORD kEntryChars = 32768;
constexpr size_t kShownEntryChars = 300;  // a longer entry is shown cut, with "..."

struct Options {
    std::wstring windowClass = L"OrsantoSampleClient";
    std::wstring windowTitle = L"Orsanto sample client";
    std::wstring clipboardFormat;
    UINT message = 0;
    std::wstring jobPath;
};

// One entry of the job's EMF list. The page is null when its file was
// skipped or cannot be opened; skipped says why it was not opened.
struct Page {
    std::wstring file;
    const wchar_t* skipped;
    HENHMETAFILE emf;
};

// The job on show.
struct Job {
    std::wstring path;
    std::wstring way;
    int jobId = 0;
    std::vector<Page> pages;
    bool listCut = false;  // more entries than a job may list
};

Options g_options;
Job g_job;
std::wstring g_status = L"Waiting for a print job.";
HWND g_window = nullptr;
HWND g_description = nullptr;  // read-only text: the path can be selected and copied
UINT g_clipboardFormat = 0;

// ---- Command line ------------------------------------------------------------

const wchar_t* SkipBlanks(const wchar_t* at)
{
    while (*at == L' ' || *at == L'\t')
        ++at;
    return at;
}

// The next blank-separated token, double quotes removed.
std::wstring NextToken(const wchar_t** at)
{
    const wchar_t* p = SkipBlanks(*at);
    std::wstring token;
    bool quoted = false;
    for (; *p != L'\0' && (quoted || (*p != L' ' && *p != L'\t')); ++p) {
        if (*p == L'"')
            quoted = !quoted;
        else
            token += *p;
    }
    *at = p;
    return token;
}

bool ParseOption(const std::wstring& name, const std::wstring& value, Options* options)
{
    if (name == L"--class")
        options->windowClass = value;
    else if (name == L"--title")
        options->windowTitle = value;
    else if (name == L"--clipboard-format")
        options->clipboardFormat = value;
    else if (name == L"--message" && !value.empty())
        options->message = wcstoul(value.c_str(), nullptr, 0);  // decimal or 0x hex
    else
        return false;
    return true;
}

bool ParseCommandLine(const wchar_t* commandLine, Options* options)
{
    const wchar_t* at = commandLine;
    NextToken(&at);  // the program itself
    for (at = SkipBlanks(at); wcsncmp(at, L"--", 2) == 0; at = SkipBlanks(at)) {
        std::wstring name = NextToken(&at);
        if (!ParseOption(name, NextToken(&at), options))
            return false;
    }
    // The rest is the job path as the agent appends it: unquoted, and it may
    // hold spaces. A path that a person typed in quotes is unquoted here.
    std::wstring path = at;
    while (!path.empty() && (path.back() == L' ' || path.back() == L'\t'))
        path.pop_back();
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    options->jobPath = path;
    return true;
}

// ---- The job -------------------------------------------------------------------

void FreePages()
{
    for (const Page& page : g_job.pages) {
        if (page.emf != nullptr)
            DeleteEnhMetaFile(page.emf);
    }
    g_job = Job{};
}

// The description shown above the pages.
void ShowDescription()
{
    std::wstring text = g_status;
    if (!g_job.path.empty()) {
        text += L"\r\nReceived by " + g_job.way + L": " + g_job.path;
        text += L"\r\nJobID: " + std::to_wstring(g_job.jobId);
        text += L"\r\nEMF files: " + std::to_wstring(g_job.pages.size());
        for (const Page& page : g_job.pages) {
            text += L"\r\n    ";
            if (page.skipped != nullptr)
                text += std::wstring(L"skipped: ") + page.skipped + L": ";
            text += page.file.size() <= kShownEntryChars ? page.file : page.file.substr(0, kShownEntryChars) + L"...";
        }
        if (g_job.listCut)
            text += L"\r\n    skipped: the entries after the first " + std::to_wstring(ORSANTO_MAX_EMF_FILES)
                + L" (the agent refuses a longer list)";
    }
    if (g_description != nullptr)
        SetWindowTextW(g_description, text.c_str());
    if (g_window != nullptr)
        InvalidateRect(g_window, nullptr, TRUE);
}

// One entry of the EMF list, opened only when it names a file on a local
// drive: opening a file on another host would hand it the user's network
// credentials, and a device or a pipe is no page.
Page OpenPage(const wchar_t* file, DWORD chars)
{
    Page page = {file, nullptr, nullptr};
    if (chars >= kEntryChars - 1)
        page.skipped = L"too long for a path";  // cut short: it would name another file
    else if (!OrsantoIsLocalDrivePath(file))
        page.skipped = L"not a local drive path";
    else
        page.emf = GetEnhMetaFileW(file);
    return page;
}

// Reads the job description file: "Document"/"JobID" and the EMF list
// "EMF"/"Count", "File0".."FileN-1". The client owns the files from now
// on; this sample only shows them and leaves them in place.
void LoadJob(const std::wstring& path, const wchar_t* way)
{
    FreePages();
    // Anyone can send a path: the job description file itself is read only
    // where its pages would be.
    if (!OrsantoIsLocalDrivePath(path.c_str())) {
        g_status = L"A job path that is not a local drive path was ignored: " + path;
        ShowDescription();
        return;
    }
    g_job.path = path;
    g_job.way = way;
    g_job.jobId = static_cast<int>(
        GetPrivateProfileIntW(ORSANTO_SECTION_DOCUMENT, ORSANTO_KEY_JOB_ID, 0, path.c_str()));
    UINT count = GetPrivateProfileIntW(ORSANTO_SECTION_EMF, ORSANTO_KEY_EMF_COUNT, 0, path.c_str());
    std::vector<wchar_t> file(kEntryChars);
    for (UINT n = 0; n < count; ++n) {
        wchar_t key[32];
        swprintf(key, ARRAYSIZE(key), ORSANTO_KEY_EMF_FILE_FORMAT, n);
        // The list has no gaps: a missing entry ends it, whatever "Count" says.
        DWORD chars = GetPrivateProfileStringW(ORSANTO_SECTION_EMF, key, L"", file.data(), kEntryChars, path.c_str());
        if (chars == 0)
            break;
        // The agent refuses a longer list; reading on would only take long.
        if (n == ORSANTO_MAX_EMF_FILES) {
            g_job.listCut = true;
            break;
        }
        g_job.pages.push_back(OpenPage(file.data(), chars));
    }
    bool exists = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    g_status = exists ? L"Job received." : L"The job description file does not exist (any more).";
    ShowDescription();
}

// The copy-data block and the clipboard block hold the ANSI path and its
// NUL. A block with no NUL within its bytes is refused (the helper of
// orsanto/client.h never reads past the data we were given).
bool PathFromBlock(const void* data, size_t size, std::wstring* path)
{
    char ansi[kPayloadBytes];
    if (!OrsantoPathFromPayload(data, size, ansi, sizeof(ansi)))
        return false;
    wchar_t wide[kPayloadBytes];
    int chars = MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, ARRAYSIZE(wide));
    if (chars <= 1)
        return false;
    path->assign(wide, static_cast<size_t>(chars - 1));
    return true;
}

void RefuseDelivery(const wchar_t* why)
{
    g_status = why;
    ShowDescription();
}

// ---- The three ways a job arrives ----------------------------------------

LRESULT OnCopyData(const COPYDATASTRUCT* record)
{
    // Any program can send WM_COPYDATA, with any record or none: checked
    // before it is read. Its memory is valid only during this message, so
    // the path is copied out.
    std::wstring path;
    if (record != nullptr && PathFromBlock(record->lpData, record->cbData, &path))
        LoadJob(path, L"copy-data message");
    else
        RefuseDelivery(L"A WM_COPYDATA without a NUL-terminated path was ignored.");
    return TRUE;
}

// Reads the block from the clipboard into block (kPayloadBytes); *size is
// the block's own size.
bool ReadClipboardBlock(char* block, SIZE_T* size)
{
    // Another program may hold the clipboard for a moment.
    bool open = false;
    for (int attempt = 0; attempt < kClipboardAttempts && !(open = OpenClipboard(g_window) != FALSE); ++attempt)
        Sleep(kClipboardRetryMs);
    if (!open)
        return false;
    HANDLE data = g_clipboardFormat != 0 ? GetClipboardData(g_clipboardFormat) : nullptr;
    const void* bytes = data != nullptr ? GlobalLock(data) : nullptr;
    if (bytes != nullptr) {
        *size = GlobalSize(data);
        memcpy(block, bytes, *size < kPayloadBytes ? *size : kPayloadBytes);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return bytes != nullptr;
}

void OnClipboardMessage()
{
    char block[kPayloadBytes] = {};
    SIZE_T size = 0;
    std::wstring path;
    if (ReadClipboardBlock(block, &size) && PathFromBlock(block, size < kPayloadBytes ? size : kPayloadBytes, &path))
        LoadJob(path, L"clipboard");
    else
        RefuseDelivery(L"The clipboard held no job path in our format.");
}

// ---- Window ------------------------------------------------------------------

void DrawPage(HDC dc, const Page& entry, RECT slot)
{
    FrameRect(dc, &slot, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    HENHMETAFILE page = entry.emf;
    ENHMETAHEADER header;
    if (entry.skipped != nullptr) {
        DrawTextW(dc, L"(skipped)", -1, &slot, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    if (page == nullptr || GetEnhMetaFileHeader(page, sizeof(header), &header) == 0) {
        DrawTextW(dc, L"(not an EMF file)", -1, &slot, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    // Fit the page's frame into the slot, keeping its proportions.
    double pageWidth = header.rclFrame.right - header.rclFrame.left;
    double pageHeight = header.rclFrame.bottom - header.rclFrame.top;
    double slotWidth = slot.right - slot.left;
    double slotHeight = slot.bottom - slot.top;
    if (pageWidth <= 0 || pageHeight <= 0)
        return;
    double scale = slotWidth / pageWidth < slotHeight / pageHeight ? slotWidth / pageWidth : slotHeight / pageHeight;
    int width = static_cast<int>(pageWidth * scale);
    int height = static_cast<int>(pageHeight * scale);
    RECT target = {slot.left + (static_cast<int>(slotWidth) - width) / 2,
                   slot.top + (static_cast<int>(slotHeight) - height) / 2, 0, 0};
    target.right = target.left + width;
    target.bottom = target.top + height;
    PlayEnhMetaFile(dc, page, &target);
}

// The pages side by side below the description.
void Paint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SetBkMode(dc, TRANSPARENT);
    RECT client;
    GetClientRect(window, &client);
    int count = static_cast<int>(g_job.pages.size());
    int top = kMargin + kTextHeight + kMargin;
    if (count > 0 && client.bottom - top > 2 * kMargin) {
        int slotWidth = (client.right - kMargin * (count + 1)) / count;
        for (int i = 0; i < count && slotWidth > 0; ++i) {
            RECT slot = {kMargin + i * (slotWidth + kMargin), top, kMargin + i * (slotWidth + kMargin) + slotWidth,
                         client.bottom - kMargin};
            DrawPage(dc, g_job.pages[static_cast<size_t>(i)], slot);
        }
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_SIZE:
        if (g_description != nullptr)
            MoveWindow(g_description, kMargin, kMargin, LOWORD(lParam) - 2 * kMargin, kTextHeight, TRUE);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        // The clipboard message is a number chosen by the configuration.
        if (g_options.message != 0 && message == g_options.message) {
            OnClipboardMessage();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool OpenMainWindow()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = g_options.windowClass.c_str();
    if (RegisterClassExW(&windowClass) == 0)
        return false;
    g_window = CreateWindowExW(0, g_options.windowClass.c_str(), g_options.windowTitle.c_str(), WS_OVERLAPPEDWINDOW,
                               CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, nullptr, nullptr, windowClass.hInstance,
                               nullptr);
    if (g_window == nullptr)
        return false;
    g_description = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL,
                                    kMargin, kMargin, 800 - 2 * kMargin, kTextHeight, g_window, nullptr,
                                    windowClass.hInstance, nullptr);
    SendMessageW(g_description, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    ShowDescription();
    ShowWindow(g_window, SW_SHOWNORMAL);
    UpdateWindow(g_window);
    return true;
}

void ShowUsage()
{
    MessageBoxW(nullptr,
                L"orsanto-sample-client [--class NAME] [--title TEXT] [--clipboard-format NAME] [--message N]\n"
                L"    [job description file path]",
                L"Orsanto sample client", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (!ParseCommandLine(GetCommandLineW(), &g_options)) {
        ShowUsage();
        return 2;
    }
    if (!g_options.clipboardFormat.empty())
        g_clipboardFormat = RegisterClipboardFormatW(g_options.clipboardFormat.c_str());
    if (!OpenMainWindow())
        return 1;
    if (!g_options.jobPath.empty())
        LoadJob(g_options.jobPath, L"command line");

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    FreePages();
    return 0;
}
