// What plugins reach of the guest and of the plan through the mod runtime: guest memory as
// ordinary bus accesses, and option values (render_gl/seams/mod_guest.h declares both).
#pragma once

#include <string>

#include "render_gl/seams/mod_guest.h"

namespace VAVAdadizV4 {

// Answers an option's value from the resolved plan or a live override; false when it has
// none. The plan's commit installs it; null (the start) means no plan is resolved.
using ModOptionLookup = bool (*)(const std::string& package, const std::string& feature, const std::string& option,
                                 std::string& value);
void mod_runtime_set_option_lookup(ModOptionLookup lookup);

} // namespace VAVAdadizV4
