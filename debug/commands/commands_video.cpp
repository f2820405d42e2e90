// The video settings commands: internal resolution and supersampling, the display timing,
// the HD texture session, dynamic resolution, and the check that stepping the internal
// scale leaves the emulated VRAM as it was.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_text.h"
#include "debug/seams/frontend.h"
#include "debug/seams/renderers.h"
#include "gpu/renderer.h"
#include "hdassets/hd_textures.h"

namespace {

using psx::debug::append_fmt;
using psx::debug::json_get_int;
using psx::debug::send_error;

// Default passed to json_get_int so an absent key can be told apart from real values, including 0
// and the negative modes -1 and -2. It is one above the smallest 64-bit integer, so no accepted
// setting collides with it.
constexpr long long kMissing = -0x7FFFFFFFFFFFFFFFLL;

// The result is a fixed literal with no characters that need escaping, so callers put it straight
// between JSON quotes. A backend other than OpenGL or Vulkan reports as "software".
const char* backend_name() {
    switch (gr_backend()) {
        case GR_BACKEND_OPENGL: return "opengl";
        case GR_BACKEND_VULKAN: return "vulkan";
        default: return "software";
    }
}

// A 64-bit FNV-1a over every VRAM pixel (low byte, then high byte), from a fixed start.
uint64_t vram_hash() {
    // The hash depends on the order of the pixels, so two results compare only because each call
    // walks the same 1024 by 512 area row by row. handle_dynres_check calls gl_renderer_sync_cpu
    // before each hash so that the pixels read here are up to date.
    uint64_t h = 0x14650FB0739D0383ull;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint16_t p = gr_vram_read(x, y);
            // A pixel of 0x7FFF feeds 0xFF and then 0x7F. The unsigned product wraps at 64 bits,
            // which FNV relies on.
            h = (h ^ (p & 0xFFu)) * 0x100000001B3ull;
            h = (h ^ (p >> 8)) * 0x100000001B3ull;
        }
    return h;
}

} // namespace

void handle_video_info(int id, const char*) {
    // Names pair with the seam's words by position, so a word added or moved there must be added
    // or moved here too. The explicit array size rejects surplus names at compile time, but a
    // short list would leave null pointers for the %s below.
    static const char* const names[PSX_DEBUG_VIDEO_INFO_WORDS] = {
        "dynamic",          "level",          "floor",          "alloc_scale",        "backend",
        "preset",           "reference_lines", "requested_scale", "effective_scale",  "texture_filter",
        "internal_lines",   "gl",             "gl_max_dim",     "gl_max_scale",       "gl_swap_interval",
        "gl_clamp_reason",  "gl_alloc_retries", "gl_budget_mib", "fbo_w",             "fbo_h",
        "hidpi_window",     "window_w",       "window_h",       "drawable_w",         "drawable_h",
        "display_x",        "display_y",      "display_w",      "display_h",          "hr_scale",
        "windowed",         "hires_window_x", "hires_window_w", "hires_fbo_w",        "hires_fbo_h",
        "hires_window_grows", "hires_window_tiles", "hires_window_mib"};
    int32_t v[PSX_DEBUG_VIDEO_INFO_WORDS] = {};
    psx::debug_frontend_seams.psx_debug_video_info(v);
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true", id);
    for (int i = 0; i < PSX_DEBUG_VIDEO_INFO_WORDS; ++i) {
        // Word 4 is the backend. Its number is dropped and the name from backend_name is sent as a
        // string; the other words go out as plain integers.
        if (i == 4)
            append_fmt(out, ",\"backend\":\"%s\"", backend_name());
        else
            append_fmt(out, ",\"%s\":%d", names[i], v[i]);
    }
    out += "}";
    debug_server_send_line(out.c_str());
}

