// The renderer commands: the coherence, GL present and host present rings and the GPU
// timeline, precise-NCLIP and batching statistics, the OpenGL renderer's post-effect and
// texture settings, interpolation, the frame trace, OpenXR (compiled out), armed dumps and
// direct reads of the GPU's VRAM image. Every setting is the renderer's; each handler
// applies its argument and reads back what is in force.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/server/output_path.h"
#include "debug/server/reply_text.h"
#include "debug/seams/frontend.h"
#include "debug/seams/renderers.h"
#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "machine/gte/gte_precision.h"
#include "platform/platform.h"

namespace {

using psx::debug::append_fmt;
using psx::debug::json_get_int;
using psx::debug::send_error;

// Reads "n" and holds it to 1..hi. The ring handlers depend on the lower bound: they compute n - 1
// or n * 112 - 64 in unsigned sizes, which would wrap for n = 0.
long long clamp_count(const char* line, long long fallback, long long hi) {
    return std::clamp(json_get_int(line, "n", fallback), 1LL, hi);
}

// A reserved buffer, or false when memory is short.
bool reserve(std::string& out, size_t size) {
    // Turning the exception into false lets a handler answer with an error reply instead of
    // letting the exception leave the command.
    try {
        out.reserve(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// These kinds count from 1, so 1 is "flush" and 11 is "diff". Zero and anything else outside the
// range gives "?" rather than a read past the table.
const char* coh_kind(int32_t k) {
    static const char* const names[] = {"flush", "fill", "copy_src", "copy", "draw", "pack",
                                        "ensure", "present", "upload", "peek", "diff"};
    return k >= 1 && k <= 11 ? names[k - 1] : "?";
}

// Unlike coh_kind this table counts from 0: 0 is "vram", 5 is "stereo". It takes 64 bits because
// the GL present records are 64-bit words.
const char* gl_present_kind(int64_t k) {
    static const char* const names[] = {"vram", "wide", "cpu", "blank", "interp", "stereo"};
    return k >= 0 && k <= 5 ? names[k] : "?";
}

// Also counted from 0, but with its own meanings: 0 is "blank" here and "vram" in gl_present_kind,
// so the two tables can't be swapped.
const char* host_present_kind(int32_t k) {
    static const char* const names[] = {"blank", "native43", "wide", "canonical"};
    return k >= 0 && k <= 3 ? names[k] : "?";
}

// A client path for an armed dump folder, inside the debug output folder.
bool dump_folder(int id, const char* line, std::string* folder) {
    // On failure this function has already sent the error reply, so a caller must return without
    // sending another. folder is written only on success.
    char path[400];
    if (!json_get_str(line, "path", path, sizeof path)) {
        send_error(id, "missing path");
        return false;
    }
    std::filesystem::path resolved;
    std::string error;
    if (!psx::debug::output_path_resolve(path, &resolved, &error)) {
        send_error(id, error.c_str());
        return false;
    }
    // The folder itself must exist for the renderer's picture writes.
    std::error_code ec;
    // The error_code form reports a failure without throwing, and a folder that already exists is
    // no error.
    std::filesystem::create_directories(resolved, ec);
    *folder = resolved.string();
    return true;
}

// The value after the quoted key's first colon as a decimal fraction: -1 when the key is
// missing, 0 when no number follows.
double fraction_arg(const char* line, const char* key) {
    // The quotes are part of the search text, so the key doesn't match inside a longer key name.
    const std::string quoted = std::string("\"") + key + "\"";
    const char* at = std::strstr(line, quoted.c_str());
    if (!at) return -1.0;
    const char* colon = std::strchr(at + quoted.size(), ':');
    if (!colon) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(colon + 1, &end);
    // An end pointer still at the start means that no number was read. NaN and infinity also
    // become 0. So "strength": 0.35 gives 0.35, while "strength": "high" gives 0.
    return end == colon + 1 || !std::isfinite(v) ? 0.0 : v;
}

// Shared by the stats and control commands, so both answer in the same shape. Only the stage text
// is live; json_quote supplies its quotes, and its temporary string lives until the send call has
// returned.
void send_openxr_stats(int id) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"compiled\":0,\"enabled\":0,\"initialized\":0,\"running\":0,\"state\":0,"
        "\"tracking\":0,\"frame_open\":0,\"result\":0,\"stage\":%s,\"runtime\":\"\",\"last_failure\":\"\","
        "\"last_failure_result\":0,\"view_flags\":0,\"waits\":0,\"submitted\":0,\"empty\":0,\"failures\":0,"
        "\"session_generation\":0,\"submitted_session_generation\":0,\"predicted_time\":0,\"ipd_m\":0,"
        "\"origin_up_dot\":0.000000,\"origin_inversion_streak\":0,\"origin_ambiguous\":0,\"units_per_meter\":0,"
        "\"gl_version\":0,\"min_gl_version\":0,\"max_gl_version\":0,\"swapchain_format\":0,\"submitted_layer\":0,"
        "\"quad_submitted\":0,\"submitted_source\":0,\"native_submitted\":0,\"submitted_native_frame\":0,"
        "\"quad_distance_m\":0,\"quad_width_m\":0,\"quad_height_m\":0,\"losses\":0,\"submitted_surfaces\":0,"
        "\"surface_uploads\":0,\"surface_failures\":0}",
        id, psx::debug::json_quote(psx_openxr_stage()).c_str());
}

} // namespace

// Takes the newest n sequence numbers, prints them oldest first and drops those below frame_min.
// The filter works inside that window, so fewer than n events may come back even when older ones
// would match.
void handle_gl_coh_ring(int id, const char* line) {
    const long long n = clamp_count(line, 200, 8192);
    const long long frame_min = json_get_int(line, "frame_min", -1);
    std::string out;
    if (!reserve(out, static_cast<size_t>(n) * 64 + 64)) return send_error(id, "alloc failed");
    const uint64_t total = gl_renderer_coh_total();
    std::string events;
    // The limit on event text grows with n: for the default 200 it is 199 * 64 = 12736 bytes. For
    // n = 1 it is 0, which still lets the first event through because the test below is "greater
    // than".
    const size_t stop = static_cast<size_t>(n - 1) * 64;
    // The comparison comes before the subtraction because both are unsigned: with total 50 and n
    // 200, total - n would wrap to a huge start. Here it starts at 0.
    for (uint64_t seq = total > static_cast<uint64_t>(n) ? total - static_cast<uint64_t>(n) : 0; seq < total; ++seq) {
        int32_t r[6];
        // A record that can't be read is skipped, so the printed sequence numbers may have gaps.
        if (!gl_debug_coh_record(seq, r)) continue;
        // The frame number is unsigned but stored in a signed word. Without the cast, frames from
        // 0x80000000 up would turn negative and fall below every frame_min.
        if (frame_min >= 0 && static_cast<uint32_t>(r[0]) < frame_min) continue;
        // Since the walk goes from old to new, running out of text space drops the newest events.
        if (events.size() > stop) break;
        append_fmt(events, "%s[%llu,%u,\"%s\",%d,%d,%d,%d]", events.empty() ? "" : ",",
                   static_cast<unsigned long long>(seq), static_cast<uint32_t>(r[0]), coh_kind(r[1]), r[2], r[3], r[4],
                   r[5]);
    }
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, static_cast<unsigned long long>(total));
    out += events;
    out += "]}";
    debug_server_send_line(out.c_str());
}

