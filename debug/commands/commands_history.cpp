// The commands that read the per-frame record back: the frame history, the RAM snapshot
// regions of past frames, and the display ring.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/file_replace.h"
#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/rings/frame_history.h"
#include "debug/rings/frame_record.h"
#include "debug/server/output_path.h"
#include "debug/server/picture_convert.h"
#include "debug/server/png_pictures.h"
#include "debug/server/reply_text.h"
#include "debug/seams/renderers.h"

namespace {

using psx::debug::append_fmt;
using psx::debug::FrameHistoryRecord;
using psx::debug::send_error;

// Answers requests for recorded frames, each with one JSON line; a refusal goes out through
// send_error and ends the handler there. History lookups go by frame number, and a null record
// means the frame cannot be served. The two range commands share send_range and differ only in
// their callbacks for held and absent frames. The display ring commands first synchronise with the
// render thread, then turn one ring entry into a file and report where it went.
constexpr long long kMaxRange = 200;

// Passing nullptr drops the mismatch flag, so callers see a mismatched record and an absent one
// alike. handle_get_frame calls history_frame itself to tell them apart.
const FrameHistoryRecord* held(uint64_t f) { return psx::debug::history_frame(f, nullptr); }

// Both ends present and not negative, and fewer than 200 frames apart; else the refusal.
bool range_args(int id, const char* line, long long* start, long long* end) {
    *start = psx::debug::json_get_int(line, "start", -1);
    *end = psx::debug::json_get_int(line, "end", -1);
    // The -1 default makes an absent key and a negative number fail the same test.
    if (*start < 0 || *end < 0) {
        send_error(id, "missing start/end");
        return false;
    }
    // Both ends are inclusive: start 100 with end 299 differs by 199 and passes as 200 frames,
    // while end 300 is refused. An end below start also passes, and send_range then replies with
    // an empty array.
    if (*end - *start >= kMaxRange) {
        send_error(id, "max 200 frames per request");
        return false;
    }
    return true;
}

} // namespace

void handle_history(int id, const char*) {
    const uint64_t count = psx::debug::history_count();
    // Frames are numbered from 0, so the newest is count - 1. With nothing recorded the unsigned
    // subtraction would wrap, hence the explicit 0.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%llu,\"oldest\":%llu,\"newest\":%llu}", id,
                          static_cast<unsigned long long>(count),
                          static_cast<unsigned long long>(psx::debug::history_oldest()),
                          static_cast<unsigned long long>(count ? count - 1 : 0));
}

void handle_get_frame(int id, const char* line) {
    const long long f = psx::debug::json_get_int(line, "frame", -1);
    if (f < 0) return send_error(id, "missing frame");
    bool mismatch = false;
    // The flag matters only when the result is null: it then picks between the two refusals below.
    const FrameHistoryRecord* r = psx::debug::history_frame(static_cast<uint64_t>(f), &mismatch);
    if (!r) return send_error(id, mismatch ? "frame record mismatch" : "frame not in buffer");
    std::string out;
    append_fmt(out,
               "{\"id\":%d,\"ok\":true,\"frame\":%u,\"verify_pass\":%d,\"diff_count\":%d,\"cop0_sr\":\"0x%08X\","
               "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
               "\"display\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"disabled\":%d},\"pad_buttons\":\"0x%04X\","
               "\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
               "\"last_func\":\"%s\",\"gpr\":[",
               id, r->frame, r->verify, r->diff_count, r->sr, r->cause, r->epc, r->i_stat, r->i_mask, r->disp_x,
               r->disp_y, r->disp_w, r->disp_h, r->disp_off, r->pad, r->sio_stat, r->sio_ctrl, r->dispatch_count,
               static_cast<unsigned long long>(r->total_dispatches), r->last_func);
    for (int i = 0; i < 32; ++i) append_fmt(out, i ? ",\"0x%08X\"" : "\"0x%08X\"", r->gpr[i]);
    out += "]}";
    debug_server_send_line(out.c_str());
}

