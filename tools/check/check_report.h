// orsanto-check's report: one line per finding, tagged ok, note or PROBLEM,
// and where a setting's value is stored, as the agent reads it.
#pragma once

#include <windows.h>

#include <string>

#include "core/scoped.h"
#include "core/setting_keys.h"
#include "core/settings.h"
#include "job/delivery_settings.h"

enum Verdict { kOk, kNote, kProblem };

struct Check {
    std::wstring folder;  // where the agent is installed
    SettingKeys keys;     // the policy key and the main key
    AgentSettings agent = {};
    DeliverySettings delivery = {};
    int problems = 0;
};

// Prints one line of the report; a problem is counted.
void Say(Check* check, Verdict verdict, const wchar_t* format, ...);

const wchar_t* TypeName(DWORD type);

// Where a value comes from, as the agent reads it: the policy key pins it,
// else the main key holds it.
struct Stored {
    SettingSource source;
    DWORD type;
    DWORD size;
};

bool QueryStored(const ScopedRegKey& key, const wchar_t* name, Stored* stored);
// Whether the value exists in either key; which one, its type and size.
bool Describe(const Check* check, const wchar_t* name, Stored* stored);
const wchar_t* SourceName(const Stored& stored);
