// Shared set-up of the reliability tests: agent folders whose every process
// is ended afterwards, client applications as separate processes, and the
// delivery settings of each transfer mode.
#pragma once

#include "core/constants.h"
#include "harness.h"
#include "orsanto/client.h"

#include <string>

// The client application the tests install beside the agent: the test
// client, which records what it receives and misbehaves on request.
extern const wchar_t kClientProgram[];

class ReliabilityTest : public AgentTest {
protected:
    // A fresh agent folder with the given programs; its processes are ended
    // after the test.
    std::wstring MakeFolder(const std::wstring& name, std::initializer_list<const wchar_t*> programs);
    // An agent folder whose preprocessor and converter are the fault helper,
    // with the progress indicator and the client; log and message mode on.
    std::wstring FaultFolder(const std::wstring& name);
    // The quoted path of folder's client.
    std::wstring Client(const std::wstring& folder) const;
    // Starts folder's client with these options and waits for the window of
    // windowClass (unless empty).
    bool StartClient(const std::wstring& folder, const std::wstring& options, const std::wstring& windowClass);
    // Copy-data, clipboard or command-line delivery.
    void ConfigureDelivery(DWORD mode, const std::wstring& clientApplication, const std::wstring& windowClass,
                           const std::wstring& clipboardFormat = L"", DWORD messageId = 0);
    // Command-line delivery to folder's client, which records to folder\cl.txt
    // and ends soon after.
    void UseCommandLine(const std::wstring& folder);
    // The kill event ends the agent within two seconds, with its last words
    // logged, whatever its threads are doing.
    void ExpectQuickKill(const AgentProcess& agent);
};
