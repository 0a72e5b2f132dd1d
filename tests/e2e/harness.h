// The fixture base of the end-to-end tests, which drive the real
// orsanto-agent.exe and the tools as processes, and the support library they
// drive them with.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/agent.h"
#include "support/counts.h"
#include "support/events.h"
#include "support/files.h"
#include "support/job_files.h"
#include "support/log.h"
#include "support/message_boxes.h"
#include "support/notifications.h"
#include "support/processes.h"
#include "support/record_file.h"
#include "support/registry.h"
#include "support/stand_in_records.h"
#include "support/text.h"
#include "support/wait.h"

// How long a test watches for what must not come (a message box, a
// broadcast) before it asserts that none came. Nothing signals that nothing
// happened, so this is a fixed time; every wait for what does come is for the
// thing itself.
constexpr DWORD kQuietWindowMs = 300;

// The test client (test_client.cpp): a client application that records what
// it receives and misbehaves on request.
extern const wchar_t kClientProgram[];

// Which processes of a test folder TearDown ends.
enum class FolderProcesses {
    Agents,  // the agents the test started with Start
    All,     // every process started from the folder: clients, auxiliary programs
};

// Every end-to-end test starts from an empty main key, no log, modern naming
// and no agent running, and ends with every agent it started gone, every box
// closed and every process of the folders it tracks ended.
class AgentTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh test folder with the agent and the given programs; a program
    // that cannot be copied fails the test. With FolderProcesses::All the
    // folder is tracked.
    std::wstring MakeAgentFolder(const std::wstring& name, std::initializer_list<const wchar_t*> programs = {},
                                 FolderProcesses ended = FolderProcesses::Agents);
    // Starts folder\orsanto-agent.exe, by default until it is ready (modern
    // naming); one that does not get ready fails the test. Stopped in TearDown.
    AgentProcess Start(const std::wstring& folder, bool waitReady = true);
    // The same with the legacy naming (see SetLegacyNaming).
    AgentProcess StartLegacy(const std::wstring& folder);
    // Remembers a folder whose processes TearDown ends.
    void Track(const std::wstring& folder) { tracked_.push_back(folder); }

    // Starts folder's test client with these arguments, as the user would
    // (it ends with the folder's processes), and waits for a window of
    // windowClass unless that is empty.
    bool StartClient(const std::wstring& folder, const std::wstring& arguments, const std::wstring& windowClass);
    // The delivery settings of the main key: copy-data, clipboard or command
    // line to clientApplication (path and options as stored).
    void ConfigureDelivery(DWORD mode, const std::wstring& clientApplication, const std::wstring& windowClass,
                           const std::wstring& clipboardFormat = L"", DWORD messageId = 0);
    // Command-line delivery to clientApplication, without a target window or
    // clipboard format.
    void UseCommandLine(const std::wstring& clientApplication);

    std::vector<AgentProcess> agents_;

private:
    AgentProcess StartReady(const std::wstring& folder, Naming naming);
    std::vector<std::wstring> tracked_;
};