namespace {

// One item per frame from start to end: the held record through item, else the absent form.
void send_range(int id, const char* line, const char* key, void (*item)(std::string&, const FrameHistoryRecord&),
                void (*absent)(std::string&, long long)) {
    long long start = 0, end = 0;
    if (!range_args(id, line, &start, &end)) return;
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"%s\":[", id, key);
    // Exactly one item goes out per frame, held or not, so element k of the array is frame start +
    // k.
    for (long long f = start; f <= end; ++f) {
        if (f > start) out += ',';
        if (const FrameHistoryRecord* r = held(static_cast<uint64_t>(f)))
            item(out, *r);
        else
            absent(out, f);
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

} // namespace

// The callbacks capture nothing, which lets them convert to the plain function pointers send_range
// takes; adding a capture would stop this compiling.
void handle_frame_range(int id, const char* line) {
    send_range(
        id, line, "frames",
        [](std::string& out, const FrameHistoryRecord& r) {
            append_fmt(out, "{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"pad\":\"0x%04X\"}",
                       r.frame, r.verify, r.sr, r.i_stat, r.pad);
        },
        [](std::string& out, long long f) {
            append_fmt(out, "{\"frame\":%d,\"available\":false}", static_cast<int>(f));
        });
}

// Shorter keys than handle_frame_range, for plotting-sized replies. An absent frame is a bare null
// without its number, so a client must work out the frame from the array position.
void handle_frame_timeseries(int id, const char* line) {
    send_range(
        id, line, "ts",
        [](std::string& out, const FrameHistoryRecord& r) {
            append_fmt(out,
                       "{\"f\":%u,\"v\":%d,\"sr\":\"0x%08X\",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\",\"pad\":\"0x%04X\","
                       "\"dc\":%u}",
                       r.frame, r.verify, r.sr, r.i_stat, r.i_mask, r.pad, r.dispatch_count);
        },
        [](std::string& out, long long) { out += "null"; });
}

void handle_first_failure(int id, const char*) {
    const uint64_t count = psx::debug::history_count();
    // Walks from the oldest held frame upwards, so the answer is the earliest failure still in the
    // history, which need not be the earliest of the run. Only a verify value of exactly 0 counts
    // as a failure, and frames without a usable record are passed over.
    for (uint64_t f = psx::debug::history_oldest(); f < count; ++f) {
        const FrameHistoryRecord* r = held(f);
        if (r && r->verify == 0) {
            debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"diff_count\":%d}", id, r->frame,
                                  r->diff_count);
            return;
        }
    }
    // Finding no failure is a successful answer: ok stays true and frame -1 carries the result.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}", id);
}

void handle_set_snapshot(int id, const char* line) {
    const long long slot = psx::debug::json_get_int(line, "slot", -1);
    if (slot < 0 || slot > 3) return send_error(id, "invalid slot (0-3)");
    uint32_t addr = 0;
    // The address comes back through the pointer and success through the return value, so address
    // 0 can be told from a missing key.
    if (!psx::debug::json_get_addr(line, "addr", &addr)) return send_error(id, "missing addr");
    psx::debug::frame_record_set_snapshot(static_cast<int>(slot), addr);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, static_cast<int>(slot), addr);
}

// Reports the slots as the current frame record holds them, inactive ones included. Past frames
// carry their own snapshot addresses, which handle_read_frame_ram uses instead.
void handle_get_snapshots(int id, const char*) {
    const psx::debug::FrameRecord& rec = psx::debug::frame_record();
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"snapshots\":[", id);
    for (int i = 0; i < 4; ++i)
        append_fmt(out, "%s{\"slot\":%d,\"addr\":\"0x%08X\",\"active\":%d}", i ? "," : "", i, rec.snapshot_addr[i],
                   rec.snapshot_active[i] ? 1 : 0);
    out += "]}";
    debug_server_send_line(out.c_str());
}

void handle_read_frame_ram(int id, const char* line) {
    const long long frame = psx::debug::json_get_int(line, "frame", -1);
    if (frame < 0) return send_error(id, "missing frame");
    // Tested before the lookup so that a client learns there is no ring at all, not merely that
    // this frame is absent.
    if (!psx::debug::history_ring_allocated()) return send_error(id, "ring buffer not allocated");
    uint32_t addr = 0;
    if (!psx::debug::json_get_addr(line, "addr", &addr)) return send_error(id, "missing addr");
    // Keeps the low 31 bits, and the reply reports this reduced number.
    const uint64_t f = static_cast<uint32_t>(frame) & 0x7FFFFFFFu;
    const FrameHistoryRecord* r = held(f);
    if (!r) return send_error(id, "frame not in buffer");
    long long len = psx::debug::json_get_int(line, "len", 1);
    // Clamped to 1 through 128, the size of one snapshot region; an absent len reads a single
    // byte.
    len = len < 1 ? 1 : len > 128 ? 128 : len;
    for (int i = 0; i < 4; ++i) {
        const uint32_t a = r->snapshot_addr[i];
        // An address of 0 marks a slot with nothing to read. Addresses are compared exactly as
        // given, and where regions overlap the lowest slot wins.
        if (a == 0 || addr < a) continue;
        // The whole read must fit in one region. For a region at 0x80010000 and addr 0x80010070,
        // the offset is 112: len 16 ends at 128 and fits, len 17 does not. The sum is 64-bit so
        // that an address near the top of the 32-bit range cannot wrap and pass.
        const uint64_t end = uint64_t{addr} + static_cast<uint64_t>(len);
        if (end > uint64_t{a} + 128) continue;
        std::string out;
        append_fmt(out, "{\"id\":%d,\"ok\":true,\"frame\":%u,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", id,
                   static_cast<unsigned>(f), addr, static_cast<int>(len));
        for (long long k = 0; k < len; ++k) append_fmt(out, "%02x", r->snapshot[i][addr - a + k]);
        out += "\"}";
        debug_server_send_line(out.c_str());
        return;
    }
    send_error(id, "address not in any snapshot region for this frame");
}

