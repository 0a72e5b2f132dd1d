// Text of records, traces and expectations: UTF-8 and UTF-16, the ANSI form
// of a path, hex, "name=value" fields, lines and the system's error texts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& bytes);
// The exact form of text in the ANSI code page, or "" when the code page
// cannot carry it.
std::string AnsiText(const std::wstring& text);

// Lower case, two digits a byte.
std::string Hex(const std::string& bytes);
std::string Hex(const void* data, size_t size);

// The value of "name=" in a record line "kind name=value ...", or "" when
// the line has no such field.
std::string Field(const std::string& line, const std::string& name);

// The parts of text between separators (an empty part where two meet).
std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator);
// The whole lines of text (each ended by LF), without CR LF; empty lines and
// an unfinished last line are left out.
std::vector<std::string> Lines(const std::string& text);

// The system's text for an error code, as FormatMessageW gives it ("" when
// it has none).
std::wstring SystemErrorText(DWORD code);
