// The job description file the printer side writes, read back the way the
// agent reads it: the profile functions for its values and the section scan
// that decides whether a file is the printer side's.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/constants.h"
#include "core/scoped.h"
#include "job/job_file.h"
#include "printer_side/job_description.h"
#include "support/files.h"

namespace {

// One writer call per case: the job id, the page paths in order, and text passed through as extra.
struct JobDescriptionCase {
    const char* what;
    int jobId;
    std::vector<std::wstring> pages;
    std::wstring extra;
};

std::wstring ReadProfileString(const wchar_t* section, const wchar_t* key, const std::wstring& path)
{
    wchar_t value[kPathChars] = L"";
    // The "<missing>" default makes an absent key fail the comparison instead of reading as an
    // empty value.
    GetPrivateProfileStringW(section, key, L"<missing>", value, ARRAYSIZE(value), path.c_str());
    return value;
}

TEST(JobDescriptionTest, WhatThePrinterSideWritesIsWhatTheAgentReads)
{
    // Cases cover an empty page list, a page name with a blank and one with non-ASCII letters, a
    // negative id, extra text ending in [Document], and a section after [EMF].
    const std::vector<JobDescriptionCase> cases = {
        {"no pages", 7, {}, L""},
        {"three pages", 42, {L"C:\\Jobs\\a.emf", L"C:\\Jobs\\b b.emf", L"C:\\Jobs\\\u00e9t\u00e9.emf"}, L""},
        {"a negative job", -3, {L"C:\\Jobs\\p.emf"}, L""},
        {"a key added to [Document]", 9, {}, L"PreprocessingResult=1\r\n"},
        {"a section of its own after [EMF]", 10, {L"C:\\Jobs\\q.emf"}, L"[Extra]\r\nKey=value\r\n"},
    };
    std::wstring folder = MakeTestFolder(L"job-description");
    for (const JobDescriptionCase& test : cases) {
        SCOPED_TRACE(test.what);
        // A file of its own: the writer creates new.
        std::wstring path = folder + L"\\job" + std::to_wstring(test.jobId) + L".ini";
        DWORD error = 0;
        ASSERT_TRUE(WriteJobDescription(path, test.jobId, test.pages, test.extra, &error)) << error;

        // With default 0, a missing id fails every case, since no case uses id 0.
        EXPECT_EQ(test.jobId, static_cast<int>(GetPrivateProfileIntW(kDocumentSection, kJobIdKey, 0, path.c_str())));
        EXPECT_EQ(test.pages.size(), GetPrivateProfileIntW(kEmfSection, kEmfCountKey, 0, path.c_str()));
        for (size_t i = 0; i < test.pages.size(); ++i) {
            // Page keys are numbered from File0 in the order the pages were given.
            std::wstring key = L"File" + std::to_wstring(i);
            EXPECT_EQ(test.pages[i], ReadProfileString(kEmfSection, key.c_str(), path));
        }
        // The prefix test picks out the one case whose extra text is a [Document] key.
        if (test.extra.rfind(L"PreprocessingResult", 0) == 0) {
            EXPECT_EQ(L"1", ReadProfileString(kDocumentSection, kPreprocessingResultKey, path));
        }

        ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file.IsValid());
        // The writer's output must also pass the scan that decides whether a file is the printer
        // side's.
        EXPECT_TRUE(HasJobSection(file.Get()));
    }
    // A failed ASSERT leaves the test early, so the folder stays behind then.
    DeleteFolderTree(folder);
}

}  // namespace
