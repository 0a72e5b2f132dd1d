// Jobs as the printer side hands them over; see job_files.h.
#include "support/job_files.h"

#include <stdlib.h>

#include "printer_side/handoff_value.h"
#include "printer_side/job_description.h"
#include "support/events.h"
#include "support/text.h"

namespace {

// A one-page metafile with a frame and the page number (page 0 is "Page 1"),
// so that a client has something to draw.
bool WriteEmfPage(const std::wstring& path, int page)
{
    RECT a4 = {0, 0, 21000, 29700};  // in 0.01 mm
    HDC dc = CreateEnhMetaFileW(nullptr /* reference: the screen */, path.c_str(), &a4, L"Orsanto test\0page\0");
    if (dc == nullptr)
        return false;
    Rectangle(dc, 100, 100, 700, 900);
    std::wstring text = L"Page " + std::to_wstring(page + 1);
    TextOutW(dc, 200, 200, text.c_str(), static_cast<int>(text.size()));
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    if (metafile == nullptr)
        return false;
    DeleteEnhMetaFile(metafile);
    return true;
}

}  // namespace

bool WriteEmfFile(const std::wstring& path)
{
    return WriteEmfPage(path, 0);
}

std::wstring WriteJobFile(const std::wstring& folder, const std::wstring& name, int jobId,
                          const std::vector<std::wstring>& emfFiles, const std::wstring& extra)
{
    bool written = true;
    for (size_t i = 0; i < emfFiles.size(); ++i)
        written = WriteEmfPage(emfFiles[i], static_cast<int>(i)) && written;
    std::wstring path = folder + L"\\" + name;
    // The printer side's writer creates new: a test that writes a job again
    // under the same name replaces it.
    DeleteFileW(path.c_str());
    DWORD error = ERROR_SUCCESS;
    written = WriteJobDescription(path, jobId, emfFiles, extra, &error) && written;
    return written ? path : L"";
}

std::vector<PrintedJob> PrintedJobs(const std::string& output)
{
    std::vector<PrintedJob> jobs;
    for (const std::string& line : Lines(output)) {
        size_t colon = line.find(": ");
        if (line.compare(0, 4, "job ") == 0 && colon != std::string::npos)
            jobs.push_back({atoi(line.c_str() + 4), FromUtf8(line.substr(colon + 2))});
    }
    return jobs;
}

bool HandOff(const std::wstring& valueName, const std::wstring& jobPath, const std::wstring& event)
{
    return SetHandOffValue(valueName.c_str(), jobPath) == ERROR_SUCCESS && SignalEvent(event);
}

bool HandOffPersonal(const std::wstring& jobPath)
{
    return HandOff(UserName(), jobPath, PersonalEventName());
}
