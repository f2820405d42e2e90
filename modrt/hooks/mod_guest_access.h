// What plugins reach of the guest and of the plan through the mod runtime: guest memory as
// ordinary bus accesses, and option values (render_gl/seams/mod_guest.h declares both).
#pragma once

#include <string>

#include "render_gl/seams/mod_guest.h"

namespace VAVAdadizV4 {

// Answers an option's value from the resolved plan or a live override; false when it has
// none. The committed plan's own lookup stands from the start; null puts it back.
using ModOptionLookup = bool (*)(const std::string& package, const std::string& feature, const std::string& option,
                                 std::string& value);
void mod_runtime_set_option_lookup(ModOptionLookup lookup);

} // namespace VAVAdadizV4
