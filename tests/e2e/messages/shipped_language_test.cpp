// The shipped language file resources/orst.lng (copied into the build as
// bin\shipped\orst.lng): its form, its sections and its messages, how the
// agent's reading decodes every value, and the real agent showing each
// language's translation in its box, also on double-byte code pages.
#include <orsanto/client.h>

#include <tlhelp32.h>

#include <map>
#include <set>

#include "agent_test_util.h"
#include "core/language_file.h"
#include "core/system_library.h"

namespace {

// Not beside the test programs: in-process tests that call ReportMessage
// would find it there and show its texts.
std::wstring ShippedFilePath()
{
    return BinDir() + L"\\shipped\\orst.lng";
}

const std::vector<std::string> kExpectedSections = {
    "English", "Deutsch", "German",  "French",   "Spanish",            "Italian", "Dutch",
    "Portuguese", "Polish", "Czech", "Japanese", "Simplified Chinese", "Russian"};

const std::vector<std::string> kTranslatedIdentifiers = {"111",   "112",   "113",   "61441",
                                                         "61447", "61448", "61449", "61456"};

const char kPlaceholder[] = "%PRINTER_NAME%";
const char kBreak[] = "\\n";

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // in file order, values as UTF-8 bytes
    std::map<std::string, std::string> values;
};

struct LanguageFile {
    std::string bytes;
    std::vector<Section> sections;  // in file order
    std::vector<std::string> problems;

    const Section* Find(const std::string& name) const
    {
        for (const Section& section : sections) {
            if (section.name == name)
                return &section;
        }
        return nullptr;
    }
};

// Reads the file as an INI file of its own: comment lines (";") and blank
// lines skipped, "[name]" opens a section, every other line is key=value.
LanguageFile ParseLanguageFile(const std::string& bytes)
{
    LanguageFile file;
    file.bytes = bytes;
    size_t number = 0;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                file.problems.push_back(where + "unclosed section name");
                continue;
            }
            std::string name = line.substr(1, line.size() - 2);
            if (file.Find(name))
                file.problems.push_back(where + "section [" + name + "] again");
            file.sections.push_back(Section{name, {}, {}});
            continue;
        }
        size_t equals = line.find('=');
        if (file.sections.empty() || equals == std::string::npos) {
            file.problems.push_back(where + "neither a section, a comment nor a key=value line in a section");
            continue;
        }
        Section& section = file.sections.back();
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (section.values.count(key))
            file.problems.push_back(where + "key " + key + " again in [" + section.name + "]");
        // The profile reader trims white space around keys and values.
        if (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                               value.back() == '\t'))
            file.problems.push_back(where + "white space around the value");
        section.entries.emplace_back(key, value);
        section.values[key] = value;
    }
    return file;
}

LanguageFile ReadShippedFile()
{
    return ParseLanguageFile(ReadFileBytes(ShippedFilePath()));
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Strict UTF-8 decoding; false for bytes that are not UTF-8.
bool DecodeUtf8(const std::string& bytes, std::wstring* text)
{
    text->clear();
    if (bytes.empty())
        return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                nullptr, 0);
    if (n <= 0)
        return false;
    text->assign(static_cast<size_t>(n), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                               &(*text)[0], n) == n;
}

std::wstring Decoded(const std::string& bytes)
{
    std::wstring text;
    EXPECT_TRUE(DecodeUtf8(bytes, &text)) << "not UTF-8: " << bytes;
    return text;
}

std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// What a box shows for a value of the file: the placeholders replaced by the
// printer's name, then every "\n" by a line break.
std::wstring AsShown(const std::string& value)
{
    std::wstring text = Shown(Decoded(value));
    for (size_t at; (at = text.find(L"\\n")) != std::wstring::npos;)
        text.replace(at, 2, L"\n");
    return text;
}

