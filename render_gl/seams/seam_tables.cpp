// The OpenGL renderer's seam tables with their idle answers; the layers above fill them.
#include "render_gl/seams/host_frontend.h"
#include "render_gl/seams/mods.h"
#include "render_gl/seams/mod_guest.h"

namespace psx {
int seam_gl_present_done(int x) { return x; }

int seam_no_option_value(const char*, const char*, const char*, char* buffer, size_t size) {
    if (buffer && size) buffer[0] = '\0';
    return 0;
}

constinit GlHostSeams gl_host_seams;
constinit GlModsSeams gl_mods_seams;
constinit GlModGuestSeams gl_mod_guest_seams;
} // namespace psx