// The same newest-n walk as the coherence ring, without a frame filter and with wider records: 112
// bytes of text are planned per event.
void handle_gl_present_ring(int id, const char* line) {
    const long long n = clamp_count(line, 300, 4096);
    std::string events;
    if (!reserve(events, static_cast<size_t>(n) * 112 + 96)) return send_error(id, "alloc failed");
    const uint64_t total = gl_renderer_pres_total();
    // For n = 1 this is 48, still above zero, so the first event always passes the size test
    // below.
    const size_t stop = static_cast<size_t>(n) * 112 - 64;
    for (uint64_t seq = total > static_cast<uint64_t>(n) ? total - static_cast<uint64_t>(n) : 0; seq < total; ++seq) {
        int64_t r[20];
        if (!gl_debug_present_record(seq, r)) continue;
        if (events.size() >= stop) break;
        // The output order differs from the record order: r[2] is turned into a name and printed
        // ahead of r[1]. r[19] is filled but not sent. Clients read these arrays by position, so
        // the order is part of the reply format.
        append_fmt(events,
                   "%s[%llu,%lld,\"%s\",%lld,[%lld,%lld,%lld,%lld],[%lld,%lld,%lld,%lld],[%lld,%lld,%lld],%lld,"
                   "[%lld,%lld,%lld,%lld]]",
                   events.empty() ? "" : ",", static_cast<unsigned long long>(seq), static_cast<long long>(r[0]),
                   gl_present_kind(r[2]), static_cast<long long>(r[1]), static_cast<long long>(r[3]),
                   static_cast<long long>(r[4]), static_cast<long long>(r[5]), static_cast<long long>(r[6]),
                   static_cast<long long>(r[7]), static_cast<long long>(r[8]), static_cast<long long>(r[9]),
                   static_cast<long long>(r[10]), static_cast<long long>(r[11]), static_cast<long long>(r[12]),
                   static_cast<long long>(r[13]), static_cast<long long>(r[14]), static_cast<long long>(r[15]),
                   static_cast<long long>(r[16]), static_cast<long long>(r[17]), static_cast<long long>(r[18]));
    }
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"now_ms\":%llu,\"events\":[", id,
               static_cast<unsigned long long>(total), static_cast<unsigned long long>(psx::platform::ticks_ms()));
    out += events;
    out += "]}";
    debug_server_send_line(out.c_str());
}

