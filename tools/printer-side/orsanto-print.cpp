// orsanto-print: does what the printer side of the Orsanto printer does for
// each job, so that the agent and client applications can be tried without
// the printer driver. It checks its job folder, writes EMF pages and a job
// description file into it (new files under random names), stores the
// file's path in the hand-off value and signals the agent's event, each
// through the printer side's library (printer_side/).
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "console.h"
#include "core/constants.h"
#include "core/scoped.h"
#include "core/token_user.h"
#include "printer_side/agent_events.h"
#include "printer_side/emf_pages.h"
#include "printer_side/handoff_value.h"
#include "printer_side/handoff_watch.h"
#include "printer_side/job_description.h"
#include "printer_side/job_folder.h"
#include "printer_side/new_files.h"

namespace {

enum ExitCode {
    kExitOk = 0,
    kExitUsage = 1,
    kExitNoAgent = 2,
    kExitRegistry = 3,
    kExitFile = 4,
    kExitNotTaken = 5,
    kExitFolderRefused = 6,
};

struct Options {
    JobKind kind = kPersonalJob;
    bool legacy = false;
    std::wstring user;
    DWORD session = 0;
    bool sessionGiven = false;
    int pages = 2;
    int jobs = 1;
    DWORD paceMs = 0;
    bool wait = true;
    bool stopAgent = false;
    DWORD timeoutMs = 10000;
    int firstJobId = 1;
    std::wstring folder;  // "" until given: the default then
    std::vector<std::wstring> emfFiles;  // given pages, used instead of drawn ones
};

const wchar_t kUsage[] =
    L"usage: orsanto-print [options] [page.emf ...]\n"
    L"\n"
    L"Prints to the Orsanto agent as the printer side does: writes the job's\n"
    L"EMF pages and job description file, stores the file's path under\n"
    L"HKLM\\Software\\Orsanto and signals the agent's event.\n"
    L"\n"
    L"  --kind personal|shared|system  hand-off value: the user's name (default),\n"
    L"                                 \"Shared\", or \"SYSTEM\" (signals the personal event)\n"
    L"  --legacy            legacy naming: value \"Print Job\", session-local events\n"
    L"  --user NAME         user of a personal job (default: this account)\n"
    L"  --session N         Windows session of the personal event (default: this one)\n"
    L"  --pages N           pages to draw when no EMF files are given (default 2)\n"
    L"  --jobs N            number of jobs (default 1)\n"
    L"  --pace MS           pause between jobs in milliseconds (default 0)\n"
    L"  --job-id N          JobID of the first job (default 1)\n"
    L"  --folder DIR        folder for the job files (default: as SYSTEM\n"
    L"                      %ProgramData%\\Orsanto\\Jobs, otherwise orsanto-jobs in the\n"
    L"                      account's temporary folder); a missing one is created\n"
    L"  --no-wait           do not wait until the agent has taken each hand-off value\n"
    L"  --timeout MS        how long to wait for that (default 10000)\n"
    L"  --stop-agent        signal the kill event instead: every agent ends\n"
    L"  --help              this text\n"
    L"\n"
    L"The job folder is refused when an account other than this one, SYSTEM and\n"
    L"Administrators may write it, or when it is a file or a link. Pages and job\n"
    L"files are created new under random names; given EMF files are written into\n"
    L"the job folder as new files, so the job owns its pages.\n"
    L"Exit codes: 0 done, 1 bad usage, 2 no agent waits for this user and session,\n"
    L"3 the registry key cannot be written, 4 a file or the job folder cannot be\n"
    L"written or a path is too long for the agent, 5 the agent did not take a\n"
    L"hand-off value in time, 6 the job folder is refused.\n";

// The system's text for an error, without the line break it ends in.
std::wstring ErrorText(DWORD error)
{
    wchar_t text[512];
    DWORD chars = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 ARRAYSIZE(text), nullptr);
    while (chars > 0 && (text[chars - 1] == L'\n' || text[chars - 1] == L'\r' || text[chars - 1] == L' '))
        --chars;
    text[chars] = L'\0';
    return chars > 0 ? text : L"unknown error";
}

