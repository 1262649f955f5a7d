/*
 * Holds the shortcuts in one table and looks a pressed key up in it. FindShortcut goes through the
 * caller's places in their order and through the whole table for each, so the first place that has
 * the key decides. It only returns the entry found; acting on it is left to the caller.
 */
#include "gui/Shortcuts.h"

#include <wx/defs.h>

const std::vector<Shortcut>& Shortcuts()
{
    using A = ShortcutAction;
    using P = ShortcutPlace;
    // Built on the first call and unchanged after it, so the pointers FindShortcut gives out stay
    // valid. The number pad's Enter has a key code of its own, hence the two SendScript entries.
    // Place, key and modifiers together must be unique: a second entry with the same three would
    // never be found.
    static const std::vector<Shortcut> shortcuts = {
        {A::HistoryOlder, P::CommandField, WXK_UP, wxMOD_NONE, "Up",
         "the previous command of the history, newest first"},
        {A::HistoryNewer, P::CommandField, WXK_DOWN, wxMOD_NONE, "Down",
         "the next newer command, then what was being typed"},
        {A::HistoryRestore, P::CommandField, WXK_ESCAPE, wxMOD_NONE, "Escape",
         "back to what was being typed"},
        {A::SendScript, P::ScriptingPage, WXK_RETURN, wxMOD_CONTROL, "Ctrl+Enter",
         "send the script"},
        {A::SendScript, P::ScriptingPage, WXK_NUMPAD_ENTER, wxMOD_CONTROL, "Ctrl+Enter",
         "send the script"},
        {A::CancelScript, P::ScriptingPage, WXK_ESCAPE, wxMOD_NONE, "Escape",
         "cancel the running script"},
        {A::CopyRow, P::ResultList, 'C', wxMOD_CONTROL, "Ctrl+C",
         "copy the selected row with its children, as \"Copy\" writes it"},
        {A::CopyList, P::ResultList, 'C', wxMOD_CONTROL | wxMOD_SHIFT, "Ctrl+Shift+C",
         "copy the whole list, as \"Copy\" does"},
        {A::SnapToBottom, P::ResultList, WXK_END, wxMOD_NONE, "End",
         "snap to the bottom of the list"},
        {A::FindNext, P::FindField, WXK_RETURN, wxMOD_NONE, "Enter", "the next match"},
        {A::FindPrevious, P::FindField, WXK_RETURN, wxMOD_SHIFT, "Shift+Enter",
         "the previous match"},
        {A::CloseFind, P::FindField, WXK_ESCAPE, wxMOD_NONE, "Escape", "close the find bar"},
        {A::ClearResults, P::Window, 'L', wxMOD_CONTROL, "Ctrl+L", "clear the result list"},
        {A::Find, P::Window, 'F', wxMOD_CONTROL, "Ctrl+F", "find in the result list"},
        {A::FindNext, P::Window, WXK_F3, wxMOD_NONE, "F3", "the next match"},
        {A::FindPrevious, P::Window, WXK_F3, wxMOD_SHIFT, "Shift+F3", "the previous match"},
        {A::SaveScript, P::Window, 'S', wxMOD_CONTROL, "Ctrl+S", "save the script"},
        {A::OpenScript, P::Window, 'O', wxMOD_CONTROL, "Ctrl+O", "open a script"},
    };
    return shortcuts;
}

const Shortcut* FindShortcut(int key, int modifiers, const std::vector<ShortcutPlace>& places)
{
    // The order matters where places share a key: Escape with CommandField before ScriptingPage
    // gives HistoryRestore, the other way round CancelScript.
    for (const ShortcutPlace place : places)
    {
        for (const Shortcut& shortcut : Shortcuts())
        {
            // Modifiers must match exactly, so Ctrl+Shift+C finds CopyList and not CopyRow.
            if (shortcut.place == place && shortcut.key == key &&
                shortcut.modifiers == modifiers)
            {
                return &shortcut;
            }
        }
    }
    return nullptr;
}
