/*
 * Widens the game's own culling at registered instruction sites: a field-of-view angle is
 * recomputed for the current margin, and an object the game would reject is tested again against a
 * wider cone. The setters fill the tables in s_cone and refresh the interpreter hooks; a site is
 * then looked up by physical pc. For an object, psx_ws_aspect_cone_site gathers the registers and
 * psx_ws_aspect_cone_result combines the geometric test, a per-object memory and the queue levels.
 * A result of 0 keeps the object and 1 rejects it.
 */
#include "enhance/view_cone.h"

#include "codegen/seams/enhance.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <numbers>

#include "enhance/interpreter_hooks.h"
#include "enhance/widescreen.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"

namespace {

// Keeps the low 29 address bits, so 0x80010000 and 0x00010000 name the same site.
constexpr uint32_t kPhys = 0x1FFFFFFFu;
// kMemorySlots has to stay a power of two, because remember() wraps slot numbers with kMemorySlots
// - 1 as a mask.
constexpr int kSiteCap = 256, kMemorySlots = 512, kProbes = 8, kQueues = 3;
constexpr uint32_t kForgetFrames = 120;

// Order and number match counters[8] in WsAspectConeSiteDebug, into which the debug getter copies
// the whole array; a ninth counter would overrun it.
enum Counter {
    kCalls,
    kIdentity43,
    kVanillaKeep,
    kVisibleKeep,
    kGuardKeep,
    kHysteresisKeep,
    kOutsideReject,
    kQueueReject,
    kCounters
};

struct AngleSite {
    uint32_t pc, word;
};
// threshold is a cosine in 1/1024 units; the register fields index the CPU's general registers.
struct ConeSite {
    uint32_t pc, word, threshold;
    uint8_t object_reg, x_reg, z_reg, y_reg, queue_guard;
    uint64_t counters[kCounters];
};
struct Remembered {
    uint32_t site, object, frame;
    bool visible;
};
struct Queue {
    uint32_t count_addr, capacity, type_mask;
};

struct ViewCone {
    AngleSite angles[kSiteCap];
    int angle_n = 0;
    WsAngleStats angle_stats{};
    ConeSite cones[kSiteCap];
    int cone_n = 0;
    uint32_t forward_addr = 0;
    uint32_t forward_offsets[3] = {0, 2, 4};
    uint32_t type_offset = 0, hysteresis = 0, reserve = 0;
    Queue queues[kQueues] = {};
    uint32_t queue_max[kQueues] = {};
    uint64_t counters[kCounters] = {};
    Remembered memory[kMemorySlots] = {};
    bool active = false;
};
ViewCone s_cone;

int32_t s16(uint32_t x) { return static_cast<int16_t>(x & 0xFFFFu); }
uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }

// A width in display pixels on a 320-pixel basis, as the margin is.
int32_t to_320(int32_t v) {
    // w / 4 is half the divisor, which rounds to nearest: at a layout width of 640, 10 pixels
    // become (1600 + 160) / 320 = 5. Widths under 64 pass through, which also keeps the divisor
    // away from zero.
    const int32_t w = psx::ws::layout_width();
    if (w < 64 || w == 320 || w == 321) return v;
    return static_cast<int32_t>((int64_t{v} * 160 + w / 4) / (w / 2));
}

ConeSite* cone_by_pc(uint32_t pc) {
    pc &= kPhys;
    for (int i = 0; i < s_cone.cone_n; ++i)
        if (s_cone.cones[i].pc == pc) return &s_cone.cones[i];
    return nullptr;
}

void count(ConeSite& site, Counter c) {
    ++site.counters[c];
    ++s_cone.counters[c];
}

