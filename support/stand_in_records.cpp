// The stand-ins' records and settings file; see stand_in_records.h.
#include "support/stand_in_records.h"

#include "support/command_line.h"
#include "support/files.h"
#include "support/record_file.h"
#include "support/text.h"
#include "support/wait.h"

const wchar_t kStandInSettingsFile[] = L"stand-ins.ini";

namespace {

// A line that splits into any other number of tab-separated fields is skipped by
// ReadStandInRecords, for example one whose argument itself holds a tab.
constexpr size_t kRecordFields = 4;

}  // namespace

bool AppendStandInRecord(const wchar_t* what)
{
    // The log lies beside the program under its full name plus .log, so C:\bin\prog.exe writes
    // C:\bin\prog.exe.log; readers therefore name the program with its extension.
    std::wstring own = OwnPath();
    std::wstring line = std::wstring(what) + L"\t" + own + L"\t" + JobPathArgument() + L"\t"
        + std::to_wstring(GetCurrentProcessId());
    // Each record is one line, written as UTF-8.
    return AppendRecordLine(own + L".log", Utf8(line));
}

std::vector<StandInRecord> ReadStandInRecords(const std::wstring& folder, const std::wstring& program)
{
    std::vector<StandInRecord> records;
    for (const std::string& line : ReadRecordLines(folder + L"\\" + program + L".log")) {
        std::vector<std::wstring> fields = Split(FromUtf8(line), L"\t");
        if (fields.size() == kRecordFields)
            records.push_back({fields[0], fields[1], fields[2], wcstoul(fields[3].c_str(), nullptr, 10)});
    }
    return records;
}

std::vector<StandInRecord> StandInRecordsOf(const std::wstring& folder, const std::wstring& program,
                                            const std::wstring& what, const std::wstring* argument)
{
    std::vector<StandInRecord> found;
    for (const StandInRecord& record : ReadStandInRecords(folder, program)) {
        if (record.what == what && (argument == nullptr || record.argument == *argument))
            found.push_back(record);
    }
    return found;
}

bool WaitForStandInRecord(const std::wstring& folder, const std::wstring& program, const std::wstring& what,
                          const std::wstring& argument, DWORD timeoutMs)
{
    // Rereads the whole log on every poll until a record appears with this what and exactly this
    // argument.
    return WaitUntil([&] { return !StandInRecordsOf(folder, program, what, &argument).empty(); }, timeoutMs);
}

bool WriteStandInSettings(const std::wstring& folder, const std::wstring& text)
{
    return WriteFileText(folder + L"\\" + kStandInSettingsFile, text);
}
