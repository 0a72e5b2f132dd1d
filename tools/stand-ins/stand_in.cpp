// The settings file the stand-in auxiliary programs share; see stand_in.h.
#include "stand_in.h"

#include <string>

#include "support/files.h"

namespace {

constexpr DWORD kHoldLimitMs = 10 * 60 * 1000;
constexpr DWORD kHoldPollMs = 50;

// The settings file beside the program.
std::wstring SettingsFile()
{
    return BinDir() + L"\\" + kStandInSettingsFile;
}

// The program's section: its file name without extension.
std::wstring Section()
{
    std::wstring name = OwnFileName();
    return name.substr(0, name.find_last_of(L'.'));
}

}  // namespace

void ReadSetting(const wchar_t* key, wchar_t* value, DWORD valueChars)
{
    GetPrivateProfileStringW(Section().c_str(), key, L"", value, valueChars, SettingsFile().c_str());
}

int ReadIntSetting(const wchar_t* key, int fallback)
{
    return static_cast<int>(GetPrivateProfileIntW(Section().c_str(), key, fallback, SettingsFile().c_str()));
}

void WaitAsConfigured()
{
    int delay = ReadIntSetting(L"Delay", 0);
    if (delay > 0)
        Sleep(static_cast<DWORD>(delay));

    wchar_t suffix[MAX_PATH];
    ReadSetting(L"HoldSuffix", suffix, ARRAYSIZE(suffix));
    if (suffix[0] == L'\0')
        return;
    std::wstring holdPath = std::wstring(JobPathArgument()) + suffix;
    ULONGLONG deadline = GetTickCount64() + kHoldLimitMs;
    while (FileExists(holdPath) && GetTickCount64() < deadline)
        Sleep(kHoldPollMs);
}
