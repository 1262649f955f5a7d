// Answers as an instrument sends them: SCPI numbers, strings and IEEE 488.2
// definite-length blocks.
#ifndef ORVVRX_INSTRUMENT_RESPONSE_FORMAT_H
#define ORVVRX_INSTRUMENT_RESPONSE_FORMAT_H

#include <cstdint>
#include <string>

namespace orvvrx::instrument
{

// The shortest text that reads back as the same float; NaN and the
// infinities as SCPI writes them (9.91E+37, +-9.9E+37).
std::string scpiNumber(float value);
std::string scpiNumber(int64_t value);
// #<n><length><bytes>
std::string definiteBlock(const std::string& bytes);
// "text" with each " doubled.
std::string quotedString(const std::string& text);

// Reads the datum that a data-available callback announced and formats
// it. False when there is nothing to send: a measurement result that was
// not asked for (results between reads are not sent), or a datum that
// cannot be read.
bool readAnswer(int64_t session, std::string& answer);

} // namespace orvvrx::instrument

#endif
