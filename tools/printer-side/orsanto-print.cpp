// orsanto-print: does what the printer side of the Orsanto printer does for
// each job, so that the agent and client applications can be tried without
// the printer driver. It checks its job folder, writes EMF pages and a job
// description file into it (new files under random names), stores the
// file's path in the hand-off value and signals the agent's event, each
// through the printer side's library (printer_side/).
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "console.h"
#include "print_options.h"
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
        Fail(kExitFile, L"cannot make a random file name (%ls)", DescribeError(error).c_str());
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
                Fail(kExitFile, L"cannot read the EMF file %ls (%ls)", given.c_str(), DescribeError(error).c_str());
                return L"";
            }
        }
        ScopedHandle file;
        if (error == ERROR_SUCCESS)
            error = WriteNewPage(path, metafile.Get(), &file);
        if (error != ERROR_SUCCESS) {
            written.Discard();
            Fail(kExitFile, L"cannot write %ls (%ls)", path.c_str(), DescribeError(error).c_str());
            return L"";
        }
        written.Add(&file);
    }

    ScopedHandle jobFile;
    if (DWORD error = WriteNewJobDescription(jobPath, jobId, pagePaths, L"", &jobFile)) {
        written.Discard();
        Fail(kExitFile, L"cannot write %ls (%ls)", jobPath.c_str(), DescribeError(error).c_str());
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
                    DescribeError(static_cast<DWORD>(status)).c_str());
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
        return Fail(kExitFile, L"cannot read this process's account (%ls)", DescribeError(GetLastError()).c_str());
    JobFolderDefault place = {};
    if (options->folder.empty()) {
        if (!DefaultJobFolder(account.Sid(), &place))
            return Fail(kExitFile, L"the default job folder cannot be found (%ls)",
                        DescribeError(GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_PATH_NOT_FOUND).c_str());
        options->folder = place.path;
    } else {
        // A relative path would reach the agent as one, and it refuses those.
        wchar_t full[kPathChars];
        DWORD chars = GetFullPathNameW(options->folder.c_str(), ARRAYSIZE(full), full, nullptr);
        if (chars == 0 || chars >= ARRAYSIZE(full))
            return Fail(kExitFile, L"job folder cannot be created: %ls (%ls)", options->folder.c_str(),
                        DescribeError(chars == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE).c_str());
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
            return Fail(kExitFile, L"job folder cannot be created: %ls (%ls)", path.c_str(), DescribeError(error).c_str());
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
