// Plain text for the clipboard, held as UTF-8 only: a copy of a long result
// list is not kept a second time as wide characters on its way.
#pragma once

#include <string>

#include <wx/dataobj.h>

class CUtf8TextDataObject : public wxDataObject
{
public:
    explicit CUtf8TextDataObject(std::string text);

    wxDataFormat GetPreferredFormat(Direction direction = Get) const override;
    size_t GetFormatCount(Direction direction = Get) const override;
    void GetAllFormats(wxDataFormat* formats, Direction direction = Get) const override;
    size_t GetDataSize(const wxDataFormat& format) const override;
    bool GetDataHere(const wxDataFormat& format, void* buffer) const override;

private:
    std::string m_text;
};
