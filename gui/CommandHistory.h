// The "Direct Command" history: every command entered, oldest first, kept
// whole and written back whole. The box's list holds only the newest of them:
// the toolkit's box builds a menu item for each of its items, which for a
// hundred thousand takes minutes and gigabytes. A long command shows
// shortened in the list; choosing it puts the whole text in the field.
#pragma once

#include <cstddef>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxComboBox;

// How many of the newest commands the box lists: a hundred already make a
// list taller than the screen, and a thousand take the toolkit half a second.
constexpr unsigned LISTED_COMMANDS = 100;
// The characters of a command the list shows; a longer one ends in "…".
constexpr size_t LISTED_COMMAND_LENGTH = 100;

// The text of a command in the box's list.
wxString ListedCommandText(const wxString& command);

class CCommandHistory
{
public:
    explicit CCommandHistory(wxComboBox* box) : m_box(box) {}

    // Replaces the history, the box's list filled in one step, and puts its
    // first listed command in the field.
    void Set(const wxArrayString& commands);
    // Every command, oldest first, whole.
    wxArrayString GetAll() const;
    bool Contains(const wxString& command) const;
    // Appends a command; the oldest listed one leaves the list (not the
    // history) when the list is full.
    void Add(const wxString& command);
    // Takes one command out of the history; the newest unlisted one moves
    // into the list in its place. False when it was not there.
    bool Remove(const wxString& command);
    void Clear();
    // Puts the whole text of the chosen command in the field, where the
    // toolkit has put the listed one.
    void ShowChosenWhole();

private:
    void AppendListed(const wxArrayString& commands);
    wxString WholeText(unsigned item) const;

    wxComboBox* m_box;
    // The commands older than the box's first item.
    wxArrayString m_unlisted;
};
