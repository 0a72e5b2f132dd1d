// Reading a value of the language file: a bounded read of the file, its
// decoding, and the profile functions' way of finding a section and a key
// (their line rules in core/ini_lines).
#include "core/language_file.h"

#include <string.h>
#include <wchar.h>

#include <memory>
#include <new>

#include "core/ini_lines.h"
#include "core/scoped.h"

namespace {

TextSpan WholeText(const wchar_t* text)
{
    return {text, wcslen(text)};
}

// The value of key in the first section named section. Lines before the
// first header form a section with an empty name. Only the first key of
// that name counts: false when it has no value.
bool FindValue(const wchar_t* text, size_t chars, TextSpan section, TextSpan key, TextSpan* value)
{
    bool inSection = section.chars == 0;
    for (size_t at = 0; at < chars;) {
        TextSpan line = NextIniLine(text, chars, &at);
        if (line.chars == 0)
            continue;
        TextSpan name = {};
        if (ReadSectionHeader(line, &name)) {
            if (inSection)
                return false;
            inSection = SameIniName(name, section);
            continue;
        }
        if (!inSection)
            continue;
        TextSpan found = {};
        bool hasValue = SplitKeyLine(line, &name, &found);
        if (SameIniName(name, key)) {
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
    while (chars > 0 && !IsIniLineEnd(text[chars - 1]))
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
    if (!FindValue(decoded.get(), chars, TrimIniBlanks(WholeText(section)), TrimIniBlanks(WholeText(key)), &value))
        return false;
    value = Unquoted(value);
    if (value.chars == 0)
        return false;
    CopyCut(value, text, textChars);
    return true;
}
