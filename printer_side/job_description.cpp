// The job description file as the printer side writes it; see
// job_description.h.
#include "printer_side/job_description.h"

#include "core/constants.h"
#include "core/scoped.h"
#include "core/text.h"
#include "printer_side/new_files.h"

namespace {

constexpr wchar_t kByteOrderMark = 0xFEFF;  // FF FE in the file
// Buffer length in characters for one page key, passed to FormatText as the room it has.
constexpr size_t kKeyChars = 32;            // "File" and a number

std::wstring Section(const wchar_t* name)
{
    return std::wstring(L"[") + name + L"]\r\n";
}

std::wstring Line(const std::wstring& key, const std::wstring& value)
{
    return key + L"=" + value + L"\r\n";
}

std::wstring PageKey(size_t index)
{
    wchar_t key[kKeyChars];
    // Indexes are zero-based, so three pages give the keys for 0, 1 and 2. The index is narrowed
    // to int for the format.
    FormatText(key, ARRAYSIZE(key), kEmfFileKeyFormat, static_cast<int>(index));
    return key;
}

}  // namespace

std::wstring JobDescriptionText(int jobId, const std::vector<std::wstring>& pages, const std::wstring& extra)
{
    // The document section and the job id always come first. Job 7 with no pages gives
    // "[Document]", then "JobID=7", each line ending in CR LF, and then extra.
    std::wstring text = Section(kDocumentSection) + Line(kJobIdKey, std::to_wstring(jobId));
    // With no pages the EMF section is left out entirely, so no count of 0 is ever written.
    if (!pages.empty()) {
        text += Section(kEmfSection) + Line(kEmfCountKey, std::to_wstring(pages.size()));
        for (size_t i = 0; i < pages.size(); ++i)
            text += Line(PageKey(i), pages[i]);
    }
    // extra is appended unchanged and nothing checks it, so it must carry its own CR LF line ends.
    return text + extra;
}

DWORD WriteNewJobDescription(const std::wstring& path, int jobId, const std::vector<std::wstring>& pages,
                             const std::wstring& extra, ScopedHandle* file)
{
    std::wstring text = kByteOrderMark + JobDescriptionText(jobId, pages, extra);
    // The byte count is characters times two. For example, the mark plus 19 characters gives 40
    // bytes.
    return WriteNewFile(path, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), file);
}

bool WriteJobDescription(const std::wstring& path, int jobId, const std::vector<std::wstring>& pages,
                         const std::wstring& extra, DWORD* error)
{
    // The handle is local, so the file is closed before returning; CreateNewFile opens it shared
    // with nobody, so no other process can open it while that handle lives.
    ScopedHandle file;
    *error = WriteNewJobDescription(path, jobId, pages, extra, &file);
    return *error == ERROR_SUCCESS;
}
