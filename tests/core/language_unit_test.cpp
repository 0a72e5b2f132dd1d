// SelectLanguage and the decoding of language file values, in process.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/language_file.h"
#include "core/messages.h"
#include "support/files.h"
#include "support/registry.h"

namespace {

// The keys and value spelled out on purpose: an independent check of where
// the agent looks.
const wchar_t kUserKey[] = L"Software\\Orsanto";
const wchar_t kDefaultsKey[] = L"Software\\Orsanto\\Defaults";
const wchar_t kValue[] = L"Language";

void SetRaw(HKEY root, const wchar_t* path, DWORD type, const void* data, DWORD size)
{
    ASSERT_TRUE(SetRegistryRaw(root, path, kValue, type, data, size));
}

void SetText(HKEY root, const wchar_t* path, const std::wstring& text)
{
    ASSERT_TRUE(SetRegistryString(root, path, kValue, text));
}

std::wstring Selected()
{
    wchar_t language[64];
    wmemset(language, L'#', 64);
    SelectLanguage(language);
    EXPECT_NE(nullptr, wmemchr(language, L'\0', 64)) << "not terminated";
    return language;
}

class LanguageSelectionTest : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        DeleteRegistryTree(HKEY_CURRENT_USER, kUserKey);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kDefaultsKey);
    }
};

// The agent once took a value from the profile functions and recovered
// its UTF-8 from their ANSI decoding (DecodeProfileText); that cannot be
// undone on double-byte code pages, so it now reads the file's bytes as
// UTF-8 itself. The cases below are the ones the recovery was tested with,
// each now a value in a language file.
std::wstring Decoded(const std::string& value, size_t chars = 1024, bool* ok = nullptr)
{
    static int files = 0;
    std::wstring path = MakeTestFolder(L"language-decode") + L"\\orst" + std::to_wstring(++files) + L".lng";
    EXPECT_TRUE(WriteFileBytes(path, "[English]\r\n111=" + value + "\r\n"));
    std::wstring text(chars + 8, L'#');
    bool result = ReadLanguageValue(path.c_str(), L"English", L"111", &text[0], chars);
    if (ok)
        *ok = result;
    for (size_t i = chars; i < text.size(); ++i)
        EXPECT_EQ(L'#', text[i]) << "written past the buffer";
    EXPECT_NE(std::wstring::npos, text.find(L'\0')) << "not terminated";
    return text.c_str();
}

std::string Utf8Of(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], n, nullptr, nullptr);
    return utf8;
}

}  // namespace

TEST_F(LanguageSelectionTest, EnglishWithoutAnyKey)
{
    EXPECT_EQ(L"English", Selected());
}

TEST_F(LanguageSelectionTest, PerUserValueFirst)
{
    SetText(HKEY_CURRENT_USER, kUserKey, L"German");
    SetText(HKEY_LOCAL_MACHINE, kDefaultsKey, L"French");
    EXPECT_EQ(L"German", Selected());
}

TEST_F(LanguageSelectionTest, MachineDefaultOnlyWithoutThePerUserKey)
{
    SetText(HKEY_LOCAL_MACHINE, kDefaultsKey, L"French");
    EXPECT_EQ(L"French", Selected());
    ASSERT_TRUE(CreateRegistryKey(HKEY_CURRENT_USER, kUserKey));
    EXPECT_EQ(L"English", Selected());
}

TEST_F(LanguageSelectionTest, EveryCallReadsTheRegistryAnew)
{
    SetText(HKEY_CURRENT_USER, kUserKey, L"German");
    EXPECT_EQ(L"German", Selected());
    SetText(HKEY_CURRENT_USER, kUserKey, L"Italian");
    EXPECT_EQ(L"Italian", Selected());
}

