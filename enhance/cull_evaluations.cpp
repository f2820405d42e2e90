/*
 * Widens the x comparisons of cull tests by a margin fetched inside each call, so a changed margin
 * takes effect at the next test. A second group of functions reads raw MIPS words and recognises
 * such tests by their SLTI/SLTIU immediates. Those immediates and two switches live in s_auto,
 * which the setters and the reset overwrite. Switch changes and resets also refresh the
 * interpreter hooks, after the new state is stored.
 */
#include "enhance/cull_evaluations.h"

#include "codegen/seams/enhance.h"

#include <algorithm>
#include <climits>

#include "enhance/interpreter_hooks.h"
#include "enhance/widescreen.h"

namespace {

constexpr int kImmCap = 8;

// Only the first n entries count; has() stops there, so the zero-filled rest cannot match an
// immediate of 0.
struct ImmList {
    int32_t v[kImmCap];
    int n;
    bool has(int32_t x) const { return std::find(v, v + n, x) != v + n; }
};

struct AutoDetection {
    // Both bounds are strict: 320 admits x up to 319, 321 admits x up to 320.
    ImmList widths{{320, 321}, 2};
    ImmList heights{{224, 241}, 2};
    bool auto_screen_x = false;
    bool auto_backdrop = false;
};
AutoDetection s_auto;

// Sign-extends the low half word: 0xFFF0 becomes -16.
int32_t s16(int32_t x) { return static_cast<int16_t>(x & 0xFFFF); }

// p / q rounded half away from zero, q > 0.
int64_t round_div(int64_t p, int64_t q) { return p >= 0 ? (2 * p + q) / (2 * q) : -((-2 * p + q) / (2 * q)); }

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool is_slti_or_sltiu(uint32_t w) { return (w >> 26) == 10 || (w >> 26) == 11; }
// The immediate is compared as its raw 16-bit field, so 0xFFFF counts as 65535, not -1.
bool is_width_test(uint32_t w) { return is_slti_or_sltiu(w) && s_auto.widths.has(static_cast<int32_t>(w & 0xFFFFu)); }

// A null array or a count of 0 or less keeps the current list; values past the eighth are dropped.
void set_imms(ImmList& list, const uint32_t* values, int count) {
    if (!values || count <= 0) return;
    list.n = std::min(count, kImmCap);
    for (int i = 0; i < list.n; ++i) list.v[i] = static_cast<int32_t>(values[i]);
}

} // namespace

namespace psx::ws {
void cull_evaluations_reset() {
    s_auto = AutoDetection{};
    refresh_interpreter_hooks();
}
bool auto_screen_x() { return s_auto.auto_screen_x; }
bool auto_backdrop() { return s_auto.auto_backdrop; }
} // namespace psx::ws

