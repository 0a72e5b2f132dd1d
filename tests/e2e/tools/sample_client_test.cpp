// The sample and the minimal client as programs: the sample client opens a
// job's pages only where the client header says they are on a local drive
// and shows every entry it skips; neither reads a job description file that
// is not on one. A pipe served here under names the rule refuses tells
// whether anything opened it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "orsanto/client.h"
#include "support/files.h"
#include "support/job_files.h"
#include "support/processes.h"
#include "support/text.h"
#include "support/wait.h"
#include "support/window_text.h"

namespace {

constexpr DWORD kShownTimeoutMs = 20000;
constexpr DWORD kEndTimeoutMs = 10000;
constexpr wchar_t kSampleClient[] = L"orsanto-sample-client.exe";
constexpr wchar_t kSampleClass[] = L"OrsantoSampleClient";
constexpr wchar_t kMinimalClient[] = L"orsanto-minimal-client.exe";
constexpr wchar_t kMinimalClass[] = L"MinimalOrsantoClient";

// A named pipe server waiting for one client; Connected says whether any
// program has opened the pipe since.
class PipeServer {
public:
    explicit PipeServer(const std::wstring& name)
    {
        std::wstring path = L"\\\\.\\pipe\\" + name;
        pipe_ = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096,
                                 4096, 0, nullptr);
        overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (pipe_ == INVALID_HANDLE_VALUE || overlapped_.hEvent == nullptr)
            return;
        if (ConnectNamedPipe(pipe_, &overlapped_))
            listening_ = true;
        else if (GetLastError() == ERROR_PIPE_CONNECTED)
            connectedEarly_ = listening_ = true;
        else
            listening_ = GetLastError() == ERROR_IO_PENDING;
    }
    ~PipeServer()
    {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            CancelIo(pipe_);
            CloseHandle(pipe_);
        }
        if (overlapped_.hEvent != nullptr)
            CloseHandle(overlapped_.hEvent);
    }
    bool Listening() const { return listening_; }
    bool Connected() const { return connectedEarly_ || WaitForSingleObject(overlapped_.hEvent, 0) == WAIT_OBJECT_0; }

private:
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped_ = {};
    bool listening_ = false;
    bool connectedEarly_ = false;
};

class SampleClientTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (client_.hProcess == nullptr)
            return;
        HWND window = FindWindowW(windowClass_, nullptr);
        if (window != nullptr)
            PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(client_.hProcess, kEndTimeoutMs) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the client did not end when its window was closed";
            TerminateProcess(client_.hProcess, 1);
        }
        CloseHandle(client_.hProcess);
        CloseHandle(client_.hThread);
    }

    // Starts a client (a program in BinDir) with arguments and waits for its
    // window, of windowClass.
    HWND StartClient(const wchar_t* program, const wchar_t* windowClass, const std::wstring& arguments)
    {
        HWND window = nullptr;
        windowClass_ = windowClass;
        if (!StartProcess(BinDir() + L"\\" + program, arguments, &client_))
            return nullptr;
        WaitUntil([&] { return (window = FindWindowW(windowClass, nullptr)) != nullptr; }, kShownTimeoutMs);
        return window;
    }

    PROCESS_INFORMATION client_ = {};
    const wchar_t* windowClass_ = kSampleClass;
};

bool WaitUntilShown(const std::wstring& part, std::wstring* shown)
{
    return WaitUntil([&] { return (*shown = SampleClientShows()).find(part) != std::wstring::npos; },
                     kShownTimeoutMs);
}

}  // namespace

