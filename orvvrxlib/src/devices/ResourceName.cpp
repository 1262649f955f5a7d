#include "devices/ResourceName.h"

#include "sensor/TextUtil.h"

namespace orvvrx
{

const char* resourceNameFault(std::string_view resource)
{
    for (const char c : resource)
    {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        {
            return "the resource name holds a control character";
        }
    }
    // "ok" and "error:" end an answer; the names compare without regard to case.
    if (equalsNoCase(resource, "ok") || equalsNoCase(resource.substr(0, 6), "error:"))
    {
        return "the resource name reads as the end of an answer";
    }
    return nullptr;
}

} // namespace orvvrx
