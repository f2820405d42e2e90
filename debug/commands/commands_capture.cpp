// The screen commands: the capture mark, the presented-image ring and its PNG export, the
// render thread, frame generation, present cadence, HD uploads and movie replacement, the
// kernel blessing counters, and the aspect, window and native-wide switches.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/rings/frame_history.h"
#include "debug/server/output_path.h"
#include "debug/server/png_pictures.h"
#include "debug/rings/present_image_ring.h"
#include "debug/server/reply_text.h"
#include "debug/seams/frontend.h"
#include "debug/seams/renderers.h"
#include "debug/timing/video_telemetry.h"
#include "enhance/cull_sites.h"
#include "enhance/ws_diagnostics.h"
#include "gpu/correction_switches.h"
#include "gpu/gpu_diagnostics.h"
#include "hdassets/hd_textures.h"
#include "machine/gte/gte_precision.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/frontend.h"

namespace {

using psx::debug::json_get_int;
using psx::debug::send_error;

// A fragment of JSON members spliced after "ok", or fallback when the producer wrote none.
void send_members(int id, const char* members, int length, const char* fallback) {
    // The length and the first character are both checked, because splicing an empty fragment
    // after the comma would give invalid JSON. The fragment must be bare members, without braces
    // around them.
    const bool empty = length <= 0 || !members || !members[0];
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, empty ? fallback : members);
}

} // namespace

// A missing op means status. Each accepted op ends in the same reply, so a mark or release answers
// with the state it has just produced.
void handle_capture_mark(int id, const char* line) {
    char op[16];
    if (!json_get_str(line, "op", op, sizeof op)) std::strcpy(op, "status");
    if (std::strcmp(op, "mark") == 0) {
        debug_server_capture_mark();
    } else if (std::strcmp(op, "release") == 0) {
        psx::debug::capture_mark_release();
    } else if (std::strcmp(op, "status") != 0) {
        // An unknown op leaves here, before anything is changed or read.
        return send_error(id, "op must be status|mark|release");
    }
    uint32_t gp0_first = 0, gp0_last = 0;
    gpu_gp0_ring_frame_span(&gp0_first, &gp0_last);
    // The sync comes before the ring statistics are read; keep that order, so the reply describes
    // the ring after the render thread has been synced.
    gl_renderer_render_thread_sync("display_ring");
    const psx::debug::DisplayRingStats ring = psx::debug::display_ring_stats();
    // An empty ring is reported as [0,0], so its oldest and newest fields are not used unless
    // valid is set.
    const unsigned long long lowest = ring.valid ? ring.oldest : 0, highest = ring.valid ? ring.newest : 0;
    const psx::debug::CaptureMark& m = psx::debug::capture_mark();
    // wide_ok is 1 only when the mark has a file name and did not fail, so a status request before
    // any file exists shows 0. The path is quoted through json_quote, which is why its %s has no
    // quotes around it.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frozen\":%d,\"mark_frame\":%llu,\"count\":%llu,\"wide_path\":%s,"
                          "\"wide_ok\":%d,\"display_ring\":[%llu,%llu],\"gp0_ring\":[%u,%u],\"frame\":%llu}",
                          id, m.frozen ? 1 : 0, static_cast<unsigned long long>(m.frame),
                          static_cast<unsigned long long>(m.count), psx::debug::json_quote(m.file.c_str()).c_str(),
                          !m.file.empty() && !m.failed ? 1 : 0, lowest, highest, gp0_first, gp0_last,
                          static_cast<unsigned long long>(s_frame_count));
}

// One sync precedes both span reads, so the frame span and the sequence span are taken after the
// same point.
void handle_present_image_ring_stats(int id, const char*) {
    gl_renderer_render_thread_sync("present_image_ring");
    uint32_t oldest = 0, newest = 0, oldest_seq = 0, newest_seq = 0;
    int count = 0;
    present_image_ring_span(&oldest, &newest, &count);
    present_image_ring_sequence_span(&oldest_seq, &newest_seq);
    // The capacity of 600 and the height of 120 are written into the reply text, not read from the
    // ring, so they have to be kept in step with it by hand.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"oldest\":%u,\"newest\":%u,\"count\":%d,\"oldest_sequence\":%u,"
                          "\"newest_sequence\":%u,\"frozen\":%d,\"capacity\":600,\"height\":120}",
                          id, oldest, newest, count, oldest_seq, newest_seq, present_image_ring_frozen());
}

