// The table of settings (core/settings_table.h) against what is made from it
// or written beside it in the source tree: the administrative template, the
// package's property lists and the deployment guide's table. Every row must
// appear with its property, value name and type, and nothing else.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/settings_table.h"
#include "support/files.h"
#include "support/text.h"
#include "tools/install/policy_template.h"

namespace {

// A file of the source tree (ORSANTO_SOURCE_DIR is its Unix path: Wine's
// drive Z: is the root).
std::string SourceFile(const char* relative)
{
    std::string path = std::string("Z:") + ORSANTO_SOURCE_DIR + "/" + relative;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return ReadFileBytes(FromUtf8(path));
}

std::vector<std::string> Properties()
{
    std::vector<std::string> properties;
    for (const SettingRow& row : kSettingRows)
        properties.push_back(Utf8(row.property));
    return properties;
}

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" `");
    size_t last = text.find_last_not_of(" `");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

// The readers find their rows by SettingId: each names its own value.
TEST(SettingsTableTest, EachIdNamesItsRow)
{
    const std::map<SettingId, const wchar_t*> names = {
        {kLogSetting, kLogValue},
        {kMessageModeSetting, kMessageModeValue},
        {kClientApplicationSetting, kClientApplicationValue},
        {kTransferModeSetting, kTransferModeValue},
        {kTargetWindowClassSetting, kTargetWindowClassValue},
        {kTargetWindowTitleSetting, kTargetWindowTitleValue},
        {kClipboardFormatSetting, kClipboardFormatValue},
        {kMessageIdSetting, kMessageIdValue},
        {kLanguageSetting, kLanguageValue},
        {kJobFolderSetting, kJobFolderValue},
    };
    ASSERT_EQ(static_cast<size_t>(kSettingCount), names.size());
    for (const auto& name : names)
        EXPECT_STREQ(name.second, SettingName(name.first));
    EXPECT_STREQ(kPolicyDefaultsKeyPath, PolicyKeyPathOf(kSettingRows[kLanguageSetting]));
    EXPECT_STREQ(kDefaultsKeyPath, FallbackKeyPathOf(kSettingRows[kLanguageSetting]));
    EXPECT_EQ(nullptr, FallbackKeyPathOf(kSettingRows[kJobFolderSetting]));
    EXPECT_STREQ(kMainKeyPath, FallbackKeyPathOf(kSettingRows[kClientApplicationSetting]));
}

TEST(SettingsTableTest, RowsFitWhatTheAgentReads)
{
    std::set<std::wstring> properties, valueNames;
    for (const SettingRow& row : kSettingRows) {
        SCOPED_TRACE(Utf8(row.valueName));
        EXPECT_TRUE(properties.insert(row.property).second);
        EXPECT_TRUE(valueNames.insert(row.valueName).second);
        // The agent's buffers: 260 characters with the terminator, a language 64.
        size_t buffer = row.kind == kSettingLanguage ? kLanguageValueBytes / sizeof(wchar_t) : kPathChars;
        if (RegistryTypeOf(row) == REG_SZ)
            EXPECT_EQ(buffer - 1, row.maxChars);
        else
            EXPECT_EQ(0u, row.maxChars);
        // orsanto-check names the harm of every setting users may set in the main key.
        EXPECT_EQ(row.place == kPolicyOrMainKey, row.harm != nullptr);
        EXPECT_TRUE(row.policy && row.category && row.displayName && row.explain);
        EXPECT_EQ(row.kind != kSettingSwitch, row.label != nullptr);
    }
    const SettingRow& mode = kSettingRows[kTransferModeSetting];
    std::set<DWORD> offered;
    for (size_t i = 0; i < mode.choiceCount; ++i)
        offered.insert(mode.choices[i].value);
    EXPECT_EQ((std::set<DWORD>{ORSANTO_TRANSFER_COMMAND_LINE, ORSANTO_TRANSFER_COPYDATA, ORSANTO_TRANSFER_CLIPBOARD}), offered);
}