// The English texts of the header, as the file writes them (the log path
// of 61441 written out).
std::map<std::string, std::wstring> HeaderTexts()
{
    std::wstring logOpenFailed = ORSANTO_TEXT_LOG_OPEN_FAILED;
    logOpenFailed.replace(logOpenFailed.find(L"%ls"), 3, L"C:\\vp_log.txt");
    return {
        {"111", ORSANTO_TEXT_NOT_CONFIGURED},
        {"112", ORSANTO_TEXT_FILE_MISSING},
        {"113", ORSANTO_TEXT_DISPATCHER_FAILED},
        {"61441", logOpenFailed},
        {"61447", ORSANTO_TEXT_TARGET_INACCESSIBLE},
        {"61448", ORSANTO_TEXT_CLIPBOARD_SET_FAILED},
        {"61449", ORSANTO_TEXT_CLIPBOARD_OPEN_FAILED},
        {"61456", ORSANTO_TEXT_CONVERTER_MISSING},
    };
}

// Waits for a box of the agent that was not taken before, returns its text
// and answers it with OK. Under Wine an answered box is hidden at once but
// destroyed only about two seconds later, and TakeMessageBox waits for that;
// this waits only until the box is hidden, and tells the next job's box
// apart by its handle.
bool TakeNewMessageBox(std::set<HWND>* taken, std::wstring* text)
{
    HWND box = nullptr;
    bool found = WaitUntil(
        [&] {
            for (HWND candidate : MessageBoxes()) {
                if (!taken->count(candidate) && IsWindowVisible(candidate)) {
                    box = candidate;
                    return true;
                }
            }
            return false;
        },
        10000);
    if (!found)
        return false;
    taken->insert(box);
    wchar_t buffer[2048] = L"";
    // The static control may be filled just after the box appears.
    WaitUntil([&] { return GetDlgItemTextW(box, 0xFFFF, buffer, ARRAYSIZE(buffer)) > 0; }, 2000);
    *text = buffer;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000);
    return true;
}

}  // namespace

TEST(ShippedLanguageFileTest, IsUtf8WithoutAByteOrderMarkAndWithOneKindOfLineEnd)
{
    const std::string bytes = ReadFileBytes(ShippedFilePath());
    ASSERT_FALSE(bytes.empty()) << "no file at " << Utf8(ShippedFilePath());
    EXPECT_NE(0u, bytes.compare(0, 3, "\xEF\xBB\xBF")) << "a byte-order mark";
    std::wstring text;
    EXPECT_TRUE(DecodeUtf8(bytes, &text)) << "not UTF-8";
    EXPECT_EQ(std::string::npos, bytes.find('\0'));
    size_t lineFeeds = CountOf(bytes, "\n");
    size_t carriageReturns = CountOf(bytes, "\r");
    size_t pairs = CountOf(bytes, "\r\n");
    EXPECT_TRUE(carriageReturns == 0 || (carriageReturns == pairs && pairs == lineFeeds))
        << "mixed line ends: " << lineFeeds << " LF, " << carriageReturns << " CR, " << pairs << " CR LF";
    EXPECT_EQ('\n', bytes.back()) << "the last line has no line end";
}

TEST(ShippedLanguageFileTest, HoldsExactlyTheExpectedSections)
{
    LanguageFile file = ReadShippedFile();
    EXPECT_TRUE(file.problems.empty()) << testing::PrintToString(file.problems);
    std::vector<std::string> names;
    for (const Section& section : file.sections)
        names.push_back(section.name);
    EXPECT_EQ(std::set<std::string>(kExpectedSections.begin(), kExpectedSections.end()),
              std::set<std::string>(names.begin(), names.end()));
    EXPECT_EQ(kExpectedSections.size(), names.size());
    for (const std::string& name : names) {
        for (char c : name)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "not plain ASCII: [" << name << "]";
    }

    // The profile functions, which other tools may read it with, see the
    // same names.
    std::wstring buffer(8192, L'\0');
    DWORD length = GetPrivateProfileSectionNamesW(&buffer[0], static_cast<DWORD>(buffer.size()),
                                                  ShippedFilePath().c_str());
    ASSERT_GT(length, 0u);
    std::set<std::wstring> seen;
    for (const wchar_t* name = buffer.c_str(); *name != L'\0'; name += wcslen(name) + 1)
        seen.insert(name);
    std::set<std::wstring> expected;
    for (const std::string& name : kExpectedSections)
        expected.insert(Wide(name));
    EXPECT_EQ(expected, seen);
}

