// Shared set-up of the job end-to-end tests; see job_fixture.h.
#include "job_fixture.h"

std::wstring JobTest::MakeFolder(const std::wstring& name, std::initializer_list<const wchar_t*> programs)
{
    std::wstring folder = MakeAgentFolder(name, programs);
    // A failed copy only marks the test failed: the folder is still tracked and returned, so later
    // steps run without client.exe.
    EXPECT_TRUE(CopyProgram(folder, L"orstdisp.exe", L"client.exe"));
    Track(folder);
    return folder;
}

void JobTest::UseCommandLineClient(const std::wstring& folder)
{
    // Points at the client.exe that MakeFolder copied into folder, so MakeFolder must have been
    // called on that same folder first.
    SetMainString(L"Client Application", folder + L"\\client.exe");
    SetMainDword(L"Transfer Mode", 0);
}

bool JobTest::WaitForClient(const std::wstring& folder, const std::wstring& jobPath, DWORD timeoutMs)
{
    return WaitForStandInRecord(folder, L"client.exe", L"started", jobPath, timeoutMs);
}
