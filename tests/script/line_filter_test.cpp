// What a script line becomes before the engine queues it.
#include <gtest/gtest.h>

#include "script/ScriptEngine.h"

namespace
{

struct FilterCase
{
    const char* input;
    bool accepted;
    const char* stored; // the line as queued; unused when dropped
};

const FilterCase kFilterCases[] = {
    {"*RST", true, "*RST"},
    {"meas:val? ", true, "meas:val?"},
    {"*idn?\r\n", true, "*idn?"},
    // Comments.
    {"*rst // reset first", true, "*rst"},
    {"*rst//no blank needed", true, "*rst"},
    {"*rst \t// blanks and tab before the comment go too", true, "*rst"},
    {"// a whole comment line", false, ""},
    {"*cls # note", true, "*cls"},
    {"*ese #H3C", true, "*ese"},
    {"*ese#H3C", true, "*ese#H3C"},
    {"*cls # note // later", true, "*cls # note"},
    {"a // b # c", true, "a"},
    {" # note", false, ""},
    // A blank first drops the line; a tab does not.
    {" *rst", false, ""},
    {"  *rst", false, ""},
    {"\t*rst", true, "*rst"},
    {"\t \t*rst\t", true, "*rst"},
    {"", false, ""},
    {"\t", false, ""},
    {"\t// comment after a tab", false, ""},
    // Note characters.
    {";note", false, ""},
    {"\t; note", false, ""},
    {"'note", false, ""},
    {"/note", false, ""},
    {"\t/note", false, ""},
    {"#tag", true, "#tag"},
    {"*cls;*ese 1", true, "*cls;*ese 1"},
    // Directives are lower-cased whole, argument included.
    {".LOOP 3", true, ".loop 3"},
    {".EndLoop", true, ".endloop"},
    {".Sleep 500MS", true, ".sleep 500ms"},
    {".HEX", true, ".hex"},
    {".Dec", true, ".dec"},
    {".CLEAR", true, ".clear"},
    {"\t.LoopX", true, ".loopx"},
    {".Loop 2 // twice", true, ".loop 2"},
    {" .loop 2", false, ""},
    // Any other dot line is a command, case kept.
    {".Foo Bar", true, ".Foo Bar"},
    {".LOO 2", true, ".LOO 2"},
    {".", true, "."},
};

TEST(LineFilter, EachLineIsDroppedOrQueuedAsFiltered)
{
    CScriptEngine engine(nullptr);
    size_t queued = 0;
    for (const FilterCase& c : kFilterCases)
    {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\"");
        wxString line = wxString::FromUTF8(c.input);
        EXPECT_EQ(CScriptEngine::CheckLine(line), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ(line.utf8_string(), c.stored);
        }

        // AddLine queues exactly what the filter accepts, at the end.
        engine.AddLine(wxString::FromUTF8(c.input));
        queued += c.accepted ? 1 : 0;
        ASSERT_EQ(engine.GetLines().size(), queued);
        if (c.accepted)
        {
            EXPECT_EQ(engine.GetLines().Last().utf8_string(), c.stored);
        }
    }
    // Without a session nothing is carried out.
    EXPECT_FALSE(engine.Step());
    EXPECT_EQ(engine.GetNext(), 0);
}

} // namespace
