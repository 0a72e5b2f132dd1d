// Jobs that are not delivered: cancelled, badly configured, no window, no
// clipboard, no client. What is reported, which files stay, what the client
// and the user's clipboard see.
#include "delivery_fixture.h"

namespace {

const wchar_t kUserText[] = L"the user's own clipboard text";

}  // namespace

using DeliveryFailuresTest = DeliveryFixture;

// The preprocessor cancels silently: nothing reported, logged or deleted,
// nothing delivered; the next job goes through.
TEST_F(DeliveryFailuresTest, CancelledByThePreprocessorLeavesEverythingInPlace)
{
    Install(L"cancelled", true, true);
    ConfigureClient(ORSANTO_TRANSFER_COPYDATA, kWindowOptions);
    ConfigureWindow(kClientClass, L"");
    NotificationListener listener;
    StartAgentHere();
    ASSERT_TRUE(StartClient(kWindowOptions));

    std::wstring cancelled = MakeJob(L"cancelled", 1, L"[Test]\r\nPreprocessingResult=cancel\r\n");
    HandOffJob(cancelled);
    ASSERT_TRUE(WaitForLog(L"Preprocessing finished."));
    std::wstring next = MakeJob(L"next", 2);
    HandOffJob(next);
    ASSERT_TRUE(WaitForRecord("copydata"));

    std::vector<std::string> received = Records("copydata");
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(ExpectedBlockHex(AnsiText(next)), Field(received[0], "bytes"));
    EXPECT_TRUE(FileExists(cancelled));
    for (const std::wstring& emf : EmfFiles(L"cancelled"))
        EXPECT_TRUE(FileExists(emf));
    EXPECT_EQ(1u, CountLog(L"Starting converter."));
    EXPECT_EQ(1u, CountLog(L"Sending WM_COPYDATA."));
    EXPECT_TRUE(listener.Received().empty());
}

// No client application: 112 in every mode, even with the window open; the
// job description file is deleted, the EMF files stay, nothing is delivered.
TEST_F(DeliveryFailuresTest, NoClientApplicationReports112AndDeletesTheJobFile)
{
    Install(L"no-client");
    ConfigureClipboardWindow();
    NotificationListener listener;
    StartAgentHere();
    ASSERT_TRUE(StartClient(kClipboardOptions));

    const DWORD modes[] = {ORSANTO_TRANSFER_COPYDATA, ORSANTO_TRANSFER_CLIPBOARD, ORSANTO_TRANSFER_COMMAND_LINE};
    size_t n = 0;
    for (DWORD mode : modes) {
        ++n;
        SCOPED_TRACE(mode);
        SetMainString(L"Client Application", L"");
        SetMainDword(L"Transfer Mode", mode);
        std::wstring job = MakeJob(L"job" + std::to_wstring(n), static_cast<int>(n));
        HandOffJob(job);
        ASSERT_TRUE(listener.WaitForCount(112, n));
        EXPECT_TRUE(WaitForDeletion(job));
        for (const std::wstring& emf : EmfFiles(L"job" + std::to_wstring(n)))
            EXPECT_TRUE(FileExists(emf));
    }
    EXPECT_EQ(1u, Records("start").size());
    for (const char* kind : {"copydata", "clipboard", "commandline"})
        EXPECT_TRUE(Records(kind).empty()) << kind;
    EXPECT_EQ(0u, CountLog(L"Sending WM_COPYDATA."));
    EXPECT_EQ(0u, CountLog(L"Run client application."));
}

// Copy-data and clipboard mode need a class or a title: 111 by message box,
// job description file deleted, EMF files left, no client started.
TEST_F(DeliveryFailuresTest, NoWindowClassAndNoTitleReports111AndDeletesTheJobFile)
{
    Install(L"no-window-name");
    StartAgentHere(false);
    const DWORD modes[] = {ORSANTO_TRANSFER_COPYDATA, ORSANTO_TRANSFER_CLIPBOARD};
    int n = 0;
    for (DWORD mode : modes) {
        ++n;
        SCOPED_TRACE(mode);
        ConfigureClient(mode, kClipboardOptions);
        ConfigureWindow(L"", L"");
        std::wstring job = MakeJob(L"job" + std::to_wstring(n), n);
        HandOffJob(job);
        std::wstring text;
        ASSERT_TRUE(TakeMessageBox(&text));
        EXPECT_EQ(L"The Orsanto printer has not been properly configured. Please re-install the Orsanto software.",
                  text);
        EXPECT_TRUE(WaitForDeletion(job));
        for (const std::wstring& emf : EmfFiles(L"job" + std::to_wstring(n)))
            EXPECT_TRUE(FileExists(emf));
    }
    EXPECT_TRUE(Records().empty()) << "no client may be started";
    EXPECT_EQ(0u, CountLog(L"Starting converter."));
}

