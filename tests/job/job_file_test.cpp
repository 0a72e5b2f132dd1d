// What makes a file the printer side's, in process on real files: the kind
// of file a handle shows, the sections of a job description file, the
// header of an EMF file, and deletions that keep whatever is not the file
// the job was taken with. Wine cannot make reparse points (links and
// junctions), so what is done with one is shown on the decision alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "job/job_file.h"
#include "job/job_origin.h"
#include "support/files.h"
#include "support/job_files.h"
#include "support/registry.h"
#include "support/text.h"
#include "support/unix_side.h"

namespace {

class JobFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        DeletePolicyKey();
        folder_ = MakeTestFolder(L"job-file-checks");
    }
    void TearDown() override { DeleteFolderTree(folder_); }

    // The look a personal job takes at path; fails the test when refused.
    JobFileLook Look(const std::wstring& path)
    {
        JobFileLook look = {};
        JobFailure failure = CheckJobOrigin(L"root", path.c_str(), &look);
        EXPECT_FALSE(IsFailure(failure)) << Utf8(path) << " refused with " << failure.errorCode;
        return look;
    }

    bool OpenAndCheckSections(const std::wstring& path)
    {
        HANDLE file = nullptr;
        if (OpenWithoutFollowing(path.c_str(), FILE_READ_DATA, &file) != 0)
            return false;
        bool found = HasJobSection(file);
        CloseHandle(file);
        return found;
    }

    std::wstring folder_;
};

std::string Utf16(const std::wstring& text, bool bigEndian = false)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t c : text) {
        char low = static_cast<char>(c & 0xFF);
        char high = static_cast<char>(c >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

}  // namespace

TEST(JobFileKindTest, OnlyARegularDiskFileThatIsNoLinkPasses)
{
    struct Case {
        DWORD attributes;
        DWORD fileType;
        FileVerdict verdict;
    } cases[] = {
        {FILE_ATTRIBUTE_ARCHIVE, FILE_TYPE_DISK, kFileAsExpected},
        {FILE_ATTRIBUTE_NORMAL, FILE_TYPE_DISK, kFileAsExpected},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, FILE_TYPE_DISK, kFileAsExpected},
        {FILE_ATTRIBUTE_REPARSE_POINT, FILE_TYPE_DISK, kFileIsLink},                            // symbolic link
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, FILE_TYPE_DISK, kFileIsLink},  // junction
        {FILE_ATTRIBUTE_DIRECTORY, FILE_TYPE_DISK, kFileNotRegular},
        {0, FILE_TYPE_PIPE, kFileNotRegular},
        {0, FILE_TYPE_CHAR, kFileNotRegular},
        {0, FILE_TYPE_UNKNOWN, kFileNotRegular},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.verdict, JudgeFileKind(c.attributes, c.fileType)) << c.attributes << " " << c.fileType;
}

