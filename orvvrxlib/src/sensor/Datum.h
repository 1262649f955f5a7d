// One answer or result of a session, as VrxGetData and the getters read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvvrx
{

struct Datum
{
    int64_t type = 0;
    int64_t group = 0;
    int64_t param = 0;
    std::vector<uint8_t> bytes;   // binary
    int64_t lengthStatus = 0;     // binary: non-zero makes the length query fail
    int64_t longs[3] = {0, 0, 0}; // enum/long params and limits, feature bits
    float floats[3] = {0, 0, 0};  // float params and limits, results
    std::string text;             // string
    std::vector<float> array1;    // float array, first aux array
    std::vector<float> array2;
    std::vector<float> array3;
};

} // namespace orvvrx
