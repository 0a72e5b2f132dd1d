// The activity log: one UTF-16LE record per event, appended to a file that
// the agents of all Windows sessions share.
#include "core/activity_log.h"

#include <stdarg.h>
#include <wchar.h>

#include <atomic>

#include <strsafe.h>

#include "core/constants.h"
#include "core/log_wait_budget.h"
#include "core/open_security.h"
#include "core/scoped.h"
#include "core/text.h"

namespace {

// Every process that writes the log (the agents of all sessions) takes this
// mutex for the creation of the file with its byte-order mark and for every
// write, so records never overlap: append-only access alone does not keep
// them apart everywhere (Wine loses and cuts records of concurrent writers).
// An honest holder keeps it for one write; but it is open to every account,
// so waiting for it is paid from a budget (core/log_wait_budget.h), and
// records that find nothing left wait in memory for the process's next turn.
// Nothing is written without the turn.
HANDLE g_logMutex = nullptr;
LogWaitBudget g_waitBudget = {SRWLOCK_INIT, {}};
std::atomic<LogWaitObserver> g_waitObserver{nullptr};

// Keeps the writes, the records waiting for a turn and the close apart.
SRWLOCK g_logLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_turnEnded = CONDITION_VARIABLE_INIT;
HANDLE g_logHandle = INVALID_HANDLE_VALUE;
// Lets callers skip formatting while no log is open, without the lock.
std::atomic<bool> g_logOpen{false};

// What waits for the process's next turn, under g_logLock. One thread at a
// time takes the turn for the whole process; the records of the others join
// the queue meanwhile and it writes them with its own. So the agent's threads
// never wait for each other through the mutex nor pay the budget for it, and
// the one that waits does so outside the lock: it holds up no other thread,
// the main loop included. The queue's memory is taken only while records
// wait in it.
struct PendingRecords {
    wchar_t* text;    // whole records in order, on the heap; null when none
    size_t chars;
    size_t capacity;
    DWORD dropped;    // records that found the queue full, since the last turn
    bool markDue;     // the file was created without a turn: its byte-order mark
    bool turnTaker;   // a thread is taking the turn for the queue
};
PendingRecords g_pending = {};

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

// A turn of the log mutex: whether this thread may write, and the mutex it
// must release afterwards (null: none).
struct LogTurn {
    bool taken;
    HANDLE owned;
};

LogTurn TurnOf(DWORD waitResult)
{
    bool taken = waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED;
    return LogTurn{taken, taken ? g_logMutex : nullptr};
}

// The turn if the mutex is free, without waiting. Without any mutex (none
// could be created or opened) the writes go as they are: there is nothing
// to wait for.
LogTurn TryLogTurn()
{
    if (g_logMutex == nullptr)
        return LogTurn{true, nullptr};
    return TurnOf(WaitForSingleObject(g_logMutex, 0));
}

// The turn within what the budget allows for the purpose.
LogTurn WaitForLogTurn(LogWaitPurpose purpose)
{
    LogTurn turn = TryLogTurn();
    if (turn.taken)
        return turn;
    LogWaitGrant grant = ReserveLogWait(&g_waitBudget, GetTickCount64(), purpose);
    if (grant.milliseconds == 0)
        return turn;
    ULONGLONG start = MicrosecondsNow();
    DWORD result = WaitForSingleObject(g_logMutex, grant.milliseconds);
    ULONGLONG waited = MicrosecondsNow() - start;
    SettleLogWait(&g_waitBudget, grant, waited);
    if (LogWaitObserver observer = g_waitObserver)
        observer(start, waited);
    return TurnOf(result);
}

// The functions below run under g_logLock.

bool HasPendingRecords()
{
    return g_pending.chars > 0 || g_pending.dropped > 0;
}

void ForgetPendingRecords()
{
    if (g_pending.text != nullptr)
        HeapFree(GetProcessHeap(), 0, g_pending.text);
    g_pending.text = nullptr;
    g_pending.chars = 0;
    g_pending.capacity = 0;
    g_pending.dropped = 0;
    g_pending.markDue = false;
}

// Room for chars more in the queue, which grows up to its bound.
bool MakeRoom(size_t chars)
{
    size_t needed = g_pending.chars + chars;
    if (needed <= g_pending.capacity)
        return true;
    if (needed > kLogQueueChars)
        return false;
    size_t capacity = g_pending.capacity == 0 ? kLogQueueFirstChars : g_pending.capacity;
    while (capacity < needed)
        capacity *= 2;
    if (capacity > kLogQueueChars)
        capacity = kLogQueueChars;
    HANDLE heap = GetProcessHeap();
    void* text = g_pending.text == nullptr ? HeapAlloc(heap, 0, capacity * sizeof(wchar_t))
                                           : HeapReAlloc(heap, 0, g_pending.text, capacity * sizeof(wchar_t));
    if (text == nullptr)
        return false;
    g_pending.text = static_cast<wchar_t*>(text);
    g_pending.capacity = capacity;
    return true;
}

// Where a record goes: ahead of the queue (it was logged before all that
// waits there), or behind it.
enum LinePlace { kLineAhead, kLineBehind };

// Queues a record in its place. Once one is dropped, the later ones are too
// until the next turn, so that the count of the dropped stands where they
// are missing.
void QueueRecord(const wchar_t* line, size_t chars, LinePlace place)
{
    if ((place == kLineBehind && g_pending.dropped > 0) || !MakeRoom(chars)) {
        ++g_pending.dropped;
        return;
    }
    wchar_t* at = g_pending.text + (place == kLineAhead ? 0 : g_pending.chars);
    if (place == kLineAhead)
        wmemmove(g_pending.text + chars, g_pending.text, g_pending.chars);
    wmemcpy(at, line, chars);
    g_pending.chars += chars;
}

void WriteChars(const wchar_t* text, size_t chars)
{
    DWORD written = 0;
    WriteFile(g_logHandle, text, static_cast<DWORD>(chars * sizeof(wchar_t)), &written, nullptr);
}

bool LogFileIsEmpty()
{
    LARGE_INTEGER size;
    return GetFileSizeEx(g_logHandle, &size) && size.QuadPart == 0;
}

void WriteDroppedCount()
{
    wchar_t text[kTextChars];
    FormatText(text, ARRAYSIZE(text), kLogRecordsDroppedFormat, g_pending.dropped);
    wchar_t record[kTextChars];
    SYSTEMTIME now;
    GetSystemTime(&now);
    WriteChars(record, FormatLogRecord(now, text, record, ARRAYSIZE(record)));
}

// With the turn: the byte-order mark if still due, then the queue, how many
// records were dropped, and line (chars 0: none) in its place.
void WritePendingRecords(const wchar_t* line, size_t chars, LinePlace place)
{
    // Another agent may have written to the new file first: then it keeps
    // no mark, like any file that existed before.
    if (g_pending.markDue && LogFileIsEmpty())
        WriteLogByteOrderMark(g_logHandle);
    if (chars > 0 && place == kLineAhead)
        WriteChars(line, chars);
    if (g_pending.chars > 0)
        WriteChars(g_pending.text, g_pending.chars);
    if (g_pending.dropped > 0)
        WriteDroppedCount();
    if (chars > 0 && place == kLineBehind)
        WriteChars(line, chars);
    ForgetPendingRecords();
}

// Ends a turn taken for the queue and for line: writes them, or, without
// the turn, queues line in its place for the next one.
void EndTurn(const LogTurn& turn, const wchar_t* line, size_t chars, LinePlace place)
{
    if (g_logHandle != INVALID_HANDLE_VALUE) {
        if (turn.taken)
            WritePendingRecords(line, chars, place);
        else if (chars > 0)
            QueueRecord(line, chars, place);
    }
    if (turn.owned != nullptr)
        ReleaseMutex(turn.owned);
    g_pending.turnTaker = false;
    WakeAllConditionVariable(&g_turnEnded);
}

// Waits, within a bound, for the thread taking the turn to end it.
void WaitForTurnToEnd()
{
    ULONGLONG deadline = GetTickCount64() + kLogCloseTurnWait;
    while (g_pending.turnTaker) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return;
        SleepConditionVariableSRW(&g_turnEnded, &g_logLock, static_cast<DWORD>(deadline - now), 0);
    }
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

