// Record files that test programs append to and tests read; see record_file.h.
#include "support/record_file.h"

#include <stdlib.h>

#include "core/scoped.h"
#include "support/files.h"
#include "support/text.h"

namespace {

constexpr wchar_t kRecordMutexName[] = L"Local\\OrsantoTestRecordFiles";
constexpr DWORD kTurnTimeoutMs = 10000;  // the most a writer stuck in its turn holds up the others
constexpr int kOpenAttempts = 100;       // another program may hold the file for a moment
constexpr DWORD kOpenRetryMs = 20;

// Opens for appending, so each write lands at the current end. The sharing flags let readers and
// other writers keep the file open. A failed open is retried up to 100 times, 20 ms apart (about 2
// seconds); a failed or short write is not retried.
bool AppendOnce(const std::wstring& path, const std::string& bytes)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        ScopedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.IsValid()) {
            DWORD written = 0;
            return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
                && written == bytes.size();
        }
        Sleep(kOpenRetryMs);
    }
    return false;
}

}  // namespace

bool AppendToRecordFile(const std::wstring& path, const std::string& bytes)
{
    ScopedHandle turn(CreateMutexW(nullptr, FALSE, kRecordMutexName));
    DWORD waited = turn.IsValid() ? WaitForSingleObject(turn.Get(), kTurnTimeoutMs) : WAIT_FAILED;
    // When the mutex could not be made or the wait timed out, the append still goes ahead without
    // the turn. WAIT_ABANDONED still grants ownership, to a writer whose owner ended during its
    // turn.
    ScopedMutexOwnership owned(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED ? turn.Get() : nullptr);
    return AppendOnce(path, bytes);
}

bool AppendRecordLine(const std::wstring& path, const std::string& line)
{
    return AppendToRecordFile(path, line + "\r\n");
}

std::vector<std::string> ReadRecordLines(const std::wstring& path)
{
    return Lines(ReadFileBytes(path));
}

std::vector<std::string> RecordLinesOf(const std::wstring& path, const std::string& kind)
{
    std::vector<std::string> matching;
    for (const std::string& line : ReadRecordLines(path)) {
        // "job" matches "job" and "job jobid=3" but not "jobs"; a line shorter than kind plus a
        // space fails the comparison.
        if (line == kind || line.compare(0, kind.size() + 1, kind + " ") == 0)
            matching.push_back(line);
    }
    return matching;
}

std::vector<int> ReceivedJobIds(const std::wstring& path)
{
    std::vector<int> ids;
    for (const std::string& line : RecordLinesOf(path, "job"))
        ids.push_back(atoi(Field(line, "jobid").c_str()));
    return ids;
}
