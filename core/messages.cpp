// User messages and the language file "orst.lng". Every call composes in its
// own buffers, so concurrent reports never mix their texts.
#include "core/messages.h"

#include <atomic>

#include "core/activity_log.h"
#include "core/registry.h"
#include "core/scoped.h"
#include "core/setting_keys.h"
#include "core/settings.h"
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
    SettingKeys keys;
    OpenSettingKeys(kPolicyDefaultsKeyPath, kDefaultsKeyPath, &keys);
    wchar_t value[kLanguageValueBytes / sizeof(wchar_t)];
    if (ReadSettingString(keys, kLanguageValue, value, ARRAYSIZE(value)) != kSettingMissing && value[0] != L'\0')
        CopyText(language, kLanguageNameChars, value);
}

void Broadcast(UINT identifier, LPARAM code)
{
    SendNotifyMessageW(HWND_BROADCAST, g_settings.notificationMessage, identifier, code);
}

bool ShouldBroadcast(UINT identifier)
{
    return IsMessageMode(g_settings) && identifier != 0;
}

// Any account can signal the print events, and each signal without a
// hand-off value reports 61445 in a box that holds its job thread: while one
// such box is on screen, further ones go to the log only.
std::atomic<bool> g_jobInfoBoxShown{false};

int ShowErrorBox(const wchar_t* text, UINT identifier, HWND owner, UINT style)
{
    if (identifier != kMsgJobInfoFailed)
        return MessageBoxW(owner, text, kCaption, style);
    if (g_jobInfoBoxShown.exchange(true))
        return IDOK;
    int result = MessageBoxW(owner, text, kCaption, style);
    g_jobInfoBoxShown = false;
    return result;
}

}  // namespace

void SelectLanguage(wchar_t* language)
{
    CopyText(language, kLanguageNameChars, kDefaultLanguage);
    if (!ReadUserLanguage(language))
        ReadDefaultLanguage(language);
}

bool DecodeProfileText(const wchar_t* read, wchar_t* text, size_t textChars)
{
    char bytes[kTextChars];
    BOOL lossy = FALSE;
    int byteCount = WideCharToMultiByte(CP_ACP, 0, read, -1, bytes, sizeof(bytes), nullptr, &lossy);
    if (byteCount == 0 || lossy) {
        CopyText(text, textChars, read);
        return true;
    }
    int chars = MultiByteToWideChar(CP_UTF8, 0, bytes, byteCount, text, static_cast<int>(textChars));
    if (chars == 0) {
        text[0] = L'\0';
        return false;
    }
    text[textChars - 1] = L'\0';
    return true;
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
    wchar_t read[kTextChars];
    if (GetPrivateProfileStringW(language, key, L"", read, ARRAYSIZE(read), path) == 0)
        return false;
    return DecodeProfileText(read, text, textChars);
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
    return MessageBoxW(owner, substituted, kCaption, style);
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
    return ShowErrorBox(composed, identifier, owner, style);
}
