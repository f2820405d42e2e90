// How projections are shaped beyond the console's GTE: display aspect and field of view,
// far geometry (the dome) under widescreen with its statistics and probe, and the render
// pose and view of render passes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "machine/gte/gte_precision.h"
#include "machine/gte/postfx_projection.h"
#include "machine/seams/devices.h"
#include "machine/seams/enhance.h"
#include "machine/seams/netplay.h"

namespace {

constexpr int kDomeSites = 32;
constexpr int kProbeSlots = 48;
// The configured sites are compared with this fixed key (see the dome branch below).
constexpr uint32_t kDomeKey = 0x1FFFFFF8u;

// A zero count marks a free slot, and the first free one is taken for a new site.
struct ProbeSlot {
    uint32_t site;
    uint32_t count;
    int32_t max_sz;
};

struct ProjectionSettings {
    psx::gte::Ratio aspect; // display aspect num:den (3*aw : 4*ah reduced)
    psx::gte::Ratio fov;    // field-of-view scale
    int32_t far_threshold = 900;
    bool far_suppress = false;
    bool dome_expand = false;
    psx::gte::Ratio dome; // (3*aw, 4*ah), widening
    uint32_t dome_sites[kDomeSites] = {};
    int dome_site_count = 0;
    bool probe = false;
    int32_t probe_threshold = 4000;
    ProbeSlot probe_slots[kProbeSlots] = {};
    // The minimum starts at the largest value so that the first sample replaces it.
    int32_t sz_min = 0x7FFFFFFF, sz_max = 0;
    uint32_t sz_count = 0, sz_far = 0;
    GteRenderPose pose{};
    bool pose_active = false;
    bool netplay_warned = false;
    psx::gte::NeighbourQuery native_43 = nullptr, precise_nclip = nullptr, renderer_projective = nullptr,
                             netplay = nullptr;
};
ProjectionSettings s_proj;

// Compares with the 3x3 identity in fixed point, where 4096 is 1.0; i % 4 == 0 picks the diagonal
// entries 0, 4 and 8.
bool is_identity(const int32_t m[9]) {
    for (int i = 0; i < 9; ++i)
        if (m[i] != (i % 4 == 0 ? 4096 : 0)) return false;
    return true;
}

void fold_sz(uint32_t sz3) {
    const int32_t z = (int32_t)sz3;
    if (z < s_proj.sz_min) s_proj.sz_min = z;
    if (z > s_proj.sz_max) s_proj.sz_max = z;
    ++s_proj.sz_count;
}

// The answer depends on the configuration alone, not on the vertex: one matching site selects the
// dome branch for each projection.
bool dome_sites_select() {
    for (int i = 0; i < s_proj.dome_site_count; ++i)
        if (s_proj.dome_sites[i] == kDomeKey) return true;
    return false;
}

// The dome branch: far geometry widened by the dome ratio.
psx::gte::Ratio dome_branch(int64_t* x, uint32_t sz3, bool replay) {
    // The default ratio tells the caller that x was left alone.
    const psx::gte::Ratio unit;
    if (!s_proj.dome_expand || s_proj.dome.unit() || psx::gte::present_native_43()) return unit;
    // A replay projects a vertex again, so it skips the statistics; otherwise the vertex would
    // count twice.
    if (!replay) fold_sz(sz3);
    if ((int32_t)sz3 < s_proj.far_threshold) return unit;
    if (!replay) ++s_proj.sz_far;
    *x = *x * s_proj.dome.num / s_proj.dome.den;
    return s_proj.dome;
}

// Far geometry is filed under site 0 until the probe knows which guest code projected it.
void probe_note(uint32_t sz3) {
    if (!s_proj.probe || (int32_t)sz3 < s_proj.probe_threshold) return;
    const uint32_t key = 0;
    ProbeSlot* slot = nullptr;
    for (ProbeSlot& p : s_proj.probe_slots)
        if (p.count && p.site == key) {
            slot = &p;
            break;
        }
    if (!slot)
        for (ProbeSlot& p : s_proj.probe_slots)
            if (!p.count) {
                slot = &p;
                break;
            }
    // With all slots held by other sites the sample is dropped; existing entries are not evicted.
    if (!slot) return;
    slot->site = key;
    ++slot->count;
    if ((int32_t)sz3 > slot->max_sz) slot->max_sz = (int32_t)sz3;
}

} // namespace

