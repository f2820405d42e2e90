// Built-in resolvers and native plugins: what resolve asks of the mod runtime's registries
// (modrt/plugins/builtin_resolvers.cpp, modrt/plugins/plugin_registry.cpp), which native code loaded at run
// time fills. Read without a lock: registration must not overlap a resolve.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_records.h"
#include "mods/mod_resolution.h"
#include "mods/seams/media_preparers.h"
#include "machine/seams/seam_entry.h"

namespace VAVAdadizV4 {

// What a built-in resolver may read beyond its own package; valid during its call only.
struct ModBuiltinResolverContext {
    const std::map<std::string, const ModPackage*>* packages = nullptr; // the active packages by id
    const std::map<std::string, ModSelection>* selections = nullptr;     // the effective selections
};

// Appends the package's writes (earlier packages' writes are already in the list and stay
// untouched) and may append error texts; false when it failed. Each write names its own
// package and feature: the whole-plan checks report a malformed one under them.
using ModBuiltinResolver =
    std::function<bool(const ModPackage& package, const ModSelection& selection,
                       const ModBuiltinResolverContext& context, std::vector<ModResolution::Write>& writes,
                       std::vector<std::string>& errors)>;

// The resolver registered under exactly that id, or null.
const ModBuiltinResolver* mod_find_builtin_resolver(const std::string& id);

// True when a plugin registered under that id has anything to run: a callback, a hook or a
// function override.
bool mod_plugin_registered(const std::string& id);

} // namespace VAVAdadizV4

namespace VAVAdadizV4 {
// The mod runtime's registries as resolve and preparation ask them, through this table
// rather than the names so the mod packages link without the mod runtime;
// modrt/mods_seams.cpp fills it at start-up. Until then nothing is registered.
struct ModRegistrySeams {
    PSX_SEAM_AS(find_builtin_resolver, mod_find_builtin_resolver);
    PSX_SEAM_AS(plugin_registered, mod_plugin_registered);
    PSX_SEAM_AS(find_media_preparer, mod_find_media_preparer);
};
extern ModRegistrySeams mod_registry_seams;
} // namespace VAVAdadizV4
