/*
 * Points the standard error descriptor at an unnamed temporary file while the object lives, so
 * output through stdio and direct writes to the descriptor both land there. The destructor reads
 * the text first, then restores the descriptor, and only then replays the text.
 */
#include "support/captured_stderr.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace vrxtest
{

CapturedStderr::CapturedStderr()
{
    std::fflush(stderr);
    m_file = std::tmpfile();
    m_saved = dup(STDERR_FILENO);
    if (m_file == nullptr || m_saved < 0 || dup2(fileno(m_file), STDERR_FILENO) < 0)
    {
        ADD_FAILURE() << "cannot capture stderr";
    }
}

CapturedStderr::~CapturedStderr()
{
    const std::string text = Text();
    if (m_saved >= 0)
    {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    if (m_file != nullptr)
    {
        std::fclose(m_file);
    }
    std::fputs(text.c_str(), stderr);
}

std::string CapturedStderr::Text() const
{
    std::fflush(stderr);
    std::string text;
    if (m_file == nullptr)
    {
        return text;
    }
    char buffer[4096];
    ssize_t got = 0;
    // pread leaves alone the file offset that the redirected descriptor shares, so reading never
    // moves later writes.
    while ((got = pread(fileno(m_file), buffer, sizeof buffer, static_cast<off_t>(text.size()))) >
           0)
    {
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

} // namespace vrxtest
