// A value from outside (an environment variable, a path) as an error line shows it:
// whole when short, else its first characters and "…", so that one line stays one
// line however long the value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline std::string shownValue(std::string_view value, size_t most = 80) {
    if (value.size() <= most) return std::string(value);
    size_t cut = most;
    // Never in the middle of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return std::string(value.substr(0, cut)) + "…";
}
