// The mod packages' seam table with its idle answers; the mod runtime fills it.
#include "mods/seams/resolve_registries.h"

namespace VAVAdadizV4 {
constinit ModRegistrySeams mod_registry_seams;
} // namespace VAVAdadizV4
