// The job's page list as the agent reads it, in process on real files: the
// one-pass read names every entry as the profile functions read it, and the
// list's length is bounded.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/constants.h"
#include "job/page_list.h"
#include "support/files.h"
#include "support/text.h"

namespace {

class PageListTest : public testing::Test {
protected:
    void SetUp() override { folder_ = MakeTestFolder(L"page-lists"); }
    void TearDown() override { DeleteFolderTree(folder_); }

    std::wstring Write(const std::string& text)
    {
        std::wstring path = folder_ + L"\\job" + std::to_wstring(++files_) + L".ini";
        EXPECT_TRUE(WriteFileBytes(path, text));
        return path;
    }

    std::wstring folder_;
    int files_ = 0;
};

// What GetPrivateProfileStringW reads for File<n>; null when nothing.
std::wstring ProfileEntry(const std::wstring& path, int n)
{
    wchar_t entry[kPathChars * 2];
    std::wstring key = L"File" + std::to_wstring(n);
    DWORD chars = GetPrivateProfileStringW(kEmfSection, key.c_str(), L"", entry, ARRAYSIZE(entry), path.c_str());
    return std::wstring(entry, chars);
}

TEST_F(PageListTest, EveryEntryIsWhatTheProfileFunctionsRead)
{
    const char* texts[] = {
        "[EMF]\r\nCount=2\r\nFile0=C:\\Jobs\\p0.emf\r\nFile1=C:\\Jobs\\p1.emf\r\n",
        "[EMF]\r\nCount=3\r\nFile2=C:\\c.emf\r\nFile0=C:\\a.emf\r\n",                 // out of order, one missing
        "[EMF]\r\nCount=2\r\nFile0=\r\nFile1=   \r\n",                                  // empty entries
        "[EMF]\r\nCount=2\r\n  File0  =  C:\\a b.emf  \r\nFILE1=C:\\B.emf\r\n",         // blanks, case of the key
        "[EMF]\r\nCount=2\r\nFile0=\"C:\\quoted.emf\"\r\nFile1='C:\\single.emf'\r\n",   // quotes
        "[EMF]\r\nCount=1\r\nFile0=\"C:\\half.emf\r\n",                                 // one quote
        "[EMF]\r\nCount=2\r\nFile0=C:\\first.emf\r\nFile0=\\\\host\\second.emf\r\n",   // the first of a key
        "[EMF]\r\nCount=2\r\nFile0=\r\nFile0=C:\\second.emf\r\n",                      // an empty first
        "[EMF]\r\nCount=2\r\nFile00=C:\\zero.emf\r\nFile01=C:\\one.emf\r\nFile+1=x\r\n",  // not "File%d"
        "[EMF]\r\nCount=2\r\n;File0=C:\\comment.emf\r\nFile1=C:\\x=y.emf\r\n",         // comment, '=' in value
        "[emf]\r\nCount=1\r\nFile0=C:\\lower.emf\r\n[Other]\r\nFile0=C:\\other.emf\r\n",
        "[EMF]\r\nCount=1\r\n[EMF]\r\nFile0=C:\\second-section.emf\r\n",
        "[Document]\r\nJobID=1\r\n",                                                   // no list
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::wstring path = Write(text);
        PageList list;
        ASSERT_TRUE(ReadPageList(path.c_str(), &list));
        EXPECT_FALSE(list.overLimit);
        int count = static_cast<int>(GetPrivateProfileIntW(kEmfSection, kEmfCountKey, 0, path.c_str()));
        EXPECT_EQ(count > 0 ? count : 0, list.count);
        for (int n = 0; n < list.count; ++n) {
            const wchar_t* page = PageAt(list, n);
            EXPECT_EQ(ProfileEntry(path, n), page != nullptr ? std::wstring(page) : std::wstring()) << n;
        }
    }
}

// A forged "Count" costs no more than the bound: the list is cut there and
// said to be over it, and a list at the bound is read whole.
TEST_F(PageListTest, TheListIsBounded)
{
    struct Case {
        const char* count;
        int listed;
        bool overLimit;
    } cases[] = {
        {"-1", 0, false},
        {"0", 0, false},
        {"10000", kMaxJobPages, false},
        {"10001", kMaxJobPages, true},
        {"2147483647", kMaxJobPages, true},
        {"99999999999", kMaxJobPages, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::wstring path = Write("[EMF]\r\nCount=" + std::string(c.count) + "\r\nFile0=C:\\p0.emf\r\n");
        PageList list;
        ASSERT_TRUE(ReadPageList(path.c_str(), &list));
        EXPECT_EQ(c.listed, list.count);
        EXPECT_EQ(c.overLimit, list.overLimit);
        if (c.listed > 0 && !c.overLimit) {
            ASSERT_NE(nullptr, PageAt(list, 0));
            EXPECT_EQ(L"C:\\p0.emf", std::wstring(PageAt(list, 0)));
        }
    }

    // A whole list at the bound, every entry where it belongs: read in one
    // pass, however long it is.
    std::string text = "[EMF]\r\nCount=10000\r\n";
    for (int n = 0; n < kMaxJobPages; ++n)
        text += "File" + std::to_string(n) + "=C:\\Jobs\\job-with-a-long-name\\page" + std::to_string(n) + ".emf\r\n";
    std::wstring path = Write(text);
    PageList list;
    ASSERT_TRUE(ReadPageList(path.c_str(), &list));
    ASSERT_EQ(kMaxJobPages, list.count);
    EXPECT_FALSE(list.overLimit);
    for (int n : {0, 1, 4999, kMaxJobPages - 1}) {
        ASSERT_NE(nullptr, PageAt(list, n)) << n;
        EXPECT_EQ(L"C:\\Jobs\\job-with-a-long-name\\page" + std::to_wstring(n) + L".emf", PageAt(list, n));
    }
}

}  // namespace
