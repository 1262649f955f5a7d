// The window's keyboard shortcuts, each described once: the key, where the
// focus must be for it, and what it does. The window carries them out; the
// user guide and the manual page list them.
#pragma once

#include <vector>

enum class ShortcutAction
{
    HistoryOlder,
    HistoryNewer,
    HistoryRestore,
    SendScript,
    CancelScript,
    ClearResults,
    CopyRow,
    CopyList,
    SnapToBottom,
    Find,
    FindNext,
    FindPrevious,
    CloseFind,
    SaveScript,
    OpenScript
};

// Where the focus is: the narrowest place a key is looked up in first.
enum class ShortcutPlace
{
    Window,
    ScriptingPage,
    CommandField,
    ResultList,
    FindField
};

struct Shortcut
{
    ShortcutAction action;
    ShortcutPlace place;
    // A toolkit key code and its modifier flags (wxMOD_*).
    int key;
    int modifiers;
    // As the guide writes it: "Ctrl+Shift+C".
    const char* keys;
    const char* what;
};

const std::vector<Shortcut>& Shortcuts();

// The shortcut of a key pressed with the focus in these places, the
// narrowest first (the window is always one); null for none.
const Shortcut* FindShortcut(int key, int modifiers, const std::vector<ShortcutPlace>& places);