// Finds or creates the entry for this pair within kProbes slots of its hash. A new entry starts as
// not visible, so it has no hysteresis yet. The reference points into the table, and a later call
// may hand the same slot to another pair.
Remembered& remember(uint32_t site, uint32_t object) {
    const uint32_t home = (((site >> 2) * 119u) ^ ((object >> 2) * 433u)) & (kMemorySlots - 1);
    const uint32_t now = frame_now();
    auto slot = [&](int i) -> Remembered& { return s_cone.memory[(home + i) & (kMemorySlots - 1)]; };
    for (int i = 0; i < kProbes; ++i)
        if (slot(i).site == site && slot(i).object == object) {
            slot(i).frame = now;
            return slot(i);
        }
    Remembered* pick = nullptr;
    // Unsigned subtraction gives the right age even after the frame counter wraps. If no slot is
    // free or old enough, the stalest one probed is evicted.
    for (int i = 0; i < kProbes && !pick; ++i)
        if (slot(i).object == 0 || now - slot(i).frame > kForgetFrames) pick = &slot(i);
    if (!pick) {
        pick = &slot(0);
        for (int i = 1; i < kProbes; ++i)
            if (now - slot(i).frame > now - pick->frame) pick = &slot(i);
    }
    *pick = {site, object, now, false};
    return *pick;
}

// The game's queue for this object type is full (less the reserve).
bool queue_full(uint32_t object) {
    const uint32_t type = psx_read_byte(object + s_cone.type_offset) & 0xFFu;
    if (type >= 32) return false;
    for (const Queue& q : s_cone.queues) {
        if (!(q.type_mask & (1u << type))) continue;
        if (!q.capacity || !q.count_addr) return false;
        // With capacity 20 and reserve 4 the queue counts as full from 16 entries. A reserve above
        // the capacity gives limit 0, which every count reaches, instead of wrapping below zero.
        const uint32_t limit = s_cone.reserve > q.capacity ? 0 : q.capacity - s_cone.reserve;
        return (psx_read_half(q.count_addr) & 0xFFFFu) >= limit;
    }
    return false;
}

} // namespace

namespace psx::ws {
void view_cone_reset() {
    s_cone = ViewCone{};
    refresh_interpreter_hooks();
}
bool has_angle_sites() { return s_cone.angle_n > 0; }
bool has_aspect_cone_sites() { return s_cone.cone_n > 0; }
} // namespace psx::ws

extern "C" {

// Scales the tangent, not the angle, because the width of the view grows with the tangent: 512 (45
// degrees) at margin 53 gives atan(213 / 160), which is 604. At a quarter turn the tangent has no
// finite value, so angles from there on return 1023.
int32_t psx_ws_widen_angle_q12(int32_t a, int32_t m) {
    if (m <= 0 || a == 0) return a;
    if (a >= 1024) return 1023;
    constexpr double kTurn = 2.0 * std::numbers::pi;
    const double widened = std::atan(std::tan(a * kTurn / 4096.0) * (m + 160) / 160.0) * 4096.0 / kTurn;
    return std::clamp(static_cast<int32_t>(std::round(widened)), 1, 1023);
}

int32_t psx_ws_angle_widen(int32_t a) {
    WsAngleStats& st = s_cone.angle_stats;
    ++st.calls;
    const int32_t m = psx_ws_x_margin_320();
    if (m <= 0) {
        ++st.identity_43;
        return a;
    }
    const int32_t r = psx_ws_widen_angle_q12(a, m);
    st.max_vanilla = std::max(st.max_vanilla, a);
    st.max_widened = std::max(st.max_widened, r);
    return r;
}

// The instruction word must match as well as the pc, so other code loaded at the same address is
// left alone. The angle is the word's low 16 bits, sign-extended; with a null out the call is
// still counted.
int psx_ws_angle_site(uint32_t pc, uint32_t word, int32_t* out) {
    pc &= kPhys;
    for (int i = 0; i < s_cone.angle_n; ++i)
        if (s_cone.angles[i].pc == pc && s_cone.angles[i].word == word) {
            const int32_t r = psx_ws_angle_widen(s16(word));
            if (out) *out = r;
            return 1;
        }
    return 0;
}

void gpu_ws_get_angle_stats(WsAngleStats* out) {
    if (out) *out = s_cone.angle_stats;
}

void gpu_ws_set_angle_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    s_cone.angle_n = addresses && expected ? std::clamp(count, 0, kSiteCap) : 0;
    for (int i = 0; i < s_cone.angle_n; ++i) s_cone.angles[i] = {addresses[i] & kPhys, expected[i]};
    s_cone.angle_stats = {};
    psx::ws::refresh_interpreter_hooks();
}

