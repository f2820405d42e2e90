// The OpenXR layer without a runtime: fixed results, the records reset as a real layer would
// reset them, the mod wrappers' refusals and the desktop mirror setting.
#include "render_gl/xr/openxr_layer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "machine/seams/render.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/passes/pass_gl_side.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/context/render_gl_switches.h"

namespace {

// Callers put their struct's size in its size field, and the calls that check it refuse a record
// whose size differs from these.
constexpr uint32_t kInputSize = sizeof(OpenXrInputSnapshot);
constexpr uint32_t kHandsSize = sizeof(OpenXrHands);
constexpr uint32_t kSurfaceSize = sizeof(OpenXrSurface);
constexpr uint32_t kHandsAgeUnknown = 0xFFFFFFFFu;

// Owns a private copy of the pixels, which desc.pixels points to once published. capacity is in
// bytes and only grows until the slot is dropped. There is no destructor, so drop_surfaces has to
// free the block.
struct SurfaceSlot {
    OpenXrSurface desc{};
    uint8_t* pixels = nullptr;
    size_t capacity = 0;
    bool published = false;
};

struct NativeRequest {
    bool on = false;
    bool one_shot = false;
    double distance = 0.0, width = 0.0, units = 0.0;
};

// The flags compiled, running, tracking and frame_open in stats are read below but only ever
// cleared in this layer, so the calls that require one of them return 0.
struct Layer {
    OpenXrInputSnapshot input{};
    OpenXrHands hands{};
    OpenXrStats stats{};
    uint64_t reset_sequence = 0;
    SurfaceSlot slots[2];
    uint32_t published_surfaces = 0;
    uint64_t copy_failures = 0;
    NativeRequest native;
    uint64_t begin_pair_stamp = 0;
};
Layer s_xr;

void reset_hands() {
    std::memset(&s_xr.hands, 0, sizeof s_xr.hands);
    s_xr.hands.size = kHandsSize;
    // The counter lives outside the record, so the memset does not restart it and each reset gets
    // a higher number than the one before.
    s_xr.hands.sequence = ++s_xr.reset_sequence;
    s_xr.hands.age_ms = kHandsAgeUnknown;
}

void drop_surfaces() {
    for (SurfaceSlot& slot : s_xr.slots) {
        // The block has to be freed before the slot is overwritten, which loses the pointer.
        // Descriptors handed out earlier point to freed pixels from here on.
        std::free(slot.pixels);
        slot = SurfaceSlot{};
    }
    s_xr.published_surfaces = 0;
}

void reset_session_records() {
    drop_surfaces();
    // This clears the input sequence as well, so it starts again at 1, while the hands' sequence
    // keeps rising.
    std::memset(&s_xr.input, 0, sizeof s_xr.input);
    reset_hands();
}

bool in_pass() { return g_psx_render_pass_active != 0 || psx::gl::pass_open(); }

bool all_finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// The capture stamp of the current stereo pair and its guest cycle; 0 when stereo is off.
uint64_t current_pair_stamp(uint64_t* guest_cycle) {
    GlStereoDiag d{};
    gl_renderer_stereo_diag_ex(&d);
    // Written even when the returned stamp is 0, so the stamp is what tells whether there is a
    // pair.
    if (guest_cycle) *guest_cycle = d.guest_cycle;
    return d.presentation_mode != 0 && d.published_valid ? d.pair_id : 0;
}

} // namespace

namespace psx::gl {

int xr_mirror_eye() {
    if (!xr_mirror_active()) return 0;
    const int mode = xr_mirror_mode();
    // Only modes 1 and 3 pass through; mode 2, for example, gives 0 even while the mirror is
    // active.
    return mode == 1 || mode == 3 ? mode : 0;
}

bool xr_native_surface_requested() { return s_xr.native.on; }

bool xr_native_present_take(int* viewport) {
    if (!s_pres.native_surface_wanted) return false;
    // Taking the request clears it, so it is served once. viewport is written only when the result
    // is true, as x, y, width and height.
    s_pres.native_surface_wanted = false;
    viewport[0] = s_pres.view_x;
    viewport[1] = s_pres.view_y;
    viewport[2] = s_pres.view_w;
    viewport[3] = s_pres.view_h;
    return true;
}

bool xr_submit_native_quad(const int* viewport) {
    const NativeRequest& n = s_xr.native;
    // The order is begin, metadata, end, and a refused begin ends the attempt before the other
    // two.
    if (!psx_openxr_begin(static_cast<uint32_t>(viewport[2]), static_cast<uint32_t>(viewport[3]), n.units))
        return false;
    psx_openxr_native_metadata(swaps_counted(), n.distance, n.width);
    return psx_openxr_end(1, openxr_copy_native) != 0;
}

} // namespace psx::gl

