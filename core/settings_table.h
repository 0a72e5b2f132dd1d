// The agent's machine settings, one row each: the registry value, where it
// may be set, its type and bounds, the installer property that sets it and
// its policy in the administrative template. The agent's readers,
// orsanto-setup, orsanto-check, the package and the template are made from
// it; tests hold the deployment guide against it.
//
// A new setting: its row below (and its SettingId), the code that reads and
// uses it, a test of that, and its line in docs/deployment.md; then run
// orsanto-policy-template to write the template anew
// (tests/tools/settings_table_test.cpp says when it is due).
#pragma once

#include <windows.h>

// Where a value is read; the policy key, which only administrators write,
// always wins.
enum SettingPlace {
    kPolicyOrMainKey,      // HKLM\Software\Policies\Orsanto, then HKLM\Software\Orsanto
    kPolicyOrDefaultsKey,  // HKLM\Software\Policies\Orsanto\Defaults, then HKLM\Software\Orsanto\Defaults
    kPolicyKeyOnly,        // HKLM\Software\Policies\Orsanto
};

enum SettingKind {
    kSettingNumber,    // REG_DWORD, any 32-bit number
    kSettingSwitch,    // REG_DWORD, 1 on, 0 off
    kSettingText,      // REG_SZ
    kSettingFolder,    // REG_SZ: a full path on a local drive
    kSettingLanguage,  // REG_SZ: a section of the language file
};

// A number the template offers in its list (the agent reads any number).
struct SettingChoice {
    DWORD value;
    const wchar_t* textId;  // the template's text of it
    const wchar_t* text;
};

struct SettingRow {
    const wchar_t* property;   // the installer property; the package passes it on a line of its own
    const wchar_t* valueName;  // the registry value
    SettingPlace place;
    SettingKind kind;
    size_t maxChars;  // a text's most characters the agent reads, without the terminator
    const SettingChoice* choices;  // with choiceCount: the numbers the template offers; none: any
    size_t choiceCount;
    // Written as 0 by the installer when neither given nor set: from the main
    // key any user could stop every agent or hide every report with it.
    bool pinned;
    // The administrative template: the policy's name (also its element's id
    // and the ids of its texts, NAME and NAME_Help), its category, texts,
    // whether its text may be empty and the number a number box suggests.
    const wchar_t* policy;
    const wchar_t* category;
    const wchar_t* displayName;
    const wchar_t* label;
    const wchar_t* explain;
    bool mayBeEmpty;
    DWORD suggested;
    // orsanto-check: what whoever may set values in the main key can do
    // with it, unless policy pins it (main-key settings only).
    const wchar_t* harm;
};

// The rows, in the order of the package's command lines.
enum SettingId {
    kLogSetting,
    kMessageModeSetting,
    kClientApplicationSetting,
    kTransferModeSetting,
    kTargetWindowClassSetting,
    kTargetWindowTitleSetting,
    kClipboardFormatSetting,
    kMessageIdSetting,
    kLanguageSetting,
    kJobFolderSetting,
    kSettingCount,
};

extern const SettingRow kSettingRows[kSettingCount];

inline const wchar_t* SettingName(SettingId id)
{
    return kSettingRows[id].valueName;
}

// The policy key a row is written to, and the key read when policy lacks
// it (nullptr: none).
const wchar_t* PolicyKeyPathOf(const SettingRow& row);
const wchar_t* FallbackKeyPathOf(const SettingRow& row);

// REG_DWORD or REG_SZ.
DWORD RegistryTypeOf(const SettingRow& row);

// The row of an installer property, or nullptr.
const SettingRow* FindSettingByProperty(const wchar_t* property);
