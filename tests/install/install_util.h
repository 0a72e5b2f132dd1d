// What the package tests need around msiexec, the installed programs, the
// registry and the files; kept here so that these tests stand on their own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// ---- Fixed names -------------------------------------------------------------

extern const wchar_t kProductName[];
extern const wchar_t kInstallFolder[];   // C:\Program Files\Orsanto
extern const wchar_t kInstalledAgent[];
extern const wchar_t kTestFolder[];      // C:\orsanto-tests\install
extern const wchar_t kRunKey[];
extern const wchar_t kRunValue[];
extern const wchar_t kMainKey[];
extern const wchar_t kPolicyKey[];
extern const wchar_t kPolicyDefaultsKey[];
extern const wchar_t kLogPath[];
extern const wchar_t kKillEvent[];

// ---- Files -----------------------------------------------------------------

std::wstring BinFolder();  // where the built programs are
std::wstring PackagePath();
std::wstring PreviousPackagePath();
bool FileExists(const std::wstring& path);
std::string ReadBytes(const std::wstring& path);
bool WriteBytes(const std::wstring& path, const std::string& bytes);
void RemoveTree(const std::wstring& path);

// ---- Processes ---------------------------------------------------------------

// Runs a command line to its end (at most timeoutMs) with its output going
// to outputFile (appended; none when empty). Returns the exit code, or -1.
int RunToEnd(const std::wstring& commandLine, const std::wstring& outputFile = L"", DWORD timeoutMs = 120000);
// Starts a program and leaves it running; false if it cannot be started.
bool StartProcess(const std::wstring& commandLine, PROCESS_INFORMATION* process);
// Process identifiers of the running processes started from the file image.
std::vector<DWORD> ProcessesOf(const std::wstring& image);

template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(50);
    }
}

// ---- Installer ---------------------------------------------------------------

// msiexec /i package /qn properties, logged to <kTestFolder>\<name>.log
// (and its programs' output to <name>-output.txt). Returns msiexec's exit
// code; report receives what explains a failure.
int Install(const std::wstring& package, const std::wstring& properties, const std::wstring& name,
            std::string* report);
int Uninstall(const std::wstring& package, const std::wstring& name, std::string* report);
// Product codes of the installed products named Orsanto.
std::vector<std::wstring> InstalledProducts();
std::wstring ProductVersion(const std::wstring& productCode);
// Removes every Orsanto product, the agents started from the
// installation folder, and what the package writes; for a clean start and end.
void RemoveEverythingInstalled();

// ---- Registry ----------------------------------------------------------------

struct RegValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::wstring text;  // REG_SZ
    DWORD number = 0;   // REG_DWORD
};

RegValue ReadValue(HKEY root, const wchar_t* path, const wchar_t* name);
bool KeyExists(HKEY root, const wchar_t* path);
bool SetString(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& value);
void DeleteTree(HKEY root, const wchar_t* path);

// ---- The kill event ---------------------------------------------------------

enum class EventState { Absent, Signalled, NotSignalled };
EventState KillEventState();
