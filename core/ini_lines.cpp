// The profile functions' line rules, for whole lines in memory and for a
// text fed one unit at a time.
#include "core/ini_lines.h"

#include <windows.h>

#include <wchar.h>

bool IsIniBlank(unsigned unit)
{
    return (unit >= L'\t' && unit <= L'\r') || unit == L' ' || unit == 0x1A;
}

bool IsIniLineEnd(unsigned unit)
{
    return unit == L'\r' || unit == L'\n';
}

TextSpan TrimIniBlanks(TextSpan span)
{
    while (span.chars > 0 && IsIniBlank(span.start[0])) {
        ++span.start;
        --span.chars;
    }
    while (span.chars > 0 && IsIniBlank(span.start[span.chars - 1]))
        --span.chars;
    return span;
}

TextSpan CutAtNull(TextSpan span)
{
    // Only the first null counts; with no null, or an empty span, the span comes back unchanged.
    const wchar_t* null = wmemchr(span.start, L'\0', span.chars);
    if (null != nullptr)
        span.chars = static_cast<size_t>(null - span.start);
    return span;
}

// Blank lines are swallowed by the run of line ends: from 0 in "a\r\n\r\nb" the line is "a" and
// *at becomes 5; at *at == chars an empty span returns and *at stays.
TextSpan NextIniLine(const wchar_t* text, size_t chars, size_t* at)
{
    size_t start = *at;
    size_t end = start;
    while (end < chars && !IsIniLineEnd(text[end]))
        ++end;
    size_t next = end;
    while (next < chars && IsIniLineEnd(text[next]))
        ++next;
    *at = next;
    return TrimIniBlanks({text + start, end - start});
}

bool SameIniName(TextSpan a, TextSpan b)
{
    // An empty name equals only another empty one, settled before any comparison call.
    if (a.chars == 0 || b.chars == 0)
        return a.chars == b.chars;
    return CompareStringOrdinal(a.start, static_cast<int>(a.chars), b.start, static_cast<int>(b.chars), TRUE)
        == CSTR_EQUAL;
}

bool ReadSectionHeader(TextSpan line, TextSpan* name)
{
    if (line.chars == 0 || line.start[0] != L'[')
        return false;
    // Searching backward from the last unit, index 0 excluded, finds the last "]": "[a]x]" names
    // "a]x", and a lone "[" is no header.
    for (size_t i = line.chars - 1; i > 0; --i) {
        if (line.start[i] == L']') {
            *name = CutAtNull(TrimIniBlanks({line.start + 1, i - 1}));
            return true;
        }
    }
    return false;
}

bool SplitKeyLine(TextSpan line, TextSpan* name, TextSpan* value)
{
    const wchar_t* equals = wmemchr(line.start, L'=', line.chars);
    // Without "=" the value is left as the caller set it.
    if (equals == nullptr) {
        *name = CutAtNull(line);
        return false;
    }
    size_t nameChars = static_cast<size_t>(equals - line.start);
    *name = CutAtNull(TrimIniBlanks({line.start, nameChars}));
    *value = CutAtNull(TrimIniBlanks({equals + 1, line.chars - nameChars - 1}));
    return true;
}

SectionHeaderScan::SectionHeaderScan(const wchar_t* const* names) : names_(names) {}

void SectionHeaderScan::Feed(unsigned unit)
{
    // A line end closes the line whatever its state, so a line that never saw "]" adds nothing.
    if (IsIniLineEnd(unit)) {
        EndLine();
        return;
    }
    Line& line = line_;
    switch (line.state) {
    case kLineStart:
        if (!IsIniBlank(unit))
            line.state = unit == L'[' ? kNameStart : kNotHeader;
        return;
    case kNameStart:
        // Blanks right after "[" are not kept, so kept starts at the name's first unit.
        if (IsIniBlank(unit))
            return;
        line.state = kInName;
        break;
    case kInName:
        break;
    case kNotHeader:
        return;
    }
    // Within the brackets: only the first units are kept; where the name
    // ends is known at the line's end, by its last "]".
    if (unit == L']') {
        // Each "]" overwrites these, so the last one wins; trimmedChars is taken before the "]" is
        // counted. For "[ ab  ]": length 4 at the "]", lastNonBlank 2, so the name is "ab".
        line.closed = true;
        line.closeAt = line.length;
        line.trimmedChars = line.lastNonBlank;
    }
    if (unit == 0 && !line.hasNull) {
        line.hasNull = true;
        line.nullAt = line.length;
    }
    // Units past kMaxChars are counted but not stored; EndLine compares only when the name's
    // length fits in kept.
    if (line.length < kMaxChars)
        line.kept[line.length] = static_cast<wchar_t>(unit);
    ++line.length;
    if (!IsIniBlank(unit))
        line.lastNonBlank = line.length;
}

void SectionHeaderScan::EndOfText()
{
    EndLine();
}

void SectionHeaderScan::EndLine()
{
    const Line& line = line_;
    if (line.closed) {
        // A null before the last "]" cuts the name there: it is no blank, so
        // the trimmed name reaches past it.
        size_t chars = line.hasNull && line.nullAt < line.closeAt ? line.nullAt : line.trimmedChars;
        // found_ only ever turns true, so one matching header anywhere in the text is enough.
        for (const wchar_t* const* name = names_; chars <= kMaxChars && *name != nullptr; ++name)
            found_ = found_ || SameIniName({line.kept, chars}, {*name, wcslen(*name)});
    }
    line_ = Line{};
}