extern "C" {

// ---- The layer.

int psx_openxr_enable(int on) {
    // Turning the layer off succeeds with 1 and turning it on fails with 0. Both drop the surfaces
    // and the counters, but the native request and the stamp from begin are kept.
    reset_session_records();
    std::memset(&s_xr.stats, 0, sizeof s_xr.stats);
    s_xr.stats.stage = "not_compiled";
    return on ? 0 : 1;
}

void psx_openxr_shutdown(void) {
    reset_session_records();
    // The counters and the stage stay readable after a shutdown.
    s_xr.stats.enabled = 0;
}

void psx_openxr_recenter(void) { reset_hands(); }

int psx_openxr_input(OpenXrInputSnapshot* snapshot) {
    if (!snapshot || snapshot->size != kInputSize) return 0;
    // Read before the memset wipes it. After sequence 4 the caller gets 5, with the size set and
    // the other fields zero.
    const uint64_t sequence = s_xr.input.sequence + 1;
    std::memset(&s_xr.input, 0, sizeof s_xr.input);
    s_xr.input.size = kInputSize;
    s_xr.input.sequence = sequence;
    reset_hands();
    *snapshot = s_xr.input;
    return 1;
}

void psx_openxr_input_snapshot(OpenXrInputSnapshot* out) {
    if (out) *out = s_xr.input;
}

int psx_openxr_hands(OpenXrHands* hands) {
    if (!hands || hands->size != kHandsSize) return 0;
    *hands = s_xr.hands;
    // Set again because the stored record has neither value before the first reset_hands.
    hands->size = kHandsSize;
    hands->age_ms = kHandsAgeUnknown;
    return 1;
}

void psx_openxr_stats(OpenXrStats* out) {
    if (out) *out = s_xr.stats;
}

int psx_openxr_session_active(void) {
    const OpenXrStats& st = s_xr.stats;
    return st.compiled || st.enabled || st.initialized || st.running ? 1 : 0;
}

int psx_openxr_surface_valid(const OpenXrSurface* surface) {
    if (!surface || surface->size != kSurfaceSize || surface->index > 1 || !surface->pixels) return 0;
    if (surface->width < 1 || surface->width > 1024 || surface->height < 1 || surface->height > 1024) return 0;
    if (surface->flags > 1) return 0;
    for (float v : surface->position)
        if (!std::isfinite(v) || std::fabs(v) > 100.0f) return 0;
    double n2 = 0.0;
    for (float v : surface->orientation) {
        if (!std::isfinite(v)) return 0;
        n2 += static_cast<double>(v) * v;
    }
    // The squared length may be off by 0.01: a quaternion of length 1.004 gives about 1.008 and
    // passes, one of length 1.01 gives about 1.020 and fails. The negated test refuses NaN as
    // well.
    if (!(std::fabs(n2 - 1.0) <= 0.01)) return 0;
    for (float v : {surface->width_m, surface->height_m})
        if (!std::isfinite(v) || v < 0.001f || v > 2.0f) return 0;
    return 1;
}

int psx_openxr_surface(const OpenXrSurface* surface) {
    if (!psx_openxr_surface_valid(surface) || !s_xr.stats.tracking || !s_xr.stats.frame_open) return 0;
    SurfaceSlot& slot = s_xr.slots[surface->index];
    const size_t bytes = static_cast<size_t>(surface->width) * surface->height * 4;
    if (bytes > slot.capacity) {
        // On failure realloc leaves the old block alone, so a surface published earlier in this
        // slot stays intact.
        void* grown = std::realloc(slot.pixels, bytes);
        if (!grown) {
            ++s_xr.stats.surface_failures;
            return 0;
        }
        slot.pixels = static_cast<uint8_t*>(grown);
        slot.capacity = bytes;
    }
    // The caller's buffer has to hold width * height * 4 bytes, and it may be reused once this
    // returns, since the descriptor below is pointed at the copy.
    std::memcpy(slot.pixels, surface->pixels, bytes);
    slot.desc = *surface;
    slot.desc.pixels = slot.pixels;
    // Replacing a surface that is already published does not raise the count.
    if (!slot.published) ++s_xr.published_surfaces;
    slot.published = true;
    ++s_xr.stats.surface_uploads;
    return 1;
}

int psx_openxr_surface_get(uint32_t index, OpenXrSurface* out) {
    // out may be null, which makes this a plain test. The pixels in the returned descriptor still
    // belong to the slot.
    if (index >= 2 || !s_xr.slots[index].published || !s_xr.stats.frame_open) return 0;
    if (out) *out = s_xr.slots[index].desc;
    return 1;
}

int psx_openxr_begin(uint32_t, uint32_t, double) { return 0; }
int psx_openxr_quad(double, double, double) { return 0; }
int psx_openxr_view(uint32_t, VrViewRecord*) { return 0; }
int psx_openxr_end(int, OpenXrCopyFn) { return 0; } // no runtime takes the images
void psx_openxr_pair_metadata(uint64_t, uint64_t) {}
void psx_openxr_native_metadata(uint64_t, double, double) {}
int psx_openxr_interp_gate(int a, int b, int c, int d) { return a && b && c && d ? 1 : 0; }

const char* psx_openxr_stage(void) { return s_xr.stats.stage ? s_xr.stats.stage : "off"; }
uint64_t psx_openxr_hands_sequence(void) { return s_xr.hands.sequence; }

// ---- The mod wrappers.

int psx_mod_openxr_enable(int on) {
    psx::gl::gl_entry("openxr_enable");
    // Enabling frees the surfaces and wipes the stats, so it is refused inside a render pass or an
    // open frame.
    if (in_pass() || s_xr.stats.frame_open) return 0;
    return psx_openxr_enable(on);
}

void psx_mod_openxr_recenter(void) {
    psx::gl::gl_entry("openxr_recenter");
    psx_openxr_recenter();
}

int psx_mod_openxr_quad(double distance_m, double width_m, double height_m) {
    psx::gl::gl_entry("openxr_quad");
    return in_pass() ? 0 : psx_openxr_quad(distance_m, width_m, height_m);
}

int psx_mod_openxr_surface(const OpenXrSurface* surface) {
    psx::gl::gl_entry("openxr_surface");
    return in_pass() ? 0 : psx_openxr_surface(surface);
}

int psx_mod_openxr_input(OpenXrInputSnapshot* snapshot) {
    psx::gl::gl_entry("openxr_input");
    return in_pass() ? 0 : psx_openxr_input(snapshot);
}

int psx_mod_openxr_hands(OpenXrHands* hands) {
    psx::gl::gl_entry("openxr_hands");
    return psx_openxr_hands(hands);
}

int psx_mod_openxr_view(uint32_t eye, VrViewRecord* out) {
    psx::gl::gl_entry("openxr_view");
    return psx_openxr_view(eye, out);
}

int psx_mod_openxr_native_surface(double distance_m, double width_m, double units_per_meter) {
    psx::gl::gl_entry("openxr_native_surface");
    // Checked first because NaN would slip through range tests such as distance_m < 0.25.
    if (!all_finite({distance_m, width_m, units_per_meter})) return 0;
    if (in_pass() || s_xr.stats.frame_open || !s_xr.stats.compiled) return 0;
    // A distance of 0 switches the request off, so the ranges do not apply to it. A refusal
    // returns before anything is stored, which keeps the previous request.
    if (distance_m != 0.0) {
        if (distance_m < 0.25 || distance_m > 20.0) return 0;
        if (!(width_m > 0.0) || width_m > 10.0) return 0;
        if (units_per_meter < 1.0 || units_per_meter > 65536.0) return 0;
    }
    NativeRequest& n = s_xr.native;
    n.one_shot = false;
    n.on = distance_m != 0.0;
    n.distance = distance_m;
    n.width = width_m;
    n.units = units_per_meter;
    return 1;
}

int psx_mod_openxr_begin(uint32_t width, uint32_t height, double units_per_meter) {
    psx::gl::gl_entry("openxr_begin");
    // A standing native request excludes frames begun by a mod.
    if (s_xr.native.on || in_pass()) return 0;
    if (width == 0 || width > 1024 || height == 0 || height > 512) return 0;
    if (gl_renderer_stereo_unavailable()) return 0;
    // Remembered so that psx_mod_openxr_end can tell whether a new pair was captured in between.
    s_xr.begin_pair_stamp = current_pair_stamp(nullptr);
    return psx_openxr_begin(width, height, units_per_meter);
}

int psx_mod_openxr_end(int submit) {
    psx::gl::gl_entry("openxr_end");
    uint64_t guest_cycle = 0;
    const uint64_t stamp = current_pair_stamp(&guest_cycle);
    // Only a pair newer than the one at begin is submitted. With 41 at begin, 41 here ends the
    // frame with nothing to show, while 42 is sent. A stamp of 0 means there is no stereo pair.
    if (submit && stamp != 0 && !in_pass() && stamp != s_xr.begin_pair_stamp) {
        psx_openxr_pair_metadata(stamp, guest_cycle);
        return psx_openxr_end(1, openxr_copy_eye);
    }
    return psx_openxr_end(0, openxr_copy_eye);
}

// ---- The desktop mirror.

int xr_mirror_mode(void) { return psx::gl::switches::kVrDesktopMirror.get(); }

int xr_mirror_active(void) { return xr_mirror_mode() != 0 && s_xr.stats.running ? 1 : 0; }

} // extern "C"

namespace psx::gl {

// The published surfaces, for the eye copy.
int xr_published_surfaces(const OpenXrSurface** out, int capacity) {
    // Entries come in slot order and stop at capacity. They point into the slots, so they hold
    // only until drop_surfaces or the next upload to that slot.
    int n = 0;
    for (const SurfaceSlot& slot : s_xr.slots)
        if (slot.published && n < capacity) out[n++] = &slot.desc;
    return n;
}

} // namespace psx::gl
