#include "gui/RowTypes.h"

#include "data/SensorData.h"
#include "gui/ResultRows.h"

const std::vector<RowTypeGroup>& RowTypeGroups()
{
    using namespace ResultArena;
    // Every kind is in exactly one group, so that hiding every group hides
    // every row and a group's kinds never overlap another's.
    static const std::vector<RowTypeGroup> groups = {
        {"Errors", "Errors", {SDT_ERROR}},
        {"Sends", "Sends", {SDT_CMD_SEND}},
        {"Acknowledgements", "Acks", {SDT_CMD_ACK}},
        {"Texts", "Texts", {SDT_STRING}},
        {"Results", "Results", {SDT_RESULT}},
        {"Arrays", "Arrays", {SDT_RESULT_ARRAY, SDT_AUX_RESULT_ARRAY}},
        {"Parameters", "Parameters", {SDT_ENUM_PARAM, SDT_LONG_PARAM, SDT_FLOAT_PARAM}},
        {"Limits", "Limits", {SDT_ENUM_LIMIT, SDT_LONG_LIMIT, SDT_FLOAT_LIMIT}},
        {"Binary blocks", "Binary", {SDT_BIN_BLOCK}},
        {"Features", "Features", {SDT_FEATURE}},
        {"States", "States", {SDT_STATE}},
        {"Keep-alives", "KeepAlives", {SDT_STILL_ALIVE}},
        {"Notes", "Notes", {kNoteKind}},
        {"Other types", "Other", {SDT_UNKNOWN, kOtherKind}},
    };
    return groups;
}

RowKindSet KindsOf(const RowTypeGroup& group)
{
    RowKindSet kinds;
    for (const uint8_t kind : group.kinds)
    {
        kinds.set(kind);
    }
    // Codes past the known ones are kept as they come and count as other.
    if (std::string(group.key) == "Other")
    {
        for (unsigned kind = SDT_FEATURE + 1; kind < ResultArena::kOtherKind; ++kind)
        {
            kinds.set(kind);
        }
    }
    return kinds;
}

RowKindSet AllRowKinds()
{
    return RowKindSet().set();
}
