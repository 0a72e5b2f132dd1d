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
// so waiting for it is paid from a budget (below), and a record that finds
// nothing left is appended without it. The wait happens outside the
// in-process lock, so a thread that waits holds up no other thread of the
// agent, the main loop included.
HANDLE g_logMutex = nullptr;

// The budget, one per process, summed over its threads. Each slot of the
// ring holds the waiting (in microseconds) of the turns that began in its
// kLogWaitSlot: a turn reserves its time-out, at most what the last
// kLogWaitSlots slots have left, before it waits, and settles what it really
// waited afterwards. A span of kLogWaitWindow + kLogTurnTimeout meets at most
// kLogWaitSlots slots, and no run of that many slots ever holds more than
// the budget; so whatever the holder's timing and however many threads wait
// at once, the records of one agent wait for the mutex at most
// kLogWaitBudgetMicroseconds (300 ms) in ANY kLogWaitWindow (10 s), sliding,
// plus only the system's lateness in ending a timed wait. A mutex that is
// free costs nothing: it is tried first without waiting.
constexpr size_t kLogWaitSlots = kLogWaitWindow / kLogWaitSlot + 2;
static_assert(kLogWaitSlot >= kLogTurnTimeout, "a wait reaches into at most one slot before a span");
struct WaitSlot {
    ULONGLONG number;  // tick count / kLogWaitSlot
    ULONGLONG spent;   // microseconds
};
SRWLOCK g_budgetLock = SRWLOCK_INIT;
WaitSlot g_waitSlots[kLogWaitSlots] = {};

const wchar_t kRecordEnd[] = L"\r\n";
const BYTE kByteOrderMark[] = {0xFF, 0xFE};

// Microseconds from the performance counter: the tick count is too coarse
// on Windows (10 to 16 ms), and holds shorter than a tick would cost nothing.
// The frequency is asked each time, not kept in a function's static: the
// guard of its first use would have the threads library keep a handle of
// the first thread that waited on it for the life of the process.
ULONGLONG MicrosecondsNow()
{
    LARGE_INTEGER counterFrequency;
    QueryPerformanceFrequency(&counterFrequency);
    LONGLONG frequency = counterFrequency.QuadPart;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<ULONGLONG>(now.QuadPart / frequency * 1000000
                                  + now.QuadPart % frequency * 1000000 / frequency);
}

// Reserves a wait in slot: the time-out, or what the budget has left if that
// is less; 0 (nothing reserved) below a millisecond.
DWORD ReserveWait(ULONGLONG slot)
{
    ScopedSrwLock lock(&g_budgetLock);
    ULONGLONG spent = 0;
    for (const WaitSlot& entry : g_waitSlots) {
        if (entry.number + kLogWaitSlots > slot)  // among the last kLogWaitSlots
            spent += entry.spent;
    }
    ULONGLONG left = spent < kLogWaitBudgetMicroseconds ? (kLogWaitBudgetMicroseconds - spent) / 1000 : 0;
    DWORD grant = left < kLogTurnTimeout ? static_cast<DWORD>(left) : kLogTurnTimeout;
    if (grant == 0)
        return 0;
    WaitSlot& entry = g_waitSlots[slot % kLogWaitSlots];
    if (entry.number < slot)
        entry = WaitSlot{slot, 0};
    entry.spent += grant * 1000ULL;
    return grant;
}

// Replaces the reservation by the time really waited.
void SettleWait(ULONGLONG slot, DWORD grant, ULONGLONG waited)
{
    ScopedSrwLock lock(&g_budgetLock);
    WaitSlot& entry = g_waitSlots[slot % kLogWaitSlots];
    if (entry.number == slot)
        entry.spent = entry.spent - grant * 1000ULL + waited;
}

HANDLE TurnTaken(DWORD result)
{
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? g_logMutex : nullptr;
}

// Waits for this record's turn; returns the mutex when this thread now holds
// it and must release it, else null (no turn: the record is appended as is).
HANDLE TakeLogTurn()
{
    if (g_logMutex == nullptr)
        return nullptr;
    DWORD result = WaitForSingleObject(g_logMutex, 0);
    if (result != WAIT_TIMEOUT)
        return TurnTaken(result);
    ULONGLONG slot = GetTickCount64() / kLogWaitSlot;
    DWORD grant = ReserveWait(slot);
    if (grant == 0)
        return nullptr;
    ULONGLONG start = MicrosecondsNow();
    result = WaitForSingleObject(g_logMutex, grant);
    SettleWait(slot, grant, MicrosecondsNow() - start);
    return TurnTaken(result);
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
            g_logMutex = OpenSharedMutex(kLogMutexName, kLocalLogMutexName);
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