void handle_render_thread(int id, const char*) {
    char buf[4096] = "";
    // The returned length decides between the renderer's members and the fallback in send_members.
    // The buffer starts empty, so a producer that writes nothing is recognised by its content too.
    const int n = gl_renderer_render_thread_json(buf, sizeof buf);
    send_members(id, buf, n, "\"active\":0");
}

void handle_frame_gen(int id, const char*) {
    char buf[4096] = "";
    // The members go out through the same path as the render thread's. This producer takes its
    // size as an int, hence the cast.
    const int n = gl_renderer_frame_gen_json(buf, static_cast<int>(sizeof buf));
    send_members(id, buf, n, "\"enabled\":0");
}

void handle_present_image_ring_get(int id, const char* line) {
    gl_renderer_render_thread_sync("present_image_ring");
    const long long frame = json_get_int(line, "frame", -1);
    const long long sequence = json_get_int(line, "sequence", -1);
    char path[512];
    const bool have_path = json_get_str(line, "path", path, sizeof path) != nullptr;
    // -1 stands for a missing number, so a negative number in the request counts as missing too.
    // The path is required before the ring is searched, so no image is fetched that could not be
    // written.
    if ((frame < 0 && sequence < 0) || !have_path) return send_error(id, "need frame or sequence and path");
    uint8_t* rgb = nullptr;
    int width = 0, height = 0;
    // Starts as the requested frame, which is what the reply shows for a lookup by frame. A lookup
    // by sequence gets the address of this variable so it can fill in the frame that the image
    // belongs to.
    uint32_t image_frame = static_cast<uint32_t>(frame);
    const int found = sequence >= 0 ? present_image_ring_get_sequence_rgb(static_cast<uint32_t>(sequence), &rgb,
                                                                          &width, &height, &image_frame)
                                    : present_image_ring_get_rgb(static_cast<uint32_t>(frame), &rgb, &width, &height);
    if (!found || !rgb) return send_error(id, "image not in presented-image ring");
    // The client's path goes through the output folder like every other debug file.
    std::string error;
    const bool ok = psx::debug::write_picture(path, rgb, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                              &error);
    // The pixels belong to this handler once the lookup succeeds. They are freed before the result
    // is tested, so the failure path releases them as well.
    std::free(rgb);
    // Only the refusal of a path outside the output folder is passed on word for word; other write
    // errors are reduced to one fixed text.
    if (!ok) return send_error(id, error == psx::debug::kOutsideOutputFolder ? error.c_str() : "png write failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"sequence\":%lld,\"width\":%d,\"height\":%d}", id,
                          image_frame, sequence >= 0 ? sequence : -1LL, width, height);
}

void handle_kernel_bless(int id, const char*) {
    // The array must keep eight slots, and the order of the names in the reply follows the slot
    // order: slot 0 is entries, slot 3 native_hits and slot 7 patch_skips.
    uint64_t v[8] = {};
    psx_kernel_bless_stats(v);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"entries\":%llu,\"clean\":%llu,\"mismatch\":%llu,\"native_hits\":%llu,"
                          "\"verifies\":%llu,\"invalidations\":%llu,\"patch_ranges\":%llu,\"patch_skips\":%llu}",
                          id, static_cast<unsigned long long>(v[0]), static_cast<unsigned long long>(v[1]),
                          static_cast<unsigned long long>(v[2]), static_cast<unsigned long long>(v[3]),
                          static_cast<unsigned long long>(v[4]), static_cast<unsigned long long>(v[5]),
                          static_cast<unsigned long long>(v[6]), static_cast<unsigned long long>(v[7]));
}

void handle_ws_aspect(int id, const char* line) {
    const long long num = json_get_int(line, "num", -1);
    const long long den = json_get_int(line, "den", -1);
    // The -1 default makes a missing term fail the same test as a zero or negative one. The upper
    // limit keeps the casts to int32_t from changing the value.
    if (num <= 0 || den <= 0 || num > 0x7FFFFFFF || den > 0x7FFFFFFF)
        return send_error(id, "need num>0 den>0 (4 3 = squash off)");
    gte_set_display_aspect(static_cast<int32_t>(num), static_cast<int32_t>(den));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%lld,\"den\":%lld}", id, num, den);
}