// The host side of presenting: the same walk and limits as the GL present ring, but the total and
// the records come through the frontend seams.
void handle_present_ring(int id, const char* line) {
    const long long n = clamp_count(line, 300, 4096);
    std::string events;
    if (!reserve(events, static_cast<size_t>(n) * 128 + 96)) return send_error(id, "alloc failed");
    const uint64_t total = psx::debug_frontend_seams.present_ring_total();
    // The size test below uses this limit; for n = 1 it is 96, so one event always fits.
    const size_t stop = static_cast<size_t>(n) * 128 - 32;
    for (uint64_t seq = total > static_cast<uint64_t>(n) ? total - static_cast<uint64_t>(n) : 0; seq < total; ++seq) {
        int32_t r[14];
        if (!psx::debug_frontend_seams.psx_debug_present_ring_words(seq, r)) continue;
        if (events.size() >= stop) break;
        // Word 0 is the frame as an unsigned number and word 1 the kind; words 2 to 12 follow
        // unchanged. The record has 14 words, and r[13] is not sent.
        append_fmt(events, "%s[%llu,%u,\"%s\",%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d]", events.empty() ? "" : ",",
                   static_cast<unsigned long long>(seq), static_cast<uint32_t>(r[0]), host_present_kind(r[1]), r[2],
                   r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12]);
    }
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, static_cast<unsigned long long>(total));
    out += events;
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Prints the timeline events whose frame lies in from..to, both ends included. Records are kept by
// sequence number, not by frame, so the whole retained window is scanned.
void handle_gpu_timeline(int id, const char* line) {
    const uint64_t total = gpu_timeline_total();
    PsxGpuTimelineRecord rec{};
    // The frame of the last record, or 0 when the ring is empty or the record can't be read. It is
    // also the default for "to".
    const long long newest = total && gpu_timeline_get(total - 1, &rec) ? rec.frame : 0;
    const long long to = json_get_int(line, "to", newest);
    // The default range is the eight frames ending at "to": for to = 100 it is 93..100, and for to
    // = 3 it starts at 0.
    long long from = json_get_int(line, "from", std::max(to - 7, 0LL));
    if (from < 0) from = 0;
    if (to < from) return send_error(id, "to < from");
    std::string events;
    // 128 bytes more than the 327808 at which the loop stops, so an event started just below the
    // limit normally fits without a new allocation.
    if (!reserve(events, 327936)) return send_error(id, "alloc failed");
    // Only the last 32768 records are looked at. With total 40000 the scan starts at sequence
    // 7232.
    const uint64_t oldest = total > 32768 ? total - 32768 : 0;
    const long long first_frame = total && gpu_timeline_get(oldest, &rec) ? rec.frame : 0;
    int printed = 0;
    for (uint64_t seq = oldest; seq < total; ++seq) {
        // Two limits, 4096 events or 327808 bytes of text, whichever comes first. Events are taken
        // oldest first, so the later frames of a wide range are the ones lost.
        if (printed >= 4096 || events.size() >= 327808) break;
        // rec is reused for every read, which is why first_frame and newest were copied out before
        // the loop.
        if (!gpu_timeline_get(seq, &rec) || rec.frame < from || rec.frame > to) continue;
        append_fmt(events, "%s[%llu,%llu,%u,\"%s\",%u,%u]", printed ? "," : "", static_cast<unsigned long long>(seq),
                   static_cast<unsigned long long>(rec.cycle), rec.frame, gpu_timeline_kind_name(rec.kind), rec.value1,
                   rec.value2);
        ++printed;
    }
    std::string out;
    // "frames" gives the span of frames held by the ring, not the range asked for, so a client can
    // see what it may request next.
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"frames\":[%lld,%lld],\"events\":[", id,
               static_cast<unsigned long long>(total), first_frame, newest);
    out += events;
    // Reads true once 4096 events were printed, even if exactly that many matched and nothing was
    // left over.
    append_fmt(out, "],\"truncated\":%s}", printed >= 4096 ? "true" : "false");
    debug_server_send_line(out.c_str());
}

// Reports the precise-NCLIP counters in total, by function and by site, then applies the optional
// "reset" and "exact" arguments.
void handle_nclip_stats(int id, const char* line) {
    uint64_t hits = 0, fallbacks = 0, disagreements = 0;
    gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
    std::vector<GteNclipStat> funcs(256), sites(256);
    // The clamp keeps the loops inside the 256 entries, and a negative result becomes an empty
    // list.
    const int nf = std::clamp(gte_nclip_func_stats(funcs.data(), 256), 0, 256);
    const int ns = std::clamp(gte_nclip_site_stats(sites.data(), 256), 0, 256);
    std::string out;
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"exact\":%d,\"hits\":%llu,\"fallbacks\":%llu,"
               "\"disagreements\":%llu,\"funcs\":[",
               id, gpu_ws_precise_nclip_enabled(), gte_nclip_exact_enabled(), static_cast<unsigned long long>(hits),
               static_cast<unsigned long long>(fallbacks), static_cast<unsigned long long>(disagreements));
    for (int i = 0; i < nf; ++i) {
        const GteNclipStat& s = funcs[static_cast<size_t>(i)];
        append_fmt(out, "%s[\"0x%08X\",%u,%u,%u,%u]", i ? "," : "", s.key, s.count, s.counter_a, s.counter_b,
                   s.last_frame);
    }
    out += "],\"sites\":[";
    for (int i = 0; i < ns; ++i) {
        const GteNclipStat& s = sites[static_cast<size_t>(i)];
        append_fmt(out, "%s[\"0x%08X\",%u,%u,%u,%u]", i ? "," : "", s.key, s.count, s.counter_a, s.counter_b,
                   s.last_frame);
    }
    out += "]}";
    // Done after the text is built, so the reply still carries the counts that are being cleared.
    if (json_get_int(line, "reset", 0) != 0) gte_nclip_stats_reset();
    const long long exact = json_get_int(line, "exact", -1);
    // The reply was composed earlier too, so its "exact" field shows the setting before this
    // change; a second call shows the new one.
    if (exact >= 0) gte_nclip_exact_set_enabled(exact != 0);
    debug_server_send_line(out.c_str());
}

void handle_frame_perf(int id, const char*) {
    // The aggregate holds no samples in this build: the GL timer queries are not issued.
    send_error(id, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
}

// Lists how often batches were counted per site, in two arrays built by the same loop: kind 0
// fills "tex" and kind 1 fills "flat".
void handle_batch_sites(int id, const char*) {
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"tex\":[", id);
    for (int kind = 0; kind < 2; ++kind) {
        int sites[128] = {};
        uint64_t counts[128] = {};
        const int n = std::clamp(gl_renderer_batch_sites(kind, sites, counts, 128), 0, 128);
        bool first = true;
        // The limit counts the whole reply, so a long "tex" list leaves less room for "flat". The
        // brackets are added outside this loop, so a list cut short is still well-formed.
        for (int i = 0; i < n && out.size() < 8128; ++i) {
            // Sites with a count of zero are left out. That is why the comma depends on first and
            // not on i: entry 0 may be one of those skipped.
            if (!counts[i]) continue;
            append_fmt(out, "%s[%d,%llu]", first ? "" : ",", sites[i], static_cast<unsigned long long>(counts[i]));
            first = false;
        }
        out += kind == 0 ? "],\"flat\":[" : "]}";
    }
    debug_server_send_line(out.c_str());
}

