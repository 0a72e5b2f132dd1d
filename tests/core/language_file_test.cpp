// ReadLanguageValue, in process: the profile functions' answers on code page
// 1252 for every oddity of a file they read as written, the file's UTF-8
// read as written where their ANSI decoding loses it, and the bounds of the
// value and of the file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/language_file.h"
#include "support/files.h"
#include "support/text.h"

namespace {

using namespace std::string_literals;  // "\0" inside the files

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], n);
    return text;
}

struct Answer {
    bool found;
    std::wstring text;
};

bool operator==(const Answer& a, const Answer& b)
{
    return a.found == b.found && a.text == b.text;
}

void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << (answer.found ? "found \"" + Utf8(answer.text) + "\"" : std::string("none"));
}

// The reader's answer, checked for staying inside a buffer of textChars
// and for an empty text when it finds nothing.
Answer Read(const std::wstring& path, const std::wstring& section, const std::wstring& key,
            size_t textChars = 1024)
{
    std::wstring buffer(textChars + 16, L'#');
    bool found = ReadLanguageValue(path.c_str(), section.c_str(), key.c_str(), &buffer[0], textChars);
    for (size_t i = textChars; i < buffer.size(); ++i)
        EXPECT_EQ(L'#', buffer[i]) << "written past the buffer";
    if (textChars == 0)
        return {found, L""};
    EXPECT_NE(nullptr, wmemchr(buffer.data(), L'\0', textChars)) << "not terminated";
    std::wstring text = buffer.c_str();
    EXPECT_TRUE(found || text.empty()) << "nothing found, yet a text: " << Utf8(text);
    return {found, text};
}

// What the agent read before: the profile functions' value (decoded with the
// ANSI code page), its bytes recovered and decoded as UTF-8. On code page
// 1252 every byte is one character and back, so for a file they read as
// ANSI this is the file's own text.
Answer ProfileReaderAnswer(const std::wstring& path, const std::wstring& section, const std::wstring& key)
{
    wchar_t read[1024];
    DWORD chars = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", read, ARRAYSIZE(read), path.c_str());
    if (chars == 0)
        return {false, L""};
    std::string bytes(chars, '\0');
    WideCharToMultiByte(1252, 0, read, static_cast<int>(chars), &bytes[0], static_cast<int>(chars), nullptr,
                        nullptr);
    return {true, Wide(bytes)};
}

class LanguageFileTest : public testing::Test {
protected:
    void SetUp() override { folder_ = MakeTestFolder(L"language-file"); }

    // A file of its own for every case: the profile functions keep files
    // they read in a cache.
    std::wstring Write(const std::string& bytes)
    {
        std::wstring path = folder_ + L"\\case" + std::to_wstring(++files_) + L".lng";
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    Answer ReadFrom(const std::string& bytes, const std::wstring& section = L"English",
                    const std::wstring& key = L"111")
    {
        return Read(Write(bytes), section, key);
    }

    std::wstring folder_;
    int files_ = 0;
};

struct Case {
    const char* what;
    std::string file;
    const wchar_t* section;
    const wchar_t* key;
};

}  // namespace

