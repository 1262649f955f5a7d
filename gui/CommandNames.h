// The table that names a sensor command by its group and parameter numbers.
#pragma once

struct CommandNameEntry
{
    const char* name; // UTF-8; null in the row that ends the table
    int group;
    int param;
};

extern const CommandNameEntry g_commandNames[];
