// A window's text as a JSON string, for the helpers that print what they find for the end-to-end tests.
#pragma once
#include <cstdio>
#include <string>

#include "core/utf.h"

inline std::string JsonString(const std::wstring& text) {
    std::string out = "\"";
    for (const unsigned char c : Narrow(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
