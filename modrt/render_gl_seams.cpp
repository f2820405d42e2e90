// Hands the OpenGL renderer the mod runtime calls it makes through its seam tables, as the
// program (or a test program linking this layer) starts.
#include "render_gl/seams/mods.h"
#include "render_gl/seams/mod_guest.h"

namespace {
const bool filled = [] {
    {
        psx::GlModsSeams& s = psx::gl_mods_seams;
        s.mod_texture_bank_batchable = mod_texture_bank_batchable;
        s.mod_texture_bank_pixels = mod_texture_bank_pixels;
    }
    {
        psx::GlModGuestSeams& s = psx::gl_mod_guest_seams;
        s.psx_mod_read_half = psx_mod_read_half;
        s.psx_mod_read_word = psx_mod_read_word;
        s.psx_mod_write_half = psx_mod_write_half;
        s.psx_mod_write_word = psx_mod_write_word;
        s.psx_mod_option_value = psx_mod_option_value;
    }
    return true;
}();
} // namespace
