// Files and folders of tests, benchmarks and test programs; see files.h.
#include "support/files.h"

#include <filesystem>

#include "core/scoped.h"
#include "support/unix_side.h"
#include "support/wait.h"

namespace {

const wchar_t kTestRoot[] = L"C:\\orsanto-tests";
constexpr DWORD kReadChunkBytes = 65536;

std::wstring FileNameOf(const std::wstring& path)
{
    // With no backslash, npos + 1 wraps to 0 and the whole string is returned.
    return path.substr(path.find_last_of(L'\\') + 1);
}

}  // namespace

std::wstring OwnPath()
{
    // A path longer than MAX_PATH is cut by GetModuleFileNameW: grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A truncated result returns the full buffer size, so the size is doubled until the name
        // fits. Example: 260 grows to 520.
        DWORD chars = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        // 0 means the call failed, which yields an empty path.
        if (chars == 0)
            return L"";
        if (chars < path.size()) {
            path.resize(chars);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring OwnFileName()
{
    return FileNameOf(OwnPath());
}

std::wstring BinDir()
{
    std::wstring path = OwnPath();
    // The folder is returned without a trailing backslash.
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring MakeTestFolder(const std::wstring& name)
{
    std::wstring folder = std::wstring(kTestRoot) + L"\\" + name;
    // The folder is removed first so that it starts empty. A creation error is ignored, and the
    // path is returned regardless.
    DeleteFolderTree(folder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

void DeleteFolderTree(const std::wstring& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    // The library's removal stops at a path beyond MAX_PATH; under Wine the
    // Unix side removes what is left, Unix links included.
    std::wstring unixPath;
    // The Unix step is skipped when nothing is left or UnixPath gives no path.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES || (unixPath = UnixPath(path)).empty())
        return;
    // A marker path beside the folder is handed to RunUnixCommands and deleted afterwards.
    std::wstring marker = path + L".removed";
    RunUnixCommands(L"rm -rf '" + unixPath + L"'", marker);
    DeleteFileW(marker.c_str());
}

bool CopyProgram(const std::wstring& folder, const std::wstring& fileName, const std::wstring& asName)
{
    std::wstring target = folder + L"\\" + (asName.empty() ? fileName : asName);
    return CopyFileW((BinDir() + L"\\" + fileName).c_str(), target.c_str(), FALSE /* overwrite */) != FALSE;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS empties an existing file. No sharing is allowed while it is written.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file.IsValid())
        return false;
    DWORD written = 0;
    // A short write counts as failure.
    return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written == bytes.size();
}

bool WriteFileText(const std::wstring& path, const std::wstring& text)
{
    // The characters are appended as raw wchar_t bytes after the mark.
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return WriteFileBytes(path, bytes);
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    // Every kind of sharing is allowed, so a file others hold open for writing or deleting can
    // still be read.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return bytes;
    std::string buffer(kReadChunkBytes, '\0');
    DWORD read = 0;
    // The file is read in 64 KiB chunks until a read returns nothing or fails. On a failure, what
    // was read so far is kept.
    while (ReadFile(file.Get(), &buffer[0], kReadChunkBytes, &read, nullptr) && read > 0)
        bytes.append(buffer, 0, read);
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WaitForDeletion(const std::wstring& path, DWORD timeoutMs)
{
    return WaitUntil([&] { return !FileExists(path); }, timeoutMs);
}
