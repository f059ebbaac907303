// wx_text.h - the core's UTF-8 text to the toolkit's strings and back, at the front end's edge.
#pragma once

#include <wx/string.h>

#include <string>

inline wxString FromUtf8(const std::string& str) {
    return wxString::FromUTF8(str.data(), str.size());
}

inline std::string Utf8(const wxString& str) {
    const wxScopedCharBuffer utf8 = str.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
