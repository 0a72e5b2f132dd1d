// Record files: test programs append lines that tests read. Several
// processes may append to one file at once, and every line must arrive whole.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Appends bytes (one or more whole lines) at the end of path, creating the
// file if needed. Writers take turns on a named mutex: concurrent appends of
// separate processes can overwrite each other under Wine. False when the
// file could not be opened or written.
bool AppendToRecordFile(const std::wstring& path, const std::string& bytes);
// Appends line and CR LF.
bool AppendRecordLine(const std::wstring& path, const std::string& line);

// The whole lines of the file, without their CR LF.
std::vector<std::string> ReadRecordLines(const std::wstring& path);
// The lines that are kind alone or begin with kind and a space.
std::vector<std::string> RecordLinesOf(const std::wstring& path, const std::string& kind);
// The JobIDs a test client has recorded as received ("job jobid=N ...").
std::vector<int> ReceivedJobIds(const std::wstring& path);
