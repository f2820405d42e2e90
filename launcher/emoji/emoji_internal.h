// Test hook of the emoji renderer: renders as if HarfBuzz had no font, so each code point
// of a sequence takes the font's own glyph (the path used when shaping cannot be set up).
#pragma once

void emoji_render_force_cmap_path(bool on);
