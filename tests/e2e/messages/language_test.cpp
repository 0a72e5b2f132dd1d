// The language file "orst.lng" and the language selection, end to end: the
// agent reports 111 ("not configured") in a box, translated when it can.
#include "agent_test_util.h"

namespace {

// A language file with three sections, each giving a text for message 111. The German text holds
// the %PRINTER_NAME% placeholder and a backslash followed by n, which the agent turns into the
// printer name and a line break, as kGerman shows. The French text is the UTF-8 encoding of a c
// with a cedilla.
const char kThreeLanguages[] =
    "[English]\r\n111=english translation\r\n"
    "[German]\r\n111=Deutsch: %PRINTER_NAME% ist nicht eingerichtet.\\nBitte neu installieren.\r\n"
    "[French]\r\n111=fran\xC3\xA7" "ais\r\n";

// This text differs from the built-in one, Shown(kNotConfiguredText), so a test can tell whether
// the file's [English] section was used or the built-in fallback.
const wchar_t kEnglishSection[] = L"english translation";
const wchar_t kGerman[] = L"Deutsch: Orsanto ist nicht eingerichtet.\nBitte neu installieren.";
const wchar_t kFrench[] = L"fran\u00E7ais";

class LanguageTest : public AgentCoreTest {
protected:
    // Starts an agent in a fresh folder with the language file and returns
    // the text of the box the job thread shows for 111.
    std::wstring ShownText(const std::wstring& name, const std::string* languageFile)
    {
        // Each call uses its own folder name, so the cases within one test never share a language
        // file.
        std::wstring folder = MakeAgentFolder(name);
        // A null languageFile leaves the folder without a language file, which is how the
        // "missing" case is built.
        if (languageFile)
            WriteLanguageFile(folder, *languageFile);
        AgentProcess agent = Start(folder);
        // The handed-off job makes the job thread show the 111 box. The agent must still run and
        // its job threads must end before it is stopped, so a crash while reporting fails the
        // test.
        HandOffUnconfiguredJob(folder);
        std::wstring text;
        EXPECT_TRUE(TakeMessageBox(&text)) << "no box";
        EXPECT_TRUE(IsRunning(agent)) << "the agent died";
        EXPECT_TRUE(WaitForJobThreadsToEnd(agent));
        StopAgent(&agents_.back(), 3000);
        return text;
    }

    std::wstring ShownWith(const std::wstring& name, const std::string& languageFile)
    {
        return ShownText(name, &languageFile);
    }
};

}  // namespace

TEST_F(LanguageTest, EnglishSectionByDefault)
{
    EXPECT_EQ(kEnglishSection, ShownWith(L"lang-default", kThreeLanguages));
}

TEST_F(LanguageTest, PerUserLanguageWins)
{
    SetUserLanguage(L"German");
    SetDefaultLanguage(L"French");
    EXPECT_EQ(kGerman, ShownWith(L"lang-user", kThreeLanguages));
}

// Without any per-user key, the machine default chooses the section.
TEST_F(LanguageTest, MachineDefaultWithoutAPerUserKey)
{
    SetDefaultLanguage(L"French");
    EXPECT_EQ(kFrench, ShownWith(L"lang-defaults", kThreeLanguages));
}

// The machine default pinned by policy (the Defaults key under
// HKLM\Software\Policies\Orsanto) wins over HKLM\Software\Orsanto\Defaults;
// the user's own choice still wins.
TEST_F(LanguageTest, PolicyPinsTheMachineDefault)
{
    const wchar_t kPolicyDefaults[] = L"Software\\Policies\\Orsanto\\Defaults";
    SetDefaultLanguage(L"German");
    SetRegistryString(HKEY_LOCAL_MACHINE, kPolicyDefaults, L"Language", L"French");
    EXPECT_EQ(kFrench, ShownWith(L"lang-policy", kThreeLanguages));
    SetUserLanguage(L"German");
    EXPECT_EQ(kGerman, ShownWith(L"lang-policy-user", kThreeLanguages));
}

