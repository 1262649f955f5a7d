// Marks the threads the library runs, so that calls made from inside a
// callback can avoid waiting for themselves.
#pragma once

namespace orvvrx
{

class Session;

void markLibraryThread();
bool onLibraryThread();

void setCurrentSession(const Session* session);
const Session* currentSession();

} // namespace orvvrx