namespace psx::gte {

void present_native_43_for_tests(NeighbourQuery q) { s_proj.native_43 = q; }
void precise_nclip_for_tests(NeighbourQuery q) { s_proj.precise_nclip = q; }
void renderer_projective_for_tests(NeighbourQuery q) { s_proj.renderer_projective = q; }
void netplay_for_tests(NeighbourQuery q) { s_proj.netplay = q; }
int present_native_43() {
    // An installed test query takes precedence over the seam; null goes back to the seam.
    return s_proj.native_43 ? s_proj.native_43() : psx::enhance_seams.gpu_ws_present_native_43();
}
int precise_nclip_requested() {
    return s_proj.precise_nclip ? s_proj.precise_nclip() : psx::enhance_seams.gpu_ws_precise_nclip_enabled();
}
int renderer_projective() {
    return s_proj.renderer_projective ? s_proj.renderer_projective()
                                      : psx::machine_gpu_seams.gpu_render_projective_enabled();
}
int netplay_active() { return s_proj.netplay ? s_proj.netplay() : psx::netplay_seams.active(); }

uint32_t effective_h(uint32_t h) {
    // These cases leave before the netplay query, so a session without a scale never prints the
    // warning.
    if (s_proj.fov.unit() || h == 0) return h;
    if (netplay_active()) {
        // A peer without the same scale would see other geometry: keep the console's plane.
        if (!s_proj.netplay_warned) {
            s_proj.netplay_warned = true;
            std::fputs("vavadadiz: fov_scale ignored while netplay is active\n", stderr);
        }
        return h;
    }
    // The result stays within 1..0xFFFF for a non-zero plane. With a scale of 1/2, 320 becomes 160
    // and 1 becomes 1, not 0, because a plane of zero would collapse the projection. The product
    // is formed in 64 bits.
    const uint64_t scaled = (uint64_t)h * (uint64_t)s_proj.fov.num;
    if (scaled < (uint64_t)s_proj.fov.den) return 1;
    const uint64_t q = scaled / (uint64_t)s_proj.fov.den;
    return q > 0xFFFF ? 0xFFFF : (uint32_t)q;
}

const GteRenderPose& render_pose() { return s_proj.pose; }

PoseUse pose_use() {
    // Both renderer-dependent flags stay false unless the pose is projective, and the renderer is
    // queried only in that case.
    PoseUse u{s_proj.pose_active, s_proj.pose.projective != 0, false, false};
    if (u.projective) {
        u.renderer_projective = renderer_projective() != 0;
        u.double_transform = u.renderer_projective && s_proj.pose.double_transform != 0;
    }
    return u;
}

int32_t view_offset(const PoseUse& use, int k) {
    // Returns zero when transform_sums brings in the translation itself; adding the view here as
    // well would apply it twice.
    if (use.pose_active || use.double_transform) return 0;
    return s_proj.pose.view[k];
}

void transform_sums(const PoseUse& use, int64_t sum[4]) {
    const GteRenderPose& p = s_proj.pose;
    // The inputs are copied because both branches overwrite sum. When both run, the double
    // transform starts from these untouched inputs and its result replaces the first one.
    const int64_t in[3] = {sum[1], sum[2], sum[3]};
    if (use.pose_active) {
        for (int k = 0; k < 3; ++k) {
            const int32_t* row = &p.matrix[3 * k];
            const int64_t dot = (int64_t)row[0] * in[0] + (int64_t)row[1] * in[1] + (int64_t)row[2] * in[2];
            // The sums carry 12 fraction bits, and the matrix adds 12 more that the shift removes.
            // With a row of {4096, 0, 0}, an input of 8192 (2.0) and a view of 3, the result is
            // 12288 + 8192 = 20480, which is 5.0.
            sum[k + 1] = (int64_t)p.view[k] * 0x1000 + (dot >> 12);
        }
    }
    if (use.double_transform) {
        for (int k = 0; k < 3; ++k) {
            const double* row = &p.double_matrix[3 * k];
            // The double matrix holds plain factors, so only the translation is multiplied by 4096
            // to match the sums.
            const double v = p.double_translation[k] * 4096.0 + row[0] * (double)in[0] + row[1] * (double)in[1] +
                             row[2] * (double)in[2];
            sum[k + 1] = (int64_t)std::llround(v);
        }
    }
}

Ratio scale_x(int64_t* x, uint32_t sz3, uint32_t h, int32_t ofx, int32_t ofy, bool replay, bool* aspect_applied) {
    *aspect_applied = false;
    // Exactly one correction is applied to x, in this order: a selected dome site, far
    // suppression, the aspect, then the dome. For 16:9 the aspect is 4:3, so an x of 400 becomes
    // 300.
    Ratio applied;
    const bool aspect_active = !s_proj.aspect.unit() && !present_native_43();
    if (dome_sites_select()) {
        applied = dome_branch(x, sz3, replay);
    } else if (s_proj.far_suppress && aspect_active) {
        if (!replay) fold_sz(sz3);
        if ((int32_t)sz3 < s_proj.far_threshold) {
            *x = *x * s_proj.aspect.den / s_proj.aspect.num;
            *aspect_applied = true;
            applied = {s_proj.aspect.den, s_proj.aspect.num};
        } else {
            if (!replay) ++s_proj.sz_far;
            // The sample was already counted above, so the dome branch is told it is a replay to
            // keep it from counting again.
            applied = dome_branch(x, sz3, true);
        }
    } else if (aspect_active) {
        *x = *x * s_proj.aspect.den / s_proj.aspect.num;
        *aspect_applied = true;
        applied = {s_proj.aspect.den, s_proj.aspect.num};
    } else {
        applied = dome_branch(x, sz3, replay);
    }
    // The probe and the published projection follow only the first pass over a vertex, not its
    // replays.
    if (!replay) {
        probe_note(sz3);
        postfx_publish(h, ofx, ofy);
    }
    return applied;
}

double projection_x_ratio(bool aspect_applied, uint32_t sz3) {
    // Returns as a factor what scale_x did to the same vertex, so the flag must come from that
    // call. The dome test below repeats the conditions in dome_branch; a change to one needs the
    // same change in the other.
    if (aspect_applied) return (double)s_proj.aspect.den / (double)s_proj.aspect.num;
    if (s_proj.dome_expand && !s_proj.dome.unit() && !present_native_43() && (int32_t)sz3 >= s_proj.far_threshold)
        return (double)s_proj.dome.num / (double)s_proj.dome.den;
    return 1.0;
}

} // namespace psx::gte

