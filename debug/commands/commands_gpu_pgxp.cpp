// The GPU's display and command state, the precise-geometry engine (switches, rings and
// value shadows), geometry and texture correction, the host sampler, host spans and frame
// stamps, and the widescreen counters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/timing/frame_timing.h"
#include "debug/timing/host_spans.h"
#include "debug/timing/phase_sampler.h"
#include "debug/server/reply_text.h"
#include "debug/seams/renderers.h"
#include "enhance/role_tags.h"
#include "enhance/view_cone.h"
#include "enhance/widescreen.h"
#include "enhance/ws_diagnostics.h"
#include "gpu/correction_switches.h"
#include "gpu/depth24.h"
#include "gpu/display_pixels.h"
#include "gpu/display_state.h"
#include "gpu/gpu_diagnostics.h"
#include "gpu/gpu_ports.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/precision_queries.h"
#include "machine/seams/frontend.h"

using psx::debug::append_fmt;
using psx::debug::json_get_int;
using psx::debug::send_error;

namespace {

using ull = unsigned long long;

// The lower bound is tested first. handle_pgxp_miss_ring passes an upper bound of 0 when there are
// no records, and clamp(256, 0, 0) gives 0.
long long clamp(long long v, long long lo, long long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A selection list of ring positions, "oom" when it cannot be had.
std::unique_ptr<uint64_t[]> selection(size_t n) { return std::unique_ptr<uint64_t[]>(new (std::nothrow) uint64_t[n]); }

// The key appears in the request text (its value may be anything).
bool has_key(const char* line, const char* key) {
    // The quotes are part of the search, so looking for x0 does not match a longer key such as
    // max0.
    const std::string quoted = std::string("\"") + key + "\"";
    return std::strstr(line, quoted.c_str()) != nullptr;
}

// A decimal number (fraction and sign allowed, quoted or not); false when absent.
bool json_get_decimal(const char* line, const char* key, double* out) {
    // Finds the quoted key, steps over blanks and the colon, and lets strtod read the number. For
    // "tolerance" : "-0.5" it stores -0.5 and returns true. On each false return *out keeps the
    // caller's value.
    const std::string quoted = std::string("\"") + key + "\"";
    const char* p = std::strstr(line, quoted.c_str());
    if (!p) return false;
    p += quoted.size();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ':') return false;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    // Accepts a number sent as a string; strtod stops at the closing quote by itself.
    if (*p == '"') ++p;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // strtod leaves end at the start when it could read no number, which tells a bad value from a
    // real 0.
    if (end == p) return false;
    *out = v;
    return true;
}


// Writes one named group of six counters. It begins with a comma, so it has to follow an existing
// member of an open object. The sixth value packs two frame numbers: 0x0000000500000007 gives
// last_tag_frame 7 from the low half and last_hit_frame 5 from the high half.
void append_tag_record(std::string& out, const char* key, const uint64_t v[6]) {
    append_fmt(out,
               ",\"%s\":{\"tag_calls\":%llu,\"tag_rejected\":%llu,\"hit\":%llu,\"stale\":%llu,\"guard_mismatch\":%llu,"
               "\"last_tag_frame\":%llu,\"last_hit_frame\":%llu}",
               key, ull(v[0]), ull(v[1]), ull(v[2]), ull(v[3]), ull(v[4]), ull(v[5] & 0xFFFFFFFFu), ull(v[5] >> 32));
}

} // namespace

