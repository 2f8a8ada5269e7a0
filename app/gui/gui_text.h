// Text conversions between the settings' UTF-8 strings and the toolkit's
// strings. Literals and settings are UTF-8 whatever the process locale is,
// so they never go through the locale's conversion.
#pragma once

#include <wx/string.h>

#include <string>

inline wxString U8(const char* text) { return wxString::FromUTF8(text); }
inline wxString U8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

inline std::string ToU8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}