TEST_F(SampleClientTest, OpensOnlyPagesOnALocalDriveAndShowsWhatItSkips)
{
    std::wstring pipeName = L"orsanto-sample-page-" + std::to_wstring(GetCurrentProcessId());
    PipeServer server(pipeName);
    ASSERT_TRUE(server.Listening());
    std::wstring folder = MakeTestFolder(L"sample-client-pages");
    std::wstring page = folder + L"\\page1.emf";
    ASSERT_TRUE(WriteEmfFile(page));
    // Every entry but the first names the pipe, another host, a device or a
    // stream; the last is too long for any path, cut short as it is read.
    const std::vector<std::wstring> refused = {
        L"\\\\.\\pipe\\" + pipeName,
        L"\\\\?\\pipe\\" + pipeName,
        L"\\??\\pipe\\" + pipeName,
        L"//./pipe/" + pipeName,
        L"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\" + pipeName,
        L"\\\\printhost\\spool\\page2.emf",
        L"\\\\?\\UNC\\printhost\\spool\\page3.emf",
        folder + L"\\nul.emf",
        page + L":hidden",
        L"page1.emf",
    };
    std::wstring tooLong = folder + L"\\" + std::wstring(40000, L'p') + L".emf";
    std::wstring list = L"[EMF]\r\nCount=" + std::to_wstring(refused.size() + 2) + L"\r\nFile0=" + page + L"\r\n";
    for (size_t i = 0; i < refused.size(); ++i)
        list += L"File" + std::to_wstring(i + 1) + L"=" + refused[i] + L"\r\n";
    list += L"File" + std::to_wstring(refused.size() + 1) + L"=" + tooLong + L"\r\n";
    std::wstring job = folder + L"\\job.ini";
    ASSERT_TRUE(WriteFileText(job, L"[Document]\r\nJobID=77\r\n" + list));

    ASSERT_NE(nullptr, StartClient(kSampleClient, kSampleClass, job));
    std::wstring shown;
    ASSERT_TRUE(WaitUntilShown(L"EMF files: " + std::to_wstring(refused.size() + 2) + L"\r\n", &shown))
        << Utf8(shown);
    EXPECT_NE(std::wstring::npos, shown.find(L"\r\n    " + page + L"\r\n")) << Utf8(shown);
    for (const std::wstring& entry : refused)
        EXPECT_NE(std::wstring::npos, shown.find(L"\r\n    skipped: not a local drive path: " + entry + L"\r\n"))
            << Utf8(entry) << "\n" << Utf8(shown);
    EXPECT_NE(std::wstring::npos, shown.find(L"\r\n    skipped: too long for a path: " + folder + L"\\ppp"))
        << Utf8(shown);
    EXPECT_FALSE(server.Connected()) << "the sample client opened a page on the pipe";

    // The pipe tells an open: this test's own opens it.
    HANDLE opened = CreateFileW((L"\\\\.\\pipe\\" + pipeName).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, opened);
    EXPECT_TRUE(WaitUntil([&] { return server.Connected(); }, kShownTimeoutMs));
    if (opened != INVALID_HANDLE_VALUE)
        CloseHandle(opened);
}

// Any program can hand the sample client a path: one that is not on a local
// drive is refused with a word and never read, and a later job still shows.
TEST_F(SampleClientTest, ReadsNoJobFileThatIsNotOnALocalDrive)
{
    std::wstring pipeName = L"orsanto-sample-job-" + std::to_wstring(GetCurrentProcessId());
    PipeServer server(pipeName);
    ASSERT_TRUE(server.Listening());
    std::wstring pipeJob = L"\\\\.\\pipe\\" + pipeName;
    HWND window = StartClient(kSampleClient, kSampleClass, pipeJob);
    ASSERT_NE(nullptr, window);
    std::wstring shown;
    EXPECT_TRUE(WaitUntilShown(L"A job path that is not a local drive path was ignored: " + pipeJob, &shown))
        << Utf8(shown);
    EXPECT_FALSE(server.Connected()) << "the sample client opened the job path on the pipe";

    std::wstring folder = MakeTestFolder(L"sample-client-job");
    std::wstring job = WriteJobFile(folder, L"job.ini", 78, {folder + L"\\page1.emf"});
    ASSERT_FALSE(job.empty());
    std::string block(ORSANTO_PAYLOAD_BYTES, '\0');
    std::string ansi = AnsiText(job);
    ASSERT_FALSE(ansi.empty());
    block.replace(0, ansi.size(), ansi);
    COPYDATASTRUCT record = {1, ORSANTO_PAYLOAD_BYTES, &block[0]};
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_ABORTIFHUNG,
                        kShownTimeoutMs, &result);
    EXPECT_TRUE(WaitUntilSampleClientShowsJob(L"Received by copy-data message: " + job, 78, 1, kShownTimeoutMs,
                                              &shown))
        << Utf8(shown);
}

// The guide's example, which people copy, refuses such a path just as well.
TEST_F(SampleClientTest, TheMinimalClientReadsNoJobFileThatIsNotOnALocalDrive)
{
    std::wstring pipeName = L"orsanto-minimal-job-" + std::to_wstring(GetCurrentProcessId());
    PipeServer server(pipeName);
    ASSERT_TRUE(server.Listening());
    HWND window = StartClient(kMinimalClient, kMinimalClass, L"\\\\.\\pipe\\" + pipeName);
    ASSERT_NE(nullptr, window);
    std::wstring shown;
    EXPECT_TRUE(WaitUntil([&] { return (shown = TextOfWindow(window)) == L"Not a job path: not on a local drive"; },
                          kShownTimeoutMs))
        << Utf8(shown);
    EXPECT_FALSE(server.Connected()) << "the minimal client opened the job path on the pipe";
}
