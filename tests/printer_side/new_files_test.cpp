// Files the printer side creates: random names nobody can guess, and
// every writer (job file, page, plain new file) creates new, so that a file
// or a link already at the name is left alone and the write fails.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <set>
#include <string>

#include "core/scoped.h"
#include "printer_side/emf_pages.h"
#include "printer_side/job_description.h"
#include "printer_side/new_files.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/text.h"
#include "support/unix_side.h"
#include "support/wait.h"

namespace {

bool IsHex(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
}

TEST(NewFilesTest, RandomNamesDifferAndHaveTheirForm)
{
    std::set<std::wstring> names;
    for (int i = 0; i < 200; ++i) {
        std::wstring name;
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), RandomFileName(L"job7-", L".ini", &name));
        ASSERT_EQ(5 + kRandomNameChars + 4, name.size()) << std::string(name.begin(), name.end());
        EXPECT_EQ(0u, name.rfind(L"job7-", 0));
        EXPECT_EQ(L".ini", name.substr(name.size() - 4));
        for (size_t c = 5; c < 5 + kRandomNameChars; ++c)
            EXPECT_TRUE(IsHex(name[c])) << std::string(name.begin(), name.end());
        names.insert(name);
    }
    EXPECT_EQ(200u, names.size());
}

// A Unix symbolic link at link to target (which exists); Wine follows such
// a link as Windows follows one. Wine gives no handle of a Unix process to
// wait on: the link's arrival is the sign.
bool MakeUnixLink(const std::wstring& target, const std::wstring& link)
{
    std::wstring unixTarget = UnixPath(target);
    std::wstring unixLink = UnixPath(link);
    PROCESS_INFORMATION process = {};
    return !unixTarget.empty() && !unixLink.empty() &&
           StartProcess(L"Z:\\bin\\ln", L"-s " + unixTarget + L" " + unixLink, &process) &&
           WaitUntil([&] { return FileExists(link); }, 10000);
}

TEST(NewFilesTest, AWriterNeverReplacesNorFollowsWhatIsAtTheName)
{
    std::wstring folder = MakeTestFolder(L"new-files");
    std::wstring elsewhere = MakeTestFolder(L"new-files-elsewhere");
    ScopedEnhMetaFile page;
    {
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr /* in memory */, nullptr, nullptr);
        ASSERT_NE(nullptr, dc);
        Rectangle(dc, 10, 10, 100, 100);
        page.Reset(CloseEnhMetaFile(dc));
        ASSERT_NE(nullptr, page.Get());
    }
    struct Writer {
        const char* what;
        std::function<DWORD(const std::wstring&)> write;
    } writers[] = {
        {"a new file", [](const std::wstring& path) {
             ScopedHandle file;
             return CreateNewFile(path, &file);
         }},
        {"a job description", [](const std::wstring& path) {
             DWORD error = ERROR_SUCCESS;
             WriteJobDescription(path, 3, {L"C:\\Jobs\\p.emf"}, L"", &error);
             return error;
         }},
        {"a page", [&](const std::wstring& path) {
             ScopedHandle file;
             return WriteNewPage(path, page.Get(), &file);
         }},
    };
    int n = 0;
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        // A file at the name: it stays as it was.
        std::wstring taken = folder + L"\\taken" + std::to_wstring(n) + L".ini";
        ASSERT_TRUE(WriteFileBytes(taken, "someone else's"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), writer.write(taken));
        EXPECT_EQ("someone else's", ReadFileBytes(taken));

        // A link at the name, to a file elsewhere: neither is written.
        std::wstring target = elsewhere + L"\\target" + std::to_wstring(n);
        std::wstring link = folder + L"\\link" + std::to_wstring(n) + L".ini";
        ASSERT_TRUE(WriteFileBytes(target, "the target"));
        ASSERT_TRUE(MakeUnixLink(target, link));
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), writer.write(link));
        EXPECT_EQ("the target", ReadFileBytes(target));

        // A free name: written, and the same name a second time fails.
        std::wstring fresh = folder + L"\\fresh" + std::to_wstring(n) + L".ini";
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), writer.write(fresh));
        std::string written = ReadFileBytes(fresh);
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), writer.write(fresh));
        EXPECT_EQ(written, ReadFileBytes(fresh));
        ++n;
    }
    DeleteFolderTree(folder);
    DeleteFolderTree(elsewhere);
}

// A file discarded through its handle goes, and a page written into a new
// file is the metafile it was given.
TEST(NewFilesTest, PagesAreWrittenThroughTheNewFileAndDiscardedThroughIt)
{
    std::wstring folder = MakeTestFolder(L"new-pages");
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dc);
    Ellipse(dc, 0, 0, 50, 80);
    ScopedEnhMetaFile page(CloseEnhMetaFile(dc));
    std::string bytes(GetEnhMetaFileBits(page.Get(), 0, nullptr), '\0');
    ASSERT_FALSE(bytes.empty());
    GetEnhMetaFileBits(page.Get(), static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(&bytes[0]));

    std::wstring kept = folder + L"\\kept.emf";
    std::wstring discarded = folder + L"\\discarded.emf";
    {
        ScopedHandle keptFile;
        ScopedHandle discardedFile;
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), WriteNewPage(kept, page.Get(), &keptFile));
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), WriteNewPage(discarded, page.Get(), &discardedFile));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), DiscardNewFile(discardedFile.Get()));
    }
    EXPECT_EQ(bytes, ReadFileBytes(kept));
    EXPECT_FALSE(FileExists(discarded));

    ScopedEnhMetaFile readBack;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), ReadEmfPage(kept, &readBack));
    ASSERT_TRUE(WriteFileBytes(folder + L"\\not-a-page.emf", "no metafile here"));
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), ReadEmfPage(folder + L"\\not-a-page.emf", &readBack));
    EXPECT_EQ(nullptr, readBack.Get());
    DeleteFolderTree(folder);
}

}  // namespace
