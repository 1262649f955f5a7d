// The system clipboard as a test reads it: in-process under Xvfb.
#pragma once

#include <string>

namespace vrxtest
{

// The clipboard's text as UTF-8; "<clipboard closed>" when it cannot be opened.
std::string ReadClipboardText();

} // namespace vrxtest
