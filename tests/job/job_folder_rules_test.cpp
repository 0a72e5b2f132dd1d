// The "Job Folder" value: one table of cases through the path rules (can a
// job inside it pass the look, does the installer take it as written),
// through the agent's look itself with a job file inside the folder, and
// through the client header's path check, which must agree on the form of
// the same paths.
#include <gtest/gtest.h>

#include <windows.h>

#include <orsanto/client.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/path_rules.h"
#include "job/job_origin.h"
#include "support/files.h"
#include "support/registry.h"
#include "support/text.h"

namespace {

// Every case that names a local folder lies in this one (or is a drive root).
const std::wstring kFolder = L"C:\\orsanto-tests\\job-folder-rules";
const wchar_t kJobName[] = L"j";  // short: a job in the longest folder that passes still fits

std::wstring In(const std::wstring& rest)
{
    return kFolder + rest;
}

// A folder path of exactly chars characters below kFolder, in components of
// a length every file system takes.
std::wstring FolderOfLength(size_t chars)
{
    std::wstring path = kFolder;
    while (path.size() + 1 < chars)
        path += L"\\" + std::wstring(std::min<size_t>(100, chars - path.size() - 1), L'd');
    return path;
}

struct FolderCase {
    std::wstring value;
    bool canPass;  // a job inside it can pass the look
    bool plain;    // written as the system resolves it: the installer takes it
};

std::vector<FolderCase> LocalCases()
{
    return {
        {In(L"\\Jobs"), true, true},
        {In(L"\\Jobs\\"), true, true},
        {L"C:\\ORSANTO-TESTS\\Job-Folder-Rules\\JOBS", true, true},
        {L"C:\\", true, true},
        {L"c:\\", true, true},
        {FolderOfLength(kPathChars - 3), true, true},  // and a backslash and a name of one character
        {L"c:/orsanto-tests/job-folder-rules/jobs", true, false},
        {In(L"/Jobs"), true, false},
        {L"\\\\?\\" + In(L"\\Jobs"), true, false},
        {L"\\??\\" + In(L"\\Jobs"), true, false},
        {In(L"\\Jobs\\..\\Spool"), true, false},
        {In(L"\\.\\Jobs"), true, false},
        {In(L"\\\\Jobs"), true, false},
        {In(L"\\Jobs."), true, false},
        {In(L"\\Jobs "), true, false},
        // Relative: what the agent's current folder makes of them is no
        // folder an administrator can have meant.
        {L"jobs", false, false},
        {L"\\orsanto-tests\\job-folder-rules\\Jobs", false, false},
        {L"C:Jobs", false, false},
        {L"   ", false, false},
        // Other hosts, devices and streams.
        {L"\\\\printhost\\spool\\jobs", false, false},
        {L"//printhost/spool/jobs", false, false},
        {L"\\\\?\\UNC\\printhost\\spool\\jobs", false, false},
        {L"\\\\.\\C:\\Jobs", false, false},
        {In(L"\\NUL"), false, false},
        {In(L"\\COM1\\Jobs"), false, false},
        {In(L"\\Jobs:hidden"), false, false},
        // Too long for a job path inside it, or for the agent to read.
        {FolderOfLength(kPathChars - 2), false, false},
        {FolderOfLength(kPathChars + 40), false, false},
    };
}

// scripts/test.sh maps N: as a network drive in the test prefix.
std::vector<FolderCase> NetworkDriveCases()
{
    return {
        {L"N:\\spool", false, false},
        {L"n:/spool", false, false},
        {L"\\\\?\\N:\\spool", false, false},
        {L"N:\\", false, false},
    };
}

std::vector<FolderCase> AllCases()
{
    std::vector<FolderCase> cases = LocalCases();
    if (GetDriveTypeW(L"N:\\") == DRIVE_REMOTE) {
        for (const FolderCase& c : NetworkDriveCases())
            cases.push_back(c);
    }
    return cases;
}

// Where the printer side would write a job into the folder the value names,
// as the system resolves the value.
std::wstring JobInside(const std::wstring& value)
{
    std::wstring path = value;
    if ((path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\??\\", 0) == 0) && path.size() > 5 && path[5] == L':')
        path = path.substr(4);
    wchar_t full[1024];
    DWORD chars = GetFullPathNameW(path.c_str(), ARRAYSIZE(full), full, nullptr);
    if (chars > 0 && chars < ARRAYSIZE(full))
        path.assign(full, chars);
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path + L"\\" + kJobName;
}

// Creates every folder on the way to path's file and the job file, through
// \\?\ so that length is no obstacle.
bool WriteJobAt(const std::wstring& path)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW((L"\\\\?\\" + path.substr(0, at)).c_str(), nullptr);
    return WriteFileBytes(L"\\\\?\\" + path, "[Document]\r\nJobID=1\r\n");
}

class JobFolderRulesTest : public testing::Test {
protected:
    void SetUp() override
    {
        DeletePolicyKey();
        ASSERT_EQ(kFolder, MakeTestFolder(L"job-folder-rules"));
        GetCurrentDirectoryW(ARRAYSIZE(currentFolder_), currentFolder_);
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(currentFolder_);
        DeletePolicyKey();
        DeleteFileW((std::wstring(L"C:\\") + kJobName).c_str());
        DeleteFolderTree(kFolder);
    }

    wchar_t currentFolder_[MAX_PATH] = L"";
};

}  // namespace

TEST_F(JobFolderRulesTest, TheRulesSayWhetherAJobInsideCanPassAndWhetherTheValueIsWrittenPlainly)
{
    for (const FolderCase& c : AllCases()) {
        SCOPED_TRACE(Utf8(c.value));
        const wchar_t* reason = L"not set";
        EXPECT_EQ(c.canPass, JobFolderCanPass(c.value.c_str(), &reason));
        EXPECT_EQ(c.canPass, reason == nullptr) << "a reason exactly when it cannot pass";
        reason = L"not set";
        EXPECT_EQ(c.plain, JobFolderIsPlain(c.value.c_str(), &reason));
        EXPECT_EQ(c.plain, reason == nullptr) << "a reason exactly when it is refused";
        if (reason != nullptr) {
            EXPECT_GT(wcslen(reason), 10u);
        }
    }
    const wchar_t* reason = nullptr;
    EXPECT_FALSE(JobFolderCanPass(L"", &reason)) << "an empty value names no folder";
    EXPECT_NE(nullptr, reason);
}

// The look itself, with the value as policy and a job file where the
// printer side would write it: accepted exactly when the rules say a job
// inside can pass.
TEST_F(JobFolderRulesTest, TheLookAgreesWithTheRules)
{
    // Relative values resolve against the current folder, here the test's.
    ASSERT_TRUE(SetCurrentDirectoryW(kFolder.c_str()));
    for (const FolderCase& c : AllCases()) {
        SCOPED_TRACE(Utf8(c.value));
        std::wstring job = JobInside(c.value);
        // Nothing is written on another host, on a device or beyond what a
        // path may hold: the look refuses those by their text or length.
        if (ClassifyPathText(job.c_str()) == kLocalDrivePath && job.size() <= kPathChars) {
            ASSERT_TRUE(WriteJobAt(job)) << Utf8(job);
        }
        ASSERT_TRUE(SetPolicyString(kJobFolderValue, c.value));
        JobFileLook look = {};
        JobFailure failure = CheckJobOrigin(L"root", job.c_str(), &look);
        EXPECT_EQ(c.canPass, !IsFailure(failure)) << Utf8(job) << " ended with " << failure.errorCode;
        EXPECT_EQ(c.canPass, look.seen);
    }
}

// The client header's check and the agent's path forms answer the same
// question of the same text: does it name something on a local drive.
TEST_F(JobFolderRulesTest, TheClientHeaderAgreesOnThePathForms)
{
    for (const FolderCase& c : AllCases()) {
        for (const std::wstring& path : {c.value, JobInside(c.value)}) {
            bool local = ClassifyPathText(path.c_str()) == kLocalDrivePath;
            EXPECT_EQ(local, OrsantoIsLocalDrivePath(path.c_str()) != FALSE) << Utf8(path);
        }
    }
}
