// What a window of another process shows; see window_text.h.
#include "support/window_text.h"

#include "support/wait.h"

namespace {

constexpr UINT kTextTimeoutMs = 2000;
constexpr wchar_t kSampleClientClass[] = L"OrsantoSampleClient";  // its default class

}  // namespace

std::wstring TextOfWindow(HWND window)
{
    // An edit control of another process answers WM_GETTEXT only.
    wchar_t text[2048] = L"";
    DWORD_PTR chars = 0;
    // The call fails, and the text is empty, on a window that is hung or does not answer within 2
    // s. chars gets the number of characters copied without the terminator, at most 2047.
    if (window == nullptr
        || !SendMessageTimeoutW(window, WM_GETTEXT, ARRAYSIZE(text), reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, kTextTimeoutMs, &chars))
        return L"";
    return std::wstring(text, chars);
}

std::wstring TextOfChild(HWND parent, const wchar_t* childClass)
{
    HWND child = parent != nullptr ? FindWindowExW(parent, nullptr, childClass, nullptr) : nullptr;
    return child != nullptr ? TextOfWindow(child) : L"";
}

std::wstring SampleClientShows()
{
    // Finds the first top-level window of the sample client's class, then its first Edit child.
    // With no such window the parent is null, giving "".
    return TextOfChild(FindWindowW(kSampleClientClass, nullptr), L"Edit");
}

bool WaitUntilSampleClientShowsJob(const std::wstring& path, int jobId, size_t pages, DWORD timeoutMs,
                                   std::wstring* shown)
{
    // The CR LF on both sides keep "JobID: 1" from matching within "JobID: 12"; the page count is
    // matched the same way.
    const std::wstring parts[] = {path, L"\r\nJobID: " + std::to_wstring(jobId) + L"\r\n",
                                  L"\r\nEMF files: " + std::to_wstring(pages) + L"\r\n"};
    return WaitUntil(
        [&] {
            *shown = SampleClientShows();
            for (const std::wstring& part : parts) {
                if (shown->find(part) == std::wstring::npos)
                    return false;
            }
            return true;
        },
        timeoutMs);
}
