#pragma once

#include <cstdio>

// The rows every benchmark prints: what was measured beside its anchor from the same run,
// the ratio, the aim and whether it is met.

// A figure where less is better, against an anchor: met when value / anchor <= aim, and
// failed with `fault` as its verdict when the figure does not measure what it claims.
inline bool ratioRow(const char *what, double value, double anchor, const char *unit, double aim,
                     const char *fault = nullptr)
{
    const bool measured = value >= 0 && anchor > 0;
    const double ratio = measured ? value / anchor : -1;
    const bool meets = measured && ratio <= aim && !fault;
    std::printf("  %-50s %10.1f %-6s anchor %10.1f %-6s %6.2fx  aim <= %.2fx  %s\n", what, value, unit, anchor, unit,
                ratio, aim,
                fault       ? fault
                    : meets ? "meets"
                            : "MISSES");
    std::fflush(stdout);
    return meets;
}

// A figure with a bound of its own (at most or at least), printed beside its anchor when it has one.
inline bool boundRow(const char *what, double value, double anchor, const char *unit, double bound, bool atLeast)
{
    const bool measured = value >= 0;
    const bool meets = measured && (atLeast ? value >= bound : value <= bound);
    if (anchor > 0)
        std::printf("  %-50s %10.1f %-6s anchor %10.1f %-6s %6.2fx  aim %s %.0f %s  %s\n", what, value, unit, anchor,
                    unit, measured ? value / anchor : -1, atLeast ? ">=" : "<=", bound, unit,
                    meets ? "meets" : "MISSES");
    else
        std::printf("  %-50s %10.1f %-6s %32s  aim %s %.0f %s  %s\n", what, value, unit, "",
                    atLeast ? ">=" : "<=", bound, unit, meets ? "meets" : "MISSES");
    std::fflush(stdout);
    return meets;
}
