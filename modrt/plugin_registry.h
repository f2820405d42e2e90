// The registry of native plugins by id: what each registered to be called. So far only the
// per-VBlank callback can be registered; the other callbacks and hook lists join the record
// as the runtime that calls them lands. No lock: registration must not overlap its readers.
#pragma once

#include <string>
#include <vector>

#include "machine/exported.h"
#include "mods/seams/resolve_registries.h"

namespace VAVAdadizV4 {

using ModPluginCallback = void (*)();

// False for an id outside the package id rule, a null callback, or a plugin that already
// has one (the first stays).
PSX_EXPORT bool mod_register_vblank_plugin(const std::string& id, ModPluginCallback callback);
// Ids with anything registered, in id order.
std::vector<std::string> mod_registered_plugin_ids();
void mod_clear_plugins_for_tests();

} // namespace VAVAdadizV4
