// The activity log: one UTF-16LE record per event, appended to a file that
// the agents of all Windows sessions share.
#include "core/activity_log.h"

#include <stdarg.h>
#include <wchar.h>

#include <atomic>

#include <strsafe.h>

#include "core/constants.h"
#include "core/open_security.h"
#include "core/scoped.h"
#include "core/text.h"

namespace {

// The handle and the lock that keeps a record's write and the close apart.
SRWLOCK g_logLock = SRWLOCK_INIT;
HANDLE g_logHandle = INVALID_HANDLE_VALUE;
// Lets callers skip formatting while no log is open, without the lock.
std::atomic<bool> g_logOpen{false};

// Every process that writes the log (the agents of all sessions) takes this
// mutex for the creation of the file with its byte-order mark and for each
// record, so records never overlap: append-only access alone does not keep
// them apart everywhere (Wine loses and cuts records of concurrent writers).
// An honest holder keeps it for one write; but it is open to every account,
// so no record waits for it longer than a turn's bound, and once a turn has
// timed out, or a few in a row were slow, records are appended without it
// for a rest. The wait happens outside the in-process lock, so a thread that
// waits holds up no other thread of the agent, the main loop included.
HANDLE g_logMutex = nullptr;
std::atomic<ULONGLONG> g_turnsRestUntil{0};  // tick count
std::atomic<int> g_slowTurnsInARow{0};

const wchar_t kRecordEnd[] = L"\r\n";
const BYTE kByteOrderMark[] = {0xFF, 0xFE};

// Creates or opens the mutex, open to every account like the events.
HANDLE OpenLogMutex()
{
    OpenSecurity security;
    BuildOpenSecurity(&security);
    HANDLE mutex = CreateMutexW(&security.attributes, FALSE, kLogMutexName);
    if (mutex == nullptr)
        mutex = OpenMutexW(SYNCHRONIZE, FALSE, kLogMutexName);
    if (mutex == nullptr)
        mutex = CreateMutexW(&security.attributes, FALSE, kLocalLogMutexName);
    return mutex;
}

void RestFromTurns()
{
    g_turnsRestUntil = GetTickCount64() + kLogTurnRest;
    g_slowTurnsInARow = 0;
}

// Waits for this record's turn; returns the mutex when this thread now holds
// it and must release it, else null (no turn: the record is appended as is).
HANDLE TakeLogTurn()
{
    if (g_logMutex == nullptr || GetTickCount64() < g_turnsRestUntil)
        return nullptr;
    ULONGLONG start = GetTickCount64();
    DWORD result = WaitForSingleObject(g_logMutex, kLogTurnTimeout);
    bool taken = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    bool slow = GetTickCount64() - start >= kLogSlowTurn;
    if (!taken || (slow && ++g_slowTurnsInARow >= kLogSlowTurnsBeforeRest))
        RestFromTurns();
    else if (!slow)
        g_slowTurnsInARow = 0;
    return taken ? g_logMutex : nullptr;
}

}  // namespace

bool WriteLogByteOrderMark(HANDLE file)
{
    DWORD written = 0;
    return WriteFile(file, kByteOrderMark, sizeof(kByteOrderMark), &written, nullptr) != FALSE
        && written == sizeof(kByteOrderMark);
}

bool OpenActivityLog()
{
    {
        ScopedSrwLock lock(&g_logLock);
        if (g_logMutex == nullptr)
            g_logMutex = OpenLogMutex();
    }

    // Append-only access: each record goes to the end of the file in one
    // write; the mutex keeps the writes of several processes apart.
    HANDLE file = INVALID_HANDLE_VALUE;
    {
        ScopedMutexOwnership turn(TakeLogTurn());
        file = CreateFileW(kLogFilePath,
                           FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr,                   // security attributes
                           OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                           nullptr);                  // template file
        if (file == INVALID_HANDLE_VALUE)
            return false;
        if (GetLastError() == 0)  // the file is new
            WriteLogByteOrderMark(file);
    }
    ScopedSrwLock lock(&g_logLock);
    g_logHandle = file;
    g_logOpen = true;
    return true;
}

size_t FormatLogRecord(const SYSTEMTIME& time, const wchar_t* text, wchar_t* line, size_t lineChars)
{
    const size_t endChars = ARRAYSIZE(kRecordEnd) - 1;
    // Room for the CR LF is kept back, so a long text is cut before it.
    size_t bodyChars = lineChars - endChars;
    FormatText(line, bodyChars, L"%d-%02d-%02d %02d:%02d:%02d.%03d:\t%ls",
               time.wYear, time.wMonth, time.wDay,
               time.wHour, time.wMinute, time.wSecond, time.wMilliseconds, text);
    size_t chars = wcslen(line);
    wmemcpy(line + chars, kRecordEnd, endChars + 1);
    return chars + endChars;
}

void WriteLogLine(const wchar_t* text)
{
    if (!g_logOpen)
        return;
    wchar_t line[kTextChars];
    SYSTEMTIME now;
    GetSystemTime(&now);
    size_t chars = FormatLogRecord(now, text, line, ARRAYSIZE(line));

    ScopedMutexOwnership turn(TakeLogTurn());
    ScopedSrwLock lock(&g_logLock);
    if (g_logHandle != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(g_logHandle, line, static_cast<DWORD>(chars * sizeof(wchar_t)), &written, nullptr);
    }
}

// A printf-style front for the bounded platform formatter, which takes a va_list.
void WriteLogLineF(const wchar_t* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    if (!g_logOpen)
        return;
    wchar_t text[kTextChars];
    va_list args;
    va_start(args, format);
    StringCchVPrintfW(text, ARRAYSIZE(text), format, args);
    va_end(args);
    WriteLogLine(text);
}

void CloseActivityLog()
{
    ScopedSrwLock lock(&g_logLock);
    if (g_logHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(g_logHandle);
        g_logHandle = INVALID_HANDLE_VALUE;
        g_logOpen = false;
    }
}
