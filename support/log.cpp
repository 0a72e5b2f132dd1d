// The agent's activity log as tests read it; see log.h.
#include "support/log.h"

#include <string.h>

#include <algorithm>

#include "core/constants.h"
#include "support/files.h"
#include "support/wait.h"

const wchar_t* const kTestLogPath = kLogFilePath;

namespace {

// "2026-03-07 04:05:06.007:" and a tab begin every record.
const wchar_t kStampShape[] = L"dddd-dd-dd dd:dd:dd.ddd:\t";
// The shape's length without its terminating null: 10 date characters, a space, 12 time
// characters, the colon and the tab, 25 in all.
constexpr size_t kStampChars = ARRAYSIZE(kStampShape) - 1;

// Compares text from at against the shape: each 'd' must be an ASCII digit and every other
// character must match exactly. A stamp cut short by the end of the text never matches.
bool IsStamp(const std::wstring& text, size_t at)
{
    if (text.size() < at + kStampChars)
        return false;
    for (size_t i = 0; i < kStampChars; ++i) {
        wchar_t c = text[at + i];
        if (kStampShape[i] == L'd' ? !(c >= L'0' && c <= L'9') : c != kStampShape[i])
            return false;
    }
    return true;
}

// The UTF-16LE byte-order mark is the bytes FF FE; a file shorter than two bytes has none.
bool HasByteOrderMark(const std::string& bytes)
{
    return bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
}

void Report(std::wstring* firstBad, const std::wstring& what)
{
    if (firstBad)
        *firstBad = what;
}

}  // namespace

void DeleteLog()
{
    // Clearing the attributes first lets a read-only log be deleted; each call's failure is
    // ignored, so whichever of file or folder exists is removed.
    SetFileAttributesW(kTestLogPath, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(kTestLogPath);
    RemoveDirectoryW(kTestLogPath);
}

bool LogHasByteOrderMark()
{
    return HasByteOrderMark(ReadFileBytes(kTestLogPath));
}

std::wstring ReadLogText()
{
    std::string bytes = ReadFileBytes(kTestLogPath);
    size_t start = HasByteOrderMark(bytes) ? 2 : 0;
    // Integer division drops an odd trailing byte: 9 bytes after the mark give 4 characters.
    std::wstring text((bytes.size() - start) / sizeof(wchar_t), L'\0');
    memcpy(&text[0], bytes.data() + start, text.size() * sizeof(wchar_t));
    return text;
}

std::vector<std::wstring> ReadLogRecords()
{
    std::wstring text = ReadLogText();
    std::vector<std::wstring> records;
    size_t at = 0;
    while (at < text.size()) {
        // A record ends at the CR LF before the next stamp, or at the end.
        size_t next = at;
        for (;;) {
            next = text.find(L"\r\n", next);
            if (next == std::wstring::npos || IsStamp(text, next + 2) || next + 2 == text.size())
                break;
            next += 2;
        }
        size_t end = next == std::wstring::npos ? text.size() : next;
        size_t bodyStart = IsStamp(text, at) ? at + kStampChars : at;
        records.push_back(text.substr(bodyStart, end - bodyStart));
        // Skips the CR LF that ended the record; when none was found, end is the text's end and
        // the loop stops.
        at = end == text.size() ? end : end + 2;
    }
    return records;
}

bool LogContains(const std::wstring& text)
{
    return CountLog(text) > 0;
}

bool WaitForLog(const std::wstring& text, DWORD timeoutMs)
{
    return WaitUntil([&] { return LogContains(text); }, timeoutMs);
}

size_t CountLog(const std::wstring& text)
{
    std::vector<std::wstring> records = ReadLogRecords();
    return static_cast<size_t>(std::count(records.begin(), records.end(), text));
}

bool LogRecordsWellFormed(std::wstring* firstBad)
{
    // Checked on the raw bytes, because ReadLogText silently drops an odd byte.
    if (ReadFileBytes(kTestLogPath).size() % sizeof(wchar_t) != 0) {
        Report(firstBad, L"odd byte count");
        return false;
    }
    std::wstring text = ReadLogText();
    if (text.empty())
        return true;
    if (!IsStamp(text, 0) || text.size() < 2 || text.compare(text.size() - 2, 2, L"\r\n") != 0) {
        Report(firstBad, text.substr(0, 80));
        return false;
    }
    // Every line starts with a stamp unless the record before it spans lines
    // (a text with "\n" in it, such as an error report).
    size_t lineStart = 0;
    bool continuing = false;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find(L"\r\n", lineStart);
        std::wstring line = text.substr(lineStart, lineEnd - lineStart);
        bool stamped = IsStamp(text, lineStart);
        if (!stamped && !continuing) {
            Report(firstBad, line);
            return false;
        }
        // A stamped line holding a bare '\n' lets the unstamped lines after it pass; an unstamped
        // line keeps the state, and the next stamped line sets it again.
        continuing = stamped ? line.find(L'\n') != std::wstring::npos : continuing;
        // lineEnd is never npos here: the text was checked to end in CR LF, so lineStart lands
        // exactly on text.size().
        lineStart = lineEnd + 2;
    }
    return true;
}
