// The agent's activity log as tests read it: its records, a record awaited,
// how often a text was logged, and whether every record is whole.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

extern const wchar_t* const kTestLogPath;  // the agent's log, C:\vp_log.txt

void DeleteLog();  // a file or a folder in its place
bool LogHasByteOrderMark();
// The log's text without the byte-order mark.
std::wstring ReadLogText();
// The texts of the records (time stamp and tab removed, CR LF removed). A
// record whose text spans lines stays one entry.
std::vector<std::wstring> ReadLogRecords();
bool LogContains(const std::wstring& text);  // a record with exactly this text
bool WaitForLog(const std::wstring& text, DWORD timeoutMs = 10000);
size_t CountLog(const std::wstring& text);   // records with exactly this text
// True when every line of the log text begins with a well-formed time stamp
// or continues a multi-line record (no broken or interleaved records); the
// first bad line otherwise.
bool LogRecordsWellFormed(std::wstring* firstBad = nullptr);
