// The activity log C:\vp_log.txt, shared by every agent on the machine.
#pragma once

#include <windows.h>

// Writes the byte-order mark a new log begins with (FF FE) to file.
bool WriteLogByteOrderMark(HANDLE file);

// Opens (or creates, with a byte-order mark) the log file.
bool OpenActivityLog();

// Appends one record; does nothing while no log is open. Safe from any
// thread. A record that gets no turn of the log's mutex within the waiting
// budget waits in memory and is written, in order, at the process's next
// turn; if too many wait, the rest are dropped and counted in a record.
void WriteLogLine(const wchar_t* text);

// Formats and logs; the text is cut to the line buffer if it must be.
void WriteLogLineF(const wchar_t* format, ...);

// Closes the log. Records still waiting get one more turn, from the part of
// the budget kept for the close, once a turn under way on another thread has
// ended (every wait bounded); records written afterwards are dropped.
void CloseActivityLog();

// Called after every wait of this process for the log's mutex, with when it
// began and how long it lasted (microseconds of the performance counter):
// what the waiting budget is charged with. For tests and diagnostics; null
// for none.
using LogWaitObserver = void (*)(ULONGLONG startMicroseconds, ULONGLONG waitedMicroseconds);
void SetLogWaitObserver(LogWaitObserver observer);

// Formats one record, "YYYY-MM-DD hh:mm:ss.mmm:\t<text>\r\n", into line.
// A text too long for the line is cut, never the CR LF. Returns the number
// of characters written (without the terminator).
size_t FormatLogRecord(const SYSTEMTIME& time, const wchar_t* text, wchar_t* line, size_t lineChars);
