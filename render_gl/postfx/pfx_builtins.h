// The constant texts of the built-in presets "bloom", "fxaa" and "fxaa_hq".
#pragma once

namespace psx::gl {
// Null for any other name.
const char* pfx_builtin_preset_text(const char* name);
} // namespace psx::gl