TEST_F(LanguageTest, PerUserKeyWithoutTheValueMeansEnglish)
{
    // The per-user key exists but holds no Language value. The German machine default is still not
    // used, and the file's English section is shown.
    ASSERT_TRUE(CreateRegistryKey(HKEY_CURRENT_USER, L"Software\\Orsanto"));
    SetDefaultLanguage(L"German");
    EXPECT_EQ(kEnglishSection, ShownWith(L"lang-user-key-only", kThreeLanguages));
}

TEST_F(LanguageTest, ALanguageWithoutASectionShowsTheEnglishText)
{
    // The file has no [Klingon] section, so the built-in English text appears rather than the
    // file's [English] section.
    SetUserLanguage(L"Klingon");
    EXPECT_EQ(Shown(kNotConfiguredText), ShownWith(L"lang-klingon", kThreeLanguages));
}

TEST_F(LanguageTest, ALanguageValueTooLongMeansEnglish)
{
    // 64 characters and the terminator: 130 bytes, more than the 128 read.
    std::wstring name = L"German" + std::wstring(58, L'x');
    SetUserLanguage(name);
    std::string file = kThreeLanguages;
    file += "[" + Utf8(name) + "]\r\n111=too long a name\r\n";
    EXPECT_EQ(kEnglishSection, ShownWith(L"lang-too-long", file));
}

TEST_F(LanguageTest, ALanguageNameOf63CharactersIsUsed)
{
    // 6 plus 57 characters is 63. With the terminator that is 64 UTF-16 units, 128 bytes, exactly
    // the amount read, so the name is used and its own section is found.
    std::wstring name = L"German" + std::wstring(57, L'y');  // 128 bytes with the terminator
    SetUserLanguage(name);
    std::string file = kThreeLanguages;
    file += "[" + Utf8(name) + "]\r\n111=longest name\r\n";
    EXPECT_EQ(L"longest name", ShownWith(L"lang-63", file));
}

