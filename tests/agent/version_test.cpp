// The agent's version block and manifest, read from the built executable.
#include <windows.h>
#include <winver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace {

// Rebuilt on every call from BinDir(), so each test reads the executable found in the current
// build output folder.
std::wstring AgentPath()
{
    return BinDir() + L"\\orsanto-agent.exe";
}

std::vector<BYTE> VersionInfo()
{
    // A size of zero means the file has no version resource or could not be read; either case,
    // like a failed GetFileVersionInfoW, ends in an empty vector that callers check before
    // querying.
    DWORD size = GetFileVersionInfoSizeW(AgentPath().c_str(), nullptr);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetFileVersionInfoW(AgentPath().c_str(), 0, size, info.data()))
        info.clear();
    return info;
}

std::wstring StringValue(std::vector<BYTE>& info, const wchar_t* name)
{
    wchar_t* value = nullptr;
    UINT length = 0;
    // Block 000004b0 is language 0 with code page 0x04b0 (1200), the same pair the Translation
    // check below expects, so only strings in that table are found.
    std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
    if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        return L"(missing)";
    // value points into info's buffer; the wstring copy is made before info can go away.
    return value;
}

}  // namespace

TEST(VersionBlock, IdentifiesTheAgent)
{
    std::vector<BYTE> info = VersionInfo();
    ASSERT_FALSE(info.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query "\\" returns a pointer into info for the fixed-size version record.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG puts its first argument in the low word, so MS 0x00030004 and LS 0x000A0000 read as
    // 3.4.10.0.
    EXPECT_EQ(MAKELONG(4, 3), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(0, 10), fixed->dwFileVersionLS);
    EXPECT_EQ(MAKELONG(4, 3), fixed->dwProductVersionMS);
    EXPECT_EQ(MAKELONG(0, 10), fixed->dwProductVersionLS);

    // A language-neutral, Unicode string table.
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    EXPECT_EQ(0, translation[0]);
    EXPECT_EQ(1200, translation[1]);
    EXPECT_EQ(L"Virtual Printer Agent", StringValue(info, L"FileDescription"));
    EXPECT_EQ(L"3.4.1", StringValue(info, L"FileVersion"));
    EXPECT_EQ(L"3.4.1", StringValue(info, L"ProductVersion"));
    EXPECT_EQ(L"Orsanto", StringValue(info, L"ProductName"));
}

TEST(VersionBlock, CarriesAManifestWithAnEmptyAssembly)
{
    // Loaded as a data file, only to read its resources, so none of the agent's code runs.
    HMODULE agent = LoadLibraryExW(AgentPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, agent);
    HRSRC resource = FindResourceW(agent, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(nullptr, resource);
    const char* data = static_cast<const char*>(LockResource(LoadResource(agent, resource)));
    // The copy is taken before FreeLibrary, because data points into the module's mapping and is
    // no longer valid once it is freed.
    std::string manifest(data, SizeofResource(agent, resource));
    FreeLibrary(agent);
    size_t open = manifest.find("<assembly");
    ASSERT_NE(std::string::npos, open);
    size_t openEnd = manifest.find('>', open);
    size_t close = manifest.find("</assembly>");
    ASSERT_NE(std::string::npos, close);
    // The text between the end of the opening tag and "</assembly>" must contain no '<', so no
    // child elements. For example, "<assembly ...>\r\n</assembly>" passes. On failure the whole
    // manifest is printed.
    EXPECT_EQ(std::string::npos, manifest.substr(openEnd + 1, close - openEnd - 1).find('<')) << manifest;
}
