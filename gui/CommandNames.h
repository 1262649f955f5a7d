// The table that names a sensor command by its group and parameter numbers.
#pragma once

struct CommandNameEntry
{
    const char* name; // UTF-8; null in the row that ends the table
    int group;
    int param;
};

extern const CommandNameEntry g_commandNames[];

// The name of the table's first row with this group and parameter, or null;
// null too when either number is 0. A hashed lookup: the result list asks for
// a name per row it shows or copies.
const char* FindCommandName(int group, int param);