// Collects display, command, draw-area and widescreen state through separate getters into zeroed
// locals, then writes one object in five pieces. The pieces depend on their order: the third opens
// the ws object, the fourth and fifth add to it, and the last one closes it together with the
// reply.
void handle_gpu_state(int id, const char*) {
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    uint32_t hx1 = 0, hx2 = 0, vy1 = 0, vy2 = 0, hres1 = 0, hres2 = 0;
    gpu_get_crtc_debug(&hx1, &hx2, &vy1, &vy2, &hres1, &hres2);
    uint64_t nop = 0, fill = 0, draw = 0, env = 0, copy = 0;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
    // The first four values are printed as the draw area and the last two as the draw offset.
    int32_t area[6] = {};
    gpu_get_draw_area(area);
    int split = 0, left_age = 0, right_age = 0;
    gpu_vertical_split_debug(&split, &left_age, &right_age);
    WsDebugInfo w{};
    gpu_ws_get_debug(&w);
    std::string out;
    // The depth is given twice, as 24 or 15 bits and as the raw flag. The two d24 members come
    // from the 24-bit picture helpers, the second asked about the current display position and
    // width.
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"display_x\":%u,\"display_y\":%u,\"width\":%u,\"height\":%u,"
               "\"screen_offset_y\":%d,\"screen_height\":%u,\"screen_origin_y\":%u,\"d24_crop\":%d,"
               "\"d24_rgb_limit\":%d,\"depth\":%d,\"depth24\":%u,\"disabled\":%u,",
               id, d.vram_x, d.vram_y, d.width, d.height, d.center_offset, d.screen_height, d.screen_top,
               gpu_depth24_crop_to_picture(), gpu_depth24_rgb_limit(static_cast<int>(d.vram_x), static_cast<int>(d.width)),
               d.depth24 ? 24 : 15, d.depth24, d.disabled);
    append_fmt(out,
               "\"h_display\":[%u,%u],\"v_display\":[%u,%u],\"hres1\":%u,\"hres2\":%u,\"gpustat\":\"0x%08X\","
               "\"gp0_writes\":%llu,\"gp0_nop\":%llu,\"gp0_fill\":%llu,\"gp0_draw\":%llu,\"gp0_env\":%llu,"
               "\"gp0_copy\":%llu,\"draw_area\":[%d,%d,%d,%d],\"draw_offset\":[%d,%d],"
               "\"vertical_split\":{\"active\":%d,\"left_age\":%d,\"right_age\":%d},",
               hx1, hx2, vy1, vy2, hres1, hres2, gpu_read_gpustat(), ull(gpu_get_gp0_count()), ull(nop), ull(fill),
               ull(draw), ull(env), ull(copy), area[0], area[1], area[2], area[3], area[4], area[5], split, left_age,
               right_age);
    // Opens ws and leaves it open. The squash pair is printed with ratio_d before ratio_n.
    append_fmt(out,
               "\"ws\":{\"configured\":%d,\"active\":%d,\"game_mode\":%d,\"present_native_43\":%d,\"x_margin\":%d,"
               "\"activation_margin\":%d,\"squash\":[%d,%d],\"mode\":%d,\"nw_extra\":%d,\"view_anchor\":%d,"
               "\"view_left\":%d,\"view_right\":%d,\"view_shift\":%d,\"view_padding\":[%d,%d],"
               "\"bg2d_generations\":%u,\"cur_frame\":%llu,\"last_tag_frame\":%u,\"last_3d_frame\":%u,"
               "\"gte_verts\":%u,\"last_world3d_frame\":%u,\"ovh_prims\":%u,\"last_ovh_frame\":%u,",
               w.configured, w.active, w.game_mode, w.present_native_43, w.x_margin, w.activation_margin, w.ratio_d,
               w.ratio_n, w.mode, w.nw_extra, w.view_anchor, w.view_left, w.view_right, w.view_shift,
               w.view_padding[0], w.view_padding[1], w.bg2d_generations, ull(w.cur_frame), w.last_tag_frame,
               w.last_3d_frame, w.gte_verts, w.last_world3d_frame, w.ovh_prims, w.last_ovh_frame);
    // The eight aspect_cone counters have the same order and names as the ones
    // handle_ws_aspect_cone_site reports for a single site.
    append_fmt(out,
               "\"auto_ui\":{\"configured\":%d,\"in_place\":%d,\"dense\":%d,\"ot_rank\":%d,\"candidates\":%llu,"
               "\"transforms\":%llu},\"aspect_cone\":{\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,"
               "\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,"
               "\"queue_reject\":%llu,\"queue_highwater\":[%u,%u,%u]},",
               w.auto_ui_configured, w.auto_ui_in_place, w.auto_ui_dense, w.auto_ui_ot_rank, ull(w.auto_ui_candidates),
               ull(w.auto_ui_transforms), ull(w.aspect_cone[0]), ull(w.aspect_cone[1]), ull(w.aspect_cone[2]),
               ull(w.aspect_cone[3]), ull(w.aspect_cone[4]), ull(w.aspect_cone[5]), ull(w.aspect_cone[6]),
               ull(w.aspect_cone[7]), w.aspect_cone_queue_high[0], w.aspect_cone_queue_high[1],
               w.aspect_cone_queue_high[2]);
    // The three closing braces end backdrop, then ws, then the reply.
    append_fmt(out,
               "\"terrain_angle\":{\"calls\":%llu,\"identity_43\":%llu,\"max_vanilla\":%d,\"max_widened\":%d},"
               "\"backdrop\":{\"veto\":%d,\"eval_frame\":%u,\"rects\":%d,\"full\":%d,\"short\":%d,\"x\":[%d,%d],"
               "\"reveal\":%d,\"canon_pct\":%d,\"left_pct\":%d,\"right_pct\":%d,\"last_short\":%u,"
               "\"evaluations\":%llu,\"short_frames\":%llu}}}",
               ull(w.angle_calls), ull(w.angle_calls_inactive), w.angle_max_input, w.angle_max_widened, w.bd_veto,
               w.bd_eval_frame, w.bd_rects, w.bd_full, w.bd_short, w.bd_min_x, w.bd_max_x, w.bd_reveal,
               w.bd_coverage, w.bd_left_coverage, w.bd_right_coverage, w.bd_last_short_frame, ull(w.bd_evaluations),
               ull(w.bd_short_frames));
    debug_server_send_line(out.c_str());
}