void handle_post_aa(int id, const char* line) {
    const long long mode = json_get_int(line, "mode", -1);
    // A missing or negative mode only queries. A value too large for int is passed as -1, because
    // the plain cast would turn it into some unrelated number.
    if (mode >= 0) gl_renderer_set_post_aa(mode > 0x7FFFFFFF ? -1 : static_cast<int>(mode));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"passes\":%llu,\"gpu_us\":%.1f}", id,
                          gl_renderer_post_aa(), static_cast<unsigned long long>(gl_renderer_post_aa_passes()),
                          gl_renderer_post_aa_gpu_us());
}

// With a path the shader is set first, so the diagnostics below describe the new state. Without
// one the command only reports.
void handle_post_shader(int id, const char* line) {
    char path[512];
    if (json_get_str(line, "path", path, sizeof path)) gl_renderer_set_post_shader(path);
    char diag[1536] = "";
    const int n = gl_renderer_post_shader_debug(diag, static_cast<int>(sizeof diag));
    // A length equal to the buffer size already means a cut text, as the terminator needs one
    // byte. Cut diagnostics are refused because they would break the reply.
    if (n <= 0 || n >= static_cast<int>(sizeof diag))
        return send_error(id, "post shader diagnostics exceed response capacity");
    // diag is placed unquoted right before the closing brace, so it must be a list of JSON members
    // without braces of its own.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"loaded\":%d,%s}", id, gl_renderer_post_shader_loaded() ? 1 : 0,
                          diag);
}

void handle_fmv_chroma(int id, const char* line) {
    const long long on = json_get_int(line, "on", -1);
    // The default of -1 keeps "not given" apart from 0, which switches smoothing off; the other
    // on/off handlers here use the same convention.
    if (on >= 0) gl_renderer_set_fmv_chroma_smoothing(on != 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"frames\":%llu}", id,
                          gl_renderer_fmv_chroma_smoothing() ? 1 : 0,
                          static_cast<unsigned long long>(gl_renderer_fmv_chroma_frames()));
}

void handle_texture_lod(int id, const char* line) {
    const long long mode = json_get_int(line, "mode", -1);
    const long long aniso = json_get_int(line, "aniso", -1);
    // The setter takes both values together, so the one the client left out is filled in with the
    // current setting. {"aniso":32} keeps the mode and sets 16, the upper limit applied here.
    if (mode >= 0 || aniso >= 0)
        gl_renderer_set_texture_lod(mode >= 0 ? mode != 0 : gl_renderer_texture_lod(),
                                    aniso >= 0 ? static_cast<int>(std::min(aniso, 16LL)) : gl_renderer_anisotropy());
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"aniso\":%d}", id, gl_renderer_texture_lod(),
                          gl_renderer_anisotropy());
}

void handle_accurate_blending(int id, const char* line) {
    const long long on = json_get_int(line, "on", -1);
    if (on >= 0) gl_renderer_set_accurate_blending(on != 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d}", id, gl_renderer_accurate_blending() ? 1 : 0);
}

void handle_texture_filter(int id, const char* line) {
    const long long mode = json_get_int(line, "mode", -1);
    // As with post-AA, an oversized mode is passed as -1, and the reply shows the filter that is
    // then in force.
    if (mode >= 0) gr_set_texture_filter(mode > 0x7FFFFFFF ? -1 : static_cast<int>(mode));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d}", id, gr_texture_filter());
}

void handle_bloom(int id, const char* line) {
    const double strength = fraction_arg(line, "strength");
    const double threshold = fraction_arg(line, "threshold");
    double st[8] = {};
    // A single call passes both values and fills st with what is in force. A missing key arrives
    // as -1, distinct from an explicit 0, which is what fraction_arg also gives for text that
    // isn't a number.
    gl_debug_bloom(static_cast<float>(strength), static_cast<float>(threshold), st);
    // st carries the counters as doubles as well, so the pass count in st[2] and the reuse count
    // in st[7] are cast back to integers. The timing fields are constant zeros.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"strength\":%.3f,\"threshold\":%.3f,\"passes\":%llu,\"timed\":0,"
                          "\"us_mean\":0,\"gen_timed\":0,\"gen_us_mean\":0,\"reused\":%llu}",
                          id, st[0], st[1], static_cast<unsigned long long>(st[2]),
                          static_cast<unsigned long long>(st[7]));
}

void handle_dithering(int id, const char* line) {
    const long long mode = json_get_int(line, "mode", -1);
    // Modes 0 to 2 are passed on and anything higher selects 0, so mode 3 sets 0 rather than
    // leaving the old value.
    if (mode >= 0) gl_renderer_set_dithering(mode > 2 ? 0 : static_cast<int>(mode));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d}", id, gl_renderer_dithering());
}

void handle_gl_ws_ablate(int id, const char* line) {
    const long long mode = json_get_int(line, "mode", -1);
    // Here the range is 0 to 3, and 4 or more falls back to 0. A missing or negative mode leaves
    // the setting alone.
    if (mode >= 0) gl_renderer_set_ws_ablate(mode > 3 ? 0 : static_cast<int>(mode));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d}", id, gl_renderer_get_ws_ablate());
}

void handle_gl_wide_fast(int id, const char* line) {
    const long long on = json_get_int(line, "on", -1);
    if (on >= 0) gl_renderer_set_wide_fast(on != 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d}", id, gl_renderer_get_wide_fast() ? 1 : 0);
}

void handle_gl_texwin_batch(int id, const char* line) {
    const long long on = json_get_int(line, "on", -1);
    if (on >= 0) gl_renderer_set_texture_window_batching(on != 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d}", id, gl_renderer_texture_window_batching() ? 1 : 0);
}

// Unlike the other switches this one defaults to 1: a call without "on" turns the forced refusal
// on, and only an explicit 0 turns it off. There is no query form.
void handle_render_pass_refuse(int id, const char* line) {
    const int on = json_get_int(line, "on", 1) != 0 ? 1 : 0;
    gl_renderer_pass_force_refuse(on);
    // "on" echoes the argument, while the status is read after the switch was applied.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"status\":%d}", id, on, psx_mod_render_pass_status());
}