// "error N: text", for every failure message.
std::wstring Describe(DWORD error)
{
    return L"error " + std::to_wstring(error) + L": " + ErrorText(error);
}

bool ParseNumber(const wchar_t* text, long minimum, long* value)
{
    wchar_t* end = nullptr;
    long n = wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || n < minimum)
        return false;
    *value = n;
    return true;
}

// Returns kExitOk or kExitUsage (with a message).
int ParseOptions(int argc, wchar_t** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        auto next = [&](const wchar_t** value) {
            if (i + 1 >= argc)
                return false;
            *value = argv[++i];
            return true;
        };
        const wchar_t* value = nullptr;
        long n = 0;
        if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            fputws(kUsage, stdout);
            exit(kExitOk);
        } else if (arg == L"--kind" && next(&value)) {
            std::wstring kind = value;
            if (kind == L"personal")
                options->kind = kPersonalJob;
            else if (kind == L"shared")
                options->kind = kSharedJob;
            else if (kind == L"system")
                options->kind = kSystemJob;
            else
                return Fail(kExitUsage, L"--kind takes personal, shared or system, not \"%ls\"", value);
        } else if (arg == L"--legacy") {
            options->legacy = true;
        } else if (arg == L"--user" && next(&value)) {
            options->user = value;
        } else if (arg == L"--session" && next(&value) && ParseNumber(value, 0, &n)) {
            options->session = static_cast<DWORD>(n);
            options->sessionGiven = true;
        } else if (arg == L"--pages" && next(&value) && ParseNumber(value, 1, &n) && n <= 1000) {
            options->pages = static_cast<int>(n);
        } else if (arg == L"--jobs" && next(&value) && ParseNumber(value, 1, &n)) {
            options->jobs = static_cast<int>(n);
        } else if (arg == L"--pace" && next(&value) && ParseNumber(value, 0, &n)) {
            options->paceMs = static_cast<DWORD>(n);
        } else if (arg == L"--job-id" && next(&value) && ParseNumber(value, 0, &n)) {
            options->firstJobId = static_cast<int>(n);
        } else if (arg == L"--folder" && next(&value)) {
            options->folder = value;
        } else if (arg == L"--stop-agent") {
            options->stopAgent = true;
        } else if (arg == L"--no-wait") {
            options->wait = false;
        } else if (arg == L"--timeout" && next(&value) && ParseNumber(value, 0, &n)) {
            options->timeoutMs = static_cast<DWORD>(n);
        } else if (!arg.empty() && arg[0] != L'-') {
            if (GetFileAttributesW(arg.c_str()) == INVALID_FILE_ATTRIBUTES)
                return Fail(kExitUsage, L"EMF file not found: %ls", arg.c_str());
            ScopedEnhMetaFile page;
            if (DWORD error = ReadEmfPage(arg, &page))
                return Fail(kExitUsage, L"not an EMF file: %ls (%ls)", arg.c_str(), Describe(error).c_str());
            options->emfFiles.push_back(arg);
        } else {
            return Fail(kExitUsage, L"bad option or value: %ls (see --help)", arg.c_str());
        }
    }
    return kExitOk;
}