TEST(ShippedLanguageFileTest, EnglishSectionHoldsTheHeadersTexts)
{
    LanguageFile file = ReadShippedFile();
    const Section* english = file.Find("English");
    ASSERT_NE(nullptr, english);
    std::vector<std::string> keys;
    for (const auto& entry : english->entries)
        keys.push_back(entry.first);
    EXPECT_EQ(kTranslatedIdentifiers, keys);
    for (const auto& text : HeaderTexts()) {
        SCOPED_TRACE(text.first);
        auto value = english->values.find(text.first);
        ASSERT_NE(english->values.end(), value);
        std::wstring asWritten = Decoded(value->second);
        for (size_t at; (at = asWritten.find(L"\\n")) != std::wstring::npos;)
            asWritten.replace(at, 2, L"\n");
        EXPECT_EQ(text.second, asWritten);
    }
}

TEST(ShippedLanguageFileTest, EverySectionTranslatesEveryMessageKeepingPlaceholdersAndBreaks)
{
    LanguageFile file = ReadShippedFile();
    const Section* english = file.Find("English");
    ASSERT_NE(nullptr, english);
    for (const Section& section : file.sections) {
        SCOPED_TRACE("[" + section.name + "]");
        std::set<std::string> keys;
        for (const auto& entry : section.entries)
            keys.insert(entry.first);
        std::set<std::string> englishKeys;
        for (const auto& entry : english->entries)
            englishKeys.insert(entry.first);
        EXPECT_EQ(englishKeys, keys);
        for (const auto& entry : english->entries) {
            SCOPED_TRACE(entry.first);
            auto value = section.values.find(entry.first);
            if (value == section.values.end())
                continue;  // reported above
            const std::string& translated = value->second;
            EXPECT_FALSE(translated.empty());
            std::wstring text;
            EXPECT_TRUE(DecodeUtf8(translated, &text)) << "not UTF-8";
            EXPECT_EQ(CountOf(entry.second, kPlaceholder), CountOf(translated, kPlaceholder)) << translated;
            EXPECT_EQ(CountOf(entry.second, kBreak), CountOf(translated, kBreak)) << translated;
            std::string rest = translated;
            for (size_t at; (at = rest.find(kPlaceholder)) != std::string::npos;)
                rest.erase(at, sizeof(kPlaceholder) - 1);
            EXPECT_EQ(std::string::npos, rest.find('%')) << "a broken placeholder: " << translated;
            if (section.name != "English") {
                EXPECT_NE(entry.second, translated) << "not translated";
            }
        }
    }
}

// The agent reads the file's bytes as UTF-8 itself: for every value of every
// section that gives the file's own text, whatever the script and whatever
// the ANSI code page. (It once took the values from the profile functions
// and recovered their UTF-8 from the ANSI decoding, which cannot be undone
// on the double-byte code pages 932, 936, 949 and 950.)
TEST(ShippedLanguageFileTest, TheAgentsReadingDecodesEveryValue)
{
    SCOPED_TRACE("ANSI code page " + std::to_string(GetACP()));
    LanguageFile file = ReadShippedFile();
    ASSERT_FALSE(file.sections.empty());
    for (const Section& section : file.sections) {
        for (const auto& entry : section.entries) {
            SCOPED_TRACE("[" + section.name + "] " + entry.first);
            wchar_t text[1024];
            ASSERT_TRUE(ReadLanguageValue(ShippedFilePath().c_str(), Wide(section.name).c_str(),
                                          Wide(entry.first).c_str(), text, ARRAYSIZE(text)));
            EXPECT_EQ(Decoded(entry.second), std::wstring(text));
        }
    }
}

using ShippedLanguageTest = AgentCoreTest;

