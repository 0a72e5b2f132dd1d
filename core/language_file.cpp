// Reading a value of the language file: a bounded read of the file, its
// decoding, and the profile functions' way of finding a section and a key.
#include "core/language_file.h"

#include <string.h>
#include <wchar.h>

#include <memory>
#include <new>

#include "core/scoped.h"

namespace {

// A stretch of the decoded file or of a name; not terminated.
struct TextSpan {
    const wchar_t* start;
    size_t chars;
};

TextSpan WholeText(const wchar_t* text)
{
    return {text, wcslen(text)};
}

// The blanks the profile functions drop around lines, names and values (^Z,
// the old end-of-file mark, among them). Only these: UTF-8 never encodes
// another character with their bytes, so a character of any script stays.
bool IsProfileBlank(wchar_t c)
{
    return (c >= L'\t' && c <= L'\r') || c == L' ' || c == L'\x1A';
}

TextSpan Trimmed(TextSpan span)
{
    while (span.chars > 0 && IsProfileBlank(span.start[0])) {
        ++span.start;
        --span.chars;
    }
    while (span.chars > 0 && IsProfileBlank(span.start[span.chars - 1]))
        --span.chars;
    return span;
}

// A name or a value ends at a null character, as the profile functions'
// strings do.
TextSpan CutAtNull(TextSpan span)
{
    const wchar_t* null = wmemchr(span.start, L'\0', span.chars);
    if (null != nullptr)
        span.chars = static_cast<size_t>(null - span.start);
    return span;
}

// Section and key names are compared without regard to case.
bool SameName(TextSpan a, TextSpan b)
{
    if (a.chars == 0 || b.chars == 0)
        return a.chars == b.chars;
    return CompareStringOrdinal(a.start, static_cast<int>(a.chars), b.start, static_cast<int>(b.chars), TRUE) ==
           CSTR_EQUAL;
}

// The next line from *at, blanks around it dropped; *at moves past its line
// end. A line ends at any run of CR and LF.
TextSpan NextLine(const wchar_t* text, size_t chars, size_t* at)
{
    size_t start = *at;
    size_t end = start;
    while (end < chars && text[end] != L'\n' && text[end] != L'\r')
        ++end;
    size_t next = end;
    while (next < chars && (text[next] == L'\n' || text[next] == L'\r'))
        ++next;
    *at = next;
    return Trimmed({text + start, end - start});
}

// The name of a section header "[name]", up to the line's last "]" (what
// follows it is ignored), blanks around it dropped; false for any other
// line.
bool IsSectionHeader(TextSpan line, TextSpan* name)
{
    if (line.chars == 0 || line.start[0] != L'[')
        return false;
    for (size_t i = line.chars - 1; i > 0; --i) {
        if (line.start[i] == L']') {
            *name = CutAtNull(Trimmed({line.start + 1, i - 1}));
            return true;
        }
    }
    return false;
}

// A key line: "name=value" split at its first "=", blanks around both
// dropped; a line without "=" is a name without a value.
bool SplitKeyLine(TextSpan line, TextSpan* name, TextSpan* value)
{
    const wchar_t* equals = wmemchr(line.start, L'=', line.chars);
    if (equals == nullptr) {
        *name = CutAtNull(line);
        return false;
    }
    size_t nameChars = static_cast<size_t>(equals - line.start);
    *name = CutAtNull(Trimmed({line.start, nameChars}));
    *value = CutAtNull(Trimmed({equals + 1, line.chars - nameChars - 1}));
    return true;
}

// The value of key in the first section named section. Lines before the
// first header form a section with an empty name. Only the first key of
// that name counts: false when it has no value.
bool FindValue(const wchar_t* text, size_t chars, TextSpan section, TextSpan key, TextSpan* value)
{
    bool inSection = section.chars == 0;
    for (size_t at = 0; at < chars;) {
        TextSpan line = NextLine(text, chars, &at);
        if (line.chars == 0)
            continue;
        TextSpan name = {};
        if (IsSectionHeader(line, &name)) {
            if (inSection)
                return false;
            inSection = SameName(name, section);
            continue;
        }
        if (!inSection)
            continue;
        TextSpan found = {};
        bool hasValue = SplitKeyLine(line, &name, &found);
        if (SameName(name, key)) {
            *value = found;
            return hasValue;
        }
    }
    return false;
}

// One pair of quotes, double or single, around a value is dropped.
TextSpan Unquoted(TextSpan value)
{
    if (value.chars >= 2 && (value.start[0] == L'"' || value.start[0] == L'\'') &&
        value.start[value.chars - 1] == value.start[0])
        return {value.start + 1, value.chars - 2};
    return value;
}

// Copies value into text, cut to fit; a cut never splits a surrogate pair.
void CopyCut(TextSpan value, wchar_t* text, size_t textChars)
{
    size_t chars = value.chars;
    if (chars >= textChars) {
        chars = textChars - 1;
        if (chars > 0 && IS_HIGH_SURROGATE(value.start[chars - 1]))
            --chars;
    }
    wmemcpy(text, value.start, chars);
    text[chars] = L'\0';
}

// Reads the start of the file, at most maxBytes, into *bytes (allocated
// here); *more tells whether the file goes on. False when it cannot be
// opened or read, or is empty.
bool ReadFileStart(const wchar_t* path, DWORD maxBytes, std::unique_ptr<char[]>* bytes, DWORD* count, bool* more)
{
    ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size = {};
    if (!file.IsValid() || GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.Get(), &size) ||
        size.QuadPart <= 0)
        return false;
    DWORD capacity = size.QuadPart < maxBytes ? static_cast<DWORD>(size.QuadPart) : maxBytes;
    bytes->reset(new (std::nothrow) char[capacity]);
    if (!*bytes)
        return false;
    *count = 0;
    while (*count < capacity) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes->get() + *count, capacity - *count, &read, nullptr))
            return false;
        if (read == 0)
            break;
        *count += read;
    }
    // The file may have grown since its size was taken.
    char next = 0;
    DWORD read = 0;
    *more = ReadFile(file.Get(), &next, 1, &read, nullptr) && read == 1;
    return *count > 0;
}

