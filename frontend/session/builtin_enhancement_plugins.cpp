// The host's own enhancements as built-in plugins: each reads its package's options from
// the committed plan and hands them to the subsystem that implements the enhancement, or
// files a request the front end reads at session set-up and on live changes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/session/mod_presentation.h"
#include "machine/gte/pgxp.h"
#include "machine/memory/bus.h"
#include "modrt/hooks/host_enhancements.h"
#include "modrt/plan/live_options.h"
#include "modrt/plugins/plugin_registry.h"
#include "render_gl/seams/mod_guest.h"

namespace {

// Capacities handed to the option lookups. Neither may exceed the 64 bytes of Text::value, because
// the size argument is the only bound a lookup is given.
constexpr size_t kSmall = 16;
constexpr size_t kWide = 32;

// Package and feature that option() looks under. Plugins that use the psx_mod_current_ calls have
// no entry here, since those calls take only an id.
struct OptionSource {
    const char* package;
    const char* feature;
};
constexpr OptionSource kFastLoading{"psx.enhancement.fast-loading", "fast-loading"};
constexpr OptionSource kCdSpeed{"psx.enhancement.cd-speed", "cd-speed"};
constexpr OptionSource kPgxp{"psx.enhancement.pgxp", "pgxp"};
constexpr OptionSource kCrt{"psx.enhancement.crt-filter", "crt-filter"};
constexpr OptionSource kImage{"psx.enhancement.image-filtering", "image-filtering"};
constexpr OptionSource kRewind{"psx.feature.rewind", "rewind"};
constexpr OptionSource kResolution{"psx.enhancement.internal-resolution", "internal-resolution"};

// The option's text, or "" when it is missing, empty or too long for size bytes.
struct Text {
    char value[64] = {};
};
// A failed lookup clears the first byte, so whatever it may have left in the buffer is dropped and
// the parsers see an empty string.
Text option(const OptionSource& src, const char* id, size_t size = kSmall) {
    Text t;
    if (!psx_mod_option_value(src.package, src.feature, id, t.value, size)) t.value[0] = '\0';
    return t;
}
// Same contract as option(), but the lookup gets no package or feature, so it suits only code that
// runs as a plugin's callback.
Text current_option(const char* id, size_t size = kSmall) {
    Text t;
    if (!psx_mod_current_option_value(id, t.value, static_cast<int>(size))) t.value[0] = '\0';
    return t;
}
// Exact, case-sensitive match: "True", "1" and the empty string of a missing option all count as
// false.
bool is_true(const Text& t) { return std::strcmp(t.value, "true") == 0; }

// A whole base-10 number of at least 1; the fallback for anything else.
uint32_t multiplier_of(const Text& t, uint32_t fallback) {
    if (!t.value[0]) return fallback;
    char* end = nullptr;
    const long v = std::strtol(t.value, &end, 10);
    // The whole text has to be consumed: "12" gives 12, while "12x" stops at the x and "0" fails
    // the range, so both give the fallback. The upper limit keeps the result within a signed
    // 32-bit integer.
    return end != t.value && *end == '\0' && v >= 1 && v <= 0x7FFFFFFF ? static_cast<uint32_t>(v) : fallback;
}

// "uncapped" wins over "multiplier" and is passed as multiplier 0. A missing or malformed
// multiplier becomes 4; one above 1024 passes the parser but is refused by
// psx_mod_set_load_acceleration, which then keeps its stored values.
void fast_loading() {
    if (is_true(option(kFastLoading, "uncapped"))) {
        psx_mod_set_load_acceleration(0, 0);
        return;
    }
    psx_mod_set_load_acceleration(multiplier_of(option(kFastLoading, "multiplier", kWide), 4), 0);
}

// Divisor 0 selects instant reading, the one mode that uses the second argument: its budget falls
// back to 32 and has to lie in 1..256 to be accepted. Otherwise the divisor falls back to 4 and
// the budget is passed as 0.
void disc_speed() {
    if (is_true(option(kCdSpeed, "instant"))) {
        psx_mod_set_disc_speed(0, multiplier_of(option(kCdSpeed, "instant_budget", kWide), 32));
        return;
    }
    psx_mod_set_disc_speed(multiplier_of(option(kCdSpeed, "multiplier", kWide), 4), 0);
}

// Activation itself is the request, hence the constant 1; the two refinements stay off unless
// their options read "true".
void precise_geometry() {
    pgxp_mod_request(1, is_true(option(kPgxp, "cpu_mode")) ? 1 : 0, is_true(option(kPgxp, "culling")) ? 1 : 0);
}

// An accepted path also moves the session to the OpenGL renderer inside psx_mod_set_bezel_artwork.
// Without an image that call is skipped, so the renderer choice stays as it was.
void bezel() {
    char path[1024];
    if (psx_mod_current_resource_path("artwork", path, sizeof path))
        psx_mod_set_bezel_artwork(path);
    else
        std::printf("vavadadiz: bezel artwork enabled with no image selected\n");
}

void main_ram_8mb() { psx_mod_set_main_ram_8mb(1); }

void hd_textures() {
    const Text replacements = current_option("replacements");
    // A missing "replacements" option counts as on, so activating the plugin is enough to load the
    // pack. "dump" is the opposite: missing means off.
    const bool on = !replacements.value[0] || is_true(replacements);
    psx_mod_set_hd_texture_pack("pack", on ? 1 : 0, is_true(current_option("dump")) ? 1 : 0);
}

// Files the request without applying it; crt_changed adds the apply step. The parsers receive ""
// for missing options, so they decide the defaults.
void crt_request() {
    psx_host_enh_request_crt(psx_host_enh_parse_screen_kind(option(kCrt, "screen_model", kWide).value),
                             psx_host_enh_parse_tristate(option(kCrt, "scanlines").value),
                             psx_host_enh_parse_strength(option(kCrt, "scanline_strength").value));
}

void image_request() {
    psx_host_enh_request_image(psx_host_enh_parse_smoothing(option(kImage, "smoothing").value),
                               psx_host_enh_parse_texture_filter(option(kImage, "texture_filtering").value),
                               psx_host_enh_parse_fmv_filter(option(kImage, "fmv_filtering").value));
}

void enhanced_audio() { psx_host_enh_request_audio(); }

// Registered for activation only, so a changed depth or interval is not filed from here while the
// session runs.
void rewind_request() {
    psx_host_enh_request_rewind(psx_host_enh_parse_rewind_depth(option(kRewind, "buffer").value),
                                psx_host_enh_parse_rewind_interval(option(kRewind, "interval").value));
}

void resolution_request() {
    psx_host_enh_request_resolution(psx_host_enh_parse_internal_resolution(option(kResolution, "resolution").value));
}

// Live changes: the option is already the override while the callback runs.
int crt_changed(const char*, const char*) {
    crt_request();
    return psx_host_enh_apply_live();
}
int image_changed(const char*, const char*) {
    image_request();
    return psx_host_enh_apply_live();
}
// Resolution has its own apply call, separate from the one the CRT and image callbacks share.
int resolution_changed(const char*, const char*) {
    resolution_request();
    return psx_host_enh_apply_resolution_live();
}

// Each of these objects registers its plugins from a static constructor. The order relative to
// other translation units is unspecified, so the registry functions have to work before any
// particular global elsewhere is constructed.
struct RegisterLoading {
    RegisterLoading() {
        psx_mod_register_activation_plugin("psx.fast-loading", fast_loading);
        psx_mod_register_activation_plugin("psx.cd-speed", disc_speed);
    }
} s_loading;
struct RegisterPgxp {
    RegisterPgxp() { psx_mod_register_activation_plugin("psx.pgxp", precise_geometry); }
} s_pgxp;
struct RegisterBezel {
    RegisterBezel() { psx_mod_register_activation_plugin("psx.bezel", bezel); }
} s_bezel;
struct RegisterRam {
    RegisterRam() { psx_mod_register_activation_plugin("psx.8mb-ram", main_ram_8mb); }
} s_ram;
struct RegisterHdTextures {
    RegisterHdTextures() { psx_mod_register_activation_plugin("psx.hd-textures", hd_textures); }
} s_hd_textures;
// Two callbacks share one id: the first runs at activation, the second when an option changes
// during the session.
struct RegisterCrt {
    RegisterCrt() {
        psx_mod_register_activation_plugin("psx.crt-filter", crt_request);
        psx_mod_register_option_changed_plugin("psx.crt-filter", crt_changed);
    }
} s_crt;
struct RegisterImage {
    RegisterImage() {
        psx_mod_register_activation_plugin("psx.image-filtering", image_request);
        psx_mod_register_option_changed_plugin("psx.image-filtering", image_changed);
    }
} s_image;
struct RegisterAudio {
    RegisterAudio() { psx_mod_register_activation_plugin("psx.enhanced-audio", enhanced_audio); }
} s_audio;
struct RegisterRewind {
    RegisterRewind() { psx_mod_register_activation_plugin("psx.rewind", rewind_request); }
} s_rewind;
struct RegisterResolution {
    RegisterResolution() {
        psx_mod_register_activation_plugin("psx.internal-resolution", resolution_request);
        psx_mod_register_option_changed_plugin("psx.internal-resolution", resolution_changed);
    }
} s_resolution;

} // namespace
