// Takes what the process writes to its standard error while it lives, and
// passes it on at the end so that nothing is lost from the test's output.
#pragma once

#include <cstdio>
#include <string>

namespace vrxtest
{

class CapturedStderr
{
public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Everything written so far.
    std::string Text() const;

private:
    FILE* m_file = nullptr;
    int m_saved = -1;
};

} // namespace vrxtest
