// Mod texture banks: 16-bit images a mod supplies by number, made into R16UI textures on
// first selection; while one is selected textured draws read it instead of VRAM.
#include "gpu/seams/render_gl.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/seams/mods.h"
#include "render_gl/draw/hd_texture_cache.h"
#include "netplay/netplay_session.h"

namespace psx::gl {
namespace {

// Holds one GL texture name per 16-bit bank number, with 0 for a bank that has no texture.
// Selecting a bank builds its texture if the slot is empty and records the number, which drawing
// turns back into a texture through bank_texture. Forgetting a range empties its slots, so the
// next selection fetches the pixels again.
GLuint s_bank_tex[65536];

// The bank's texture, made from the mod runtime's pixels; 0 when it has none or GL fails.
GLuint bank_make(uint32_t bank) {
    int width = 0, height = 0;
    const uint16_t* pixels = psx::gl_mods_seams.mod_texture_bank_pixels(bank, &width, &height);
    if (!pixels || width < 1 || height < 1) return 0;
    // Clears older errors, which the check after the upload would otherwise take for a failure of
    // this texture.
    drain_gl_errors();
    GLint alignment = 4, row_length = 0;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.GetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    gl.ActiveTexture(GL_TEXTURE0);
    GLuint tex = make_tex(GL_R16UI, width, height, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
    if (tex) {
        // Rows are read as tightly packed: three 16-bit texels take 6 bytes, while an alignment of
        // 4 would make GL step 8. The caller's unpack state is restored below.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED_INTEGER, GL_UNSIGNED_SHORT, pixels);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        if (gl.GetError() != GL_NO_ERROR) delete_tex(tex);
    }
    return tex;
}

int select_bank(int bank, const char* name) {
    gl_entry(name);
    s_bank_live_clut = false;
    // Only the low 16 bits count, so 65536 selects bank 0, which means VRAM.
    const uint32_t b = static_cast<uint32_t>(bank) & 0xFFFF;
    if (b == 0) {
        s_bank_selected = 0;
        return 1;
    }
    if (!gl_renderer_texture_banks_supported()) return 0;
    // A failed build leaves the slot at 0, so a later selection tries again.
    if (!s_bank_tex[b]) s_bank_tex[b] = bank_make(b);
    if (!s_bank_tex[b]) return 0;
    s_bank_selected = b;
    return 1;
}

} // namespace

GLuint bank_texture(uint32_t bank) { return bank < 65536 ? s_bank_tex[bank] : 0; }

void texture_banks_release() {
    for (GLuint& tex : s_bank_tex) delete_tex(tex);
    s_bank_selected = 0;
    s_bank_live_clut = false;
}

} // namespace psx::gl

using namespace psx::gl;


extern "C" {

int gl_renderer_texture_banks_supported(void) {
    if (!s_gl_ready || s_hd_mode) return 0;
    if (!s_cpu_auth_dual) return 1;
    // Dual mode draws banks only for a mod netplay session that needs them.
    return psx_mod_netplay_is_active() && psx_mod_netplay_requires_texture_banks() ? 1 : 0;
}

int gl_renderer_select_texture_bank(int bank) { return select_bank(bank, "select_texture_bank"); }

int gl_renderer_select_texture_bank_live_clut(int bank) {
    const int ok = select_bank(bank, "select_texture_bank_live_clut");
    // Set after select_bank because that call clears the flag; bank 0 never gets it.
    if (ok && (bank & 0xFFFF) != 0) s_bank_live_clut = true;
    return ok;
}

void gl_renderer_forget_texture_bank_range(int first, int count) {
    gl_entry("forget_texture_bank_range");
    // The sum is taken in 64 bits so a huge count cannot overflow int; first 65535 with count 1 is
    // the last range accepted.
    if (first < 0 || count <= 0 || static_cast<int64_t>(first) + count > 65536) return;
    if (s_gl_ready) {
        // Collected and queued draws may still sample these textures, so they are drawn before any
        // is deleted.
        flush_batches(kSiteTextureBank);
        hiw_flush_queue();
    }
    for (int bank = first; bank < first + count; ++bank) {
        GLuint& tex = s_bank_tex[bank];
        if (!tex) continue;
        if (s_bank_selected == static_cast<uint32_t>(bank)) {
            s_bank_selected = 0;
            s_bank_live_clut = false;
        }
        // The batch drops its reference before deletion, since GL may hand the same texture name
        // out again.
        batch_forget_texture(static_cast<uint32_t>(bank), 0);
        // Without a loaded delete function no GL call is possible, so just the slot is cleared.
        if (gl.DeleteTextures)
            delete_tex(tex);
        else
            tex = 0;
    }
}

} // extern "C"