extern "C" {

void gte_set_display_aspect(int32_t aw, int32_t ah) {
    if (aw > 0 && ah > 0) {
        // 16:9 gives 48:36 and reduces to 4:3, while 4:3 gives 12:12 and reduces to 1:1. The
        // products are 64-bit so that large inputs cannot overflow.
        int64_t num = 3 * (int64_t)aw, den = 4 * (int64_t)ah;
        const int64_t g = std::gcd(num, den);
        s_proj.aspect = {num / g, den / g};
    } else {
        s_proj.aspect = {};
    }
}

void gte_set_fov_scale(int32_t num, int32_t den) {
    // A zero or negative part restores the default ratio, which also keeps the divisor in
    // effective_h positive.
    s_proj.fov = num > 0 && den > 0 ? psx::gte::Ratio{num, den} : psx::gte::Ratio{};
}

void gte_ws_set_far_threshold(int32_t threshold) { s_proj.far_threshold = threshold; }
int32_t gte_ws_get_far_threshold(void) { return s_proj.far_threshold; }
void gte_ws_set_suppress(int on) { s_proj.far_suppress = on != 0; }

void gte_ws_get_sz_stats(int32_t* min, int32_t* max, uint32_t* count, uint32_t* far_count) {
    // Without samples the minimum reads 0 instead of its starting value.
    if (min) *min = s_proj.sz_count ? s_proj.sz_min : 0;
    if (max) *max = s_proj.sz_max;
    if (count) *count = s_proj.sz_count;
    if (far_count) *far_count = s_proj.sz_far;
    // Each read starts a new measuring window, even when the pointers passed are null.
    s_proj.sz_min = 0x7FFFFFFF;
    s_proj.sz_max = 0;
    s_proj.sz_count = s_proj.sz_far = 0;
}

void gte_ws_set_dome_expand(int enable, int32_t aw, int32_t ah) {
    s_proj.dome_expand = enable != 0;
    // Only a display wider than 4:3 sets a ratio: 16:9 gives 48 > 36, while 4:3 gives 12 against
    // 12 and resets it.
    if (aw > 0 && ah > 0 && 3 * (int64_t)aw > 4 * (int64_t)ah)
        s_proj.dome = {3 * (int64_t)aw, 4 * (int64_t)ah};
    else
        s_proj.dome = {};
}

void gte_ws_configure_dome_sites(const uint32_t* addresses, int32_t n) {
    int keep = n < 0 ? 0 : n > kDomeSites ? kDomeSites : n;
    if (!addresses) keep = 0;
    // Dropping the top three bits makes mirrored addresses equal: 0x80012340 and 0xA0012340 both
    // become 0x00012340.
    for (int i = 0; i < keep; ++i) s_proj.dome_sites[i] = addresses[i] & 0x1FFFFFFFu;
    s_proj.dome_site_count = keep;
}

void gte_dome_probe(int enable, int32_t threshold) {
    s_proj.probe = enable != 0;
    // A threshold of zero or less keeps the previous one. The slots are cleared on enabling only,
    // so the results can still be dumped after the probe is turned off.
    if (threshold > 0) s_proj.probe_threshold = threshold;
    if (enable) std::memset(s_proj.probe_slots, 0, sizeof s_proj.probe_slots);
}

int gte_dome_probe_dump(uint32_t* sites, uint32_t* counts, int32_t* max_sz, int capacity) {
    int n = 0;
    for (const ProbeSlot& p : s_proj.probe_slots) {
        if (!p.count) continue;
        // Used slots are packed to the front of the output, and those beyond the capacity are left
        // out.
        if (n >= capacity) break;
        if (sites) sites[n] = p.site;
        if (counts) counts[n] = p.count;
        if (max_sz) max_sz[n] = p.max_sz;
        ++n;
    }
    return n;
}

void gte_render_pose_get(GteRenderPose* out) {
    if (out) *out = s_proj.pose;
}

void gte_render_pose_set(const GteRenderPose* pose) {
    if (!pose) return;
    s_proj.pose = *pose;
    // The flag is cached, so the matrix must change through this function. An enabled pose with an
    // identity matrix counts as inactive, and its view then reaches the projection through
    // view_offset.
    s_proj.pose_active = pose->enabled && !is_identity(pose->matrix);
}

void gte_render_view_get(GteRenderView* out) {
    if (out) *out = {s_proj.pose.view[0], s_proj.pose.view[1], s_proj.pose.view[2]};
}

void gte_render_view_set(const GteRenderView* view) {
    if (!view) return;
    // Only the translation changes; the matrix and the cached pose_active stay as they were.
    s_proj.pose.view[0] = view->x;
    s_proj.pose.view[1] = view->y;
    s_proj.pose.view[2] = view->z;
}

} // extern "C"