namespace {

// Hands each section's 111 and 112 to the agent, setting the per-user
// "Language" between jobs (the agent reads it for every report), and expects
// them shown as the file writes them. Each job file has a folder of its
// own: a job thread deletes its file only after its box has gone, and the
// next job's file must not be the one it deletes.
void ExpectEachLanguageShown(const LanguageFile& file, const std::wstring& folder, const AgentProcess& agent)
{
    int handedOff = 0;
    const Section* english = file.Find("English");
    ASSERT_NE(nullptr, english);
    std::set<HWND> taken;
    // One box per message at a time: a report of 111 or 112 is shown only
    // once the job before it with that message has let its box go, which its
    // deleted job file tells (a moment after the box has gone).
    std::wstring lastJobFile[2];
    for (const Section& section : file.sections) {
        SCOPED_TRACE("[" + section.name + "]");
        SetUserLanguage(Wide(section.name));
        struct Job {
            const char* identifier;
            void (*handOff)(const std::wstring&);
        } jobs[] = {{"111", HandOffUnconfiguredJob}, {"112", HandOffJobWithoutClient}};
        for (size_t j = 0; j < ARRAYSIZE(jobs); ++j) {
            const Job& job = jobs[j];
            SCOPED_TRACE(job.identifier);
            ASSERT_TRUE(WaitUntil([&] { return lastJobFile[j].empty() || !FileExists(lastJobFile[j]); }, 10000));
            ASSERT_TRUE(ResetMainKey());
            std::wstring jobFolder = folder + L"\\job" + std::to_wstring(++handedOff);
            ASSERT_TRUE(CreateDirectoryW(jobFolder.c_str(), nullptr));
            job.handOff(jobFolder);
            lastJobFile[j] = jobFolder + L"\\job.ini";
            std::wstring shown;
            ASSERT_TRUE(TakeNewMessageBox(&taken, &shown)) << "no box";
            const std::string& value = section.values.at(job.identifier);
            EXPECT_EQ(AsShown(value), shown) << "shown: " << Utf8(shown);
            if (section.name != "English") {
                EXPECT_NE(AsShown(english->values.at(job.identifier)), shown);
            }
            EXPECT_EQ(std::wstring::npos, shown.find(L"%PRINTER_NAME%"));
            ASSERT_TRUE(IsRunning(agent)) << "the agent died";
        }
    }
    // The answered boxes go, and their job threads end, before the kill.
    EXPECT_TRUE(WaitUntil([] { return MessageBoxes().empty(); }, 10000));
}

}  // namespace

// One agent beside the shipped file; each section's 111 and 112 are shown as
// the file writes them.
TEST_F(ShippedLanguageTest, TheAgentShowsEachLanguagesTranslation)
{
    LanguageFile file = ReadShippedFile();
    ASSERT_EQ(kExpectedSections.size(), file.sections.size());
    std::wstring folder = MakeAgentFolder(L"shipped-language");
    WriteLanguageFile(folder, file.bytes);
    AgentProcess agent = Start(folder);
    ExpectEachLanguageShown(file, folder, agent);
}

namespace {

struct DoubleByteLocale {
    const char* name;      // of the test
    const char* locale;    // LANG and LC_ALL
    UINT codePage;         // the ANSI code page Wine gives it
};

void PrintTo(const DoubleByteLocale& locale, std::ostream* out)
{
    *out << locale.locale;
}

// The Unix path of a Windows path, from Wine.
std::string UnixPath(const std::wstring& path)
{
    // Wine's own export; no header declares it.
    char*(CDECL * unixFileName)(const wchar_t*) = nullptr;
    if (!BindFunction(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name", &unixFileName))
        return std::string();
    char* name = unixFileName(path.c_str());
    if (name == nullptr)
        return std::string();
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Under Wine a process takes its ANSI code page from the Unix locale of the
// "wine" command that started its first Windows ancestor: LANG or LC_ALL in
// the environment block given to CreateProcessW leave a child on its
// parent's code page (a child's GetACP() said so). So Windows programs on
// another code page are started the way Wine starts Unix programs: by a Unix
// shell, here with the locale's LANG and LC_ALL. The script's output and
// errors go to files or nowhere, so that the programs it starts never hold
// on to this test program's output. There is no handle of the shell.
bool RunUnixShell(const std::string& script)
{
    PROCESS_INFORMATION process = {};
    if (!StartProcess(L"Z:\\bin\\sh", L"-c \"" + std::wstring(script.begin(), script.end()) + L"\"", &process))
        return false;
    if (process.hThread != nullptr)
        CloseHandle(process.hThread);
    if (process.hProcess != nullptr)
        CloseHandle(process.hProcess);
    return true;
}

std::string WineCommand(const DoubleByteLocale& locale, const std::string& arguments)
{
    return std::string("LANG=") + locale.locale + " LC_ALL=" + locale.locale + " exec wine " + arguments +
           " </dev/null";
}

// Shows that a Windows program started by RunUnixShell works in the
// locale's code page: Wine's reg.exe writes a value of 日本 to a file in the
// ANSI code page, so its bytes tell which.
void ExpectCodePageOfStartedPrograms(const DoubleByteLocale& locale, const std::wstring& folder)
{
    const wchar_t kProbe[] = L"\u65E5\u672C";
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, L"Software\\Orsanto", L"CodePageProbe", kProbe));
    std::wstring output = folder + L"\\code-page.txt";
    std::string unixOutput = UnixPath(output);
    ASSERT_FALSE(unixOutput.empty());
    ASSERT_TRUE(RunUnixShell("(" + WineCommand(locale, "reg query 'HKCU\\Software\\Orsanto' /v CodePageProbe") +
                             ") >'" + unixOutput + ".part' 2>/dev/null; mv '" + unixOutput + ".part' '" +
                             unixOutput + "'"));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(output); }, 60000)) << "reg.exe did not run";
    char expected[16] = {};
    int bytes = WideCharToMultiByte(locale.codePage, 0, kProbe, 2, expected, sizeof(expected), nullptr, nullptr);
    ASSERT_GT(bytes, 2);
    std::string written = ReadFileBytes(output);
    EXPECT_NE(std::string::npos, written.find(std::string(expected, static_cast<size_t>(bytes))))
        << "not code page " << locale.codePage << ": " << Hex(written);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Orsanto", L"CodePageProbe");
}