// Either key may be left out, but not both. Validation finishes before the seam is called, so a
// request with one bad value changes neither setting.
void handle_video_set(int id, const char* line) {
    const long long ir = json_get_int(line, "internal_resolution", kMissing);
    const long long ss = json_get_int(line, "supersample", kMissing);
    if (ir == kMissing && ss == kMissing) return send_error(id, "video_set needs internal_resolution and/or supersample");
    if (ir != kMissing && !(ir == -2 || ir == -1 || ir == 1 || (ir >= 2 && ir <= 8640)))
        return send_error(id, "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)");
    // Supersampling travels in thousandths to stay an integer: 1500 means 1.5, and the accepted
    // span is 1.0 to 4.0.
    if (ss != kMissing && (ss < 1000 || ss > 4000)) return send_error(id, "invalid supersample (1000..4000 thousandths)");
    int32_t r[7] = {};
    // The two flags tell the seam which values were really given. They matter because narrowing
    // kMissing to 32 bits leaves 1, which for internal_resolution would read as a request for
    // native.
    psx::debug_frontend_seams.psx_debug_video_set(ir != kMissing, static_cast<int32_t>(ir), ss != kMissing,
                                                  static_cast<int32_t>(ss), r);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"restart\":%d,\"internal_resolution\":%d,\"supersample\":%d,"
                          "\"applied_internal_resolution\":%d,\"applied_supersample\":%d,\"live_capable\":%d,"
                          "\"restart_pending\":%d}",
                          id, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
}

void handle_display_timing(int id, const char*) {
    char buf[4096] = "";
    psx::debug_frontend_seams.psx_display_timing_json(buf, sizeof buf);
    // The seam writes bare members without braces. The comma is added just when there is text, so
    // an empty buffer still gives a well-formed object.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, buf[0] ? "," : "", buf);
}

// With none of the three keys this is a pure query. With at least one it changes the session
// first, and then falls through to the same report, so a successful change is answered with the
// full state.
void handle_hd_textures(int id, const char* line) {
    const long long replacements = json_get_int(line, "replacements", kMissing);
    const long long dump = json_get_int(line, "dump", kMissing);
    const long long reload = json_get_int(line, "reload", kMissing);
    // reload is left out of the range check: a nonzero value asks for a reload, and 0 asks for
    // none but still needs a configured pack.
    const bool bad = (replacements != kMissing && replacements != 0 && replacements != 1) ||
                     (dump != kMissing && dump != 0 && dump != 1);
    if (bad) return send_error(id, "replacements and dump must be 0 or 1");
    if (replacements != kMissing || dump != kMissing || reload != kMissing) {
        GpuHdTextureDiag diag{};
        gpu_hd_textures_get_diag(&diag);
        if (!diag.root || !diag.root[0])
            return send_error(id, "no texture pack is configured; enable the mod and click Play");
        char why[512] = "";
        int ok = 1;
        // Without replacements the running session is adjusted in place, with dump set before the
        // reload. With it, the session is configured again as a whole, and the reload key is not
        // consulted.
        if (replacements == kMissing) {
            if (dump != kMissing) gpu_hd_textures_set_dump_enabled(static_cast<int>(dump));
            if (reload != kMissing && reload != 0) ok = gpu_hd_textures_reload(why, sizeof why);
        } else {
            const std::string root = diag.root;
            // Configuring takes the dump setting as well, so when the client did not name one the
            // current value is carried over instead of being reset.
            const int dumping = dump != kMissing ? static_cast<int>(dump) : diag.dump;
            ok = gpu_hd_textures_configure(root.c_str(), static_cast<int>(replacements), dumping, why, sizeof why);
        }
        if (!ok) return send_error(id, why[0] ? why : "texture pack could not be opened");
    }
    // Read a second time because the earlier diag predates the change; the reply has to describe
    // the session as it is now.
    GpuHdTextureDiag d{};
    gpu_hd_textures_get_diag(&d);
    const bool gl = gr_backend() == GR_BACKEND_OPENGL;
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"root\":\"", id);
    out += psx::debug::json_escape_cut(d.root, 8191);
    append_fmt(out, "\",\"active\":%s,\"replacements\":%s,\"dump\":%s,\"format\":%d,\"backend\":\"%s\","
                    "\"replacement_backend_supported\":%s",
               d.active ? "true" : "false", d.replacements ? "true" : "false", d.dump ? "true" : "false", d.format,
               backend_name(), gl ? "true" : "false");
    // Values and names are two lists matched by index, fifteen each. The loop is bounded by the
    // counters, so a counter added without its name would read past the end of names.
    const uint64_t counters[] = {d.replacement_count,   d.draw_queries,       d.matched_draws,      d.ready_draws,
                                 d.applied_draws,       d.dumped_textures,    d.pending_dump_sources,
                                 d.composition_hits,    d.composition_builds, d.composition_pixels, d.gl_uploads,
                                 d.gl_evictions,        d.decoded_images,     d.decode_evictions,   d.decoded_bytes};
    static const char* const names[] = {
        "replacement_count",  "draw_queries",      "matched_draws",    "ready_draws",   "applied_draws",
        "dumped_textures",    "pending_dump_sources", "composition_hits", "composition_builds",
        "composition_pixels", "gl_uploads",        "gl_evictions",     "decoded_images", "decode_evictions",
        "decoded_bytes"};
    for (size_t i = 0; i < sizeof counters / sizeof counters[0]; ++i)
        append_fmt(out, ",\"%s\":%llu", names[i], static_cast<unsigned long long>(counters[i]));
    out += ",\"diagnostic\":\"";
    out += psx::debug::json_escape_cut(d.diagnostic, 4095);
    out += "\"}";
    debug_server_send_line(out.c_str());
}

