/*
 * Offers one string to the clipboard under two text formats, with the same bytes for either.
 */
#include "gui/Utf8TextDataObject.h"

#include <cstring>

CUtf8TextDataObject::CUtf8TextDataObject(std::string text) : m_text(std::move(text)) {}

wxDataFormat CUtf8TextDataObject::GetPreferredFormat(Direction) const
{
    return wxDataFormat(wxDF_UNICODETEXT);
}

// The same two text formats as the toolkit's own text object, both as UTF-8.
size_t CUtf8TextDataObject::GetFormatCount(Direction direction) const
{
    // No formats for Set: the object only gives text and takes none in.
    return direction == Get ? 2 : 0;
}

void CUtf8TextDataObject::GetAllFormats(wxDataFormat* formats, Direction direction) const
{
    if (direction == Get)
    {
        // The caller's array must have room for as many formats as GetFormatCount returns.
        formats[0] = wxDataFormat(wxDF_UNICODETEXT);
        formats[1] = wxDataFormat(wxDF_TEXT);
    }
}

size_t CUtf8TextDataObject::GetDataSize(const wxDataFormat&) const
{
    return m_text.size();
}

bool CUtf8TextDataObject::GetDataHere(const wxDataFormat&, void* buffer) const
{
    if (buffer == nullptr)
    {
        return false;
    }
    // Copies exactly GetDataSize bytes, with no terminating null, so the buffer must hold at least
    // that many.
    std::memcpy(buffer, m_text.data(), m_text.size());
    return true;
}