// Joins two diagnostic calls in one reply: the first gives the state, the rates and the swap
// count, the second the source with its period and capture counts. Nothing is changed.
void handle_gl_interp(int id, const char*) {
    int enabled = 0, suspended = 0, history = 0, flip = 0;
    double host_hz = 0, target_hz = 0;
    uint64_t swaps = 0, captures = 0, duplicates = 0;
    uint32_t period = 0;
    gl_renderer_interpolation_diag(&enabled, &suspended, &history, &host_hz, &target_hz, &swaps);
    gl_renderer_interpolation_source_diag(&flip, &period, &captures, &duplicates);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"suspended\":%d,\"history\":%d,\"host_hz\":%.3f,"
                          "\"target_hz\":%.3f,\"swaps\":%llu,\"source\":\"%s\",\"flip_period\":%u,\"captures\":%llu,"
                          "\"duplicates\":%llu}",
                          id, enabled, suspended, history, host_hz, target_hz, static_cast<unsigned long long>(swaps),
                          flip ? "flip" : "vblank", period, static_cast<unsigned long long>(captures),
                          static_cast<unsigned long long>(duplicates));
}

void handle_frame_trace(int id, const char* line) {
    long long max = json_get_int(line, "max", 240);
    // A negative max becomes 0 and one above 32 bits is capped for the exporter, so the cast can't
    // wrap. The reply echoes max as it stands before that cap.
    if (max < 0) max = 0;
    const uint32_t m = static_cast<uint32_t>(std::min(max, static_cast<long long>(UINT32_MAX)));
    char format[16];
    // The format buffer holds 15 characters and a terminator, so the default fits. Only the exact
    // word "chrome" selects the other exporter; any other word gets the plain JSON export, though
    // the reply repeats the word as sent.
    if (!json_get_str(line, "format", format, sizeof format)) std::strcpy(format, "json");
    const bool chrome = std::strcmp(format, "chrome") == 0;
    auto exporter = chrome ? psx_frame_trace_to_chrome_json : psx_frame_trace_to_json;
    // The first call has no buffer and only measures the text. The second, below, writes it and
    // must use the same limit m for the length to match.
    const int length = exporter(nullptr, 0, m);
    if (length <= 0) return send_error(id, "frame trace export failed");
    std::vector<char> text;
    try {
        // One byte more than the measured length for the terminator. Its zero fill also guarantees
        // an ended string for the append below.
        text.assign(static_cast<size_t>(length) + 1, '\0');
    } catch (const std::bad_alloc&) {
        return send_error(id, "out of memory");
    }
    exporter(text.data(), length + 1, m);
    std::string out;
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,"
               "\"missing\":%llu,\"format\":",
               id, psx_frame_trace_enabled(), psx_frame_trace_capacity(),
               static_cast<unsigned long long>(psx_frame_trace_committed()),
               static_cast<unsigned long long>(psx_frame_trace_dropped()),
               static_cast<unsigned long long>(psx_frame_trace_missing()));
    out += psx::debug::json_quote(format);
    append_fmt(out, ",\"max\":%lld,\"trace\":", max);
    // The export is JSON already, so it goes in unquoted as the value of "trace". Appending from
    // the char pointer stops at the terminator and leaves the spare bytes out.
    out += text.data();
    out += "}";
    debug_server_send_line(out.c_str());
}

void handle_openxr_stats(int id, const char*) { send_openxr_stats(id); }

void handle_openxr_views(int id, const char*) {
    // Sent in pieces: this call leaves the "eyes" array open, the loop adds two objects, and the
    // last call closes array and object. All of them are needed for one complete reply.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"predicted_time\":0,\"submitted_pair_id\":0,"
                          "\"submitted_guest_cycle\":0,\"submitted_predicted_time\":0,\"eyes\":[",
                          id);
    for (int eye = 0; eye < 2; ++eye)
        debug_server_send_fmt("%s{\"eye\":%d,\"position_m\":[0.000000,0.000000,0.000000],"
                              "\"orientation_xyzw\":[0.000000,0.000000,0.000000,0.000000],"
                              "\"fov_lrud\":[0.000000,0.000000,0.000000,0.000000],"
                              "\"rotation_q12\":[0,0,0,0,0,0,0,0,0],\"translation\":[0,0,0],"
                              "\"projection_q16\":[0,0,0,0]}",
                              eye ? "," : "", eye);
    debug_server_send_line("]}");
}

void handle_openxr_control(int id, const char* line) {
    // Recentering comes first and happens even if the enable request after it is refused.
    if (json_get_int(line, "recenter", 0) != 0) psx_mod_openxr_recenter();
    const long long enable = json_get_int(line, "enable", -1);
    // -1 stands for "not given" and skips the request. On refusal the error replaces the
    // statistics, so exactly one reply is sent either way.
    if (enable >= 0 && !psx_mod_openxr_enable(enable != 0))
        return send_error(id, "OpenXR enable refused (not compiled or rendering)");
    send_openxr_stats(id);
}

// Everything is a constant zero except p1_source, which is asked from the frontend for controller
// index 0.
void handle_openxr_input(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sequence\":0,\"synthetic\":0,\"focused\":0,\"active\":[0,0],"
        "\"stick\":[[0.000000,0.000000],[0.000000,0.000000]],\"trigger\":[0.000000,0.000000],"
        "\"squeeze\":[0.000000,0.000000],\"trigger_active\":[0,0],\"squeeze_active\":[0,0],\"buttons\":[0,0],"
        "\"buttons_active\":[0,0],\"p1_source\":%d}",
        id, psx::debug_frontend_seams.psx_debug_mod_controller_source(0));
}