// Without the converter: 61456, the job description file is deleted, and
// the client still receives the (now dangling) path.
TEST_F(DeliveryFailuresTest, ConverterMissingReports61456AndStillDeliversThePath)
{
    Install(L"no-converter", false);
    ConfigureClient(ORSANTO_TRANSFER_COPYDATA, kWindowOptions);
    ConfigureWindow(kClientClass, L"");
    NotificationListener listener;
    StartAgentHere();
    ASSERT_TRUE(StartClient(kWindowOptions));

    std::wstring job = MakeJob(L"job", 5);
    HandOffJob(job);
    ASSERT_TRUE(listener.WaitFor(61456));
    ASSERT_TRUE(WaitForRecord("copydata"));
    EXPECT_EQ(ExpectedBlockHex(AnsiText(job)), Field(Records("copydata")[0], "bytes"));
    ASSERT_TRUE(WaitForRecord("job"));
    EXPECT_EQ("0", Field(Records("job")[0], "exists"));
    EXPECT_FALSE(FileExists(job));
    for (const std::wstring& emf : EmfFiles(L"job"))
        EXPECT_TRUE(FileExists(emf));
    EXPECT_EQ(1u, listener.Received().size());
}

// The EMF list went with the job description file, so a later clipboard
// failure has nothing to delete.
TEST_F(DeliveryFailuresTest, ConverterMissingThenClipboardFailureDeletesNoEmfFiles)
{
    Install(L"no-converter-clipboard", false);
    ConfigureClient(ORSANTO_TRANSFER_CLIPBOARD, kClipboardOptions);
    ConfigureWindow(kClientClass, L"");
    SetMainString(L"Clipboard Format", L"");
    NotificationListener listener;
    StartAgentHere();
    ASSERT_TRUE(StartClient(kClipboardOptions));

    std::wstring job = MakeJob(L"job", 6);
    HandOffJob(job);
    ASSERT_TRUE(listener.WaitFor(61456));
    ASSERT_TRUE(listener.WaitFor(61448));
    EXPECT_FALSE(FileExists(job));
    for (const std::wstring& emf : EmfFiles(L"job"))
        EXPECT_TRUE(FileExists(emf));
}

// Copy-data mode without a window to send to: 61447, every file left. A
// client that runs but never opens its window ends the wait when it exits.
TEST_F(DeliveryFailuresTest, CopyDataWithoutWindowReports61447AndLeavesTheFiles)
{
    Install(L"copydata-no-window");
    ConfigureWindow(kClientClass, L"");
    NotificationListener listener;
    StartAgentHere();

    struct Row {
        const char* what;
        std::wstring clientApplication;
    };
    const Row rows[] = {
        {"client never opens its window", ClientCommand(kWindowOptions + L" --no-window --exit-after-ms 1500")},
        {"client exits at once", ClientCommand(kWindowOptions + L" --exit-at-once")},
        {"client cannot start", folder_ + L"\\no-such-client.exe"},
    };
    size_t n = 0;
    for (const Row& row : rows) {
        ++n;
        SCOPED_TRACE(row.what);
        SetMainString(L"Client Application", row.clientApplication);
        SetMainDword(L"Transfer Mode", ORSANTO_TRANSFER_COPYDATA);
        std::wstring job = MakeJob(L"job" + std::to_wstring(n), static_cast<int>(n));
        HandOffJob(job);
        // Well below the poll's one-minute bound.
        ASSERT_TRUE(listener.WaitForCount(61447, n, 30000));
        EXPECT_TRUE(FileExists(job));
        for (const std::wstring& emf : EmfFiles(L"job" + std::to_wstring(n)))
            EXPECT_TRUE(FileExists(emf));
    }
    EXPECT_EQ(3u, CountLog(L"Sending WM_COPYDATA."));
    EXPECT_TRUE(Records("copydata").empty());
}