// Replaces the whole cone configuration, then drops the object memory, counters and queue maxima,
// since they describe the earlier sites. Without addresses or expected words no site is
// registered; the other arrays may be null and then take defaults.
void gpu_ws_set_aspect_cone(const uint32_t* addresses, const uint32_t* expected, const int32_t* cosine_thresholds,
                            const int32_t* object_regs, const int32_t* x_regs, const int32_t* z_regs,
                            const int32_t* y_regs, const uint8_t* queue_guards, int count, uint32_t forward_addr,
                            const uint32_t* forward_offsets, uint32_t object_type_offset, uint32_t hysteresis_pixels,
                            uint32_t queue_reserve, const uint32_t* queue_count_addrs, const uint32_t* queue_capacities,
                            const uint32_t* queue_type_masks) {
    s_cone.cone_n = addresses && expected ? std::clamp(count, 0, kSiteCap) : 0;
    auto reg = [](const int32_t* regs, int i) { return static_cast<uint8_t>(regs ? regs[i] & 31 : 0); };
    for (int i = 0; i < s_cone.cone_n; ++i) {
        ConeSite& c = s_cone.cones[i];
        c = ConeSite{};
        c.pc = addresses[i] & kPhys;
        c.word = expected[i];
        // Without thresholds an SLTI site compares with its own immediate.
        c.threshold = cosine_thresholds           ? static_cast<uint32_t>(cosine_thresholds[i])
                      : (expected[i] >> 26) == 10 ? expected[i] & 0xFFFFu
                                                  : 0;
        c.object_reg = reg(object_regs, i);
        c.x_reg = reg(x_regs, i);
        c.z_reg = reg(z_regs, i);
        c.y_reg = reg(y_regs, i);
        c.queue_guard = queue_guards ? queue_guards[i] : 1;
    }
    s_cone.forward_addr = forward_addr;
    for (int k = 0; k < 3; ++k) s_cone.forward_offsets[k] = forward_offsets ? forward_offsets[k] : 2u * k;
    s_cone.type_offset = object_type_offset;
    s_cone.hysteresis = hysteresis_pixels;
    s_cone.reserve = queue_reserve;
    for (int q = 0; q < kQueues; ++q)
        s_cone.queues[q] = {queue_count_addrs ? queue_count_addrs[q] : 0, queue_capacities ? queue_capacities[q] : 0,
                            queue_type_masks ? queue_type_masks[q] : 0};
    std::fill(std::begin(s_cone.memory), std::end(s_cone.memory), Remembered{});
    s_cone.active = false;
    std::fill(std::begin(s_cone.counters), std::end(s_cone.counters), 0);
    std::fill(std::begin(s_cone.queue_max), std::end(s_cone.queue_max), 0);
    psx::ws::refresh_interpreter_hooks();
}

// Tests a camera-relative point against the cone around the Q12 forward vector. The half-width is
// the depth times the tangent of the angle whose cosine is t / 1024: for t = 512 and depth 1000 it
// is 1732. Only the horizontal limit grows with the margin, to 3464 at m = 160.
int psx_ws_aspect_cone_contains(int32_t x, int32_t z, int32_t y, int32_t fx, int32_t fz, int32_t fy, int32_t t,
                                int32_t m) {
    if (t < 1 || t > 1023 || m < 0) return 0;
    const double X = x, Z = z, Y = y, FX = fx, FZ = fz, FY = fy;
    const double h = std::hypot(FX, FZ);
    // A forward vector pointing straight up or down has no horizontal heading, and h is a divisor
    // below.
    if (h < 1) return 0;
    const double depth = (X * FX + Z * FZ + Y * FY) / 4096.0;
    if (depth <= 0) return 0; // behind the camera
    const double c = t / 1024.0;
    const double half_width = depth * std::sqrt((1 - c * c) / (c * c));
    // Measured along the camera's own up axis, so that a pitched camera is handled too.
    const double vertical = std::fabs((FZ * FY * Z + FX * FY * X - h * h * Y) / (4096.0 * h));
    if (vertical > half_width) return 0;
    const double horizontal = std::fabs((X * FZ - Z * FX) / h);
    return horizontal <= half_width * (m + 160) / 160.0;
}

