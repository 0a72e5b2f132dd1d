// Shared set-up of the reliability tests: agent folders whose every process
// is ended afterwards, client applications as separate processes, and the
// delivery settings of each transfer mode (the last two in the fixture base).
#pragma once

#include "core/constants.h"
#include "harness.h"
#include "orsanto/client.h"

#include <set>
#include <string>

// The job paths a test client has recorded as received, one entry per
// delivery, whatever the transfer mode: the path of each copy-data or
// clipboard block (a block without a readable path is left out) and of each
// command line. Each job's path is its own, so a delivery is told by it even
// when the job file is gone before the client reads it.
std::multiset<std::wstring> ReceivedJobPaths(const std::wstring& recordFile);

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
