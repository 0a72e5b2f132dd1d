// Reads a job's page list once: the section in one call, then every entry
// found by its key, so a long list costs its length, not its square.
#include "job/page_list.h"

#include <new>

#include <wchar.h>

namespace {

// Room for the longest list allowed: its entries at full length, and a few
// other keys beside them.
constexpr DWORD kMaxSectionChars = (kMaxJobPages + 64) * (kPathChars + 16);
constexpr DWORD kFirstSectionChars = 8192;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// Trims blanks at both ends of [*begin, *end).
void Trim(wchar_t** begin, wchar_t** end)
{
    while (*begin < *end && IsBlank(**begin))
        ++*begin;
    while (*end > *begin && IsBlank((*end)[-1]))
        --*end;
}

// The n of a key "File<n>" as "File%d" writes it (any case), or -1.
int PageIndexOfKey(const wchar_t* key, size_t chars)
{
    const size_t prefixChars = 4;  // "File"
    if (chars <= prefixChars || chars > prefixChars + 5 || _wcsnicmp(key, L"File", prefixChars) != 0)
        return -1;
    const wchar_t* digits = key + prefixChars;
    size_t digitChars = chars - prefixChars;
    if (digits[0] == L'0' && digitChars > 1)
        return -1;
    int n = 0;
    for (size_t i = 0; i < digitChars; ++i) {
        if (digits[i] < L'0' || digits[i] > L'9')
            return -1;
        n = n * 10 + (digits[i] - L'0');
    }
    return n;
}

// Reads the section into a buffer that grows until it holds it whole; the
// section's length, or 0 with *overLimit when it does not fit the bound.
DWORD ReadSection(const wchar_t* jobPath, std::unique_ptr<wchar_t[]>* section, bool* overLimit)
{
    for (DWORD chars = kFirstSectionChars;; chars = chars < kMaxSectionChars / 4 ? chars * 4 : kMaxSectionChars) {
        section->reset(new (std::nothrow) wchar_t[chars]);
        if (*section == nullptr)
            return 0;
        DWORD read = GetPrivateProfileSectionW(kEmfSection, section->get(), chars, jobPath);
        // A section that does not fit comes back cut, at two less than the buffer.
        if (read + 2 < chars)
            return read;
        if (chars == kMaxSectionChars) {
            *overLimit = true;
            return 0;
        }
    }
}

// Points pages at the entries of a "key=value" line each; the first entry
// of a key counts, as for the profile functions.
void IndexEntries(wchar_t* line, PageList* list)
{
    while (*line != L'\0') {
        wchar_t* next = line + wcslen(line) + 1;
        wchar_t* equals = wcschr(line, L'=');
        if (equals != nullptr) {
            wchar_t* keyEnd = equals;
            Trim(&line, &keyEnd);
            int n = PageIndexOfKey(line, static_cast<size_t>(keyEnd - line));
            if (n >= 0 && n < list->count && list->pages[static_cast<size_t>(n)] == nullptr) {
                wchar_t* value = equals + 1;
                wchar_t* valueEnd = next - 1;
                Trim(&value, &valueEnd);
                // Quotes around a value are not part of it.
                if (valueEnd - value >= 2 && (*value == L'"' || *value == L'\'') && valueEnd[-1] == *value) {
                    ++value;
                    --valueEnd;
                }
                *valueEnd = L'\0';
                list->pages[static_cast<size_t>(n)] = value;
            }
        }
        line = next;
    }
}

}  // namespace

bool ReadPageList(const wchar_t* jobPath, PageList* list)
{
    *list = PageList{};
    int count = static_cast<int>(GetPrivateProfileIntW(kEmfSection, kEmfCountKey, 0, jobPath));
    if (count <= 0)
        return true;
    if (count > kMaxJobPages) {
        list->overLimit = true;
        count = kMaxJobPages;
    }
    list->pages.reset(new (std::nothrow) const wchar_t*[static_cast<size_t>(count)]());
    if (list->pages == nullptr)
        return false;
    list->count = count;
    bool sectionOverLimit = false;
    DWORD chars = ReadSection(jobPath, &list->section, &sectionOverLimit);
    if (sectionOverLimit) {
        list->overLimit = true;
        return true;
    }
    if (list->section == nullptr)
        return false;
    list->section[chars] = L'\0';  // a second terminator after an empty section
    IndexEntries(list->section.get(), list);
    return true;
}

const wchar_t* PageAt(const PageList& list, int n)
{
    const wchar_t* page = n >= 0 && n < list.count ? list.pages[static_cast<size_t>(n)] : nullptr;
    return page != nullptr && page[0] != L'\0' ? page : nullptr;
}