TEST_F(LanguageSelectionTest, ValuesAroundTheReadSize)
{
    struct Case {
        size_t chars;  // stored with a terminator
        bool used;
    } cases[] = {{1, true}, {62, true}, {63, true}, {64, false}, {65, false}, {300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        std::wstring name(c.chars, L'n');
        SetText(HKEY_CURRENT_USER, kUserKey, name);
        EXPECT_EQ(c.used ? name : std::wstring(L"English"), Selected());
    }
}

TEST_F(LanguageSelectionTest, UnterminatedValues)
{
    std::wstring name(63, L'u');
    SetRaw(HKEY_CURRENT_USER, kUserKey, REG_SZ, name.data(), 126);  // 126 bytes, no terminator
    EXPECT_EQ(name, Selected());
    name += L'u';
    SetRaw(HKEY_CURRENT_USER, kUserKey, REG_SZ, name.data(), 128);  // 128 bytes, no terminator
    EXPECT_EQ(L"English", Selected());
}

TEST_F(LanguageSelectionTest, EmptyValue)
{
    SetText(HKEY_CURRENT_USER, kUserKey, L"");
    std::wstring selected = Selected();
    EXPECT_TRUE(selected.empty() || selected == L"English");
}

TEST_F(LanguageSelectionTest, OtherTypesNeverOverrun)
{
    const DWORD number = 7;
    const std::wstring longBinary(100, L'b');
    SetRaw(HKEY_CURRENT_USER, kUserKey, REG_DWORD, &number, 4);
    EXPECT_LE(Selected().size(), 63u);
    SetRaw(HKEY_CURRENT_USER, kUserKey, REG_BINARY, longBinary.data(), 200);
    EXPECT_EQ(L"English", Selected());
    SetRaw(HKEY_CURRENT_USER, kUserKey, REG_QWORD, "\x01\0\0\0\0\0\0\0", 8);
    EXPECT_LE(Selected().size(), 63u);
}

TEST(LanguageDecodeTest, RecoversUtf8)
{
    std::wstring expected = L"Gr\u00F6\u00DFe \u20AC \u00C1\u00D0 \u65E5\u672C \u0416";
    EXPECT_EQ(expected, Decoded(Utf8Of(expected)));
}

TEST(LanguageDecodeTest, PlainAsciiStaysAsItIs)
{
    EXPECT_EQ(L"plain %PRINTER_NAME%\\n", Decoded("plain %PRINTER_NAME%\\n"));
    bool ok = true;
    EXPECT_EQ(L"", Decoded("", 1024, &ok));
    EXPECT_FALSE(ok) << "an empty value is no translation";
}

TEST(LanguageDecodeTest, BytesThatAreNotUtf8GetReplacementCharacters)
{
    std::wstring text = Decoded("Gr\xF6\xDF" "e \xC3");
    EXPECT_EQ(0u, text.find(L"Gr"));
    EXPECT_NE(std::wstring::npos, text.find(L'\xFFFD'));
    EXPECT_NE(std::wstring::npos, text.find(L"e "));
}

// Once the text the profile functions gave when they had decoded the file
// themselves; now any text outside the ANSI code page, read exactly.
TEST(LanguageDecodeTest, TextTheAnsiCodePageCannotCarryIsTakenAsItIs)
{
    EXPECT_EQ(L"\u65E5\u672C\u8A9E", Decoded(Utf8Of(L"\u65E5\u672C\u8A9E")));
}

TEST(LanguageDecodeTest, LongTextsStayInTheBuffer)
{
    for (size_t length : {1022u, 1023u}) {
        std::string read(length, 'a');
        bool ok = false;
        EXPECT_EQ(std::wstring(length, L'a'), Decoded(read, 1024, &ok));
        EXPECT_TRUE(ok);
    }
    // A buffer smaller than the text: no overrun, a terminated (possibly
    // empty) result.
    for (size_t chars : {1u, 2u, 8u}) {
        std::wstring text = Decoded(std::string(20, 'b'), chars);
        EXPECT_LT(text.size(), chars);
    }
    std::wstring wide = Decoded(Utf8Of(std::wstring(20, L'\u65E5')), 8);
    EXPECT_LT(wide.size(), 8u);
}
