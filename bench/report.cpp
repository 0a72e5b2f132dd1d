// What the bench prints; see report.h.
#include "report.h"

#include <stdarg.h>
#include <stdio.h>

std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // vsnprintf writes at most 511 characters plus the terminator, so a longer text is cut off.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

std::string SpreadText(const Spread& agent, const Spread& baseline, const char* unit)
{
    return Format("agent %.3g-%.3g, baseline %.3g-%.3g %s (p10-p90)", agent.low, agent.high, baseline.low,
                  baseline.high, unit);
}

void PrintFigure(const Figure& f)
{
    // A figure with the information-only goal prints "-" whatever met holds; any other goal prints
    // yes or no.
    const char* met = f.goal == kInformationOnly ? "-" : f.met ? "yes" : "no";
    printf("result\t%s\t%s\t%.4g\t%.4g\t%s\t%.3f\t%.3f\t%.3f\t%s\t%s\n", f.name.c_str(), f.what.c_str(), f.agent,
           f.baseline, f.spread.c_str(), f.ratio, f.ratioLow, f.ratioHigh, f.goal.c_str(), met);
    // Each line is flushed as soon as it is printed, so a script reading the output gets it at
    // once rather than when the buffer fills.
    fflush(stdout);
}

void PrintStep(const std::string& name, const Spread& micros, const std::string& note)
{
    printf("step\t%s\t%.1f\t%.1f\t%.1f\t%s\n", name.c_str(), micros.median, micros.low, micros.high, note.c_str());
    fflush(stdout);
}

void PrintNote(const std::string& title, const std::string& text)
{
    printf("note\t%s\t%s\n", title.c_str(), text.c_str());
    fflush(stdout);
}
