// What the content of a file must show before the agent deletes it: the
// sections of a job description file, read by the profile functions' line
// rules, and the header record of an EMF file.
#pragma once

#include <windows.h>

// Whether the bytes of a file's beginning hold a section header "[Document]"
// or "[EMF]" (in any case) as the profile functions read one (core/ini_lines.h):
// blanks around the line and the name dropped, the name running to the
// line's last "]" and ending at a null character. UTF-16 with a byte-order
// mark or 8-bit text. Scans at most kSectionScanBytes of an open file.
constexpr DWORD kSectionScanBytes = 1024 * 1024;
bool HasJobSection(HANDLE file);

// An EMF file begins with its header record: type 1, signature " EMF" at
// byte 40.
constexpr size_t kEmfHeaderBytes = 44;
bool IsEmfHeader(const BYTE* bytes, size_t count);

// Whether an open file begins with an EMF header record.
bool BeginsWithEmfHeader(HANDLE file);
