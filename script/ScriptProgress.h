// Where a running script is, as the scripting page shows it: the line of the
// script text under way and, inside a loop, the innermost loop's pass. Plain
// values, so that the engine hands them out and the text is made without a
// window.
#pragma once

#include <cstdint>
#include <string>

struct ScriptProgress
{
    // The line of the script text, from 1 as the text box counts; 0 when no
    // script runs.
    int line = 0;
    // How many lines the script text had that the line was sent from.
    int lines = 0;
    // The innermost loop's pass, from 1 up to passes; 0 outside a loop.
    int64_t pass = 0;
    int64_t passes = 0;

    bool IsRunning() const { return line > 0; }
};

inline bool operator==(const ScriptProgress& a, const ScriptProgress& b)
{
    return a.line == b.line && a.lines == b.lines && a.pass == b.pass && a.passes == b.passes;
}

inline bool operator!=(const ScriptProgress& a, const ScriptProgress& b)
{
    return !(a == b);
}

// A loop of this many passes or more outlasts anyone's wait (eleven days at a
// pass a millisecond): its pass shows without the count, which would only be
// a row of digits.
constexpr int64_t ENDLESS_PASSES = 1000000000;

// "line 4 of 12", inside a loop "line 4 of 12, pass 2 of 5"; empty when no
// script runs.
std::string ScriptProgressText(const ScriptProgress& progress);