// Every oddity of line ends, blanks, names, comments, quotes, duplicates and
// null characters, in files the profile functions read as they are written:
// the same answer, found or not and the same text.
TEST_F(LanguageFileTest, AnswersAsTheProfileFunctionsOnCodePage1252)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the profile functions decode with code page " << GetACP();
    const std::string longValue(4000, 'v');
    const Case cases[] = {
        {"plain", "[English]\r\n111=plain\r\n", L"English", L"111"},
        {"LF line ends", "[English]\n110=a\n111=lf\n112=b\n", L"English", L"111"},
        {"CR line ends", "[English]\r110=a\r111=cr\r112=b\r", L"English", L"111"},
        {"mixed and doubled line ends", "\n\r\n[English]\n\r\n\r111=mixed\r\r\n\n112=b", L"English", L"111"},
        {"no last line end", "[English]\r\n111=last", L"English", L"111"},
        {"section in other case", "[eNGLISH]\r\n111=case\r\n", L"English", L"111"},
        {"key in other case", "[English]\r\nMsgKey=case\r\n", L"English", L"mSGkEY"},
        {"sought names with blanks", "[English]\r\n111=sought\r\n", L"  English\t", L" 111 "},
        {"blanks around everything", "  \t[English] \t\r\n   111 \t=  \t spaced value \t \r\n", L"English",
         L"111"},
        {"blank lines between", "[English]\r\n   \r\n\t\r\n111=after blanks\r\n", L"English", L"111"},
        {"other blanks", "\x0B[English]\x0C\r\n\x1A" "111\x0B=\x0C\x1A" "ctl\x1A\x0B\r\n", L"English", L"111"},
        {"control characters that are no blanks", "[English]\r\n111=\x01\x1C\x1D\x1E\x1F" "c\x7F\x1B\r\n",
         L"English", L"111"},
        {"blanks inside the brackets", "[ English ]\r\n111=inner\r\n", L"English", L"111"},
        {"text after the bracket", "[English] ; comment\r\n111=after bracket\r\n", L"English", L"111"},
        {"last bracket closes the name", "[Eng]lish]\r\n111=bracket\r\n", L"Eng]lish", L"111"},
        {"unclosed header", "[English]\r\n[German\r\n111=still English\r\n", L"English", L"111"},
        {"unclosed header is no section", "[English\r\n111=unclosed\r\n", L"English", L"111"},
        {"header on a key line", "[English]\r\n111[x]=k\r\n111=real\r\n", L"English", L"111"},
        {"keys before any section", "111=before\r\n[English]\r\n112=b\r\n", L"English", L"111"},
        {"empty section name means the lines before any header", "111=before\r\n[]\r\n111=empty\r\n", L"",
         L"111"},
        {"empty header", "[English]\r\n[]\r\n111=under empty\r\n", L"English", L"111"},
        {"first key wins", "[English]\r\n111=first\r\n111=second\r\n", L"English", L"111"},
        {"first key empty", "[English]\r\n111=\r\n111=second\r\n", L"English", L"111"},
        {"first key without a value", "[English]\r\n111\r\n111=second\r\n", L"English", L"111"},
        {"first section wins", "[English]\r\n111=first\r\n[German]\r\n[ENGLISH]\r\n111=second\r\n", L"English",
         L"111"},
        {"key only in a second section of the name", "[English]\r\n112=a\r\n[English]\r\n111=second\r\n",
         L"English", L"111"},
        {"other sections around", "[German]\r\n111=g\r\n[English]\r\n111=e\r\n[French]\r\n111=f\r\n",
         L"English", L"111"},
        {"key of another section", "[English]\r\n112=e\r\n[German]\r\n111=g\r\n", L"English", L"111"},
        {"missing section", "[German]\r\n111=g\r\n", L"English", L"111"},
        {"semicolon comment", "[English]\r\n;111=commented\r\n111=real\r\n", L"English", L"111"},
        {"comment with blank", "[English]\r\n; 111=commented\r\n# 111=hash\r\n", L"English", L"111"},
        {"semicolon in a value", "[English]\r\n111=value ; not a comment\r\n", L"English", L"111"},
        {"equals signs in a value", "[English]\r\n111==a=b=\r\n", L"English", L"111"},
        {"empty key lines", "[English]\r\n=x\r\n =\r\n111=after\r\n", L"English", L"111"},
        {"leading zero is another key", "[English]\r\n0111=zero\r\n", L"English", L"111"},
        {"empty value", "[English]\r\n111=\r\n", L"English", L"111"},
        {"blank value", "[English]\r\n111= \t \r\n", L"English", L"111"},
        {"double quotes", "[English]\r\n111=\"quoted\"\r\n", L"English", L"111"},
        {"single quotes", "[English]\r\n111='single'\r\n", L"English", L"111"},
        {"quotes with blanks inside", "[English]\r\n111=  \" in side \"  \r\n", L"English", L"111"},
        {"only the outer quotes", "[English]\r\n111=\"\"twice\"\"\r\n", L"English", L"111"},
        {"unbalanced quote", "[English]\r\n111=\"open\r\n", L"English", L"111"},
        {"closing quote only", "[English]\r\n111=close\"\r\n", L"English", L"111"},
        {"mixed quotes", "[English]\r\n111=\"mixed'\r\n", L"English", L"111"},
        {"one quote", "[English]\r\n111=\"\r\n", L"English", L"111"},
        {"empty quotes", "[English]\r\n111=\"\"\r\n", L"English", L"111"},
        {"quotes inside", "[English]\r\n111=say \"hi\" now\r\n", L"English", L"111"},
        {"null in a value", "[English]\r\n111=ab\0cd\r\n"s, L"English", L"111"},
        {"null after blanks", "[English]\r\n111=ab  \0cd\r\n"s, L"English", L"111"},
        {"null in a key", "[English]\r\n111\0x=k\r\n"s, L"English", L"111"},
        {"null in a section name", "[Eng\0x]\r\n111=s\r\n"s, L"Eng", L"111"},
        {"placeholder and break", "[English]\r\n111=%PRINTER_NAME%\\n%PRINTER_NAME\r\n", L"English", L"111"},
        {"long value", "[English]\r\n111=" + longValue + "\r\n", L"English", L"111"},
        {"long quoted value", "[English]\r\n111=\"" + longValue + "\"\r\n", L"English", L"111"},
        {"value of 1023", "[English]\r\n111=" + longValue.substr(0, 1023) + "\r\n", L"English", L"111"},
        {"value of 1024", "[English]\r\n111=" + longValue.substr(0, 1024) + "\r\n", L"English", L"111"},
        {"UTF-8 text", "[English]\r\n111=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xD0\x96\r\n",
         L"English", L"111"},
        {"bytes that are not UTF-8", "[English]\r\n111=Gr\xF6\xDF" "e \xE9t\xE9 \xC3\r\n", L"English", L"111"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[English]\r\n111=marked\r\n", L"English", L"111"},
        {"UTF-16LE", "", L"English", L"111"},  // filled below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.file;
        if (file.empty()) {
            std::wstring text = L"[German]\r\n111=g\r\n[English]\r\n111= utf-16 \r\n";
            file = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        }
        std::wstring path = Write(file);
        EXPECT_EQ(ProfileReaderAnswer(path, c.section, c.key), Read(path, c.section, c.key));
    }
}

