// The "Direct Command" history at length: a history of a hundred thousand
// commands lists its newest in the box and goes back to the file whole, and a
// long command shows shortened in the list but whole in the field.
#include <initializer_list>

#include <gtk/gtk.h>
#include <wx/config.h>

#include "gui/CommandHistory.h"
#include "gui/SettingsValues.h"
#include "support/main_window.h"
#include "support/settings_store.h"

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kLongHistory = 10000; // the sanitizers make it ten times slower
#else
constexpr size_t kLongHistory = 100000;
#endif

wxArrayString Strings(std::initializer_list<wxString> texts)
{
    wxArrayString strings;
    for (const wxString& text : texts)
    {
        strings.Add(text);
    }
    return strings;
}

class CommandHistoryTest : public MainWindowTest
{
protected:
    // Closes the window, stores the history as a closing window would, and
    // starts the program again on the file.
    void RestartWith(const wxArrayString& commands)
    {
        CloseWindow();
        SettingsValues values = ReadSettingsValues(wxConfigBase::Get());
        values.commands = commands;
        WriteSettingsValues(wxConfigBase::Get(), values);
        vrxtest::ReopenSettingsStore();
        OpenWindow();
    }

    // What the next start reads.
    wxArrayString StoredCommands()
    {
        CloseWindow();
        return ReadSettingsValues(vrxtest::ReopenSettingsStore()).commands;
    }

    wxComboBox* Box() const { return m_frame->m_comboBoxCommand; }

    void EnterCommand(const wxString& text)
    {
        Box()->ChangeValue(text);
        vrxtest::SendCommand(Box()->GetEventHandler(), wxEVT_TEXT_ENTER, Box()->GetId(), Box());
        vrxtest::ProcessPendingEvents();
    }

    // As the user's choice in the pop-up: the toolkit's own selection, with
    // the signals it sends.
    void Choose(int item)
    {
        gtk_combo_box_set_active(GTK_COMBO_BOX(Box()->GetHandle()), item);
        vrxtest::ProcessPendingEvents();
    }
};

TEST_F(CommandHistoryTest, ALongHistoryListsItsNewestAndGoesBackToTheFileWhole)
{
    wxArrayString commands;
    for (size_t index = 0; index < kLongHistory; ++index)
    {
        commands.Add(wxString::Format("SENS:FREQ %zu", index));
    }
    RestartWith(commands);

    ASSERT_EQ(Box()->GetCount(), LISTED_COMMANDS);
    const size_t firstListed = kLongHistory - LISTED_COMMANDS;
    for (unsigned item = 0; item < LISTED_COMMANDS; ++item)
    {
        ASSERT_EQ(Box()->GetString(item), commands[firstListed + item]) << item;
    }
    EXPECT_EQ(Box()->GetValue(), commands[firstListed]);

    // A new command joins the list at its end and pushes the oldest listed
    // one out of it, not out of the history; a known one changes nothing.
    EnterCommand("*idn?");
    EnterCommand(commands[0]);
    EnterCommand(commands[kLongHistory - 1]);
    ASSERT_EQ(Box()->GetCount(), LISTED_COMMANDS);
    EXPECT_EQ(Box()->GetString(0), commands[firstListed + 1]);
    EXPECT_EQ(Box()->GetString(LISTED_COMMANDS - 1), "*idn?");

    commands.Add("*idn?");
    const wxArrayString stored = StoredCommands();
    EXPECT_EQ(stored.size(), commands.size());
    EXPECT_TRUE(stored == commands);
}

TEST_F(CommandHistoryTest, ALongCommandIsShortenedInTheListAndWholeInTheField)
{
    const wxString longCommand = "SYST:NAME \"" + wxString('x', 10000) + "\"";
    const wxString typedLong = "SYST:COMM \"" + wxString('y', 5000) + "\"";
    RestartWith(Strings({longCommand, "*idn?"}));

    const wxString listed =
        longCommand.Left(LISTED_COMMAND_LENGTH) + wxString::FromUTF8("\xe2\x80\xa6");
    EXPECT_EQ(Box()->GetString(0), listed);
    EXPECT_EQ(Box()->GetString(1), "*idn?");
    // Selected at the start.
    EXPECT_EQ(Box()->GetValue(), longCommand);

    Choose(1);
    EXPECT_EQ(Box()->GetValue(), "*idn?");
    Choose(0);
    EXPECT_EQ(Box()->GetValue(), longCommand);

    EnterCommand(typedLong);
    ASSERT_EQ(Box()->GetCount(), 3u);
    EXPECT_EQ(Box()->GetString(2).length(), LISTED_COMMAND_LENGTH + 1);
    Choose(2);
    EXPECT_EQ(Box()->GetValue(), typedLong);
    // Known by its whole text: not listed twice.
    EnterCommand(longCommand);
    EXPECT_EQ(Box()->GetCount(), 3u);

    EXPECT_TRUE(StoredCommands() == Strings({longCommand, "*idn?", typedLong}));
}

} // namespace
