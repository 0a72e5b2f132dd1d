// The fixture of the end-to-end tests, which drive the real
// orsanto-agent.exe as a process, and the support library they drive it with.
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

// Every end-to-end test starts from an empty main key, no log, modern naming
// and no agent running, and ends with every agent it started gone, every box
// closed and every process of the folders it tracks ended.
class AgentTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh test folder with the agent and the given programs; a program
    // that cannot be copied fails the test.
    std::wstring MakeAgentFolder(const std::wstring& name, std::initializer_list<const wchar_t*> programs = {});
    // Starts folder\orsanto-agent.exe, by default until it is ready (modern
    // naming); one that does not get ready fails the test. Stopped in TearDown.
    AgentProcess Start(const std::wstring& folder, bool waitReady = true);
    // The same with the legacy naming (see SetLegacyNaming).
    AgentProcess StartLegacy(const std::wstring& folder);
    // Remembers a folder whose processes TearDown ends.
    void Track(const std::wstring& folder) { tracked_.push_back(folder); }

    std::vector<AgentProcess> agents_;

private:
    AgentProcess StartReady(const std::wstring& folder, Naming naming);
    std::vector<std::wstring> tracked_;
};
