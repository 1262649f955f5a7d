// The kinds of rows the find bar can look for and the filter can hide, each
// described once: the name the user sees, its settings key, and the row kinds
// (record type codes, or the note kind) it stands for.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A set of row kinds, by the byte a stored row begins with.
using RowKindSet = std::bitset<256>;

struct RowTypeGroup
{
    const char* name;
    // The key of its entry in the filter's settings.
    const char* key;
    std::vector<uint8_t> kinds;
};

const std::vector<RowTypeGroup>& RowTypeGroups();
RowKindSet KindsOf(const RowTypeGroup& group);
// Every kind a row can have.
RowKindSet AllRowKinds();
