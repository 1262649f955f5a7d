// The sensor's current settings, keyed by command id, with *RST defaults
// taken from the command table.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace orvvrx
{

class SensorSettings
{
public:
    explicit SensorSettings(std::string defaultName);

    void reset();

    double value(int64_t id) const;
    int64_t integer(int64_t id) const;
    bool flag(int64_t id) const { return integer(id) != 0; }
    void setValue(int64_t id, double value);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

private:
    std::string defaultName_;
    std::string name_;
    std::map<int64_t, double> values_;
};

} // namespace orvvrx
