// What the bench prints: one tab-separated "result" line per figure,
// "step" lines of the profile, which scripts/bench.sh turns into tables, and
// "note" lines it lists as they are.
#pragma once

#include <string>

#include "stats.h"

// printf into a std::string (texts of the result lines).
std::string Format(const char* format, ...);

// "agent p10-p90, baseline p10-p90 <unit> (p10-p90)".
std::string SpreadText(const Spread& agent, const Spread& baseline, const char* unit);

// One row of the result table. ratioLow/High give the spread of the ratio
// over blocks or rounds of the run.
struct Figure {
    std::string name;
    std::string what;       // unit of the agent and baseline values
    double agent;
    double baseline;
    std::string spread;     // spread of the two values, as text
    double ratio;
    double ratioLow;
    double ratioHigh;
    std::string goal;       // as printed, e.g. "<= 1.10"
    bool met;
};
// The goal of a figure held against no goal: its baseline skips work the
// design requires, so it is printed for information ("met" reads "-").
constexpr char kInformationOnly[] = "information";
void PrintFigure(const Figure& figure);

// A line of the step profile, in microseconds unless the name says otherwise.
void PrintStep(const std::string& name, const Spread& micros, const std::string& note);

// A line of information beside the figures (what a process has loaded).
void PrintNote(const std::string& title, const std::string& text);
