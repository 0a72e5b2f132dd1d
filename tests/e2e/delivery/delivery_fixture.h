// Shared set-up of the delivery tests: an agent folder with a converter, the
// test client (tests/e2e/test_client.cpp) as a separate process, what it
// recorded, the delivery settings, and what a client must receive.
#pragma once

#include "harness.h"
#include "orsanto/client.h"
#include "support/clipboard.h"
#include "support/foreground.h"

#include <string>
#include <vector>

// The client's window class, title and clipboard format.
extern const wchar_t kClientClass[];
extern const wchar_t kClientTitle[];
extern const wchar_t kClientFormat[];
// Client options: that window; and that window with clipboard mode's format
// and message.
extern const std::wstring kWindowOptions;
extern const std::wstring kClipboardOptions;

// The 260-byte block a client must receive for a path, as lower-case hex:
// the ANSI path, its NUL, then zeros.
std::string ExpectedBlockHex(const std::string& ansiPath);

class DeliveryFixture : public AgentTest {
protected:
    // A fresh agent folder (the converter stand-in included unless told
    // otherwise) with the client; its programs end after the test.
    void Install(const std::wstring& name, bool converter = true, bool preprocessor = false);
    // Log on, message mode as asked.
    AgentProcess StartAgentHere(bool messageMode = true);

    std::wstring ClientPath() const;
    // --record and the given options.
    std::wstring ClientArguments(const std::wstring& options) const;
    // The quoted client path and its arguments.
    std::wstring ClientCommand(const std::wstring& options) const;
    // Starts the client as the user would; waits for its window (its record)
    // unless options say it opens none.
    bool StartClient(const std::wstring& options, bool waitForWindow = true);
    // Ends every client started from the agent folder.
    void EndClients();

    // Delivery settings.
    void ConfigureClient(DWORD mode, const std::wstring& clientOptions);
    void ConfigureWindow(const std::wstring& windowClass, const std::wstring& title);
    // The client's window by class and title, with clipboard mode's format
    // and message as kClipboardOptions gives them to the client.
    void ConfigureClipboardWindow(const std::wstring& format = kClientFormat);

    // A job with two EMF files, in folder (the agent folder by default); its
    // EMF files are always in the agent folder. Returns its path.
    std::wstring MakeJob(const std::wstring& name, int jobId, const std::wstring& extra = L"",
                         const std::wstring& folder = L"");
    std::vector<std::wstring> EmfFiles(const std::wstring& jobName) const;
    void HandOffJob(const std::wstring& jobPath);

    // The client's record file: every line, or those of one kind.
    std::vector<std::string> Records() const;
    std::vector<std::string> Records(const std::string& kind) const;
    bool WaitForRecord(const std::string& kind, size_t count = 1, DWORD timeoutMs = 15000) const;
    // "foreground" or "not-foreground": whether the client's window came to
    // the front after its delivery-th delivery ("" if it never said).
    std::string ForegroundAfter(int delivery) const;

    std::wstring folder_;
    std::wstring record_;
};