namespace {

// The entry a display ring command names, or the refusal.
bool ring_entry_args(int id, const char* line, long long* frame, std::string* path,
                     psx::debug::DisplayRingEntry* entry) {
    // Must stay ahead of every ring access below; handle_display_ring_stats makes the same call
    // before it reads.
    gl_renderer_render_thread_sync("display_ring");
    *frame = psx::debug::json_get_int(line, "frame", -1);
    if (*frame < 0) {
        send_error(id, "missing frame");
        return false;
    }
    char buf[512];
    if (!json_get_str(line, "path", buf, sizeof buf)) {
        send_error(id, "missing path");
        return false;
    }
    *path = buf;
    // The arguments are judged first, then the ring, then the frame, so each refusal names the
    // first thing that is wrong.
    if (!psx::debug::display_ring_started()) {
        send_error(id, "display ring not started");
        return false;
    }
    if (!psx::debug::display_ring_entry(static_cast<uint64_t>(*frame), entry)) {
        send_error(id, "frame not in display ring");
        return false;
    }
    return true;
}

} // namespace

void handle_display_ring_get(int id, const char* line) {
    long long frame = 0;
    std::string path;
    psx::debug::DisplayRingEntry e{};
    if (!ring_entry_args(id, line, &frame, &path, &e)) return;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    // Width and height come from the conversion of the entry's display info, not from the request,
    // and the picture writer must get this same pair to match the buffer.
    if (!psx::debug::display_to_rgb(e.vram, e.info, &rgb, &w, &h)) return send_error(id, "alloc failed");
    std::string error;
    if (!psx::debug::write_picture(path.c_str(), rgb.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                   &error))
        return send_error(id, error.c_str());
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"path\":%s,\"width\":%d,\"height\":%d,\"depth24\":%d}", id, frame,
        psx::debug::json_quote(path.c_str()).c_str(), w, h, e.info.depth24 ? 1 : 0);
}

void handle_display_ring_aux(int id, const char* line) {
    long long frame = 0;
    std::string path;
    psx::debug::DisplayRingEntry e{};
    if (!ring_entry_args(id, line, &frame, &path, &e)) return;
    std::filesystem::path out;
    std::string error;
    // Resolved before the dump is built, so a refused path costs no copying. The reply still
    // quotes the path as the client gave it.
    if (!psx::debug::output_path_resolve(path.c_str(), &out, &error)) return send_error(id, error.c_str());
    // The whole of video memory: 1024 by 512 16-bit words, 524288 in all, giving a file of 1048576
    // bytes.
    constexpr size_t kWords = 1024 * 512;
    std::string bytes(kWords * 2, '\0');
    // Splitting each word by hand fixes the file as low byte first on any host: 0x1234 is written
    // as 34 12.
    for (size_t i = 0; i < kWords; ++i) {
        bytes[2 * i] = static_cast<char>(e.vram[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(e.vram[i] >> 8);
    }
    if (!psx::atomic_write_file(out, bytes, &error)) return send_error(id, "cannot open file");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%lld,\"path\":%s,\"vram_words\":%u}", id, frame,
                          psx::debug::json_quote(path.c_str()).c_str(), static_cast<unsigned>(kWords));
}

void handle_display_ring_stats(int id, const char*) {
    gl_renderer_render_thread_sync("display_ring");
    const psx::debug::DisplayRingStats st = psx::debug::display_ring_stats();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"capacity\":%u,\"valid\":%d,\"oldest_frame\":%u,\"newest_frame\":%u}", id,
        psx::debug::kDisplayRing, st.valid, st.oldest, st.newest);
}
