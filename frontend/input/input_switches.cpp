/*
 * Defines two input switches and the functions that turn their environment text into a value.
 */
#include "frontend/input/input_switches.h"

#include <cctype>
#include <string>

namespace psx::switches {

namespace {
bool yes_word(const char* t) {
    if (!t) return false;
    std::string v;
    // The cast matters because tolower is undefined for negative char values.
    for (const char* p = t; *p; ++p) v += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    const size_t first = v.find_first_not_of(" \t\n\v\f\r");
    // Blank text counts as off; " ON " becomes "on" and counts as on.
    if (first == std::string::npos) return false;
    v = v.substr(first, v.find_last_not_of(" \t\n\v\f\r") - first + 1);
    return v == "1" || v == "true" || v == "yes" || v == "on";
}
const char* raw_text(const char* t) { return t; }
} // namespace

const psx::env::Switch<bool> kDevInput{"PSX_DEV_INPUT", yes_word};
const psx::env::Switch<const char*> kHoldPads{"PSX_HOLD_PADS", raw_text, psx::env::ReadAt::EachUse};

} // namespace psx::switches
