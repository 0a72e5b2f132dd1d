// Delivery settings, the client command line and the clipboard message.
#include "job/delivery_settings.h"

#include "core/settings_table.h"
#include "core/text.h"

void ReadDeliveryValues(const SettingKeys& keys, DeliverySettings* settings)
{
    *settings = DeliverySettings{};
    ReadSettingString(keys, SettingName(kClientApplicationSetting), settings->clientApplication, kPathChars);
    ReadSettingNumber(keys, SettingName(kTransferModeSetting), &settings->transferMode);
    ReadSettingString(keys, SettingName(kTargetWindowClassSetting), settings->targetWindowClass, kPathChars);
    ReadSettingString(keys, SettingName(kTargetWindowTitleSetting), settings->targetWindowTitle, kPathChars);
    ReadSettingString(keys, SettingName(kClipboardFormatSetting), settings->clipboardFormat, kPathChars);
    ReadSettingNumber(keys, SettingName(kMessageIdSetting), &settings->messageId);
}

JobFailure ReadDeliverySettings(DeliverySettings* settings)
{
    *settings = DeliverySettings{};
    // The main key must exist even when policy pins every value: without it
    // the printer side cannot hand jobs over, so the installation is broken.
    SettingKeys keys;
    LSTATUS status = OpenMainSettingKeys(&keys);
    if (status == ERROR_FILE_NOT_FOUND)
        return {kMsgNotConfigured, 0, kKeepJobFiles};
    if (status != ERROR_SUCCESS)
        return {kMsgRegistryKeyFailed, static_cast<DWORD>(status), kKeepJobFiles};
    ReadDeliveryValues(keys, settings);
    return kNoFailure;
}

bool QuoteClientApplication(const wchar_t* clientApplication, ClientCommandLine* commandLine)
{
    if (wcschr(clientApplication, L' ') != nullptr && clientApplication[0] != L'"')
        return FormatText(commandLine->text, ARRAYSIZE(commandLine->text), L"\"%ls\"", clientApplication);
    return CopyText(commandLine->text, ARRAYSIZE(commandLine->text), clientApplication);
}

JobFailure PrepareClientCommandLine(const DeliverySettings& settings, ClientCommandLine* commandLine)
{
    // A client application always fits once quoted: the buffer holds four
    // times its longest value.
    if (IsEmptyText(settings.clientApplication) || !QuoteClientApplication(settings.clientApplication, commandLine))
        return {kMsgFileMissing, 0, kDeleteJobFile};
    return kNoFailure;
}

UINT ClampClipboardMessage(DWORD messageId)
{
    if (messageId < kFirstPrivateMessage || messageId > kLastPrivateMessage)
        return kFirstPrivateMessage;
    return messageId;
}