// The file's text as written, also where the profile functions' ANSI
// decoding lost it: on double-byte code pages, and on 1252 too for a file
// with a byte-order mark or a section name outside ASCII.
TEST_F(LanguageFileTest, ReadsTheUtf8AsWritten)
{
    struct Expected {
        const char* what;
        std::string file;
        const wchar_t* section;
        Answer answer;
    } cases[] = {
        // A byte-order mark made them decode as UTF-8 already, and the
        // agent decoded their Latin text again into U+FFFD.
        {"byte-order mark and Latin text", "\xEF\xBB\xBF[German]\r\n111=Gr\xC3\xB6\xC3\x9F" "e\r\n", L"German",
         {true, L"Gr\u00F6\u00DFe"}},
        // They never matched a section name outside ASCII.
        {"section name outside ASCII", "[Fran\xC3\xA7" "ais]\r\n111=texte\r\n", L"FRAN\u00C7AIS",
         {true, L"texte"}},
        // Under 932 the last byte of "。" (E3 80 82) is a lead byte: it
        // swallowed what followed, a "%" or a line end.
        {"full stop before a line end", "[Japanese]\r\n110=\xE3\x80\x82\r\n111=%PRINTER_NAME%\xE3\x80\x82\r\n",
         L"Japanese", {true, L"%PRINTER_NAME%\u3002"}},
        {"full stop before a placeholder", "[Japanese]\r\n111=\xE3\x80\x82%PRINTER_NAME%\r\n", L"Japanese",
         {true, L"\u3002%PRINTER_NAME%"}},
        // Blanks of other scripts are text, not blanks around it (as the
        // profile functions took them on 1252).
        {"ideographic and no-break spaces", "[Japanese]\r\n111=\xE3\x80\x80\xE6\x97\xA5\xC2\xA0\xE3\x80\x80\r\n",
         L"Japanese", {true, L"\u3000\u65E5\u00A0\u3000"}},
        {"characters beyond the basic plane", "[Emoji]\r\n111=\xF0\x9F\x98\x80 \xF0\xA0\x80\x8B\r\n", L"Emoji",
         {true, L"\U0001F600 \U0002000B"}},
        {"UTF-16LE text", "", L"Greek", {true, L"\u03A9\u03BC\u03AD\u03B3\u03B1 \u65E5\u672C"}},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.file;
        if (file.empty()) {
            std::wstring text = L"[Greek]\r\n111=\u03A9\u03BC\u03AD\u03B3\u03B1 \u65E5\u672C\r\n";
            file = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        }
        EXPECT_EQ(c.answer, ReadFrom(file, c.section));
    }
}