// "Language" stored as another type: whatever it reads as, no German, no
// crash, and an English text.
TEST_F(LanguageTest, ALanguageValueOfAnotherTypeGivesEnglish)
{
    const DWORD number = 0x31;
    const BYTE binary[] = {0xFF, 0xD8, 0x00, 0xDC, 0x41};
    // 200 wide characters, 400 bytes, far more than the 128 bytes read.
    const std::wstring longBinary(200, L'G');
    struct Case {
        const wchar_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {L"dword", REG_DWORD, &number, sizeof(number)},
        {L"binary", REG_BINARY, binary, sizeof(binary)},
        {L"empty-binary", REG_BINARY, binary, 0},
        {L"long-binary", REG_BINARY, longBinary.data(), static_cast<DWORD>(longBinary.size() * 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        // Clears the language keys before each case, so one case's value cannot carry into the
        // next.
        DeleteLanguageKeys();
        ASSERT_TRUE(SetRegistryRaw(HKEY_CURRENT_USER, L"Software\\Orsanto", L"Language", c.type, c.data, c.size));
        SetDefaultLanguage(L"German");
        std::wstring text = ShownWith(std::wstring(L"lang-type-") + c.name, kThreeLanguages);
        // Either English text is accepted; what matters is that a value of another type is never
        // read as a name that selects German.
        EXPECT_TRUE(text == kEnglishSection || text == Shown(kNotConfiguredText)) << "shown: "
            << Utf8(text);
    }
}

TEST_F(LanguageTest, BadLanguageFilesGiveASafeAnswer)
{
    struct Case {
        const wchar_t* name;
        std::string file;  // nullptr-like: "<none>" means no file
        std::wstring expected;
    } cases[] = {
        {L"missing", "<none>", Shown(kNotConfiguredText)},
        {L"empty", "", Shown(kNotConfiguredText)},
        {L"empty-value", "[English]\r\n111=\r\n", Shown(kNotConfiguredText)},
        {L"no-section", "111=no section\r\n", Shown(kNotConfiguredText)},
        {L"placeholder-at-end", "[English]\r\n111=printer %PRINTER_NAME%\r\n", L"printer Orsanto"},
        {L"break-at-end", "[English]\r\n111=line\\n\r\n", L"line\n"},
        {L"only-placeholder", "[English]\r\n111=%PRINTER_NAME%\r\n", L"Orsanto"},
        {L"half-placeholder-at-end", "[English]\r\n111=a %PRINTER_NAME\r\n", L"a %PRINTER_NAME"},
        {L"backslash-at-end", "[English]\r\n111=a\\\r\n", L"a\\"},
        {L"no-line-end", "[English]\r\n111=last %PRINTER_NAME%", L"last Orsanto"},
        {L"utf8", "[English]\r\n111=Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xC3\x81 \xE6\x97\xA5\r\n",
         L"Gr\u00F6\u00DFe \u20AC \u00C1 \u65E5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        const std::string* file = c.file == "<none>" ? nullptr : &c.file;
        EXPECT_EQ(c.expected, ShownText(std::wstring(L"lang-file-") + c.name, file));
    }
}

TEST_F(LanguageTest, AFileThatIsNotUtf8IsDecodedWithReplacementCharacters)
{
    // Latin-1 bytes: not UTF-8.
    std::wstring text =
        ShownWith(L"lang-latin1", "[English]\r\n111=Gr\xF6\xDF" "e \xE9t\xE9 %PRINTER_NAME%\r\n");
    // The readable prefix survives, each undecodable byte yields U+FFFD, and the placeholder is
    // still replaced.
    EXPECT_EQ(0u, text.find(L"Gr")) << Utf8(text);
    EXPECT_NE(std::wstring::npos, text.find(L'\xFFFD')) << Utf8(text);
    EXPECT_NE(std::wstring::npos, text.find(L"Orsanto")) << Utf8(text);
}

TEST_F(LanguageTest, VeryLongValuesAreCutSafely)
{
    // The lengths straddle the 1023-character limit. For 4000 bytes the text must keep between
    // 1000 and 1023 characters, and only characters from "start" and 'v' may appear, so no stray
    // data is shown.
    for (size_t length : {1022u, 1023u, 1024u, 1025u, 4000u}) {
        SCOPED_TRACE(length);
        std::string value(length, 'v');
        value.replace(0, 5, "start");
        std::wstring text = ShownWith(L"lang-long-" + std::to_wstring(length),
                                      "[English]\r\n111=" + value + "\r\n");
        EXPECT_EQ(0u, text.find(L"start"));
        EXPECT_LE(text.size(), 1023u);
        EXPECT_GE(text.size(), std::min<size_t>(length, 1000u));
        EXPECT_EQ(std::wstring::npos, text.find_first_not_of(L"startv"));
    }
}

TEST_F(LanguageTest, LongValuesWithMultiByteCharactersAndPlaceholders)
{
    std::string value;
    // Each pass adds 18 bytes: 2 for the a with umlaut, 14 for the placeholder and 2 for the
    // escape. 84 passes reach 1512 bytes, the first total at or above 1500.
    while (value.size() < 1500)
        value += "\xC3\xA4%PRINTER_NAME%\\n";
    std::wstring text = ShownWith(L"lang-long-utf8", "[English]\r\n111=" + value + "\r\n");
    // Each piece expands to the umlaut character, "Orsanto" and a newline. Checking two of them
    // shows that a multi-byte character and a placeholder are both handled after one another.
    EXPECT_EQ(0u, text.find(L"\u00E4Orsanto\n\u00E4Orsanto\n")) << Utf8(text.substr(0, 40));
    EXPECT_LE(text.size(), 1023u);
}