void handle_openxr_hands(int id, const char*) {
    // One inactive pose, written once and inserted four times to fill the two-by-two "pose" array.
    // Of the other fields only the sequence number is read live.
    static const char pose[] = "{\"active\":0,\"flags\":0,\"position_m\":[0.000000000,0.000000000,0.000000000],"
                               "\"orientation_xyzw\":[0.000000000,0.000000000,0.000000000,0.000000000]}";
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":0,\"focused\":0,\"origin_valid\":0,"
                          "\"predicted_time\":0,\"age_ms\":4294967295,"
                          "\"origin_position_m\":[0.000000000,0.000000000,0.000000000],"
                          "\"origin_orientation_xyzw\":[0.000000000,0.000000000,0.000000000,0.000000000],"
                          "\"pose\":[[%s,%s],[%s,%s]]}",
                          id, static_cast<unsigned long long>(psx_openxr_hands_sequence()), pose, pose, pose, pose);
}

void handle_stereo_dump(int id, const char* line) {
    const long long count = json_get_int(line, "count", 1);
    char probe[400];
    // The path is only tested for presence here; dump_folder reads it again. This way both
    // arguments are checked before a folder is created, and a bad count leaves nothing on disk.
    if (!json_get_str(line, "path", probe, sizeof probe)) return send_error(id, "missing path");
    if (count < 1 || count > 100) return send_error(id, "count must be 1..100");
    std::string folder;
    if (!dump_folder(id, line, &folder)) return;
    // This only arms the dump: the reply confirms the request and says nothing about pictures
    // already written.
    gl_renderer_stereo_dump_arm(folder.c_str(), static_cast<int>(count));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%lld}", id, count);
}

void handle_render_pass_dump(int id, const char* line) {
    const long long count = json_get_int(line, "count", 1);
    std::string folder;
    if (!dump_folder(id, line, &folder)) return;
    // The count is fitted into int: 3000000000 arms 2147483647, and a value below -2147483647
    // becomes 0. Smaller negative counts pass unchanged. The reply shows the number the client
    // sent, not the fitted one.
    const int n = count > 0x7FFFFFFF ? 0x7FFFFFFF : count < -0x7FFFFFFF ? 0 : static_cast<int>(count);
    gl_renderer_pass_dump_arm(folder.c_str(), n);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%lld}", id, count);
}

// Takes the command and does nothing; no reply is sent from here.
void handle_synth_recurse(int, const char*) {}

// Reads a rectangle of at most 128 by 128 texels from the renderer's framebuffer copy of VRAM and
// returns it as hexadecimal text. Width defaults to 8 and height to 1.
void handle_gl_fbo_peek(int id, const char* line) {
    const long long x = json_get_int(line, "x", 0);
    const long long y = json_get_int(line, "y", 0);
    const long long w = std::clamp(json_get_int(line, "w", 8), 1LL, 128LL);
    const long long h = std::clamp(json_get_int(line, "h", 1), 1LL, 128LL);
    // The rectangle must lie wholly inside the 1024 by 512 image; it is refused, not trimmed. With
    // x = 1020 and w = 8 the right edge would be 1028, so the request fails.
    if (x < 0 || y < 0 || x + w > 1024 || y + h > 512)
        return send_error(id, "GL pipeline inactive or rect out of range");
    std::vector<uint16_t> texels;
    std::string hex;
    try {
        texels.assign(static_cast<size_t>(w * h), 0);
        // Four digits per texel: the largest rectangle has 16384 texels and gives 65536
        // characters.
        hex.reserve(static_cast<size_t>(w * h) * 4);
    } catch (const std::bad_alloc&) {
        return send_error(id, "alloc failed");
    }
    if (!gl_renderer_fbo_peek(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h),
                              texels.data()))
        return send_error(id, "GL pipeline inactive or rect out of range");
    // Always four digits with leading zeros, so the client can split the text without separators.
    for (uint16_t t : texels) append_fmt(hex, "%04x", t);
    int32_t d[11];
    // Read after the peek, so the dirty flag and the pending and pack values show the state the
    // peek left behind.
    gl_debug_vram_diag(d);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"x\":%lld,\"y\":%lld,\"w\":%lld,\"h\":%lld,\"gpu_dirty\":%d,"
                          "\"pending\":[%d,%d,%d,%d,%d],\"pack\":[%d,%d,%d,%d,%d],\"hex\":\"%s\"}",
                          id, x, y, w, h, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10],
                          hex.c_str());
}

void handle_gl_vram_diff(int id, const char*) {
    uint64_t mismatches = 0;
    // The box starts inside out, with its minimum at the far corner and its maximum at -1, so that
    // any real point would replace both ends.
    int32_t rect[4] = {1024, 512, -1, -1}, positions[16] = {};
    uint16_t values[16] = {};
    const int result = gl_renderer_vram_diff(&mismatches, rect, positions, values);
    // A positive result is one more than the number of samples: 1 means none and 4 means three.
    // Zero or less means there was nothing to compare.
    if (result <= 0) return send_error(id, "GL pipeline inactive");
    int32_t d[11];
    gl_debug_vram_diag(d);
    std::string samples;
    // The arrays hold eight pairs, so at most eight samples are printed. Each is x, y, then two
    // texel values, in the order the key "samples_xy_fbo_cpu" gives.
    for (int i = 0; i < std::min(result - 1, 8); ++i)
        append_fmt(samples, "%s[%d,%d,\"0x%04X\",\"0x%04X\"]", i ? "," : "", positions[2 * i], positions[2 * i + 1],
                   values[2 * i], values[2 * i + 1]);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mismatches\":%llu,\"bbox\":[%d,%d,%d,%d],\"gpu_dirty\":%d,"
                          "\"samples_xy_fbo_cpu\":[%s]}",
                          id, static_cast<unsigned long long>(mismatches), rect[0], rect[1], rect[2], rect[3], d[0],
                          samples.c_str());
}

