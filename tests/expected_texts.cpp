// What the agent must show, log and create; see expected_texts.h.
#include "expected_texts.h"

#include "support/text.h"

const wchar_t kNotConfiguredText[] =
    L"The %PRINTER_NAME% printer has not been properly configured. Please re-install the %PRINTER_NAME% software.";
const wchar_t kFileMissingText[] =
    L"The %PRINTER_NAME% printer has not been properly configured. A required file could not be located. "
    L"Please contact support.";
const wchar_t kJobInfoFailedText[] = L"Failed to get print job info.";
const wchar_t kSharedJobMissingText[] = L"No shared print job left: another agent has taken it.";
const wchar_t kLogOpenFailedText[] = L"Failed to open the log file:\nC:\\vp_log.txt";
const wchar_t kPersonalEventFailedText[] = L"Failed to create event object [0].";
const wchar_t kSharedEventFailedText[] = L"Failed to create event object [1].";

const wchar_t kSharedEvent[] = L"Global\\Orsanto_shared_printing_event";
const wchar_t kKillEvent[] = L"Global\\Orsanto_killevent";
const wchar_t kLegacyPrintEvent[] = L"Orsanto_printevent";
const wchar_t kLegacySharedEvent[] = L"Orsanto_shared_printing_event";
const wchar_t kLegacyKillEvent[] = L"Orsanto_killevent";

std::wstring ErrorReportText(const std::wstring& text, DWORD code)
{
    return text + L"\nError # " + std::to_wstring(static_cast<int>(code)) + L": " + SystemErrorText(code);
}

std::wstring Shown(const std::wstring& text)
{
    std::wstring out = text;
    const std::wstring placeholder = L"%PRINTER_NAME%";
    for (size_t at; (at = out.find(placeholder)) != std::wstring::npos;)
        out.replace(at, placeholder.size(), L"Orsanto");
    return out;
}