TEST_F(LanguageFileTest, LongValuesAreCutAtAWholeCharacter)
{
    std::string ascii(5000, 'a');
    EXPECT_EQ(std::wstring(1023, L'a'), ReadFrom("[English]\r\n111=" + ascii + "\r\n").text);

    std::string pairs;
    for (int i = 0; i < 1000; ++i)
        pairs += "\xF0\x9F\x98\x80";  // two UTF-16 units each
    std::wstring text = ReadFrom("[English]\r\n111=" + pairs + "\r\n").text;
    ASSERT_EQ(1022u, text.size()) << "half a pair kept";
    EXPECT_TRUE(IS_LOW_SURROGATE(text.back()));
    text = ReadFrom("[English]\r\n111=x" + pairs + "\r\n").text;
    ASSERT_EQ(1023u, text.size());
    EXPECT_TRUE(IS_LOW_SURROGATE(text.back()));

    std::wstring path = Write("[English]\r\n111=" + ascii + "\r\n");
    for (size_t chars : {0u, 1u, 2u, 8u}) {
        SCOPED_TRACE(chars);
        Answer answer = Read(path, L"English", L"111", chars);
        EXPECT_EQ(chars > 0, answer.found);
        EXPECT_EQ(std::wstring(chars > 0 ? chars - 1 : 0, L'a'), answer.text);
    }
    std::wstring pairPath = Write("[English]\r\n111=" + pairs + "\r\n");
    EXPECT_EQ(L"\U0001F600", Read(pairPath, L"English", L"111", 4).text);
}

// Only the first kLanguageFileMaxBytes bytes are read, and of those only
// whole lines: a value is never taken from a cut line.
TEST_F(LanguageFileTest, OnlyTheStartOfALongFileIsRead)
{
    const size_t limit = kLanguageFileMaxBytes;
    const std::string head = "[English]\r\n111=near the start\r\n";
    auto padded = [&](size_t bytes) {
        std::string file = head;
        while (file.size() + 200 < bytes)
            file += "; a comment line that makes the file longer and longer and longer, line by line\r\n";
        file += std::string(bytes - file.size() - 2, ';') + "\r\n";
        EXPECT_EQ(bytes, file.size());
        return file;
    };

    // A file of exactly the limit is read whole, its last line too.
    std::string exact = padded(limit - 14) + "112=at the end";
    ASSERT_EQ(limit, exact.size());
    EXPECT_EQ((Answer{true, L"at the end"}), Read(Write(exact), L"English", L"112"));

    // A line that ends right at the limit counts; one that crosses it does not.
    std::string atLimit = padded(limit - 16) + "112=whole line\r\n";
    ASSERT_EQ(limit, atLimit.size());
    EXPECT_EQ((Answer{true, L"whole line"}), Read(Write(atLimit + "113=beyond\r\n"), L"English", L"112"));
    EXPECT_EQ((Answer{false, L""}), Read(Write(atLimit + "113=beyond\r\n"), L"English", L"113"));
    std::string crossing = padded(limit - 8) + "112=crosses the limit\r\n";
    EXPECT_EQ((Answer{false, L""}), Read(Write(crossing), L"English", L"112"));

    // Files far larger: a single line without an end, and 256 MB of zeros
    // after the start.
    std::string oneLine = "[English]\r\n111=" + std::string(2 * limit, 'x');
    EXPECT_EQ((Answer{false, L""}), Read(Write(oneLine), L"English", L"111"));
    std::wstring huge = Write(head);
    HANDLE file = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER size;
    size.QuadPart = 256LL * 1024 * 1024;
    EXPECT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    EXPECT_EQ((Answer{true, L"near the start"}), Read(huge, L"English", L"111"));
    DeleteFileW(huge.c_str());
}

TEST_F(LanguageFileTest, NoFileNoAnswer)
{
    EXPECT_EQ((Answer{false, L""}), Read(folder_ + L"\\missing.lng", L"English", L"111"));
    EXPECT_EQ((Answer{false, L""}), Read(folder_, L"English", L"111")) << "a folder";
    EXPECT_EQ((Answer{false, L""}), ReadFrom(""));
    EXPECT_EQ((Answer{false, L""}), ReadFrom("\xEF\xBB\xBF"));
    EXPECT_EQ((Answer{false, L""}), ReadFrom("\xFF\xFE"));
    EXPECT_EQ((Answer{false, L""}), ReadFrom("\xFF\xFE["));
}

// The agent reads the file while an editor or an installer holds it open.
TEST_F(LanguageFileTest, AFileOpenForWritingIsRead)
{
    std::wstring path = Write("[English]\r\n111=open\r\n");
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ((Answer{true, L"open"}), Read(path, L"English", L"111"));
    CloseHandle(writer);
}
