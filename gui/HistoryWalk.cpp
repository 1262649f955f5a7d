/*
 * Steps a position through a history passed in on each call, saving the typed text on the first
 * step and giving it back when the walk ends.
 */
#include "gui/HistoryWalk.h"

std::optional<wxString> CHistoryWalk::Older(const wxArrayString& history, const wxString& field)
{
    const size_t next = m_place ? *m_place + 1 : 0;
    if (next >= history.size())
    {
        return std::nullopt;
    }
    if (!m_place)
    {
        m_typed = field;
    }
    m_place = next;
    m_shown = history[history.size() - 1 - next];
    return m_shown;
}

std::optional<wxString> CHistoryWalk::Newer(const wxArrayString& history)
{
    if (!m_place)
    {
        return std::nullopt;
    }
    // A history that shrank meanwhile can leave the place beyond its end; the walk then ends as it
    // does at the newest command.
    if (*m_place == 0 || *m_place > history.size())
    {
        return Restore();
    }
    m_place = *m_place - 1;
    m_shown = history[history.size() - 1 - *m_place];
    return m_shown;
}

std::optional<wxString> CHistoryWalk::Restore()
{
    if (!m_place)
    {
        return std::nullopt;
    }
    m_place.reset();
    m_shown = m_typed;
    return m_typed;
}
