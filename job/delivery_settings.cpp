// Delivery settings, the client command line and the clipboard message.
#include "job/delivery_settings.h"

#include "core/registry.h"
#include "core/scoped.h"
#include "core/text.h"

void ReadDeliveryValues(HKEY key, DeliverySettings* settings)
{
    *settings = DeliverySettings{};
    ReadRegistryString(key, kClientApplicationValue, settings->clientApplication, kPathChars);
    ReadRegistryNumber(key, kTransferModeValue, &settings->transferMode);
    ReadRegistryString(key, kTargetWindowClassValue, settings->targetWindowClass, kPathChars);
    ReadRegistryString(key, kTargetWindowTitleValue, settings->targetWindowTitle, kPathChars);
    ReadRegistryString(key, kClipboardFormatValue, settings->clipboardFormat, kPathChars);
    ReadRegistryNumber(key, kMessageIdValue, &settings->messageId);
}

JobFailure ReadDeliverySettings(DeliverySettings* settings)
{
    *settings = DeliverySettings{};
    ScopedRegKey key;
    LSTATUS status = key.Open(HKEY_LOCAL_MACHINE, kMainKeyPath, kReadAccess);
    if (status == ERROR_FILE_NOT_FOUND)
        return {kMsgNotConfigured, 0, kKeepJobFiles};
    if (status != ERROR_SUCCESS)
        return {kMsgRegistryKeyFailed, static_cast<DWORD>(status), kKeepJobFiles};
    ReadDeliveryValues(key.Get(), settings);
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