int32_t psx_ws_aspect_cone_result(uint32_t pc, int32_t unwidened, uint32_t object, int32_t x, int32_t z, int32_t y) {
    ConeSite* site = cone_by_pc(pc);
    if (!site) return unwidened;
    count(*site, kCalls);
    const int32_t m = psx_ws_x_margin_320();
    if (m < 1) {
        count(*site, kIdentity43);
        // The memory is cleared once on the change to an unwidened view; active spares later calls
        // the refill.
        if (s_cone.active) {
            std::fill(std::begin(s_cone.memory), std::end(s_cone.memory), Remembered{});
            s_cone.active = false;
        }
        return unwidened;
    }
    s_cone.active = true;
    for (int q = 0; q < kQueues; ++q)
        if (s_cone.queues[q].count_addr)
            s_cone.queue_max[q] = std::max(s_cone.queue_max[q], psx_read_half(s_cone.queues[q].count_addr) & 0xFFFFu);
    // Fetched before the game's own verdict is used, so that an object kept by the game also gains
    // hysteresis when it drifts out.
    Remembered& seen = remember(site->pc, object);
    if (unwidened == 0) {
        seen.visible = true;
        count(*site, kVanillaKeep);
        return 0;
    }
    const int32_t guard = to_320(psx::ws::cull_guard_pixels());
    // The guard is the outermost strip of the margin: margin 61 with guard 8 leaves a core of 53.
    // Inside the core an object is kept without asking the queues.
    const int32_t core = guard < m ? m - guard : 0;
    const int32_t fx = s16(psx_read_half(s_cone.forward_addr + s_cone.forward_offsets[0]));
    const int32_t fz = s16(psx_read_half(s_cone.forward_addr + s_cone.forward_offsets[1]));
    const int32_t fy = s16(psx_read_half(s_cone.forward_addr + s_cone.forward_offsets[2]));
    const int32_t t = static_cast<int32_t>(site->threshold);
    auto inside = [&](int32_t margin) { return psx_ws_aspect_cone_contains(x, z, y, fx, fz, fy, t, margin) != 0; };
    if (inside(core)) {
        seen.visible = true;
        count(*site, kVisibleKeep);
        return 0;
    }
    const bool in_full = inside(m);
    // The wider hysteresis limit counts only for an object already visible, which stops flicker at
    // the edge.
    if (!in_full && (!seen.visible || !inside(m + static_cast<int32_t>(s_cone.hysteresis)))) {
        seen.visible = false;
        count(*site, kOutsideReject);
        return 1;
    }
    // Objects beyond the core yield to a full queue, and one without an address cannot be looked
    // up. Clearing visible means the object must be inside the full margin again before it can be
    // kept.
    if (site->queue_guard && (object == 0 || queue_full(object))) {
        seen.visible = false;
        count(*site, kQueueReject);
        return 1;
    }
    seen.visible = true;
    count(*site, in_full ? kGuardKeep : kHysteresisKeep);
    return 0;
}

int psx_ws_aspect_cone_site(CPUState* ctx, uint32_t pc, uint32_t word, int32_t unwidened, int32_t* out) {
    const ConeSite* site = cone_by_pc(pc);
    // A word of 0 skips the comparison. Returning 0 means no matching site and leaves out
    // untouched.
    if (!site || (word != 0 && site->word != word)) return 0;
    const int32_t r = psx_ws_aspect_cone_result(pc, unwidened, ctx->gpr[site->object_reg], s16(ctx->gpr[site->x_reg]),
                                                s16(ctx->gpr[site->z_reg]), s16(ctx->gpr[site->y_reg]));
    if (out) *out = r;
    return 1;
}

int gpu_ws_get_aspect_cone_site_debug(uint32_t pc, WsAspectConeSiteDebug* out) {
    const ConeSite* site = cone_by_pc(pc);
    if (!site) return 0;
    if (out) {
        out->pc = site->pc | 0x80000000u;
        std::copy(std::begin(site->counters), std::end(site->counters), out->counters);
    }
    return 1;
}

} // extern "C"
