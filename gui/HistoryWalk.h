// Walking the command history in the command field with Up and Down, as a
// shell does: Up goes to older commands, newest first, Down back to newer
// ones and past the newest to the text that was being typed.
#pragma once

#include <cstddef>
#include <optional>

#include <wx/arrstr.h>
#include <wx/string.h>

class CHistoryWalk
{
public:
    // The text to show after a step; nothing when the step leads nowhere
    // (Up at the oldest command, Down while not walking).
    std::optional<wxString> Older(const wxArrayString& history, const wxString& field);
    std::optional<wxString> Newer(const wxArrayString& history);
    // Escape: the text that was being typed, when walking.
    std::optional<wxString> Restore();
    // The field now shows something the walk did not put there: typing,
    // a send, a choice from the list.
    void Forget() { m_place.reset(); }
    bool IsWalking() const { return m_place.has_value(); }
    // What the walk last put into the field.
    const wxString& Shown() const { return m_shown; }

private:
    // Commands back from the newest: 0 is the newest.
    std::optional<size_t> m_place;
    wxString m_typed;
    wxString m_shown;
};
