/*
 * Converts channel values to and from their manifest texts; both directions use the same three
 * words, so each declared channel reads back as itself.
 */
#include "mods/mod_records.h"

namespace VAVAdadizV4 {

const char* mod_channel_name(ModChannel channel) {
    switch (channel) {
    case ModChannel::experimental:
        return "experimental";
    case ModChannel::developer:
        return "developer";
    // ModChannel::stable has no case of its own and lands here.
    default:
        return "stable";
    }
}

bool mod_channel_from_name(const std::string& name, ModChannel& channel) {
    if (name == "stable") {
        channel = ModChannel::stable;
    } else if (name == "experimental") {
        channel = ModChannel::experimental;
    } else if (name == "developer") {
        channel = ModChannel::developer;
    } else {
        return false;
    }
    return true;
}

} // namespace VAVAdadizV4