// The running agent of folder, found by its executable's path.
AgentProcess FindAgent(const std::wstring& folder)
{
    AgentProcess agent;
    std::wstring path = folder + L"\\orsanto-agent.exe";
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return agent;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more && agent.process == nullptr;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"orsanto-agent.exe") != 0)
            continue;
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                     entry.th32ProcessID);
        if (process == nullptr)
            continue;
        wchar_t image[MAX_PATH] = L"";
        DWORD chars = ARRAYSIZE(image);
        if (QueryFullProcessImageNameW(process, 0, image, &chars) && _wcsicmp(image, path.c_str()) == 0) {
            agent.process = process;
            agent.processId = entry.th32ProcessID;
        } else {
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return agent;
}

class ShippedLanguageCodePageTest : public AgentCoreTest,
                                    public testing::WithParamInterface<DoubleByteLocale> {};

}  // namespace

// The agent on each double-byte code page shows every section's 111 and 112
// exactly as the file writes them: Japanese and Chinese ones too, whose
// UTF-8 the profile functions' decoding with such a code page had garbled.
TEST_P(ShippedLanguageCodePageTest, TheAgentShowsEachLanguagesTranslation)
{
    if (UnixPath(BinDir()).empty())
        GTEST_SKIP() << "not under Wine";
    const DoubleByteLocale& locale = GetParam();
    LanguageFile file = ReadShippedFile();
    ASSERT_EQ(kExpectedSections.size(), file.sections.size());
    std::wstring folder = MakeAgentFolder(L"shipped-language-" + Wide(GetParam().name));
    WriteLanguageFile(folder, file.bytes);
    ExpectCodePageOfStartedPrograms(locale, folder);

    ASSERT_TRUE(RunUnixShell(WineCommand(locale, "'" + Utf8(folder) + "\\orsanto-agent.exe' >/dev/null 2>&1")));
    ASSERT_TRUE(WaitUntil([] { return EventExists(PersonalEventName()); }, 60000)) << "the agent did not start";
    AgentProcess agent = FindAgent(folder);
    ASSERT_NE(nullptr, agent.process) << "the agent's process was not found";
    agents_.push_back(agent);  // stopped when the test ends
    ExpectEachLanguageShown(file, folder, agent);
}

INSTANTIATE_TEST_SUITE_P(DoubleByte, ShippedLanguageCodePageTest,
                         testing::Values(DoubleByteLocale{"Japanese", "ja_JP.UTF-8", 932},
                                         DoubleByteLocale{"SimplifiedChinese", "zh_CN.UTF-8", 936},
                                         DoubleByteLocale{"Korean", "ko_KR.UTF-8", 949},
                                         DoubleByteLocale{"TraditionalChinese", "zh_TW.UTF-8", 950}),
                         [](const testing::TestParamInfo<DoubleByteLocale>& info) { return info.param.name; });
