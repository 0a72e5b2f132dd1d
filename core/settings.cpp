// Reads the agent's settings once at start-up and derives the event names.
#include "core/settings.h"

#include "core/setting_keys.h"
#include "core/settings_table.h"
#include "core/text.h"

AgentSettings g_settings = {};

bool QueryLegacyNaming()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    // A failed query counts as not legacy.
    if (!GetVersionExW(&version))
        return false;
    return version.dwMajorVersion == 4;
}

void FetchUserName(wchar_t* userName)
{
    // In characters, terminator included; a failure leaves an empty name.
    DWORD size = kUserNameChars;
    if (!GetUserNameW(userName, &size))
        userName[0] = L'\0';
}

void ReadAgentSettings(AgentSettings* settings)
{
    *settings = AgentSettings{};
    settings->legacyNaming = QueryLegacyNaming();
    FetchUserName(settings->userName);

    SettingKeys keys;
    // Its status is ignored: a key that did not open is skipped by the reads, leaving the
    // defaults.
    OpenMainSettingKeys(&keys);
    ReadSettingNumber(keys, SettingName(kLogSetting), &settings->logEnabled);
    ReadSettingNumber(keys, SettingName(kMessageModeSetting), &settings->messageMode);
}

namespace {

INIT_ONCE g_notificationOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK RegisterOnce(PINIT_ONCE, PVOID, PVOID*)
{
    if (g_settings.notificationMessage == 0)
        g_settings.notificationMessage = RegisterWindowMessageW(kNotificationMessageName);
    return TRUE;
}

}  // namespace

void EnsureNotificationMessage()
{
    // Threads asking at once wait for the first to finish registering.
    InitOnceExecuteOnce(&g_notificationOnce, RegisterOnce, nullptr, nullptr);
}

bool IsMessageMode(const AgentSettings& settings)
{
    // Only 1 turns message mode on; 2 or any other value keeps the message boxes.
    return settings.messageMode == 1;
}

bool ComposeEventNames(bool legacyNaming, const wchar_t* userName, DWORD sessionId, EventNames* names)
{
    if (legacyNaming) {
        // The chain stops at the first name that does not fit, leaving the later names unset.
        return CopyText(names->print, kPathChars, kLegacyPrintEventName)
            && CopyText(names->shared, kPathChars, kLegacySharedEventName)
            && CopyText(names->kill, kPathChars, kLegacyKillEventName);
    }
    return FormatText(names->print, kPathChars, kPrintEventFormat, userName, static_cast<unsigned long>(sessionId))
        && CopyText(names->shared, kPathChars, kSharedEventName)
        && CopyText(names->kill, kPathChars, kKillEventName);
}