extern "C" {

// Pushes the bound away from zero: at margin 53, 320 becomes 373 and -16 becomes -69.
int32_t psx_ws_screen_x_bound(int32_t b) {
    const int32_t m = psx_ws_x_margin();
    return b < 0 ? b - m : b == 0 ? 0 : b + m;
}

// The 64-bit sum cannot wrap when b is near INT32_MAX.
int psx_ws_cull_slti(int32_t v, int32_t b) { return int64_t{v} < int64_t{b} + psx_ws_x_margin(); }

int psx_ws_cull_slti_lower(int32_t v, int32_t b) { return int64_t{v} < int64_t{s16(b)} - psx_ws_x_margin(); }

// One unsigned comparison covers both edges. At margin 53 and bound 320, x = -53 gives 0 < 426 and
// x = 372 gives 425 < 426, while -54 wraps to a huge value and fails.
int psx_ws_cull_sltiu(int32_t v, int32_t b) {
    const int32_t m = psx_ws_x_margin();
    return static_cast<uint32_t>(m + s16(v)) < static_cast<uint32_t>(b + 2 * m);
}

// The right edge stays at b; the left one opens to four margins, -212 at margin 53.
int psx_ws_cull_sltu_band(int32_t v, int32_t b) {
    const int32_t m = psx_ws_x_margin();
    if (m <= 0) return static_cast<uint32_t>(v) < static_cast<uint32_t>(b);
    return s16(v) < b && int64_t{s16(v)} >= -4 * int64_t{m};
}

// The sum is cut to 16 bits before the comparison, so a zero-extended negative x works: 0xFFCB
// (-53) plus 53 wraps to 0.
int psx_ws_cull_vxrange(int32_t v, int32_t b) {
    const int32_t m = psx_ws_x_margin();
    return (static_cast<uint32_t>(v + m) & 0xFFFFu) < static_cast<uint32_t>(2 * m + s16(b));
}

int psx_ws_cull_bltz(int32_t v) { return int64_t{v} < -int64_t{psx_ws_x_margin()}; }

int psx_ws_cull_bgez(int32_t v) { return int64_t{v} >= -int64_t{std::max(psx_ws_x_margin(), 0)}; }

// The coordinate sits in the upper half word, so the margin is scaled by 65536 to match.
int psx_ws_cull_bltz_hi(int32_t v) { return int64_t{v} < -(int64_t{std::max(psx_ws_x_margin(), 0)} * 65536); }

// Gives the whole LUI result; the shift is done unsigned because the widened immediate may be
// negative.
int32_t psx_ws_cull_lui_hi(int32_t imm) {
    const int32_t m = psx_ws_x_margin(), i = s16(imm);
    if (m <= 0) return static_cast<int32_t>(static_cast<uint32_t>(i) << 16);
    if (i == 0) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(i > 0 ? i + m : i - m) << 16);
}

// Replaces exact matches of the two edges, 0 and w; other values pass through.
int32_t psx_ws_clip_edge_x(int32_t v, int32_t w) {
    const int32_t m = psx_ws_x_margin();
    if (m <= 0) return v;
    if (v == 0) return -m;
    if (v == w) return w + m;
    return v;
}

int32_t psx_ws_xclip_bound(int32_t v) { return psx_ws_x_margin() <= 0 ? v : INT32_MAX; }

// Scales by the aspect relative to 4:3: at 16:9, 3000 becomes 3000 * 48 / 36 = 4000.
int32_t psx_ws_depth_bound(int32_t v) {
    const int64_t aw = psx::ws::aspect_w(), ah = psx::ws::aspect_h();
    if (psx_ws_x_margin() <= 0 || ah <= 0) return v;
    return clamp32(round_div(int64_t{v} * aw * 3, ah * 4));
}

// Shrinks the component by local over present width, or, without a local layout, by 4:3 over the
// aspect: at 16:9, 4096 becomes 3072.
int32_t psx_ws_plane_nx(int32_t n) {
    if (psx_ws_x_margin() <= 0) return n;
    int64_t num, den;
    int32_t local = 0, present = 0;
    if (ws_local_viewport_layout(nullptr, &local, &present, nullptr)) {
        num = local;
        den = present;
    } else {
        num = 4 * int64_t{psx::ws::aspect_h()};
        den = 3 * int64_t{psx::ws::aspect_w()};
    }
    if (den <= 0) return n;
    return clamp32(round_div(int64_t{n} * num, den));
}

// Grows v by the full width over 320: at margin 53, 160 becomes 426 * 160 / 320 = 213.
int32_t psx_ws_player_x_bound(int32_t v) {
    const int64_t m = psx_ws_x_margin_320();
    if (m <= 0) return v;
    return clamp32((2 * m + 320) * v / 320);
}

int32_t psx_ws_masked_reject(int32_t v, int32_t k) { return psx_ws_x_margin() > 0 ? (v & k) != 0 : v != 0; }

int32_t psx_ws_cull_keep_result(int32_t r, int32_t f) { return psx_ws_x_margin() <= 0 ? r : f != 0; }