// Reports the older geometry and texture correction counters beside the precise-geometry engine's
// statistics. It changes no switch; handle_pgxp does that.
void handle_geom_correction(int id, const char*) {
    uint64_t tc[5] = {};
    gpu_texture_correction_stats(&tc[0], &tc[1], &tc[2], &tc[3], &tc[4]);
    uint64_t lookups = 0, hits = 0, unrecorded = 0, ambiguous = 0;
    gte_geometry_correction_stats(&lookups, &hits, &unrecorded, &ambiguous);
    // Sized by the engine's own constant, while the code below reads indices 0 to 26, so the
    // constant has to be at least 27.
    uint64_t s[PGXP_STAT_COUNT] = {};
    pgxp_get_stats(s);
    std::string out;
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"geometry_correction\":%d,\"texture_correction\":%d,"
               "\"geometry_vertex_hits\":%llu,\"perspective_triangles\":%d,\"texcorr\":{\"attempts\":%llu,"
               "\"armed\":%llu,\"no_correction\":%llu,\"no_source\":%llu,\"no_depth\":%llu},\"lookups\":%llu,"
               "\"miss_unrecorded\":%llu,\"miss_ambiguous\":%llu,",
               id, gte_geometry_correction_enabled(), gpu_texture_correction_enabled(), ull(hits),
               gpu_texture_correction_hits(), ull(tc[0]), ull(tc[1]), ull(tc[2]), ull(tc[3]), ull(tc[4]), ull(lookups),
               ull(unrecorded), ull(ambiguous));
    append_fmt(out,
               "\"pgxp\":{\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"position_fallback\":%d,"
               "\"preserve_projection\":%d,\"culling\":%d,",
               pgxp_enabled(), pgxp_cpu_mode(), static_cast<double>(pgxp_tolerance()), pgxp_position_fallback(),
               pgxp_preserve_projection(), pgxp_culling());
    // Names for statistics 0 to 20, matched by position: s[3] is printed as native and s[20] as
    // nclip_corrected. A statistic inserted in the middle shifts these names and the six fixed
    // indices of the word group below.
    static const char* const kNames[21] = {
        "lookups",     "dataflow_hit",  "fallback_hit",        "native",     "value_mismatch", "trunc_reject",
        "tolerance_reject", "depth_only", "w_valid",           "produced",   "swc2_stores",    "ppp_produced",
        "ppp_window_fallback", "tri_precise", "tri_mixed",     "tri_native", "rect_bypass",    "rect_partial",
        "nclip_precise", "nclip_disagree", "nclip_corrected"};
    for (int i = 0; i < 21; ++i) append_fmt(out, "\"%s\":%llu,", kNames[i], ull(s[i]));
    // Statistics 21 to 26 form their own group, so word.lookups is s[21] and separate from the
    // lookups at s[0]. The braces close word, pgxp and the reply.
    append_fmt(out,
               "\"word\":{\"lookups\":%llu,\"hit\":%llu,\"untracked\":%llu,\"mismatch\":%llu,\"partial\":%llu,"
               "\"no_z\":%llu}}}",
               ull(s[21]), ull(s[22]), ull(s[23]), ull(s[24]), ull(s[25]), ull(s[26]));
    debug_server_send_line(out.c_str());
}

