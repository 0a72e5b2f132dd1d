// One table of section header shapes held against both readers of INI
// lines, the section scan that gates the deletion of a job description file
// and the language file's reader, and against the profile functions
// themselves: a line one of them took for "[EMF]" while the profile
// functions see another section let a forged value delete a user's file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/ini_lines.h"
#include "core/language_file.h"
#include "job/job_file.h"
#include "support/files.h"
#include "support/text.h"

namespace {

using namespace std::string_literals;  // "\0" inside the lines

struct Shape {
    const char* what;
    std::string line;      // 8-bit, as a job description file may hold it
    const wchar_t* name;   // the section it heads ("" one without a name); nullptr for none
};

const std::string kLongBlanks(2000, ' ');
const std::string kLongText(5000, 'x');  // longer than one chunk of the scan
const std::wstring kLongName = L"EMF]" + std::wstring(5000, L'x');

const Shape kShapes[] = {
    {"plain", "[EMF]", L"EMF"},
    {"other case", "[document]", L"document"},
    {"a second bracket", "[EMF]]", L"EMF]"},
    {"text between brackets", "[EMF]x]", L"EMF]x"},
    {"a blank and a bracket", "[Document] ]", L"Document]"},
    {"a null and a bracket", "[EMF]\0]"s, L"EMF]"},
    {"text after the bracket", "[EMF] ; comment", L"EMF"},
    {"vertical tab before", "\x0B[EMF]", L"EMF"},
    {"form feed before", "\x0C[EMF]", L"EMF"},
    {"^Z before", "\x1A[EMF]", L"EMF"},
    {"every blank around", "\t \x0B\x0C\x1A [EMF] \x0C\x1A\t", L"EMF"},
    {"blanks inside", "[\x1A\t EMF\x0B ]", L"EMF"},
    {"vertical tab inside", "[Document\x0B]", L"Document"},
    {"a null inside", "[EMF\0]"s, L"EMF"},
    {"text after a null", "[EMF\0x]y"s, L"EMF"},
    {"a blank before the null", "[EMF \0]"s, L"EMF "},
    {"a null first", "[\0EMF]"s, L""},
    {"padded to 14 blanks", "[              EMF              ]", L"EMF"},
    {"long padding before", "[" + kLongBlanks + "EMF]", L"EMF"},
    {"long padding after", "[EMF" + kLongBlanks + "]", L"EMF"},
    {"long text after the bracket", "[EMF]" + kLongText, L"EMF"},
    {"long text and a bracket", "[EMF]" + kLongText + "]", kLongName.c_str()},
    {"a longer name", "[EMFS]", L"EMFS"},
    {"a blank inside the name", "[EM F]", L"EM F"},
    {"unclosed", "[EMF", nullptr},
    {"not first on the line", "x[EMF]", nullptr},
    {"after a CR", "x\r[EMF]", L"EMF"},
};

bool IsJobSectionName(const wchar_t* name)
{
    return name != nullptr
        && (CompareStringOrdinal(name, -1, L"EMF", -1, TRUE) == CSTR_EQUAL
            || CompareStringOrdinal(name, -1, L"Document", -1, TRUE) == CSTR_EQUAL);
}

// The names GetPrivateProfileSectionNamesW lists.
std::vector<std::wstring> ProfileSectionNames(const std::wstring& path)
{
    std::vector<wchar_t> buffer(16384, L'\0');
    DWORD chars = GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
    std::vector<std::wstring> names;
    for (DWORD at = 0; at < chars && buffer[at] != L'\0'; at += static_cast<DWORD>(names.back().size()) + 1)
        names.emplace_back(&buffer[at]);
    return names;
}

class SectionHeaderTest : public testing::Test {
protected:
    void SetUp() override { folder_ = MakeTestFolder(L"section-headers"); }
    void TearDown() override { DeleteFolderTree(folder_); }

    // A file of its own for every case: the profile functions keep files
    // they read in a cache.
    std::wstring Write(const std::string& bytes)
    {
        std::wstring path = folder_ + L"\\case" + std::to_wstring(++files_) + L".ini";
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    bool ScanFinds(const std::wstring& path)
    {
        HANDLE file = nullptr;
        if (OpenWithoutFollowing(path.c_str(), FILE_READ_DATA, &file) != 0)
            return false;
        bool found = HasJobSection(file);
        CloseHandle(file);
        return found;
    }

    std::wstring folder_;
    int files_ = 0;
};

}  // namespace

TEST_F(SectionHeaderTest, BothReadersAndTheProfileFunctionsSeeTheSameSections)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.what);
        // A key under it, so that the language reader shows which section
        // the line heads.
        std::wstring path = Write(shape.line + "\r\n111=found\r\n");

        EXPECT_EQ(IsJobSectionName(shape.name), ScanFinds(path));

        wchar_t text[64];
        bool underEmf = ReadLanguageValue(path.c_str(), L"EMF", L"111", text, ARRAYSIZE(text));
        EXPECT_EQ(shape.name != nullptr && CompareStringOrdinal(shape.name, -1, L"EMF", -1, TRUE) == CSTR_EQUAL,
                  underEmf);
        // A name with blanks at an end cannot be asked for: the name sought
        // loses its blanks too.
        size_t nameChars = shape.name != nullptr ? wcslen(shape.name) : 0;
        if (nameChars > 0 && nameChars < ARRAYSIZE(text) && !IsIniBlank(shape.name[nameChars - 1])) {
            EXPECT_TRUE(ReadLanguageValue(path.c_str(), shape.name, L"111", text, ARRAYSIZE(text)));
            EXPECT_STREQ(L"found", text);
        }

        // The profile functions list no section of an empty name.
        std::vector<std::wstring> expected;
        if (shape.name != nullptr && shape.name[0] != L'\0')
            expected.emplace_back(shape.name);
        EXPECT_EQ(expected, ProfileSectionNames(path));
    }
}

// The same rules hold in UTF-16 files, at the end of a file without a line
// end, and for a header the first chunk of the scan splits.
TEST_F(SectionHeaderTest, TheScanKeepsTheRulesAcrossEncodingsAndChunks)
{
    auto utf16 = [](const std::wstring& text) {
        return "\xFF\xFE"s + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool job;
    } cases[] = {
        {"UTF-16 after a form feed", utf16(L"\x0C[EMF]\r\n"), true},
        {"UTF-16 with a second bracket", utf16(L"[EMF]]\r\n"), false},
        {"UTF-16 with a null inside", utf16(std::wstring(L"[Document\0]\r\n", 13)), true},
        {"last line without its end", "Key=1\r\n[EMF]", true},
        {"a bracket after the first chunk", std::string(4090, ';') + "\r\n[EMF]" + std::string(5000, 'x') + "]",
         false},
        {"a header across the first chunk", std::string(4093, ';') + "\r\n[Document]", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.job, ScanFinds(Write(c.bytes))) << c.what;
}
