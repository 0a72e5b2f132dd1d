// The fixture of the end-to-end tests of the agent's start-up, log, messages
// and settings, and the jobs they hand over. Value names and language file
// names are spelled out in these tests on purpose, as are the texts in
// expected_texts.h: an independent check of the agent.
#pragma once

#include <windows.h>

#include <string>

#include "expected_texts.h"
#include "harness.h"

// Signals the personal event (modern naming) with no hand-off value: the job
// thread reports 61445 with error 2.
void SignalPersonalJob();

// Hands a job to the agent whose delivery settings lack a target window:
// the job thread reports 111 (not configured).
void HandOffUnconfiguredJob(const std::wstring& folder);
// Hands a job to the agent without a client application: 112.
void HandOffJobWithoutClient(const std::wstring& folder);

// Waits until the agent's job threads have ended and its main thread is
// alone again. A thread that showed a box ends as soon as its job is over:
// waited for before a kill, so that the agent ends by itself. False on
// time-out.
bool WaitForJobThreadsToEnd(const AgentProcess& agent);

// Writes "orst.lng" (bytes as given) into folder.
void WriteLanguageFile(const std::wstring& folder, const std::string& bytes);

// Fixture: also clears the language keys before and after each test.
class AgentCoreTest : public AgentTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Legacy naming is for programs named orsanto-agent.exe: a copy of the
    // agent under another name, in a fresh folder, keeps the modern naming.
    // Starts one and waits until it has made its events.
    AgentProcess StartModernCopy(const std::wstring& folderName);
};
