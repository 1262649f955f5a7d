/*
 * Keeps one ordered history in two places: the older commands in a plain array, the newest in the
 * combo box, so that the array followed by the box's items is the whole history, oldest first. Add
 * and Remove keep that order by moving commands only across the seam between the array's end and
 * the box's first item. Shortened items carry their full text as client data, and the searches and
 * GetAll read items through WholeText, so they compare and return full commands.
 */
#include "gui/CommandHistory.h"

#include <algorithm>
#include <vector>

#include <wx/clntdata.h>
#include <wx/combobox.h>

wxString ListedCommandText(const wxString& command)
{
    if (command.length() <= LISTED_COMMAND_LENGTH)
    {
        return command;
    }
    // One wide item would make the whole list as wide (beyond the screen).
    return command.Left(LISTED_COMMAND_LENGTH) + wxString::FromUTF8("\xe2\x80\xa6");
}

void CCommandHistory::Set(const wxArrayString& commands)
{
    m_box->Clear();
    m_unlisted.Clear();
    const size_t listed = std::min<size_t>(commands.size(), LISTED_COMMANDS);
    // With 250 commands, indexes 0 to 149 go to the array and 150 to 249 to the box.
    const size_t firstListed = commands.size() - listed;
    m_unlisted.Alloc(firstListed);
    for (size_t index = 0; index < firstListed; ++index)
    {
        m_unlisted.Add(commands[index]);
    }
    wxArrayString newest;
    newest.Alloc(listed);
    for (size_t index = firstListed; index < commands.size(); ++index)
    {
        newest.Add(commands[index]);
    }
    AppendListed(newest);
    if (!m_box->IsListEmpty())
    {
        m_box->SetSelection(0);
        ShowChosenWhole();
    }
}

void CCommandHistory::AppendListed(const wxArrayString& commands)
{
    wxArrayString texts;
    texts.Alloc(commands.size());
    // A shortened item carries its whole text.
    std::vector<wxClientData*> wholes(commands.size(), nullptr);
    bool shortened = false;
    for (size_t index = 0; index < commands.size(); ++index)
    {
        texts.Add(ListedCommandText(commands[index]));
        if (texts.Last() != commands[index])
        {
            wholes[index] = new wxStringClientData(commands[index]);
            shortened = true;
        }
    }
    // The box takes ownership of the client objects. An item that was not shortened gets null, for
    // which WholeText falls back on the item's own text.
    if (shortened)
    {
        m_box->Append(texts, wholes.data());
    }
    else
    {
        m_box->Append(texts);
    }
}

wxArrayString CCommandHistory::GetAll() const
{
    wxArrayString commands = m_unlisted;
    for (unsigned item = 0; item < m_box->GetCount(); ++item)
    {
        commands.Add(WholeText(item));
    }
    return commands;
}

bool CCommandHistory::Contains(const wxString& command) const
{
    if (std::find(m_unlisted.begin(), m_unlisted.end(), command) != m_unlisted.end())
    {
        return true;
    }
    for (unsigned item = 0; item < m_box->GetCount(); ++item)
    {
        if (WholeText(item) == command)
        {
            return true;
        }
    }
    return false;
}

void CCommandHistory::Add(const wxString& command)
{
    wxArrayString one;
    one.Add(command);
    AppendListed(one);
    // The first item is read before it is deleted, and goes to the array's end because it is newer
    // than all that are there.
    if (m_box->GetCount() > LISTED_COMMANDS)
    {
        m_unlisted.Add(WholeText(0));
        m_box->Delete(0);
    }
}

bool CCommandHistory::Remove(const wxString& command)
{
    // The array is searched first, so of several equal commands the oldest goes, and only that
    // one.
    const auto unlisted = std::find(m_unlisted.begin(), m_unlisted.end(), command);
    if (unlisted != m_unlisted.end())
    {
        m_unlisted.erase(unlisted);
        return true;
    }
    for (unsigned item = 0; item < m_box->GetCount(); ++item)
    {
        if (WholeText(item) != command)
        {
            continue;
        }
        // Deleting the chosen item would empty the field the user reads.
        const wxString field = m_box->GetValue();
        m_box->Delete(item);
        // The array's last command is the one just older than the box's items, so putting it in at
        // 0 keeps the order.
        if (!m_unlisted.empty())
        {
            const wxString text = ListedCommandText(m_unlisted.Last());
            if (text != m_unlisted.Last())
            {
                m_box->Insert(text, 0, new wxStringClientData(m_unlisted.Last()));
            }
            else
            {
                m_box->Insert(text, 0);
            }
            m_unlisted.RemoveAt(m_unlisted.size() - 1);
        }
        // ChangeValue sends no text event, so putting the field back does not look like typing.
        m_box->ChangeValue(field);
        return true;
    }
    return false;
}

void CCommandHistory::Clear()
{
    m_box->Clear();
    m_unlisted.Clear();
}

void CCommandHistory::ShowChosenWhole()
{
    const int item = m_box->GetSelection();
    if (item == wxNOT_FOUND)
    {
        return;
    }
    const wxString whole = WholeText(static_cast<unsigned>(item));
    if (m_box->GetValue() != whole)
    {
        m_box->ChangeValue(whole);
    }
}

wxString CCommandHistory::WholeText(unsigned item) const
{
    // Only a box that was given a long command carries whole texts.
    const auto* whole = m_box->HasClientObjectData()
                            ? dynamic_cast<const wxStringClientData*>(m_box->GetClientObject(item))
                            : nullptr;
    return whole != nullptr ? whole->GetData() : m_box->GetString(item);
}
