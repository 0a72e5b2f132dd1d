// How a job is handed to the client application, read afresh for every job.
#pragma once

#include <windows.h>

#include "core/constants.h"
#include "core/setting_keys.h"
#include "job/job_failure.h"

struct DeliverySettings {
    wchar_t clientApplication[kPathChars];
    DWORD transferMode;  // TransferMode; any other value: command-line mode
    wchar_t targetWindowClass[kPathChars];
    wchar_t targetWindowTitle[kPathChars];
    wchar_t clipboardFormat[kPathChars];
    DWORD messageId;
};

// The client's command line; long enough for a quoted client application
// plus a space and a job path, so neither is ever cut.
struct ClientCommandLine {
    wchar_t text[kLongCommandLineChars];
};

// Reads the six values, each from the policy key where it is set there,
// else from the main key; a value that is missing or does not fit leaves its
// field empty or zero. Types are not examined.
void ReadDeliveryValues(const SettingKeys& keys, DeliverySettings* settings);

// Reads the settings (HKLM\Software\Policies\Orsanto, then
// HKLM\Software\Orsanto). The job ends with kMsgNotConfigured when the main key is
// missing, kMsgRegistryKeyFailed when it does not open.
JobFailure ReadDeliverySettings(DeliverySettings* settings);

// The client application, enclosed in double quotes when it holds a space
// and does not begin with one. False when it does not fit.
bool QuoteClientApplication(const wchar_t* clientApplication, ClientCommandLine* commandLine);

// Prepares the client command line. Without a client application the job
// ends with kMsgFileMissing and its job description file is deleted.
JobFailure PrepareClientCommandLine(const DeliverySettings& settings, ClientCommandLine* commandLine);

// Clipboard mode posts only application-private messages (0x8000-0xBFFF).
UINT ClampClipboardMessage(DWORD messageId);