    // Append-only access: each write goes to the end of the file; the mutex
    // keeps the writes of several processes apart.
    LogTurn turn = WaitForLogTurn(kLogWaitForRecord);
    ScopedMutexOwnership owned(turn.owned);
    HANDLE file = CreateFileW(kLogFilePath,
                              FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr,                   // security attributes
                              OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                              nullptr);                  // template file
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool created = GetLastError() == 0;  // else ERROR_ALREADY_EXISTS
    if (created && turn.taken)
        WriteLogByteOrderMark(file);
    ScopedSrwLock lock(&g_logLock);
    g_logHandle = file;
    g_pending.markDue = created && !turn.taken;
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
    {
        ScopedSrwLock lock(&g_logLock);
        if (g_logHandle == INVALID_HANDLE_VALUE)
            return;
        // Another thread's turn takes it along, behind what already waits.
        if (g_pending.turnTaker) {
            QueueRecord(line, chars, kLineBehind);
            return;
        }
        // A free mutex is taken at once, under the lock: the threads of the
        // agent then write one after the other as they come.
        LogTurn turn = TryLogTurn();
        if (turn.taken) {
            EndTurn(turn, line, chars, kLineBehind);
            return;
        }
        // This thread waits for the turn; what others log meanwhile goes
        // behind this record.
        if (HasPendingRecords()) {
            QueueRecord(line, chars, kLineBehind);
            chars = 0;
        }
        g_pending.turnTaker = true;
    }
    LogTurn turn = WaitForLogTurn(kLogWaitForRecord);
    ScopedSrwLock lock(&g_logLock);
    EndTurn(turn, line, chars, kLineAhead);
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

// Bounded: once the turn of another thread has ended, or its bound has
// passed, what still waits gets one more turn from the part of the budget
// kept for the close; what finds no turn even then is lost with the log.
void CloseActivityLog()
{
    bool takeTurn = false;
    {
        ScopedSrwLock lock(&g_logLock);
        if (g_logHandle == INVALID_HANDLE_VALUE)
            return;
        g_logOpen = false;
        WaitForTurnToEnd();
        takeTurn = !g_pending.turnTaker && (HasPendingRecords() || g_pending.markDue);
        if (takeTurn)
            g_pending.turnTaker = true;
    }
    LogTurn turn = takeTurn ? WaitForLogTurn(kLogWaitForClose) : LogTurn{false, nullptr};
    ScopedSrwLock lock(&g_logLock);
    if (takeTurn)
        EndTurn(turn, nullptr, 0, kLineBehind);
    if (g_logHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(g_logHandle);
        g_logHandle = INVALID_HANDLE_VALUE;
    }
    ForgetPendingRecords();
}

void SetLogWaitObserver(LogWaitObserver observer)
{
    g_waitObserver = observer;
}