void handle_display_aspect(int id, const char* line) {
    const long long num = json_get_int(line, "num", -1);
    const long long den = json_get_int(line, "den", -1);
    const int adaptive = json_get_int(line, "adaptive", 0) != 0 ? 1 : 0;
    // Checked before the casts, which would otherwise wrap: 4294967300 would reach the frontend as
    // 4. The || skips the frontend call when this fails. Zero passes here, so judging it is left
    // to the frontend.
    const bool representable = num >= 0 && den >= 0 && num <= 0xFFFFFFFFLL && den <= 0xFFFFFFFFLL;
    if (!representable || !psx::debug_frontend_seams.psx_debug_display_aspect(static_cast<uint32_t>(num),
                                                                              static_cast<uint32_t>(den), adaptive))
        return send_error(id, "invalid display aspect (4:3 or wider, terms 1..99)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%lld,\"den\":%lld,\"adaptive\":%d}", id, num, den, adaptive);
}

void handle_perf(int id, const char* line) {
    const long long window = json_get_int(line, "window_ms", 0);
    const int reset = json_get_int(line, "reset", 0) != 0 ? 1 : 0;
    char buf[512] = "";
    // The window is clamped before it is narrowed to int, so an oversized request becomes the
    // largest int instead of an unrelated number.
    const int clamped = window > 0x7FFFFFFF ? 0x7FFFFFFF : window < 0 ? 0 : static_cast<int>(window);
    psx_video_telemetry_cadence_json(clamped, reset, buf, sizeof buf);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, buf);
}

void handle_hd_uploads(int id, const char* line) {
    const long long x = json_get_int(line, "x", 0);
    const long long y = json_get_int(line, "y", 0);
    // The 16 KB text buffer is on the heap to keep it off the emulator thread's stack, and it
    // starts zeroed, so it reads as an empty string until it is filled.
    std::vector<char> buf(16384, '\0');
    const int count = gpu_hd_textures_debug_uploads_at(static_cast<int>(x), static_cast<int>(y), buf.data(),
                                                       buf.size());
    // A negative count is reported as 0, and the buffer is used only for a positive count, so the
    // count and the list agree when nothing is found.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"uploads\":[%s]}", id, count < 0 ? 0 : count,
                          count > 0 ? buf.data() : "");
}

void handle_fmv_hd(int id, const char*) {
    char buf[512] = "";
    const int n = gl_renderer_fmv_hd_debug_json(buf, sizeof buf);
    // Without this branch an empty fragment would leave a comma before the closing brace.
    if (n <= 0 || !buf[0]) return debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, buf);
}

void handle_window_size(int id, const char* line) {
    const long long w = json_get_int(line, "w", -1);
    const long long h = json_get_int(line, "h", -1);
    // The range is tested first and the && order matters: the frontend is not called with a size
    // outside 64 to 16384, and the narrowing to int cannot lose anything.
    const bool in_range = w >= 64 && w <= 16384 && h >= 64 && h <= 16384;
    if (!in_range || !psx::debug_frontend_seams.psx_debug_window_size(static_cast<int>(w), static_cast<int>(h)))
        return send_error(id, "need a window and 64<=w,h<=16384");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"w\":%lld,\"h\":%lld}", id, w, h);
}

void handle_ws_nw(int id, const char* line) {
    const long long on = json_get_int(line, "on", -1);
    const long long correction = json_get_int(line, "projection_correction", -1);
    // Both switches are applied before any state is read below, so the reply shows the values
    // after the change and not those before it.
    if (on >= 0) psx::debug_frontend_seams.psx_ws_set_native_wide(on != 0);
    if (correction >= 0) psx_mod_set_native_wide_projection_correction(correction != 0);
    WsDebugInfo ws{};
    gpu_ws_get_debug(&ws);
    uint64_t vertices = 0;
    // Returns the correction state and fills in the vertex count in the same call. The state is
    // read back instead of echoing the request, which may not have set it at all.
    const int corrected = gpu_ws_native_wide_projection_correction(&vertices);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"native_wide\":%d,\"mode\":%d,\"nw_extra\":%d,"
        "\"projection_correction\":%d,\"projection_vertices\":%llu,\"nclip_rescues\":%llu,"
        "\"oversize_triangles\":%llu}",
        id, psx::debug_frontend_seams.psx_ws_get_native_wide(), ws.mode, ws.nw_extra, corrected,
        static_cast<unsigned long long>(vertices), static_cast<unsigned long long>(gpu_ws_native_wide_nclip_rescues()),
        static_cast<unsigned long long>(gl_renderer_wide_triangle_recovery_count()));
}