// A class or title that matches nothing: the client the agent starts opens
// a window, but not the one looked for; nothing is delivered.
TEST_F(DeliveryFailuresTest, TargetWindowThatMatchesNothingReports61447)
{
    Install(L"no-match");
    ConfigureClient(ORSANTO_TRANSFER_COPYDATA, kWindowOptions + L" --exit-after-ms 1500");
    NotificationListener listener;
    StartAgentHere();

    struct Row {
        const wchar_t* windowClass;
        const wchar_t* title;
    };
    const Row rows[] = {{L"NoSuchClass", L""}, {kClientClass, L"No such title"}};
    size_t n = 0;
    for (const Row& row : rows) {
        ++n;
        SCOPED_TRACE(n);
        ConfigureWindow(row.windowClass, row.title);
        std::wstring job = MakeJob(L"job" + std::to_wstring(n), static_cast<int>(n));
        HandOffJob(job);
        ASSERT_TRUE(listener.WaitForCount(61447, n, 30000));
        EXPECT_EQ(n, Records("window").size()) << "the client ran and opened its own window";
        EXPECT_TRUE(FileExists(job));
    }
    EXPECT_TRUE(Records("copydata").empty());
}

// The clipboard is held by someone else: 61449, nothing deleted, the user's
// clipboard content untouched, nothing posted.
TEST_F(DeliveryFailuresTest, ClipboardThatCannotBeOpenedReports61449)
{
    Install(L"clipboard-busy");
    ConfigureClient(ORSANTO_TRANSFER_CLIPBOARD, kClipboardOptions);
    ConfigureClipboardWindow();
    NotificationListener listener;
    StartAgentHere();
    ASSERT_TRUE(StartClient(kClipboardOptions));
    ASSERT_TRUE(PutUserTextOnClipboard(kUserText));

    std::wstring job = MakeJob(L"job", 3);
    // Held through a window: an open without one may be shared.
    ForegroundWindow holder;
    ASSERT_TRUE(OpenClipboard(holder.Handle()));
    HandOffJob(job);
    bool reported = listener.WaitFor(61449);
    CloseClipboard();
    ASSERT_TRUE(reported);

    EXPECT_EQ(kUserText, UserTextOnClipboard());
    EXPECT_TRUE(FileExists(job));
    for (const std::wstring& emf : EmfFiles(L"job"))
        EXPECT_TRUE(FileExists(emf));
    EXPECT_TRUE(Records("clipboard").empty());
}

// Clipboard managers and remote desktop sharing hold the clipboard for a
// moment: the agent waits for it rather than dropping the job.
TEST_F(DeliveryFailuresTest, ClipboardHeldForAMomentIsWaitedFor)
{
    Install(L"clipboard-moment");
    ConfigureClient(ORSANTO_TRANSFER_CLIPBOARD, kClipboardOptions);
    ConfigureClipboardWindow();
    NotificationListener listener;
    StartAgentHere();
    ASSERT_TRUE(StartClient(kClipboardOptions));

    std::wstring job = MakeJob(L"job", 4);
    ForegroundWindow holder;
    ASSERT_TRUE(OpenClipboard(holder.Handle()));
    HandOffJob(job);
    // The agent comes to the clipboard right after its converter; it gives
    // up only after about a second.
    ASSERT_TRUE(WaitForLog(L"Converter finished."));
    Sleep(200);
    CloseClipboard();
    ASSERT_TRUE(WaitForRecord("clipboard"));
    EXPECT_EQ(ExpectedBlockHex(AnsiText(job)), Field(Records("clipboard")[0], "bytes"));
    EXPECT_TRUE(listener.Received().empty());
}

// An empty "Clipboard Format" cannot be set: 61448 by message box, job
// description file and EMF files deleted. The user's clipboard is neither
// emptied nor held while the box is up.
TEST_F(DeliveryFailuresTest, ClipboardSetFailedReports61448AndDeletesTheJobButNotTheUsersClipboard)
{
    Install(L"clipboard-set-failed");
    ConfigureClient(ORSANTO_TRANSFER_CLIPBOARD, kClipboardOptions);
    ConfigureClipboardWindow(L"");
    StartAgentHere(false);
    ASSERT_TRUE(StartClient(kClipboardOptions));
    ASSERT_TRUE(PutUserTextOnClipboard(kUserText));

    std::wstring job = MakeJob(L"job", 4);
    HandOffJob(job);
    ASSERT_TRUE(WaitUntil([] { return FindMessageBox() != nullptr; }, 15000));
    EXPECT_EQ(kUserText, UserTextOnClipboard());  // opens it: the box does not hold it
    std::wstring text;
    ASSERT_TRUE(TakeMessageBox(&text));
    EXPECT_EQ(L"Failed to set clipboard data.", text);

    EXPECT_TRUE(WaitForDeletion(job));
    for (const std::wstring& emf : EmfFiles(L"job"))
        EXPECT_TRUE(WaitForDeletion(emf));
    EXPECT_EQ(kUserText, UserTextOnClipboard());
    EXPECT_TRUE(Records("clipboard").empty());
}

