// One INI line as the profile functions read it: what is a blank, where a
// line ends, what a section header names, how a key line splits. Every
// reader of such files in the agent (the language file, the section scan
// that gates the deletion of a job description file) keeps to these rules.
#pragma once

#include <stddef.h>

// A stretch of text; not terminated.
struct TextSpan {
    const wchar_t* start;
    size_t chars;
};

// The blanks dropped around lines, names and values: tab through CR, space
// and ^Z (the old end-of-file mark). Only these: UTF-8 never encodes another
// character with their bytes, so a character of any script stays.
bool IsIniBlank(unsigned unit);

// A line ends at CR or LF; a run of them ends one line and blank lines.
bool IsIniLineEnd(unsigned unit);

TextSpan TrimIniBlanks(TextSpan span);

// A name or a value ends at a null character, as the profile functions'
// strings do.
TextSpan CutAtNull(TextSpan span);

// The next line from *at, blanks around it dropped; *at moves past its line
// end.
TextSpan NextIniLine(const wchar_t* text, size_t chars, size_t* at);

// Section and key names are compared without regard to case, in every
// script (CompareStringOrdinal: one character for one, so "ß" is not "SS").
bool SameIniName(TextSpan a, TextSpan b);

// Whether a line (blanks around it dropped) is a section header: "[" first,
// the name up to the line's last "]" (what follows it is ignored), blanks
// around it dropped, cut at a null character.
bool ReadSectionHeader(TextSpan line, TextSpan* name);

// A key line: "name=value" split at its first "=", blanks around both
// dropped, each cut at a null character; false, and the whole line as the
// name, for a line without "=".
bool SplitKeyLine(TextSpan line, TextSpan* name, TextSpan* value);

// The same section header rule for a text too long to hold, fed one unit at
// a time: whether any line is a section header whose name is one of a few
// short names (compared without regard to case). A name longer than
// kMaxChars after its blanks are dropped and its cut made is none of them.
class SectionHeaderScan {
public:
    static constexpr size_t kMaxChars = 16;

    // names: terminated, each at most kMaxChars long, the list ends with
    // nullptr; kept, not copied.
    explicit SectionHeaderScan(const wchar_t* const* names);
    void Feed(unsigned unit);
    void EndOfText();  // the last line may lack its line end
    bool Found() const { return found_; }

private:
    void EndLine();

    enum State { kLineStart, kNameStart, kInName, kNotHeader };
    // What the current line has shown so far.
    struct Line {
        State state;
        wchar_t kept[kMaxChars];  // the first units after "[" and the blanks after it
        size_t length;            // how many units there are
        bool hasNull;
        size_t nullAt;            // where the first null among them is
        size_t lastNonBlank;      // the length up to the last unit that is no blank
        bool closed;              // a "]" was seen
        size_t closeAt;           // where the last "]" is
        size_t trimmedChars;      // the units before it, without the blanks at its end
    };
    const wchar_t* const* names_;
    Line line_ = {};
    bool found_ = false;
};
