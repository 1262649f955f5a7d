/*
 * Keeps a flag and a session pointer per thread, so each thread reads back only what it set
 * itself, starting from false and null.
 */
#include "runtime/LibraryThread.h"

namespace orvvrx
{

namespace
{
thread_local bool t_libraryThread = false;
thread_local const Session* t_session = nullptr;
} // namespace

void markLibraryThread()
{
    t_libraryThread = true;
}

bool onLibraryThread()
{
    return t_libraryThread;
}

void setCurrentSession(const Session* session)
{
    t_session = session;
}

const Session* currentSession()
{
    return t_session;
}

} // namespace orvvrx