// Clipboard mode looks for the window once when the client is ready: a
// client without it gets 61447, the files are deleted, the user's
// clipboard is kept.
TEST_F(DeliveryFailuresTest, ClipboardWithoutWindowReports61447AndDeletesTheJob)
{
    Install(L"clipboard-no-window");
    ConfigureClient(ORSANTO_TRANSFER_CLIPBOARD, kWindowOptions + L" --no-window --exit-after-ms 5000");
    ConfigureClipboardWindow();
    NotificationListener listener;
    StartAgentHere();
    ASSERT_TRUE(PutUserTextOnClipboard(kUserText));

    std::wstring job = MakeJob(L"job", 8);
    HandOffJob(job);
    ASSERT_TRUE(listener.WaitFor(61447, 30000));
    EXPECT_TRUE(WaitForDeletion(job));
    for (const std::wstring& emf : EmfFiles(L"job"))
        EXPECT_TRUE(WaitForDeletion(emf));
    EXPECT_EQ(kUserText, UserTextOnClipboard());
    EXPECT_EQ(1u, Records("start").size());
}

// Command-line mode with a client that cannot start: 113, the job
// description file deleted, the EMF files left.
TEST_F(DeliveryFailuresTest, CommandLineClientThatCannotStartReports113)
{
    Install(L"commandline-failed");
    SetMainString(L"Client Application", folder_ + L"\\no-such-client.exe");
    SetMainDword(L"Transfer Mode", ORSANTO_TRANSFER_COMMAND_LINE);
    NotificationListener listener;
    StartAgentHere();

    std::wstring job = MakeJob(L"job", 10);
    HandOffJob(job);
    ASSERT_TRUE(listener.WaitFor(113));
    EXPECT_TRUE(WaitForDeletion(job));
    for (const std::wstring& emf : EmfFiles(L"job"))
        EXPECT_TRUE(FileExists(emf));
    EXPECT_TRUE(WaitForLog(L"Run client application."));
}

// A path the ANSI code page cannot carry and that has no short form (the
// missing converter took the file with it) is never handed over garbled:
// the agent logs it and reports 61447 instead; the user's clipboard stays.
TEST_F(DeliveryFailuresTest, PathWithoutAnyAnsiFormIsReportedNotDeliveredWrong)
{
    Install(L"no-ansi-form", false);
    ConfigureClipboardWindow();
    NotificationListener listener;
    StartAgentHere();
    ASSERT_TRUE(StartClient(kClipboardOptions));
    ASSERT_TRUE(PutUserTextOnClipboard(kUserText));

    const DWORD modes[] = {ORSANTO_TRANSFER_COPYDATA, ORSANTO_TRANSFER_CLIPBOARD};
    size_t n = 0;
    for (DWORD mode : modes) {
        ++n;
        SCOPED_TRACE(mode);
        ConfigureClient(mode, kClipboardOptions);
        std::wstring name = L"job" + std::to_wstring(n) + L"-\u2713\u4E2D\u6587";
        std::wstring job = MakeJob(name, static_cast<int>(n));
        if (!AnsiText(job).empty())
            GTEST_SKIP() << "the ANSI code page carries every path here";
        HandOffJob(job);
        ASSERT_TRUE(listener.WaitForCount(61447, n));
        EXPECT_EQ(n, listener.Count(61456));
        EXPECT_TRUE(LogContains(L"The job path cannot be handed over in the ANSI code page: " + job));
        for (const std::wstring& emf : EmfFiles(name))
            EXPECT_TRUE(FileExists(emf));
    }
    EXPECT_EQ(kUserText, UserTextOnClipboard());
    EXPECT_TRUE(Records("copydata").empty());
    EXPECT_TRUE(Records("clipboard").empty());
}