void handle_dynres(int id, const char*) {
    char buf[2048] = "";
    psx::debug_frontend_seams.psx_dynres_status_json(buf, sizeof buf);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, buf[0] ? "," : "", buf);
}

void handle_dynres_force(int id, const char* line) {
    const long long scale = json_get_int(line, "scale", -1);
    // A missing scale becomes -1 and fails the same test as a negative one. The upper bound keeps
    // the cast to int exact.
    if (scale < 0 || scale > 0x7FFFFFFF) return send_error(id, "need scale (0 releases)");
    const int level = psx::debug_frontend_seams.psx_dynres_force(static_cast<int>(scale));
    if (level < 0) return send_error(id, "dynamic resolution is not on");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"level\":%d,\"forced\":%d}", id, level, scale != 0 ? 1 : 0);
}

// Steps the scale through each number in seq, for example "2,4,1", and compares the VRAM hash
// after each step with the one taken at the start. The starting level is put back at the end.
void handle_dynres_check(int id, const char* line) {
    char seq[256];
    if (!json_get_str(line, "seq", seq, sizeof seq)) return send_error(id, "need seq");
    double st[4] = {};
    gl_debug_dynres_stats(st);
    if (st[1] <= 1) return send_error(id, "runtime scale steps are not available");
    const int remembered = static_cast<int>(st[0]);
    gl_renderer_sync_cpu();
    const uint64_t hash0 = vram_hash();
    int mismatches = 0;
    std::string steps;
    // The cap on the reply text also ends the run: once steps reaches 3936 characters, the
    // remaining values are not tried. The restore below still happens.
    for (const char* p = seq; *p && steps.size() < 3936;) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        // strtol leaves end at p when it finds no number, so moving one character on is what keeps
        // the loop from standing still. In "2,x4" the 2 is taken with its comma, x is skipped and
        // 4 is parsed.
        if (end == p) {
            ++p; // not a number here: skip to the next value
            continue;
        }
        p = *end == ',' ? end + 1 : end;
        const int ok = gl_renderer_step_internal_scale_now(static_cast<int>(v));
        gl_renderer_sync_cpu();
        const bool same = vram_hash() == hash0;
        if (!same) ++mismatches;
        // Fetched again after the step, so the level, time and rectangle count in this entry are
        // not left over from the previous one.
        gl_debug_dynres_stats(st);
        append_fmt(steps, "%s{\"to\":%ld,\"ok\":%d,\"level\":%d,\"same\":%d,\"ms\":%.3f,\"rects\":%d}",
                   steps.empty() ? "" : ",", v, ok ? 1 : 0, static_cast<int>(st[0]), same ? 1 : 0, st[2],
                   static_cast<int>(st[3]));
    }
    // Going back is a scale step too, so it is checked like the others. A difference here raises
    // mismatches without an entry in steps, so the total can be one more than the entries with
    // "same":0.
    gl_renderer_step_internal_scale_now(remembered);
    gl_renderer_sync_cpu();
    if (vram_hash() != hash0) ++mismatches;
    // The hash is sent as a hex string because many JSON readers hold numbers as doubles, which
    // cannot keep all 64 bits.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"hash0\":\"%016llx\",\"mismatches\":%d,\"restored\":%d,"
                          "\"steps\":[%s]}",
                          id, static_cast<unsigned long long>(hash0), mismatches, remembered, steps.c_str());
}
