// ASCII text comparisons the launcher's INI readers and writers share.
#pragma once

#include <cctype>
#include <string_view>

namespace launcher_text {

// Equal but for the case of ASCII letters.
inline bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace launcher_text
