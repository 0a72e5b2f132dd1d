// What a window of another process shows; see window_text.h.
#include "support/window_text.h"

namespace {

constexpr UINT kTextTimeoutMs = 2000;
constexpr wchar_t kSampleClientClass[] = L"OrsantoSampleClient";  // its default class

}  // namespace

std::wstring TextOfWindow(HWND window)
{
    // An edit control of another process answers WM_GETTEXT only.
    wchar_t text[2048] = L"";
    DWORD_PTR chars = 0;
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
    return TextOfChild(FindWindowW(kSampleClientClass, nullptr), L"Edit");
}