TEST(SettingsTableTest, TheTemplateInTheSourceTreeIsMadeFromTheTable)
{
    const char* kRemake = "; run orsanto-policy-template.exe with the source tree's tools\\install\\policy folder";
    EXPECT_TRUE(SourceFile("tools/install/policy/orsanto.admx") == Utf8Bytes(PolicyDefinitionsXml()))
        << "orsanto.admx differs from the table" << kRemake;
    EXPECT_TRUE(SourceFile("tools/install/policy/en-US/orsanto.adml") == Utf8Bytes(PolicyResourcesXml()))
        << "orsanto.adml differs from the table" << kRemake;
}

// scripts/package.sh takes the properties from the lines that open the
// table's rows; the package names no setting property of its own.
TEST(SettingsTableTest, ThePackageTakesThePropertiesFromTheTable)
{
    std::vector<std::string> found;
    bool inTable = false;
    for (const std::string& line : Lines(SourceFile("core/settings_table.cpp"))) {
        if (line.rfind("const SettingRow kSettingRows", 0) == 0)
            inTable = true;
        else if (inTable && line.rfind("};", 0) == 0)
            break;
        else if (inTable && line.rfind("    {L\"", 0) == 0)
            found.push_back(line.substr(7, line.find('"', 7) - 7));
    }
    EXPECT_EQ(Properties(), found) << "package.sh would read these properties from core/settings_table.cpp";

    std::string script = SourceFile("scripts/package.sh");
    std::string wxs = SourceFile("tools/install/orsanto.wxs");
    ASSERT_FALSE(script.empty());
    ASSERT_FALSE(wxs.empty());
    EXPECT_NE(std::string::npos, script.find("core/settings_table.cpp"));
    size_t placeholders = 0;
    for (size_t at = wxs.find("@SETTING_LINES@"); at != std::string::npos; at = wxs.find("@SETTING_LINES@", at + 1))
        ++placeholders;
    EXPECT_EQ(2u, placeholders) << "check-settings and write-settings each take every setting";
    for (const std::string& property : Properties()) {
        EXPECT_EQ(std::string::npos, script.find(property + ";")) << property << " listed in package.sh";
        EXPECT_EQ(std::string::npos, script.find(";" + property)) << property << " listed in package.sh";
        EXPECT_EQ(std::string::npos, wxs.find("[" + property + "]")) << property << " spelled out in orsanto.wxs";
    }
}

// The guide's table of properties: one line for each row, with its value
// (under the policy key) and type.
TEST(SettingsTableTest, TheGuideListsEveryProperty)
{
    std::map<std::string, std::vector<std::string>> listed;
    bool inTable = false;
    for (const std::string& line : Lines(SourceFile("docs/deployment.md"))) {
        if (line.rfind("| property | registry value under", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        std::vector<std::string> cells;
        for (size_t at = 1, end; (end = line.find('|', at)) != std::string::npos; at = end + 1)
            cells.push_back(Trimmed(line.substr(at, end - at)));
        if (cells.size() >= 4 && cells[0] != "---") {
            EXPECT_TRUE(listed.insert({cells[0], cells}).second) << cells[0] << " listed twice";
        }
    }
    for (const SettingRow& row : kSettingRows) {
        std::string property = Utf8(row.property);
        SCOPED_TRACE(property);
        auto found = listed.find(property);
        ASSERT_NE(listed.end(), found) << "not in the guide's table";
        const std::vector<std::string>& cells = found->second;
        std::string value = (row.place == kPolicyOrDefaultsKey ? "Defaults\\" : "") + Utf8(row.valueName);
        EXPECT_EQ(value, cells[1]);
        EXPECT_EQ(RegistryTypeOf(row) == REG_DWORD ? "REG_DWORD" : "REG_SZ", cells[2]);
        EXPECT_EQ(row.pinned, cells[3].find("written as 0") != std::string::npos) << cells[3];
        listed.erase(found);
    }
    for (const auto& extra : listed)
        ADD_FAILURE() << extra.first << " is in the guide's table but not a setting";
}
