// A record of a type code that has no record class of its own, as a damaged
// or newer library could report.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "data/SensorData.h"

namespace vrxtest
{

class CAnyRecord : public CSensorData
{
public:
    CAnyRecord(uint32_t type, const wxString& text, int64_t time) : CSensorData(time), m_text(text)
    {
        m_type = static_cast<SensorDataType>(type);
    }
    wxString GetDataString() const override { return m_text; }

private:
    wxString m_text;
};

} // namespace vrxtest