TEST_F(JobFileTest, AJobDescriptionFileHasADocumentOrEmfSection)
{
    std::string padding;
    while (padding.size() < 2 * kSectionScanBytes)
        padding += "; a comment line that a job description file could hold\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool job;
    } cases[] = {
        {"UTF-16LE with byte-order mark", Utf16(L"[Document]\r\nJobID=1\r\n"), true},
        {"UTF-16BE with byte-order mark", Utf16(L"[EMF]\r\nCount=0\r\n", true), true},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[EMF]\r\nCount=1\r\n", true},
        {"8-bit, another case", "[document]\nJobID=2\n", true},
        {"spaces around", "  \t[ EMF ]  \r\n", true},
        {"after other sections", "[Settings]\r\nTheme=dark\r\n\r\n[Document]\r\n", true},
        {"within the first megabyte", padding.substr(0, padding.find('\n', 100000) + 1) + "[EMF]\r\n", true},
        {"a document (zip)", std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml", false},
        {"other sections only", "[Settings]\r\nTheme=dark\r\n[Recent]\r\nFile1=C:\\x.txt\r\n", false},
        {"a longer name", "[Documents]\r\n[EMF files]\r\n", false},
        {"not heading its line", "x[Document]\r\n; [EMF]\r\nKey=[EMF]\r\n", false},
        {"unclosed", "[Document\r\n]\r\n", false},
        {"empty", "", false},
        {"beyond the first megabyte", padding + "[Document]\r\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::wstring path = folder_ + L"\\f" + std::to_wstring(n++) + L".ini";
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        EXPECT_EQ(c.job, OpenAndCheckSections(path)) << c.what;
    }
}

TEST_F(JobFileTest, AnEmfFileBeginsWithItsHeader)
{
    std::wstring emf = folder_ + L"\\page.emf";
    std::wstring job = WriteJobFile(folder_, L"job.ini", 1, {emf});
    ASSERT_FALSE(job.empty());
    std::string real = ReadFileBytes(emf);
    ASSERT_GE(real.size(), kEmfHeaderBytes);
    auto isEmf = [](const std::string& bytes) {
        return IsEmfHeader(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    };
    EXPECT_TRUE(isEmf(real));
    EXPECT_TRUE(isEmf(real.substr(0, kEmfHeaderBytes)));
    EXPECT_FALSE(isEmf(real.substr(0, kEmfHeaderBytes - 1))) << "cut short";
    std::string noSignature = real;
    noSignature[40] = 'X';
    EXPECT_FALSE(isEmf(noSignature));
    std::string otherRecord = real;
    otherRecord[0] = 2;
    EXPECT_FALSE(isEmf(otherRecord));
    EXPECT_FALSE(isEmf(std::string(60, ' ') + " EMF"));
    EXPECT_FALSE(isEmf("keep me"));
}

// The look opens nothing but a regular file, and says why it could not.
TEST_F(JobFileTest, TheLookRefusesWhatIsNoJobFileWithTheRealError)
{
    std::wstring job = WriteJobFile(folder_, L"job.ini", 2);
    struct Case {
        const char* what;
        std::wstring path;
        DWORD error;  // the code 61445 carries
    } cases[] = {
        {"missing file", folder_ + L"\\missing.ini", ERROR_FILE_NOT_FOUND},
        {"missing folder", folder_ + L"\\missing\\job.ini", ERROR_PATH_NOT_FOUND},
        {"a folder", folder_, ERROR_ACCESS_DENIED},
        {"a device", L"NUL", ERROR_ACCESS_DENIED},
        {"the job through \\\\.\\", L"\\\\.\\" + job, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        JobFileLook look = {};
        JobFailure failure = CheckJobOrigin(L"root", c.path.c_str(), &look);
        EXPECT_EQ(61445u, failure.message) << c.what;
        EXPECT_EQ(c.error, failure.errorCode) << c.what;
        EXPECT_EQ(kKeepJobFiles, failure.cleanUp) << c.what;
        EXPECT_FALSE(look.seen) << c.what;
    }
    JobFileLook look = Look(L"\\\\?\\" + job);
    EXPECT_TRUE(look.seen);
    EXPECT_EQ(L"\\\\?\\" + job, std::wstring(look.finalPath));
}

// Every step after the look names the job by where the look found it: the
// final path in its drive form, whatever link the value's path went
// through; a final path too long for a job path is refused.
TEST_F(JobFileTest, TheLookNamesTheJobByItsFinalPath)
{
    std::wstring real = folder_ + L"\\real";
    std::wstring deep = L"\\\\?\\" + folder_ + L"\\" + std::wstring(120, L'd') + L"\\" + std::wstring(120, L'e');
    ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(deep.substr(0, deep.rfind(L'\\')).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    std::wstring job = WriteJobFile(real, L"job.ini", 1);
    ASSERT_TRUE(WriteFileBytes(deep + L"\\job.ini", "[Document]\r\nJobID=2\r\n"));
    ASSERT_TRUE(RunUnixCommands(L"ln -s " + UnixPath(real) + L" " + UnixPath(folder_ + L"\\link") + L" && ln -s "
                                    + UnixPath(deep) + L" " + UnixPath(folder_ + L"\\deep"),
                                folder_ + L"\\linked"));

    struct Case {
        std::wstring value;
        std::wstring jobPath;  // "" when refused
    } cases[] = {
        {job, job},
        {folder_ + L"\\link\\job.ini", job},
        {folder_ + L"/link/./job.ini", job},
        {folder_ + L"\\deep\\job.ini", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.value));
        JobFileLook look = {};
        JobFailure failure = CheckJobOrigin(L"root", c.value.c_str(), &look);
        if (c.jobPath.empty()) {
            // Wine's final-path call itself stops such a path (234); Windows
            // gives it, and the look refuses it for its length (206).
            EXPECT_TRUE(failure.errorCode == ERROR_FILENAME_EXCED_RANGE || failure.errorCode == ERROR_MORE_DATA)
                << failure.errorCode;
            EXPECT_TRUE(IsFailure(failure));
            EXPECT_FALSE(look.seen);
            continue;
        }
        ASSERT_FALSE(IsFailure(failure)) << failure.errorCode;
        EXPECT_EQ(c.jobPath, look.jobPath);
        EXPECT_EQ(L"\\\\?\\" + c.jobPath, look.finalPath);
    }
}

// The deletion checks again, by the handle it deletes through.
TEST_F(JobFileTest, OnlyTheJobFileTheLookSawIsDeleted)
{
    // The printer side's file is deleted.
    std::wstring job = WriteJobFile(folder_, L"job.ini", 3);
    DeleteCheckedJobFile(Look(job), job.c_str());
    EXPECT_FALSE(FileExists(job));

    // A file of the user's without the sections stays.
    std::wstring thesis = folder_ + L"\\thesis.docx";
    WriteFileBytes(thesis, "PK\x03\x04 a document");
    DeleteCheckedJobFile(Look(thesis), thesis.c_str());
    EXPECT_TRUE(FileExists(thesis));

    // Another file put at the same path after the look stays, and so does
    // the file the look saw, now under another name.
    job = WriteJobFile(folder_, L"job.ini", 4);
    JobFileLook look = Look(job);
    std::wstring moved = folder_ + L"\\moved.ini";
    ASSERT_TRUE(MoveFileW(job.c_str(), moved.c_str()));
    ASSERT_FALSE(WriteJobFile(folder_, L"job.ini", 5).empty());
    DeleteCheckedJobFile(look, job.c_str());
    EXPECT_TRUE(FileExists(job));
    EXPECT_TRUE(FileExists(moved));

    // Without a look nothing is deleted.
    DeleteCheckedJobFile(JobFileLook{}, job.c_str());
    EXPECT_TRUE(FileExists(job));
}

TEST_F(JobFileTest, OnlyEmfFilesInTheJobsFolderAreDeleted)
{
    std::wstring other = folder_ + L"\\other";
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    std::wstring ownEmf = folder_ + L"\\page1.emf";
    std::wstring otherEmf = other + L"\\page2.emf";
    std::wstring notes = folder_ + L"\\notes.txt";
    std::wstring job = WriteJobFile(folder_, L"job.ini", 6, {ownEmf});
    ASSERT_FALSE(WriteJobFile(other, L"other.ini", 7, {otherEmf}).empty());
    WriteFileBytes(notes, "keep me");
    JobFileLook look = Look(job);

    DeleteCheckedEmfFile(look, notes.c_str());
    EXPECT_TRUE(FileExists(notes)) << "no EMF header";
    DeleteCheckedEmfFile(look, otherEmf.c_str());
    EXPECT_TRUE(FileExists(otherEmf)) << "in another folder";
    DeleteCheckedEmfFile(look, (L"\\\\.\\" + ownEmf).c_str());
    EXPECT_TRUE(FileExists(ownEmf)) << "named by a device path";
    DeleteCheckedEmfFile(JobFileLook{}, ownEmf.c_str());
    EXPECT_TRUE(FileExists(ownEmf)) << "without a look";
    DeleteCheckedEmfFile(look, ownEmf.c_str());
    EXPECT_FALSE(FileExists(ownEmf));
}