// Builds the reply from three sources: the capture list, the pair statistics and the state of the
// published pair. Nothing is sent until all are in, so a failure gives one plain error.
void handle_stereo_stats(int id, const char*) {
    int64_t records[100][10];
    // Limits the count to the rows of the local table, which matches the 100 pairs a stereo dump
    // may ask for.
    const uint32_t n = std::min(gl_debug_stereo_captures(records, 100), 100u);
    std::string captures;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t* r = records[i];
        append_fmt(captures,
                   "%s{\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%lld,\"height\":%lld,\"left_eye\":0,"
                   "\"right_eye\":1,\"view_offset\":[[%lld,%lld,%lld],[%lld,%lld,%lld]]}",
                   i ? "," : "", static_cast<unsigned long long>(r[0]), static_cast<unsigned long long>(r[1]),
                   static_cast<long long>(r[2]), static_cast<long long>(r[3]), static_cast<long long>(r[4]),
                   static_cast<long long>(r[5]), static_cast<long long>(r[6]), static_cast<long long>(r[7]),
                   static_cast<long long>(r[8]), static_cast<long long>(r[9]));
    }
    // The list is refused when too long, not cut, as a cut would leave broken JSON.
    if (captures.size() > 32767) return send_error(id, "capture metadata response overflow");
    int64_t v[32] = {};
    double d[3] = {};
    const char* failure = nullptr;
    const char* reason = nullptr;
    gl_debug_stereo_stats(v, d, &failure, &reason);
    // Both helpers read the same array: u for counters, identifiers and hashes, s for values that
    // may be negative, such as the view offsets. The index numbers are the contract with
    // gl_debug_stereo_stats and must change together with it.
    const auto u = [&](int i) { return static_cast<unsigned long long>(v[i]); };
    const auto s = [&](int i) { return static_cast<long long>(v[i]); };
    std::string out;
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"attempts\":%llu,\"pairs\":%llu,\"refused\":%llu,\"failed\":%llu,\"shed\":%llu,"
               "\"status\":%d,\"last_pair_id\":%llu,\"last_guest_cycle\":%llu,\"eye_cycles\":[%llu,%llu],"
               "\"eye_hashes\":[\"%016llx\",\"%016llx\"],\"eye_view\":[[%lld,%lld,%lld],[%lld,%lld,%lld]],"
               "\"last_eye\":%lld,\"last_failure\":",
               id, u(0), u(1), u(2), u(3), u(4), psx_mod_render_stereo_status(), u(5), u(6), u(7), u(8), u(9), u(10),
               s(11), s(12), s(13), s(14), s(15), s(16), s(17));
    // The pointer stays null when no failure was reported; the reply then has an empty string, so
    // the field is always text.
    out += psx::debug::json_quote(failure ? failure : "");
    append_fmt(out, ",\"last_failed_attempt\":%llu,\"last_failed_eye\":%lld,\"last_failed_reason\":", u(18), s(19));
    out += psx::debug::json_quote(reason ? reason : "");
    append_fmt(out,
               ",\"retained_pair_id\":%llu,\"shedding\":%llu,\"shed_streak\":%llu,\"shed_streak_ms\":%llu,"
               "\"shed_streak_max\":%llu,\"stale_frames\":%llu,\"budget_resets\":%llu,\"budget_ms\":%.3f,"
               "\"budget_source\":%llu,\"checkpoint_saves\":%llu,\"checkpoint_reuses\":%llu,"
               "\"checkpoint_ram_bytes\":%llu,\"last_pair_age_ms\":%llu,\"last_pair_ms\":%.3f,\"avg_pair_ms\":%.3f,",
               u(20), u(21), u(22), u(23), u(24), u(25), u(26), d[0], u(27), u(28), u(29), u(30), u(31), d[1], d[2]);
    uint64_t p[8] = {};
    // The published pair comes from a separate call with its own numbering: p[0] is the valid flag
    // and p[7] the number of presents.
    gl_renderer_stereo_diag(p);
    append_fmt(out,
               "\"published\":{\"valid\":%llu,\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%llu,\"height\":%llu,"
               "\"staged_mask\":%llu,\"mode\":%llu,\"presents\":%llu},\"captures\":[",
               static_cast<unsigned long long>(p[0]), static_cast<unsigned long long>(p[1]),
               static_cast<unsigned long long>(p[2]), static_cast<unsigned long long>(p[3]),
               static_cast<unsigned long long>(p[4]), static_cast<unsigned long long>(p[5]),
               static_cast<unsigned long long>(p[6]), static_cast<unsigned long long>(p[7]));
    out += captures;
    out += "]}";
    debug_server_send_line(out.c_str());
}

namespace {


} // namespace

