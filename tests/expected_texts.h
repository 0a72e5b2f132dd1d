// What the agent must show, log and create, spelled out here on purpose: the
// tests of the agent check its texts and names against these, not against
// the agent's own constants.
#pragma once

#include <windows.h>

#include <string>

// English texts of the messages the tests provoke.
extern const wchar_t kNotConfiguredText[];  // 111, placeholders unreplaced
extern const wchar_t kFileMissingText[];    // 112, placeholders unreplaced
extern const wchar_t kJobInfoFailedText[];  // 61445
extern const wchar_t kLogOpenFailedText[];  // 61441, path filled in
extern const wchar_t kPersonalEventFailedText[];  // 61442
extern const wchar_t kSharedEventFailedText[];    // 61443

// What the agent logs instead of a report when a shared job's value is gone.
extern const wchar_t kSharedJobMissingText[];

// "<text>\nError # <code>: <system text>", as the agent composes an error report.
std::wstring ErrorReportText(const std::wstring& text, DWORD code);
// The English text as a box shows it: placeholders replaced.
std::wstring Shown(const std::wstring& text);

// The events the agent creates (the personal one is PersonalEventName()).
extern const wchar_t kSharedEvent[];
extern const wchar_t kKillEvent[];
extern const wchar_t kLegacyPrintEvent[];
extern const wchar_t kLegacySharedEvent[];
extern const wchar_t kLegacyKillEvent[];
