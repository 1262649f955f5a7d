/*
 * Keeps each numeric setting as a double under its command id, so switches, enums and integers
 * share one map and are rounded when read as integers. An id without an entry reads as 0.
 */
#include "sensor/SensorSettings.h"

#include <cmath>

#include "sensor/CommandTable.h"

namespace orvvrx
{

SensorSettings::SensorSettings(std::string defaultName) : defaultName_(std::move(defaultName))
{
    reset();
}

void SensorSettings::reset()
{
    for (const auto& entry : commandTable())
    {
        switch (entry.kind)
        {
        case CommandKind::Float:
        case CommandKind::Long:
        case CommandKind::Bool:
        case CommandKind::Enum:
            // The constructor's call finds the map empty, so even entries kept by a reset get
            // their fallback once.
            if (!entry.keptByReset || values_.count(entry.id()) == 0)
            {
                values_[entry.id()] = entry.range.fallback;
            }
            break;
        default:
            break;
        }
    }
    name_ = defaultName_;
}

double SensorSettings::value(int64_t id) const
{
    const auto found = values_.find(id);
    return found == values_.end() ? 0.0 : found->second;
}

int64_t SensorSettings::integer(int64_t id) const
{
    return static_cast<int64_t>(std::llround(value(id)));
}

void SensorSettings::setValue(int64_t id, double value)
{
    values_[id] = value;
}

} // namespace orvvrx
