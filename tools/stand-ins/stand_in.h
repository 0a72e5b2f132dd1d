// What the stand-in auxiliary programs share: their settings file beside
// them. Their records and the job path argument come from the support
// library (support/stand_in_records.h, support/command_line.h).
#pragma once

#include <windows.h>

#include "support/command_line.h"
#include "support/stand_in_records.h"

// A value of this program's section (its file name without extension) in
// "stand-ins.ini" beside it; empty when absent.
void ReadSetting(const wchar_t* key, wchar_t* value, DWORD valueChars);
int ReadIntSetting(const wchar_t* key, int fallback);

// "Delay" (milliseconds), then as long as "<job path><HoldSuffix>" exists
// (at most ten minutes), so a test can keep a job at this step.
void WaitAsConfigured();
