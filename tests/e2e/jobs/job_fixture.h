// Shared set-up of the job end-to-end tests: an agent folder with the
// stand-in auxiliary programs and a command-line client whose records say
// which job it was given.
#pragma once

#include "core/constants.h"
#include "harness.h"

#include <string>

class JobTest : public AgentTest {
protected:
    // An agent folder with the agent, the given stand-ins and client.exe
    // (a copy of the converter stand-in); its programs end after the test.
    std::wstring MakeJobFolder(const std::wstring& name,
                               std::initializer_list<const wchar_t*> programs = {L"CustomRoutine.exe", L"progress.exe",
                                                                                  L"orstdisp.exe"});
    // Waits until client.exe has run with jobPath.
    bool WaitForClient(const std::wstring& folder, const std::wstring& jobPath, DWORD timeoutMs = 20000);
    // A job's report: in message mode the broadcast of identifier (with
    // code, unless it is kAnyCode), otherwise a box showing boxText, closed.
    static constexpr LPARAM kAnyCode = -1;
    testing::AssertionResult Reported(const NotificationListener& listener, DWORD messageMode, WPARAM identifier,
                                      const std::wstring& boxText, LPARAM code = kAnyCode);
};