// Decodes the file's bytes into text, which holds count characters; returns
// the number of characters. UTF-8 unless the UTF-16LE byte-order mark says
// otherwise; bytes that are not UTF-8 become U+FFFD.
size_t DecodeFileText(const char* bytes, DWORD count, wchar_t* text)
{
    if (count >= 2 && memcmp(bytes, "\xFF\xFE", 2) == 0) {
        size_t chars = (count - 2) / sizeof(wchar_t);
        memcpy(text, bytes + 2, chars * sizeof(wchar_t));
        return chars;
    }
    if (count >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        count -= 3;
    }
    if (count == 0)
        return 0;
    int chars = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(count), text, static_cast<int>(count));
    return chars > 0 ? static_cast<size_t>(chars) : 0;
}

// Of a file longer than what was read only whole lines count: the last
// line read may be cut.
size_t WholeLines(const wchar_t* text, size_t chars)
{
    while (chars > 0 && text[chars - 1] != L'\n' && text[chars - 1] != L'\r')
        --chars;
    return chars;
}

}  // namespace

bool ReadLanguageValue(const wchar_t* path, const wchar_t* section, const wchar_t* key, wchar_t* text,
                       size_t textChars)
{
    if (textChars == 0)
        return false;
    text[0] = L'\0';

    std::unique_ptr<char[]> bytes;
    DWORD count = 0;
    bool more = false;
    if (!ReadFileStart(path, kLanguageFileMaxBytes, &bytes, &count, &more))
        return false;
    // UTF-8 gives at most one character a byte, UTF-16 one for two.
    std::unique_ptr<wchar_t[]> decoded(new (std::nothrow) wchar_t[count]);
    if (!decoded)
        return false;
    size_t chars = DecodeFileText(bytes.get(), count, decoded.get());
    bytes.reset();
    if (more)
        chars = WholeLines(decoded.get(), chars);

    TextSpan value = {};
    if (!FindValue(decoded.get(), chars, Trimmed(WholeText(section)), Trimmed(WholeText(key)), &value))
        return false;
    value = Unquoted(value);
    if (value.chars == 0)
        return false;
    CopyCut(value, text, textChars);
    return true;
}
