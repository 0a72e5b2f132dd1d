// User messages and the language file "orst.lng". Every call composes in its
// own buffers, so concurrent reports never mix their texts.
#include "core/messages.h"

#include "core/activity_log.h"
#include "core/language_file.h"
#include "core/registry.h"
#include "core/scoped.h"
#include "core/setting_keys.h"
#include "core/settings.h"
#include "core/settings_table.h"
#include "core/text.h"

namespace {

const wchar_t kDefaultLanguage[] = L"English";

// Reads "Language" of the per-user key into language; false when that key
// does not open. A value that cannot be read (missing, too long) leaves
// language unchanged.
bool ReadUserLanguage(wchar_t* language)
{
    ScopedRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kUserKeyPath, kReadAccess) != ERROR_SUCCESS)
        return false;
    wchar_t value[kLanguageValueBytes / sizeof(wchar_t)];
    if (ReadRegistryString(key.Get(), kLanguageValue, value, ARRAYSIZE(value)) == ERROR_SUCCESS)
        CopyText(language, kLanguageNameChars, value);
    return true;
}

// The machine's default, pinned by policy or from the Defaults key.
void ReadDefaultLanguage(wchar_t* language)
{
    const SettingRow& row = kSettingRows[kLanguageSetting];
    SettingKeys keys;
    OpenSettingKeys(PolicyKeyPathOf(row), FallbackKeyPathOf(row), &keys);
    wchar_t value[kLanguageValueBytes / sizeof(wchar_t)];
    if (ReadSettingString(keys, row.valueName, value, ARRAYSIZE(value)) != kSettingMissing && value[0] != L'\0')
        CopyText(language, kLanguageNameChars, value);
}

void Broadcast(UINT identifier, LPARAM code)
{
    EnsureNotificationMessage();
    SendNotifyMessageW(HWND_BROADCAST, g_settings.notificationMessage, identifier, code);
}

bool ShouldBroadcast(UINT identifier)
{
    return IsMessageMode(g_settings) && identifier != 0;
}

// Any account can signal the print events, and each forged job may end in
// a report whose box holds its job thread: while a box of an identifier is
// on screen, further reports of it go to the log only and their threads go
// on. The identifiers are a small fixed set; the room is for all of them.
constexpr size_t kShownBoxesRoom = 16;
SRWLOCK g_shownBoxesLock = SRWLOCK_INIT;
UINT g_shownBoxes[kShownBoxesRoom] = {};
size_t g_shownBoxCount = 0;

// A thread whose message box was closed may keep a key "down" in its own
// keyboard state (Alt, after Alt+F4).
thread_local bool t_showedMessageBox = false;

// False when a box of identifier is on screen already (or, beyond the room,
// too many boxes are), so that this one is not shown.
bool ClaimBox(UINT identifier)
{
    ScopedSrwLock lock(&g_shownBoxesLock);
    for (size_t i = 0; i < g_shownBoxCount; ++i) {
        if (g_shownBoxes[i] == identifier)
            return false;
    }
    if (g_shownBoxCount == kShownBoxesRoom)
        return false;
    g_shownBoxes[g_shownBoxCount++] = identifier;
    return true;
}

void ReleaseBox(UINT identifier)
{
    ScopedSrwLock lock(&g_shownBoxesLock);
    for (size_t i = 0; i < g_shownBoxCount; ++i) {
        if (g_shownBoxes[i] == identifier) {
            g_shownBoxes[i] = g_shownBoxes[--g_shownBoxCount];
            return;
        }
    }
}

// IDOK, showing nothing, while a box of identifier is on screen.
int ShowBoxOncePerIdentifier(const wchar_t* text, UINT identifier, HWND owner, UINT style)
{
    if (!ClaimBox(identifier))
        return IDOK;
    t_showedMessageBox = true;
    int result = MessageBoxW(owner, text, kCaption, style);
    ReleaseBox(identifier);
    return result;
}

}  // namespace

void SelectLanguage(wchar_t* language)
{
    CopyText(language, kLanguageNameChars, kDefaultLanguage);
    if (!ReadUserLanguage(language))
        ReadDefaultLanguage(language);
}

bool LookUpLocalizedText(UINT identifier, wchar_t* text, size_t textChars)
{
    wchar_t language[kLanguageNameChars];
    SelectLanguage(language);

    wchar_t path[kPathChars];
    if (!GetAgentSiblingPath(kLanguageFileName, path, ARRAYSIZE(path)))
        return false;

    wchar_t key[kPathChars];
    FormatText(key, ARRAYSIZE(key), L"%d", static_cast<int>(identifier));
    return ReadLanguageValue(path, language, key, text, textChars);
}

int ReportMessage(const wchar_t* text, UINT identifier, HWND owner, UINT style)
{
    WriteLogLine(text);
    if (ShouldBroadcast(identifier)) {
        Broadcast(identifier, 0);
        return 1;
    }
    wchar_t translated[kTextChars];
    const wchar_t* shown = LookUpLocalizedText(identifier, translated, ARRAYSIZE(translated)) ? translated : text;
    wchar_t substituted[kTextChars];
    SubstitutePlaceholders(shown, substituted, ARRAYSIZE(substituted));
    return ShowBoxOncePerIdentifier(substituted, identifier, owner, style);
}

int ReportError(const wchar_t* text, UINT identifier, DWORD errorCode, HWND owner, UINT style)
{
    if (errorCode == 0)
        errorCode = GetLastError();
    if (errorCode == 0)
        return 0;

    wchar_t systemText[kSystemErrorChars];
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, errorCode, 0, systemText, ARRAYSIZE(systemText),
                       nullptr) == 0)
        systemText[0] = L'\0';
    wchar_t composed[kTextChars];
    FormatText(composed, ARRAYSIZE(composed), L"%ls\nError # %d: %ls", text, static_cast<int>(errorCode),
               systemText);

    WriteLogLine(composed);
    if (ShouldBroadcast(identifier)) {
        Broadcast(identifier, static_cast<LPARAM>(errorCode));
        return 1;
    }
    return ShowBoxOncePerIdentifier(composed, identifier, owner, style);
}

bool ThisThreadShowedMessageBox()
{
    return t_showedMessageBox;
}
