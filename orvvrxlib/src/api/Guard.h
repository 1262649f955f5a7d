// Keeps C++ exceptions from crossing into the C callers of the library.
#pragma once

#include <cstdint>
#include <utility>

#include "OrvVrxLib.h"

namespace orvvrx
{

template <typename Result, typename F> Result guarded(Result onFailure, F&& body) noexcept
{
    try
    {
        return body();
    }
    catch (...)
    {
        return onFailure;
    }
}

template <typename F> int64_t guardedStatus(F&& body) noexcept
{
    return guarded<int64_t>(VRX_ERR_INTERNAL, std::forward<F>(body));
}

} // namespace orvvrx
