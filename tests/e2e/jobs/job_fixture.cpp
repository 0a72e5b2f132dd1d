// Shared set-up of the job end-to-end tests; see job_fixture.h.
#include "job_fixture.h"

std::wstring JobTest::MakeJobFolder(const std::wstring& name, std::initializer_list<const wchar_t*> programs)
{
    std::wstring folder = MakeAgentFolder(name, programs, FolderProcesses::All);
    EXPECT_TRUE(CopyProgram(folder, L"orstdisp.exe", L"client.exe"));
    return folder;
}

testing::AssertionResult JobTest::Reported(const NotificationListener& listener, DWORD messageMode,
                                           WPARAM identifier, const std::wstring& boxText, LPARAM code)
{
    if (messageMode == 1) {
        Notification report = {};
        if (!listener.WaitFor(identifier, 10000, &report))
            return testing::AssertionFailure() << "no broadcast of " << identifier;
        if (code != kAnyCode && report.code != code)
            return testing::AssertionFailure() << identifier << " broadcast with code " << report.code;
        return testing::AssertionSuccess();
    }
    std::wstring text;
    if (!TakeMessageBox(&text))
        return testing::AssertionFailure() << "no message box";
    if (text != boxText)
        return testing::AssertionFailure() << "the box shows \"" << Utf8(text) << "\"";
    return testing::AssertionSuccess();
}

bool JobTest::WaitForClient(const std::wstring& folder, const std::wstring& jobPath, DWORD timeoutMs)
{
    return WaitForStandInRecord(folder, L"client.exe", L"started", jobPath, timeoutMs);
}