// Changes the switches named in the request and then reports the state. A request without any of
// them is a plain query. The values in the reply are read after the setters have run, so they show
// what the engine holds and not what was asked for.
void handle_pgxp(int id, const char* line) {
    const long long geometry = json_get_int(line, "geometry", -1);
    const long long texture = json_get_int(line, "texture", -1);
    // -1 stands for a missing key, so a negative value changes nothing; 0 switches off and any
    // positive number switches on.
    if (geometry >= 0) gte_geometry_correction_set(geometry ? 1 : 0);
    // An explicit texture value wins. When geometry alone was given, the texture setter is called
    // again with its own current reading, after the geometry setter has run.
    if (texture >= 0)
        gpu_texture_correction_set(texture ? 1 : 0);
    else if (geometry >= 0)
        gpu_texture_correction_set(gpu_texture_correction_enabled());
    struct Setter {
        const char* key;
        void (*set)(int);
    };
    // One row per on/off switch that needs no special handling. A new one of that kind takes a row
    // here and a member in the reply.
    static const Setter kSetters[] = {{"cpu_mode", pgxp_set_cpu_mode},
                                      {"position_fallback", pgxp_set_position_fallback},
                                      {"preserve_projection", pgxp_set_preserve_projection},
                                      {"culling", pgxp_set_culling}};
    for (const Setter& s : kSetters) {
        const long long v = json_get_int(line, s.key, -1);
        // Each key stands alone: a request with culling 0 turns culling off and leaves the other
        // three as they were.
        if (v >= 0) s.set(v ? 1 : 0);
    }
    double tolerance = 0;
    // Read as a decimal because the integer reader has no room for a fraction; a missing or
    // unreadable tolerance keeps the present one.
    if (json_get_decimal(line, "tolerance", &tolerance)) pgxp_set_tolerance(static_cast<float>(tolerance));
    uint64_t tris = 0, clears = 0, seams = 0, reasons[5] = {};
    gl_renderer_pgxp_render_stats(&tris, &clears, &seams);
    // Fills five counters whose order the reply fixes as config, area, fill, threshold and
    // present.
    gl_renderer_pgxp_depth_clear_reasons(reasons);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"position_fallback\":%d,"
        "\"preserve_projection\":%d,\"culling\":%d,\"suppress\":%d,\"active\":%d,\"depth_buffer\":%d,"
        "\"depth_tris\":%llu,\"depth_clears\":%llu,\"seam_tris\":%llu,\"depth_clear_reasons\":{\"config\":%llu,"
        "\"area\":%llu,\"fill\":%llu,\"threshold\":%llu,\"present\":%llu}}",
        id, pgxp_enabled(), pgxp_cpu_mode(), static_cast<double>(pgxp_tolerance()), pgxp_position_fallback(),
        pgxp_preserve_projection(), pgxp_culling(), pgxp_test_suppress_depth(), pgxp_test_active(),
        gl_renderer_get_pgxp_depth(), ull(tris), ull(clears), ull(seams), ull(reasons[0]), ull(reasons[1]),
        ull(reasons[2]), ull(reasons[3]), ull(reasons[4]));
}