// Grows v by (e + m) / e, truncating: e = 160 and m = 53 turn 1000 into 1331. The early return
// also keeps e = 0 out of the division.
int32_t psx_ws_cull_scale(int32_t v, int32_t e) {
    const int64_t m = psx_ws_x_margin_320();
    if (e <= 0 || m <= 0) return v;
    return clamp32(int64_t{v} * (e + m) / e);
}

// Bit 15 survives the AND while both x values are negative. A vertex no further left than the
// margin clears it, and it then stays clear through later ANDs. The other bits are untouched.
int32_t psx_ws_cull_sxy_and(int32_t a, int32_t b) {
    const int32_t m = psx_ws_x_margin();
    int32_t r = a & b;
    if ((r & 0x8000) && m > 0 && s16(b) >= -m) r &= ~0x8000;
    return r;
}

int32_t psx_ws_local_viewport_width(int32_t v) {
    if (psx::ws::mode() != GPU_WS_MODE_PROJECTION || !psx::ws::netplay_local_viewport() || !ws_vertical_split_active())
        return v;
    int32_t n = 1, d = 1;
    psx::ws::squash_ratio(&n, &d);
    // A value other than half the layout width is passed through, as it is not the width being
    // replaced.
    if (v <= 0 || v != psx::ws::layout_width() / 2 || d <= 0) return v;
    // Rounds up: 160 at a ratio of 4/3 gives 642 / 3 = 214.
    return clamp32((int64_t{v} * n + d - 1) / d);
}

void gpu_ws_set_cull_imms(const uint32_t* width_imms, int width_count, const uint32_t* height_imms, int height_count) {
    set_imms(s_auto.widths, width_imms, width_count);
    set_imms(s_auto.heights, height_imms, height_count);
}

int psx_ws_is_cull_w_imm(int32_t value) { return s_auto.widths.has(value); }

void gpu_ws_set_auto_hooks(int auto_screen_x, int auto_backdrop) {
    s_auto.auto_screen_x = auto_screen_x != 0;
    s_auto.auto_backdrop = auto_backdrop != 0;
    psx::ws::refresh_interpreter_hooks();
}

int psx_ws_auto_cull_on(void) { return s_auto.auto_screen_x; }

// Needs a width and a height immediate in the same range of words, in either order; one that is in
// both lists counts as width.
int psx_ws_func_has_screen_cull(const uint32_t* words, uint32_t count) {
    if (!words || s_auto.widths.n == 0 || s_auto.heights.n == 0) return 0;
    bool width = false, height = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!is_slti_or_sltiu(words[i])) continue;
        const int32_t imm = static_cast<int32_t>(words[i] & 0xFFFFu);
        if (s_auto.widths.has(imm))
            width = true;
        else if (s_auto.heights.has(imm))
            height = true;
        if (width && height) return 1;
    }
    return 0;
}

// Accepts a BLTZ followed directly by a width test, or one whose register was just summed by an
// ADDU and whose operands are later subtracted for a width test.
int psx_ws_cull_bltz_at(const uint32_t* words, uint32_t count, uint32_t index) {
    if (!words || index >= count || (words[index] & 0xFC1F0000u) != 0x04000000u) return 0;
    if (index + 1 < count && is_width_test(words[index + 1])) return 1;
    if (index == 0 || s_auto.widths.n == 0) return 0;
    const uint32_t addu = words[index - 1], reg = (words[index] >> 21) & 31;
    if ((addu >> 26) != 0 || (addu & 63) != 0x21 || ((addu >> 11) & 31) != reg) return 0;
    for (uint32_t k = index + 1; k <= index + 4 && k < count; ++k) {
        const uint32_t subu = words[k];
        // Equal upper halves mean the SUBU has the same rs and rt as the ADDU, so the pair forms a
        // + b and a - b.
        if ((subu >> 26) != 0 || (subu & 63) != 0x23 || (subu >> 16) != (addu >> 16)) continue;
        for (uint32_t j = k + 1; j <= k + 2 && j < count; ++j)
            if (is_width_test(words[j])) return 1;
    }
    return 0;
}

} // extern "C"
