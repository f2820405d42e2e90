// Stand-in for the feature-owned tables of a manifest (features, options, resources,
// constraints, requirements, patches, overlays, plugins, derived discs): they are not
// read yet, so a package carries its package table alone. The manifest reader's later
// parts replace this file as a whole.
#include "mods/internal/manifest_reading.h"

namespace VAVAdadizV4 {

void read_feature_owned_tables(const toml::value&, ModPackage&) {}

} // namespace VAVAdadizV4