// Returns the newest recorded triangles that match the frame, pass and box filters. It works in
// two passes: the first walks back from the newest record and notes positions, the second prints
// them in reverse so the reply runs oldest first. Knowing the number of matches first also lets
// the reply be reserved to size.
void handle_pgxp_tri_ring(int id, const char* line) {
    const long long frame = json_get_int(line, "frame", -1), pass = json_get_int(line, "pass", -1);
    const long long x0 = json_get_int(line, "x0", -2048), y0 = json_get_int(line, "y0", -2048);
    const long long x1 = json_get_int(line, "x1", 2047), y1 = json_get_int(line, "y1", 2047);
    // The presence of x0 is what turns the box on; the other edges matter once it is there, and a
    // missing edge takes its wide default.
    const bool boxed = has_key(line, "x0");
    const size_t count = static_cast<size_t>(clamp(json_get_int(line, "count", 4096), 1, 16384));
    const PgxpTriangleRecord* ring = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_tri_ring(&ring, &capacity);
    // Positions take 8 bytes each, so the largest count of 16384 needs 128 KiB.
    auto kept = selection(count);
    if (!kept) return send_error(id, "oom");
    size_t n = 0;
    // A missing ring or a capacity of 0 gives an empty span, which also keeps the modulo below
    // from dividing by zero. With total 10 and capacity 4 the span is 4, and the walk visits
    // positions 9, 8, 7, 6 in slots 1, 0, 3, 2.
    const uint64_t span = ring && capacity ? (total < capacity ? total : capacity) : 0;
    // Counts matches, not records looked at, so a narrow filter can search the whole ring to fill
    // its count.
    for (uint64_t back = 1; back <= span && n < count; ++back) {
        const uint64_t pos = total - back;
        const PgxpTriangleRecord& r = ring[pos % capacity];
        if (frame >= 0 && r.frame != static_cast<uint64_t>(frame)) continue;
        if (pass >= 0 && r.checkpoint_open != static_cast<uint8_t>(pass)) continue;
        // One corner inside the box, edges included, is enough. A triangle that covers the box
        // without having a corner in it is not kept.
        if (boxed) {
            bool inside = false;
            for (int i = 0; i < 3 && !inside; ++i)
                inside = r.v[i].x >= x0 && r.v[i].x <= x1 && r.v[i].y >= y0 && r.v[i].y <= y1;
            if (!inside) continue;
        }
        kept[n++] = pos;
    }
    std::string out;
    if (!psx::debug::reserve_reply(out, 400 * n + 256)) return send_error(id, "oom");
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%zu,\"tris\":[", id, ull(total), n);
    // k is unsigned, so the test comes before the decrement; the loop runs from n - 1 down to 0
    // and is skipped when n is 0. The first entry printed is the one where k + 1 equals n, and it
    // gets no comma.
    for (size_t k = n; k-- > 0;) {
        const PgxpTriangleRecord& r = ring[kept[k] % capacity];
        append_fmt(out, "%s{\"seq\":%llu,\"f\":%u,\"a\":\"0x%08X\",\"op\":\"0x%02X\",\"pass\":%u,\"v\":[",
                   k + 1 == n ? "" : ",", ull(r.sequence), r.frame, r.packet, r.command & 0xFFu, r.checkpoint_open);
        // word_indices holds four bits per corner and found_mask one bit: 0x321 gives indices 1, 2
        // and 3 for corners 0, 1 and 2, and a mask of 5 marks corners 0 and 2 as found.
        for (int i = 0; i < 3; ++i)
            append_fmt(out, "%s[%u,\"0x%08X\",%d,%d,%d,%d,%d,%u]", i ? "," : "", (r.word_indices >> (4 * i)) & 0xFu,
                       r.v[i].word, r.v[i].x, r.v[i].y, r.v[i].precise_x, r.v[i].precise_y,
                       (r.found_mask >> i) & 1, r.depth[i]);
        out += "]}";
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Same two-pass scheme as the triangle ring, for recorded stores filtered by address, pc and
// frame. total is the engine's running count; count is the number of matches returned.
void handle_pgxp_store_ring(int id, const char* line) {
    const PgxpStoreRecord* ring = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_store_ring(&ring, &capacity);
    // Must come before the walk, which divides by capacity and reads through ring.
    if (!ring || !capacity) return send_error(id, "pgxp store ring not allocated (engine never armed)");
    uint32_t lo = 0, hi = 0xFFFFFFFFu, pc = 0;
    // The defaults are put back when the key cannot be read, so a failed lookup leaves the range
    // fully open at that end.
    if (!psx::debug::json_get_addr(line, "addr_lo", &lo)) lo = 0;
    if (!psx::debug::json_get_addr(line, "addr_hi", &hi)) hi = 0xFFFFFFFFu;
    // A separate flag is used because 0 is a possible pc and could not also stand for no filter.
    const bool by_pc = psx::debug::json_get_addr(line, "pc", &pc);
    const long long frame = json_get_int(line, "frame", -1);
    const size_t count = static_cast<size_t>(clamp(json_get_int(line, "count", 1024), 1, 65536));
    auto kept = selection(count);
    if (!kept) return send_error(id, "oom");
    size_t n = 0;
    const uint64_t span = total < capacity ? total : capacity;
    for (uint64_t back = 1; back <= span && n < count; ++back) {
        const uint64_t pos = total - back;
        const PgxpStoreRecord& r = ring[pos % capacity];
        // The range includes lo and excludes hi: 0x1000 to 0x1004 selects the one word at 0x1000.
        if (r.address < lo || r.address >= hi) continue;
        if (by_pc && r.pc != pc) continue;
        if (frame >= 0 && r.frame != static_cast<uint64_t>(frame)) continue;
        kept[n++] = pos;
    }
    std::string out;
    if (!psx::debug::reserve_reply(out, 200 * n + 256)) return send_error(id, "oom");
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%zu,\"stores\":[", id, ull(total), n);
    for (size_t k = n; k-- > 0;) {
        const PgxpStoreRecord& r = ring[kept[k] % capacity];
        append_fmt(out,
                   "%s{\"seq\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"a\":\"0x%08X\",\"v\":\"0x%08X\",\"op\":\"0x%02X\","
                   "\"reg\":%u,\"src_live\":%u,\"src_flags\":%u,\"dst_flags\":%u,\"x16\":%d,\"y16\":%d}",
                   k + 1 == n ? "" : ",", ull(r.sequence), r.frame, r.pc, r.address, r.value, r.opcode, r.source_reg,
                   r.source_live, r.source_flags, r.dest_flags, r.dest_x, r.dest_y);
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Reads consecutive value shadows from one of three spaces: general registers, GTE registers, or
// memory. Registers are chosen by index and memory by address, and a missing or unknown space name
// falls back to memory.
void handle_pgxp_shadow(int id, const char* line) {
    char space_text[16] = "";
    json_get_str(line, "space", space_text, sizeof space_text);
    const int space = std::strcmp(space_text, "gpr") == 0 ? 1 : std::strcmp(space_text, "gte") == 0 ? 2 : 0;
    uint32_t key = 0;
    if (space == 0) {
        if (!psx::debug::json_get_addr(line, "addr", &key)) key = 0;
    } else {
        key = static_cast<uint32_t>(json_get_int(line, "index", 0));
    }
    const int count = static_cast<int>(clamp(json_get_int(line, "count", 1), 1, 256));
    // The loop admits an entry while n is at most 28672, which leaves 128 bytes. The longest entry
    // is 116 characters, so the worst case, 28672 + 116 plus the closing two characters and the
    // terminator, is 28791 of 28800 bytes.
    static char area[28800];
    int n = std::snprintf(area, sizeof area, "{\"id\":%d,\"ok\":true,\"slots\":[", id);
    for (int i = 0; i < count && n <= 28672; ++i) {
        // Memory moves by words and registers by one: address 0x1000 with count 3 reads 0x1000,
        // 0x1004 and 0x1008, and index 5 reads 5, 6 and 7.
        const uint32_t k = space == 0 ? key + 4u * static_cast<uint32_t>(i) : key + static_cast<uint32_t>(i);
        int live = 0;
        uint32_t value = 0, flags = 0;
        int32_t x = 0, y = 0;
        uint16_t z = 0;
        // The first key the engine refuses ends the list. The reply is still ok, with fewer slots
        // than were asked for, possibly none.
        if (!pgxp_debug_shadow(space, k, &live, &value, &flags, &x, &y, &z)) break;
        n += std::snprintf(area + n, sizeof area - static_cast<size_t>(n),
                           "%s{\"key\":\"0x%08X\",\"live\":%d,\"value\":\"0x%08X\",\"flags\":%u,\"x16\":%d,\"y16\":%d,"
                           "\"z\":%u}",
                           i ? "," : "", k, live ? 1 : 0, value, flags, x, y, z);
    }
    if (n < static_cast<int>(sizeof area)) std::snprintf(area + n, sizeof area - static_cast<size_t>(n), "]}");
    debug_server_send_line(area);
}

// Builds a histogram of sampled host addresses on request and prints the most frequent ones. The
// sample position, frame and pass filters combine, and a sample has to pass all that are given.
void handle_host_profile(int id, const char* line) {
    const long long since = json_get_int(line, "since", -1), frames = json_get_int(line, "frames", -1);
    const long long frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
    const long long pass = json_get_int(line, "pass", -1);
    const int top = static_cast<int>(clamp(json_get_int(line, "top", 60), 1, 400));
    constexpr size_t kDistinct = 4096;
    constexpr uint64_t kRing = 1048576;
    // Static because the two tables take 48 KiB together. They need no clearing between requests:
    // distinct restarts at 0 and a slot is written before it is first read.
    static uint64_t addresses[kDistinct];
    static uint32_t counts[kDistinct];
    std::string out;
    if (!psx::debug::reserve_reply(out, 48 * static_cast<size_t>(top) + 3328)) return send_error(id, "oom");
    const uint64_t seq = host_sampler_seq();
    // The walk goes back at most kRing positions: with seq 2,000,000 the oldest is 951,424. A
    // since value below that is raised to it.
    const uint64_t oldest = seq > kRing ? seq - kRing : 0;
    uint64_t from = since < 0 ? oldest : static_cast<uint64_t>(since);
    if (from < oldest) from = oldest;
    size_t distinct = 0;
    uint64_t samples = 0, unbinned = 0;
    const long long current = static_cast<long long>(s_frame_count);
    // Without sampler support the loop does not start, and the reply shows supported 0 and no
    // samples.
    for (uint64_t s = from; host_sampler_supported() && s < seq; ++s) {
        PsxHostSample h{};
        // A position the sampler cannot supply is passed over and not counted in samples.
        if (!host_sampler_get(s, &h)) continue;
        // frames is measured back from the present frame: at frame 1000, frames 60 keeps samples
        // from frame 940 on. Zero or a negative value switches this filter off.
        if (frames > 0 && h.frame + frames < current) continue;
        if (frame_lo >= 0 && h.frame < frame_lo) continue;
        if (frame_hi >= 0 && h.frame > frame_hi) continue;
        if (pass >= 0 && h.pass != pass) continue;
        ++samples;
        size_t i = 0;
        while (i < distinct && addresses[i] != h.address) ++i;
        if (i == distinct) {
            // Once 4096 addresses are known, a new one can only be added to unbinned, while known
            // ones keep counting. The samples figure therefore equals the sum of the table's
            // counts plus unbinned.
            if (distinct == kDistinct) {
                ++unbinned;
                continue;
            }
            addresses[distinct] = h.address;
            counts[distinct++] = 0;
        }
        ++counts[i];
    }
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"supported\":%d,\"seq\":%llu,\"image_base\":\"0x%llX\",\"samples\":%llu,"
               "\"unbinned\":%llu,\"top\":[",
               id, host_sampler_supported(), ull(seq), ull(host_sampler_image_base()), ull(samples), ull(unbinned));
    // Selects the largest count on each turn and then zeroes it, which consumes the table. Counts
    // 3, 7, 7 come out as the second, third and first address, since a tie goes to the one seen
    // first.
    for (int printed = 0; printed < top; ++printed) {
        // distinct is one past the last slot and means nothing was found, so the list ends when
        // the counts run out.
        size_t best = distinct;
        for (size_t i = 0; i < distinct; ++i)
            if (counts[i] && (best == distinct || counts[i] > counts[best])) best = i;
        if (best == distinct) break;
        append_fmt(out, "%s[\"0x%llX\",%u]", printed ? "," : "", ull(addresses[best]), counts[best]);
        counts[best] = 0;
    }
    out += "],\"modules\":[]}";
    debug_server_send_line(out.c_str());
}

// Returns host spans in recording order, each as a compact array: sequence number, kind, start,
// duration, frame, main-thread flag and argument. A client can page by sending the last sequence
// number plus one as from.
void handle_host_span_ring(int id, const char* line) {
    const long long from_arg = json_get_int(line, "from", -1);
    const size_t n = static_cast<size_t>(clamp(json_get_int(line, "n", 4096), 1, HOST_SPAN_RING));
    const size_t size = 96 * n + 160;
    std::string out;
    if (!psx::debug::reserve_reply(out, size)) return send_error(id, "oom");
    const uint64_t total = host_span_total();
    const uint64_t oldest = total > HOST_SPAN_RING ? total - HOST_SPAN_RING : 0;
    uint64_t from = from_arg < 0 ? oldest : static_cast<uint64_t>(from_arg);
    // A from that has fallen out of the ring is moved up to the oldest position; the reply's
    // oldest lets the client see that it has missed some. A from at or past total gives an empty
    // list.
    if (from < oldest) from = oldest;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"now_us\":%llu,\"events\":[", id,
               ull(total), ull(oldest), ull(host_clock_us()));
    bool first = true;
    // taken rises for positions that could not be read as well, so n limits the positions visited.
    // The last test ends the list when fewer than 128 characters of the planned size remain.
    for (uint64_t s = from, taken = 0; s < total && taken < n && size - out.size() >= 128; ++s, ++taken) {
        PsxHostSpan span{};
        if (!host_span_get(s, &span)) continue;
        append_fmt(out, "%s[%llu,\"%s\",%llu,%u,%d,%u,%d]", first ? "" : ",", ull(s), host_span_kind_name(span.kind),
                   ull(span.start_us), span.duration_us, span.frame, span.main_thread ? 1u : 0u, span.argument);
        first = false;
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Returns frame stamps as one flat array of numbers, six per stamp, so entry i starts at f[6 * i].
// Stamps that cannot be read leave no gap, which means an index in the array does not by itself
// give the sequence number.
void handle_frame_wall_ring(int id, const char* line) {
    const long long from_arg = json_get_int(line, "from", -1);
    const size_t n = static_cast<size_t>(clamp(json_get_int(line, "n", 20000), 1, HOST_FRAME_STAMP_RING));
    const size_t size = 64 * n + 192;
    std::string out;
    if (!psx::debug::reserve_reply(out, size)) return send_error(id, "oom");
    const uint64_t total = host_frame_stamp_total();
    const uint64_t oldest = total > HOST_FRAME_STAMP_RING ? total - HOST_FRAME_STAMP_RING : 0;
    uint64_t from = from_arg < 0 ? oldest : static_cast<uint64_t>(from_arg);
    if (from < oldest) from = oldest;
    uint64_t first_us = 0;
    // Wants just the time of stamp 0, as the origin for the times below. If the call leaves
    // first_us alone it stays 0 and the times go out unshifted.
    host_frame_stamp_get(0, nullptr, &first_us, nullptr, nullptr, nullptr, nullptr);
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"from\":%llu,\"now_us\":%llu,\"stride\":6,\"f\":[",
               id, ull(total), ull(oldest), ull(from), ull(host_clock_us()));
    bool first = true;
    for (uint64_t s = from, taken = 0; s < total && taken < n && size - out.size() >= 96; ++s, ++taken) {
        int32_t frame = 0, second = 0, third = 0;
        uint64_t us = 0;
        uint32_t faults = 0, block = 0;
        if (!host_frame_stamp_get(s, &frame, &us, &second, &third, &faults, &block)) continue;
        // A stamp earlier than the origin is sent as 0, because the unsigned difference would wrap
        // to a huge number.
        append_fmt(out, "%s%d,%llu,%d,%d,%u,%u", first ? "" : ",", frame, ull(us >= first_us ? us - first_us : 0), second,
                   third, faults, block);
        first = false;
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Lists the newest failed word lookups, oldest first, with the reason for each. The packet member
// is the recorded value and shadow is the value the engine held.
void handle_pgxp_miss_ring(int id, const char* line) {
    const PgxpWordMissRecord* ring = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_word_miss_ring(&ring, &capacity);
    const uint64_t cap = ring ? (total < capacity ? total : capacity) : 0;
    // A missing ring gives an upper bound of 0, so n is 0 and the loop below touches neither ring
    // nor capacity. A count of 0 is allowed and returns the total by itself.
    const uint64_t n = static_cast<uint64_t>(clamp(json_get_int(line, "count", 256), 0, static_cast<long long>(cap)));
    std::string out;
    if (!psx::debug::reserve_reply(out, 160 * n + 256)) return send_error(id, "oom");
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(total));
    static const char* const kReasons[5] = {"?", "untracked", "mismatch", "partial", "no_z"};
    for (uint64_t pos = total - n; pos < total; ++pos) {
        const PgxpWordMissRecord& r = ring[pos % capacity];
        append_fmt(out,
                   "%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"packet\":\"0x%08X\",\"shadow\":\"0x%08X\",\"flags\":%u,"
                   "\"live\":%u,\"reason\":\"%s\"}",
                   pos == total - n ? "" : ",", ull(r.sequence), r.address, r.value, r.shadow_value, r.shadow_flags,
                   r.live, r.reason <= 4 ? kReasons[r.reason] : "?");
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Reports the aspect-cone counters of a single call site, with separate errors for a missing
// address and for an address that is not configured.
void handle_ws_aspect_cone_site(int id, const char* line) {
    uint32_t address = 0;
    if (!psx::debug::json_get_addr(line, "address", &address)) return send_error(id, "missing address");
    WsAspectConeSiteDebug d{};
    if (!gpu_ws_get_aspect_cone_site_debug(address, &d)) return send_error(id, "aspect-cone site not configured");
    // Setting the top bit shows the address in its KSEG0 form: 0x00012340 is printed as
    // 0x80012340.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"address\":\"0x%08X\",\"calls\":%llu,\"identity_43\":%llu,"
                          "\"vanilla_keep\":%llu,\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,"
                          "\"outside_reject\":%llu,\"queue_reject\":%llu}",
                          id, d.pc | 0x80000000u, ull(d.counters[0]), ull(d.counters[1]),
                          ull(d.counters[2]), ull(d.counters[3]), ull(d.counters[4]), ull(d.counters[5]),
                          ull(d.counters[6]), ull(d.counters[7]));
}

void handle_ws_margin(int id, const char* line) {
    // The fallback lies below -1, because -1 is a real request that clears the override and must
    // differ from a missing value.
    const long long value = json_get_int(line, "value", -1000000);
    // Rejects -2 and lower, a missing value, and numbers that would not fit the int passed on
    // below.
    if (value < -1 || value > INT32_MAX) return send_error(id, "missing value (>=0 to force, -1 to clear)");
    gpu_ws_set_margin_override(static_cast<int>(value));
    WsDebugInfo w{};
    // Read back after the override is set, so the reply shows the resulting margins next to the
    // value asked for.
    gpu_ws_get_debug(&w);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"override\":%lld,\"x_margin\":%d,\"activation_margin\":%d,"
                          "\"active\":%d}",
                          id, value, w.x_margin, w.activation_margin, w.active);
}

// Requires tag_rects: a missing or negative value is an error and changes nothing, and any
// positive number counts as 1. The reply repeats the normalised request and does not read the
// switch back.
void handle_ws_hud_mode(int id, const char* line) {
    const long long v = json_get_int(line, "tag_rects", -1);
    if (v < 0) return send_error(id, "missing tag_rects (0|1)");
    gpu_ws_set_nw_hud_tag_rects(v ? 1 : 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tag_rects\":%d}", id, v ? 1 : 0);
}

// Reports four groups of tag counters, two from each getter, all in the six-value layout that
// append_tag_record expects.
void handle_ws_tag_stats(int id, const char*) {
    uint64_t hud[6] = {}, background[6] = {}, hud_roles[6] = {}, world_roles[6] = {};
    gpu_ws_get_tag_stats(hud, background);
    gpu_ws_get_role_stats(hud_roles, world_roles);
    std::string out;
    // Left without a closing brace or trailing comma, since each append_tag_record call supplies
    // its own leading comma and the brace follows the last group.
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"frame\":%llu", id, ull(s_frame_count));
    append_tag_record(out, "hud", hud);
    append_tag_record(out, "background", background);
    append_tag_record(out, "hud_roles", hud_roles);
    append_tag_record(out, "world_roles", world_roles);
    out += "}";
    debug_server_send_line(out.c_str());
}
