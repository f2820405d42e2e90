// Hands the mod packages the registry lookups they make through their seam table, as the
// program (or a test program linking this layer) starts.
#include "mods/seams/resolve_registries.h"

namespace {
const bool filled = [] {
    VAVAdadizV4::ModRegistrySeams& s = VAVAdadizV4::mod_registry_seams;
    s.find_builtin_resolver = VAVAdadizV4::mod_find_builtin_resolver;
    s.plugin_registered = VAVAdadizV4::mod_plugin_registered;
    s.find_media_preparer = VAVAdadizV4::mod_find_media_preparer;
    return true;
}();
} // namespace