// One page: a frame, a title, the page number and a few shapes.
// Drawn in memory: the bytes go through a new file's handle (emf_pages.h).
HENHMETAFILE DrawPage(int jobId, int page, int pages)
{
    RECT a4 = {0, 0, 21000, 29700};  // in 0.01 mm
    HDC dc = CreateEnhMetaFileW(nullptr /* reference: the screen */, nullptr /* in memory */, &a4,
                                L"orsanto-print\0page\0");
    if (dc == nullptr)
        return nullptr;
    // Logical units of 0.1 mm, y downwards.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2100, 2970, nullptr);
    HDC screen = GetDC(nullptr);
    int width = GetDeviceCaps(screen, HORZRES) * 2100 / (GetDeviceCaps(screen, HORZSIZE) * 10);
    int height = GetDeviceCaps(screen, VERTRES) * 2970 / (GetDeviceCaps(screen, VERTSIZE) * 10);
    ReleaseDC(nullptr, screen);
    SetViewportExtEx(dc, width, height, nullptr);

    Rectangle(dc, 100, 100, 2000, 2870);
    HFONT font = CreateFontW(-90, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    wchar_t text[128];
    swprintf(text, ARRAYSIZE(text), L"Orsanto test job %d", jobId);
    TextOutW(dc, 200, 200, text, static_cast<int>(wcslen(text)));
    swprintf(text, ARRAYSIZE(text), L"Page %d of %d", page + 1, pages);
    TextOutW(dc, 200, 350, text, static_cast<int>(wcslen(text)));
    SelectObject(dc, oldFont);
    DeleteObject(font);

    HBRUSH blue = CreateSolidBrush(RGB(40, 90, 200));
    HBRUSH orange = CreateSolidBrush(RGB(240, 140, 30));
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    Ellipse(dc, 300, 700, 1000, 1400);
    SelectObject(dc, orange);
    Rectangle(dc, 1100, 700, 1800, 1400 - page * 100 % 600);
    POINT triangle[] = {{300, 2400}, {1050, 1600}, {1800, 2400}};
    Polygon(dc, triangle, 3);
    SelectObject(dc, oldBrush);
    DeleteObject(blue);
    DeleteObject(orange);

    return CloseEnhMetaFile(dc);
}

void DeleteFiles(const std::vector<std::wstring>& files)
{
    for (const std::wstring& file : files)
        DeleteFileW(file.c_str());
}

// The files of a job being written, open until the job file is complete:
// a failure removes them through their own handles.
class JobFiles {
public:
    JobFiles() = default;
    ~JobFiles() { Close(); }
    JobFiles(const JobFiles&) = delete;
    JobFiles& operator=(const JobFiles&) = delete;

    void Add(ScopedHandle* file) { handles_.push_back(file->Release()); }
    void Discard()
    {
        for (HANDLE file : handles_)
            DiscardNewFile(file);
        Close();
    }
    void Close()
    {
        for (HANDLE file : handles_)
            CloseHandle(file);
        handles_.clear();
    }

private:
    std::vector<HANDLE> handles_;
};

// folder\<prefix><random><suffix>, checked against the longest path the
// agent takes; false (with a message) when it cannot be made.
bool NewPath(const std::wstring& folder, const std::wstring& prefix, const wchar_t* suffix, std::wstring* path)
{
    std::wstring name;
    if (DWORD error = RandomFileName(prefix, suffix, &name)) {
        Fail(kExitFile, L"cannot make a random file name (%ls)", Describe(error).c_str());
        return false;
    }
    *path = folder + L"\\" + name;
    if (path->size() >= kPathChars) {
        Fail(kExitFile, L"job path too long for the agent (over %u characters): %ls",
             static_cast<unsigned>(kPathChars - 1), path->c_str());
        return false;
    }
    return true;
}

// The job's paths, all made before anything is written: the job file and
// one per page, each under a random name of its own.
bool JobPaths(const std::wstring& folder, int jobId, int pages, std::wstring* jobPath,
              std::vector<std::wstring>* pagePaths)
{
    std::wstring prefix = L"job" + std::to_wstring(jobId) + L"-";
    if (!NewPath(folder, prefix, L".ini", jobPath))
        return false;
    for (int page = 0; page < pages; ++page) {
        std::wstring path;
        if (!NewPath(folder, prefix + L"page" + std::to_wstring(page + 1) + L"-", L".emf", &path))
            return false;
        pagePaths->push_back(path);
    }
    return true;
}

// Writes the pages and the job description file, each created new; on
// failure removes what it wrote. Returns the job file's path and adds every
// file to *files, or returns an empty string.
std::wstring WriteJob(const Options& options, int jobId, std::vector<std::wstring>* files)
{
    int pages = options.emfFiles.empty() ? options.pages : static_cast<int>(options.emfFiles.size());
    std::wstring jobPath;
    std::vector<std::wstring> pagePaths;
    if (!JobPaths(options.folder, jobId, pages, &jobPath, &pagePaths))
        return L"";
    JobFiles written;
    for (int page = 0; page < pages; ++page) {
        const std::wstring& path = pagePaths[static_cast<size_t>(page)];
        ScopedEnhMetaFile metafile;
        DWORD error = ERROR_SUCCESS;
        if (options.emfFiles.empty()) {
            metafile.Reset(DrawPage(jobId, page, pages));
            if (metafile.Get() == nullptr)
                error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_DATA;
        } else {
            const std::wstring& given = options.emfFiles[static_cast<size_t>(page)];
            error = ReadEmfPage(given, &metafile);
            if (error != ERROR_SUCCESS) {
                written.Discard();
                Fail(kExitFile, L"cannot read the EMF file %ls (%ls)", given.c_str(), Describe(error).c_str());
                return L"";
            }
        }
        ScopedHandle file;
        if (error == ERROR_SUCCESS)
            error = WriteNewPage(path, metafile.Get(), &file);
        if (error != ERROR_SUCCESS) {
            written.Discard();
            Fail(kExitFile, L"cannot write %ls (%ls)", path.c_str(), Describe(error).c_str());
            return L"";
        }
        written.Add(&file);
    }

    ScopedHandle jobFile;
    if (DWORD error = WriteNewJobDescription(jobPath, jobId, pagePaths, L"", &jobFile)) {
        written.Discard();
        Fail(kExitFile, L"cannot write %ls (%ls)", jobPath.c_str(), Describe(error).c_str());
        return L"";
    }
    // Closed before the hand-off: the agent opens them as soon as it is signalled.
    written.Close();
    *files = pagePaths;
    files->push_back(jobPath);
    return jobPath;
}

// What every job of a run hands over through.
struct HandOver {
    HKEY key;
    HANDLE event;
    HandOffWatch* watch;
};

int PrintJob(const Options& options, const HandOver& handOver, int jobId)
{
    std::wstring valueName = HandOffValueName(options.kind, options.legacy, options.user.c_str());
    // One value per name: a value the agent has not taken yet is not overwritten.
    if (options.wait && !handOver.watch->WaitUntilTaken(valueName.c_str(), options.timeoutMs))
        return Fail(kExitNotTaken, L"the agent has not taken the earlier hand-off value \"%ls\"", valueName.c_str());

    std::vector<std::wstring> files;
    std::wstring jobPath = WriteJob(options, jobId, &files);
    if (jobPath.empty())
        return kExitFile;
    LSTATUS status = SetHandOffValue(handOver.key, valueName.c_str(), jobPath);
    if (status != ERROR_SUCCESS) {
        // No agent will take this job: its files would only lie about.
        DeleteFiles(files);
        return Fail(kExitRegistry, L"cannot write the hand-off value \"%ls\" (%ls)", valueName.c_str(),
                    Describe(static_cast<DWORD>(status)).c_str());
    }
    SetEvent(handOver.event);
    wprintf(L"job %d: %ls\n", jobId, jobPath.c_str());
    if (options.wait && !handOver.watch->WaitUntilTaken(valueName.c_str(), options.timeoutMs))
        return Fail(kExitNotTaken, L"the agent did not take job %d within %lu ms", jobId, options.timeoutMs);
    return kExitOk;
}

// Makes options->folder a full path to a checked job folder: the given one
// or the default, created when missing. *folder holds it open for the run.
int PrepareFolder(Options* options, ScopedHandle* folder)
{
    TokenUserInfo account;
    if (!ReadProcessUser(&account))
        return Fail(kExitFile, L"cannot read this process's account (%ls)", Describe(GetLastError()).c_str());
    JobFolderDefault place = {};
    if (options->folder.empty()) {
        if (!DefaultJobFolder(account.Sid(), &place))
            return Fail(kExitFile, L"the default job folder cannot be found (%ls)",
                        Describe(GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_PATH_NOT_FOUND).c_str());
        options->folder = place.path;
    } else {
        // A relative path would reach the agent as one, and it refuses those.
        wchar_t full[kPathChars];
        DWORD chars = GetFullPathNameW(options->folder.c_str(), ARRAYSIZE(full), full, nullptr);
        if (chars == 0 || chars >= ARRAYSIZE(full))
            return Fail(kExitFile, L"job folder cannot be created: %ls (%ls)", options->folder.c_str(),
                        Describe(chars == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE).c_str());
        options->folder = full;
        if (options->folder.size() > 3 && options->folder.back() == L'\\')
            options->folder.pop_back();
        place.protect = true;  // a folder of its own, not an account's temporary one
    }
    std::wstring paths[] = {place.parent, options->folder};
    for (const std::wstring& path : paths) {
        if (path.empty())
            continue;
        std::wstring reason;
        DWORD error = PrepareJobFolder(path, place.protect, account.Sid(), folder, &reason);
        if (error != ERROR_SUCCESS && !reason.empty())
            return Fail(kExitFolderRefused, L"job folder refused: %ls: %ls", path.c_str(), reason.c_str());
        if (error != ERROR_SUCCESS)
            return Fail(kExitFile, L"job folder cannot be created: %ls (%ls)", path.c_str(), Describe(error).c_str());
    }
    return kExitOk;
}

int StopAgents(bool legacy)
{
    std::wstring name;
    AgentEventName(AgentEvent::Kill, legacy, L"", 0, &name);
    if (!SignalAgentEvent(name))
        return Fail(kExitNoAgent, L"no agent is running (no event %ls)", name.c_str());
    return kExitOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    options.user = ThisUserName();
    if (int code = ParseOptions(argc, argv, &options))
        return code;
    if (options.stopAgent)
        return StopAgents(options.legacy);
    if (!options.sessionGiven)
        options.session = ThisSession();
    ScopedHandle folder;  // held open: nobody renames or removes it meanwhile
    if (int code = PrepareFolder(&options, &folder))
        return code;

    AgentEvent which = options.kind == kSharedJob ? AgentEvent::Shared : AgentEvent::Personal;
    std::wstring eventName;
    if (!AgentEventName(which, options.legacy, options.user, options.session, &eventName))
        return Fail(kExitNoAgent, L"no agent can wait for \"%ls\": the name is too long for an event",
                    options.user.c_str());
    HANDLE event = OpenEventToSignal(eventName);
    if (event == nullptr)
        return Fail(kExitNoAgent, L"no agent is waiting on %ls", eventName.c_str());
    HKEY key = nullptr;
    LSTATUS status = OpenHandOffKey(&key);
    if (status != ERROR_SUCCESS) {
        CloseHandle(event);
        return Fail(kExitRegistry, L"cannot open HKLM\\%ls for writing (error %ld)", kMainKeyPath, status);
    }

    HandOffWatch watch;
    HandOver handOver = {key, event, &watch};
    int code = kExitOk;
    for (int job = 0; job < options.jobs && code == kExitOk; ++job) {
        if (job > 0 && options.paceMs > 0)
            Sleep(options.paceMs);
        code = PrintJob(options, handOver, options.firstJobId + job);
    }
    RegCloseKey(key);
    CloseHandle(event);
    return code;
}
