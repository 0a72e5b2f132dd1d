// Reading a value of the language file "orst.lng": its bytes decoded as
// UTF-8 whatever the ANSI code page, its sections and keys found as the
// profile functions find them.
#pragma once

#include <windows.h>

// The most of the file that is read. The shipped file, twelve languages, is
// about 10 KB: this leaves room for a hundred times as many texts, and the
// reading of every report never holds more than a few megabytes. Of a longer
// file the whole lines within this are read.
constexpr DWORD kLanguageFileMaxBytes = 1024 * 1024;

// Reads the value of key in section of the language file at path into text
// (textChars characters, terminated; a longer value is cut at a whole
// character). False, text empty, when the file cannot be read, when it has
// no such section or key, or when the value is empty.
//
// As the profile functions read such a file, by the line rules of
// core/ini_lines.h: names compared without regard to case, blanks (tab
// through CR, space, ^Z) around lines, names and values dropped, a section
// name running to its line's last "]" and ending at a null character, the
// first matching section and in it the first matching key taken, one pair of
// quotes around a value dropped. The file is UTF-8 (a byte-order mark is
// skipped), or UTF-16LE when it starts with that byte-order mark.
//
// Where it answers otherwise, by choice: a value too long for text is cut at
// a whole character (the profile functions may keep half a surrogate pair),
// and names match whatever their case in every script, by the system's
// Unicode case table (CompareStringOrdinal, one character for one), where
// the profile functions' comparison outside ASCII may differ.
bool ReadLanguageValue(const wchar_t* path, const wchar_t* section, const wchar_t* key, wchar_t* text,
                       size_t textChars);
