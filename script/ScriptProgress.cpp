/*
 * Builds the progress text piece by piece, leaving out parts that do not apply.
 */
#include "script/ScriptProgress.h"

std::string ScriptProgressText(const ScriptProgress& progress)
{
    if (!progress.IsRunning())
    {
        return std::string();
    }
    std::string text =
        "line " + std::to_string(progress.line) + " of " + std::to_string(progress.lines);
    // Pass 0 means no loop, so the text ends after the line count.
    if (progress.pass > 0)
    {
        text += ", pass " + std::to_string(progress.pass);
        if (progress.passes < ENDLESS_PASSES)
        {
            text += " of " + std::to_string(progress.passes);
        }
    }
    return text;
}