// Fetches all the render-pass figures with one call and prints them in sections. The counters in n
// and the times in d have no names here, only positions, so a new figure must get the same index
// in gl_debug_render_pass and in this text.
void handle_render_pass_stats(int id, const char*) {
    uint64_t n[58] = {};
    double d[14] = {};
    GlDebugPassFailure f{};
    char detail[192] = "";
    gl_debug_render_pass(n, d, &f, detail);
    const auto u = [&](int i) { return static_cast<unsigned long long>(n[i]); };
    std::string out;
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"plans\":%llu,\"planned\":%llu,\"wanted\":%llu,\"refused\":%llu,\"passes\":%llu,"
               "\"aborted\":%llu,\"discarded\":%llu,\"watchdog\":%llu,\"vram_leaks\":%llu,\"nesting_repairs\":%llu,"
               "\"device_reads\":%llu,\"last_device_read\":\"0x%08llX\",\"last_device_read_width\":%llu,",
               id, u(0), u(1), u(2), u(3), u(4), u(5), u(6), u(7), u(8), u(9), u(10), u(11), u(12));
    append_fmt(out,
               "\"verify_checks\":%llu,\"verify_mismatch\":%llu,\"dropped\":{\"spu\":%llu,\"cd\":%llu,\"timer\":%llu,"
               "\"dma\":%llu,\"gpu\":%llu,\"other\":%llu},",
               u(13), u(14), u(15), u(16), u(17), u(18), u(19), u(20));
    // The first six doubles are times in milliseconds; the counters carry on at 21, where the
    // previous section stopped at 20.
    append_fmt(out,
               "\"last_pass_ms\":%.3f,\"avg_pass_ms\":%.3f,\"avg_begin_ms\":%.3f,\"avg_guest_ms\":%.3f,"
               "\"avg_end_ms\":%.3f,\"avg_restore_ms\":%.3f,\"guest_cycles_last\":%llu,\"disabled\":%llu,",
               d[0], d[1], d[2], d[3], d[4], d[5], u(21), u(22));
    append_fmt(out,
               "\"promotions\":%llu,\"pass_presents\":%llu,\"blended_presents\":%llu,\"expired\":%llu,"
               "\"late_presents\":%llu,\"unmatched_flips\":%llu,\"early_presents\":%llu,\"cost_us\":%llu,"
               "\"cost_rewarms\":%llu,\"frame_images\":%llu,\"journaled\":%llu,\"image_textures\":%llu,"
               "\"image_bytes\":%llu,\"status\":%d,\"backups_reused\":%llu,",
               u(23), u(24), u(25), u(26), u(27), u(28), u(29), u(30), u(31), u(32), u(33), u(34), u(35),
               psx_mod_render_pass_status(), u(36));
    append_fmt(out,
               "\"pass_attempts\":%llu,\"argument_refused\":%llu,\"status_refused\":%llu,\"begin_refused\":%llu,"
               "\"checkpoint_refused\":%llu,\"spans\":%llu,\"span_failures\":%llu,\"local_views\":%llu,"
               "\"local_attempts\":%llu,\"local_status\":%d,",
               u(37), u(38), u(39), u(40), u(41), u(42), u(43), u(44), u(45), psx_mod_render_local_view_status());
    // The admission figures mix both arrays: three counters, then the eight times d[6] to d[13],
    // then the counters 49 and 50. The argument order must follow the format exactly.
    append_fmt(out,
               "\"admission\":{\"plans\":%llu,\"frame\":%llu,\"zero_credit_refusals\":%llu,\"idle_ms\":%.3f,"
               "\"present_ms\":%.3f,\"prior_pass_ms\":%.3f,\"present_reserve_ms\":%.3f,\"spare_ms\":%.3f,"
               "\"frame_ms\":%.3f,\"cost_ms\":%.3f,\"budget_ms\":%.3f,\"wanted\":%llu,\"planned\":%llu},",
               u(46), u(47), u(48), d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], u(49), u(50));
    // A null reason means that no failure is recorded. The reply then holds JSON null, which a
    // client can tell from a failure with empty texts.
    if (!f.reason) {
        out += "\"last_failure\":null,";
    } else {
        std::string failure;
        // Built in its own string, apart from the main reply, so its length can be limited
        // separately. Reason texts pass through json_quote, which escapes them and adds the
        // quotes.
        append_fmt(failure,
                   "{\"reason\":%s,\"attempt\":%llu,\"plan\":%llu,\"guest_cycle\":%llu,\"status\":%u,\"alpha_q16\":%u,"
                   "\"struct_size\":%u,\"rect\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d},",
                   psx::debug::json_quote(f.reason).c_str(), static_cast<unsigned long long>(f.attempt),
                   static_cast<unsigned long long>(f.plan), static_cast<unsigned long long>(f.guest_cycle), f.status,
                   f.alpha_q16, f.size, f.rect[0], f.rect[1], f.rect[2], f.rect[3]);
        // The renderer keeps no open-generation, promotion or source-path record: those read 0.
        append_fmt(failure, "\"gl\":{\"reason\":%s,\"resource\":%s,",
                   psx::debug::json_quote(f.gl_reason ? f.gl_reason : "").c_str(),
                   psx::debug::json_quote(f.gl_resource ? f.gl_resource : "").c_str());
        append_fmt(failure,
                   "\"status\":%d,\"active\":0,\"open_gen\":0,\"generation\":0,\"valid\":0,\"promoted\":0,"
                   "\"hr_scale\":%d,\"out_scale\":%d,\"source_path\":0,\"wide\":0,\"requested_w\":0,\"requested_h\":0,"
                   "\"capture_w\":%d,\"capture_h\":%d,\"generation_rect\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d},"
                   "\"fbo_status\":%u,\"gl_error_before\":0,\"gl_error\":%u}}",
                   f.gl_status, f.gl_scale, f.gl_vram_scale, f.gl_width, f.gl_height, f.gen_rect[0], f.gen_rect[1],
                   f.gen_rect[2], f.gen_rect[3], f.fbo_status, f.gl_errors);
        if (failure.size() > 2048) failure.resize(2048);
        out += "\"last_failure\":" + failure + ",";
    }
    out += "\"last_abort_detail\":\"" + psx::debug::json_escape_cut(detail, 1152) + "\",";
    // The last seven counters describe the latest span failure. Addresses are printed as
    // hexadecimal from 64-bit values, hence the ll in the format. This section also closes the
    // whole object.
    append_fmt(out,
               "\"span_fail\":{\"reason\":%llu,\"pc\":\"0x%08llX\",\"start\":\"0x%08llX\",\"stop\":\"0x%08llX\","
               "\"ra\":\"0x%08llX\",\"after\":%llu,\"insns\":%llu}}",
               u(51), u(52), u(53), u(54), u(55), u(56), u(57));
    debug_server_send_line(out.c_str());
}
