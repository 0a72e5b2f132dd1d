// Shared set-up of the reliability tests: agent folders whose every process
// is ended afterwards, client applications as separate processes, and the
// delivery settings of each transfer mode (the last two in the fixture base).
#pragma once

#include "core/constants.h"
#include "harness.h"
#include "orsanto/client.h"

#include <string>

class ReliabilityTest : public AgentTest {
protected:
    // An agent folder whose preprocessor and converter are the fault helper,
    // with the progress indicator and the client; log and message mode on.
    std::wstring FaultFolder(const std::wstring& name);
    // The quoted path of folder's client.
    std::wstring Client(const std::wstring& folder) const;
    // folder's client as a command-line client: it records to folder\cl.txt
    // and ends soon after (for UseCommandLine).
    std::wstring CommandLineClient(const std::wstring& folder) const;
    // The kill event ends the agent within two seconds, with its last words
    // logged, whatever its threads are doing.
    void ExpectQuickKill(const AgentProcess& agent);
};
