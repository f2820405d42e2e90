// The motion decoder's state and event trace, and the FMV status that joins the host's
// FMV skip settings with the decoder, CD-ROM and pad counters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_text.h"
#include "debug/seams/frontend.h"
#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio.h"
#include "machine/kernel/interrupt_check.h"

using psx::debug::append_fmt;
using psx::debug::json_get_int;
using psx::debug::send_error;

namespace {

using ull = unsigned long long;

// handle_mdec_trace takes this as the number of events the trace retains when it works out the
// oldest sequence still available.
constexpr uint64_t kEventRing = 4096;

// Kinds count from 1, hence the shift by one: 1 gives "reset" and 11 gives "read_underflow". Zero
// and anything above 11 give "unknown" instead of reading outside the table, so a new kind needs
// both a name and a larger bound.
const char* mdec_kind_name(uint32_t kind) {
    static const char* const kNames[11] = {"reset",         "ctrl_write",  "cmd_begin",   "cmd_done",
                                           "decode_done",   "dma_in_start", "dma_in_end", "dma_out_start",
                                           "dma_out_end",   "output_drained", "read_underflow"};
    return kind >= 1 && kind <= 11 ? kNames[kind - 1] : "unknown";
}

// A string argument holding a number (decimal or 0x-hexadecimal); false when absent.
bool string_number(const char* line, const char* key, uint64_t* out) {
    // Text is parsed instead of using json_get_int, which lets a client send a sequence number as
    // a quoted string across the full unsigned 64-bit range.
    char text[32];
    if (!json_get_str(line, key, text, sizeof text)) return false;
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: "0x10" and "16" both give 16, while a leading zero
    // selects octal, so "010" gives 8.
    const unsigned long long v = std::strtoull(text, &end, 0);
    // No digits were consumed, so the caller's default stays in *out. Text after the digits is
    // ignored: "12abc" gives 12.
    if (end == text) return false;
    *out = v;
    return true;
}

// text escaped for a JSON string into at most size-1 bytes: a backslash before quotes and
// backslashes, control characters as \u00XX; an escape that would not fit is left out
// with everything after it.
std::string json_escape_bounded(const char* text, size_t size) {
    std::string out;
    if (size == 0) return out;
    // One byte is set aside as if for a terminator, so a size of 1024 yields at most 1023
    // characters.
    const size_t limit = size - 1;
    // The bytes are read as unsigned because a plain char may be signed; bytes from 0x80 up would
    // then be negative and be taken for control characters below.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char piece[8];
        size_t n;
        if (*p == '"' || *p == '\\') {
            piece[0] = '\\';
            piece[1] = static_cast<char>(*p);
            n = 2;
        } else if (*p < 0x20) {
            n = static_cast<size_t>(std::snprintf(piece, sizeof piece, "\\u00%02X", *p));
        } else {
            piece[0] = static_cast<char>(*p);
            n = 1;
        }
        // The whole piece is tested before any of it is appended, so the result never ends in half
        // an escape, such as a lone backslash that would swallow the closing quote of the JSON
        // string.
        if (out.size() + n > limit) break;
        out.append(piece, n);
    }
    return out;
}

} // namespace

// The decoder fields come from one snapshot, while trace_total is fetched by a separate call as
// the reply is built. Nothing is modified, so this can be polled.
void handle_mdec_state(int id, const char*) {
    MdecDebugState s{};
    mdec_debug_get_state(&s);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"command\":\"0x%08X\",\"expected_halfwords\":%u,\"input_count\":%u,"
        "\"output_size\":%u,\"output_pos\":%u,\"output_depth\":%u,\"output_signed\":%u,\"output_bit15\":%u,"
        "\"busy\":%u,\"input_full\":%u,\"enable_dma_in\":%u,\"enable_dma_out\":%u,\"last_status\":\"0x%08X\","
        "\"decode_macroblocks\":%u,\"decode_blocks\":%u,\"decode_stop_reason\":%u,\"decode_input_pos\":%u,"
        "\"decode_input_end\":%u,\"dma_in_words\":%u,\"dma_out_words\":%u,\"dma_read_underflows\":%u,"
        "\"trace_total\":%u}",
        id, s.command, s.expected_halfwords, s.input_count, s.output_size, s.output_pos, s.output_depth,
        s.output_signed, s.output_bit15, s.busy, s.input_full, s.enable_dma_in, s.enable_dma_out, s.last_status,
        s.decode_macroblocks, s.decode_blocks, s.decode_stop_reason, s.decode_input_pos, s.decode_input_end,
        s.dma_in_words, s.dma_out_words, s.dma_read_underflows, mdec_debug_get_event_total());
}

// Returns trace events whose sequence lies between seq_lo and seq_hi, both inclusive. The range is
// applied after at most count events have been copied, so a narrow range can give far fewer
// entries than count, or none.
void handle_mdec_trace(int id, const char* line) {
    const uint64_t total = mdec_debug_get_event_total();
    const uint64_t oldest = total < kEventRing ? 0 : total - kEventRing;
    // Without arguments the window is the last 256 sequences: a total of 1000 gives 744 to 1000.
    // string_number writes only on success, so these defaults survive missing or unreadable keys.
    uint64_t lo = total < 256 ? 0 : total - 256, hi = total;
    string_number(line, "seq_lo", &lo);
    string_number(line, "seq_hi", &hi);
    // Pulls the range back to what the ring can still hold. With a total of 5000 the oldest is
    // 904, so seq_lo = 100 is raised to 904, and the reply shows the adjusted bounds.
    if (lo < oldest) lo = oldest;
    if (hi > total) hi = total;
    long long count = json_get_int(line, "count", 256);
    if (count < 1) count = 1;
    if (count > 4096) count = 4096;

    // The non-throwing form turns a failed allocation into an "oom" reply instead of an exception
    // leaving the handler. The unique_ptr frees the array on every return path.
    std::unique_ptr<MdecDebugEvent[]> work(new (std::nothrow) MdecDebugEvent[static_cast<size_t>(count)]);
    if (!work) return send_error(id, "oom");
    const uint32_t copied = mdec_debug_copy_events(work.get(), static_cast<uint32_t>(count));
    const size_t area = 384 * static_cast<size_t>(copied) + 256;
    std::string out;
    try {
        out.reserve(area);
    } catch (const std::bad_alloc&) {
        return send_error(id, "oom");
    }
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[",
               id, ull(total), ull(oldest), ull(lo), ull(hi));
    // The separator depends on this and not on i, because leading events may be filtered out and
    // the first one printed need not be at index 0.
    uint32_t emitted = 0;
    // Stops once fewer than 128 bytes of the budgeted area remain. The budget is 384 bytes an
    // event plus 256, so 10 copied events allow 4096 bytes; the emitted field tells the client how
    // many entries it really got.
    for (uint32_t i = 0; i < copied && out.size() + 128 <= area; ++i) {
        const MdecDebugEvent& e = work[i];
        if (e.seq < lo || e.seq > hi) continue;
        append_fmt(out,
                   "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"value\":%u,\"command\":\"0x%08X\","
                   "\"input_count\":%u,\"expected_halfwords\":%u,\"output_size\":%u,\"output_pos\":%u,"
                   "\"macroblocks\":%u,\"blocks\":%u,\"stop_reason\":%u,\"underruns\":%u}",
                   emitted ? "," : "", ull(e.seq), e.frame, mdec_kind_name(e.kind), e.value, e.command,
                   e.input_count, e.expected_halfwords, e.output_size, e.output_pos, e.macroblocks, e.blocks,
                   e.stop_reason, e.underruns);
        ++emitted;
    }
    append_fmt(out, "],\"emitted\":%u}", emitted);
    debug_server_send_line(out.c_str());
}

void handle_mdec_trace_clear(int id, const char*) {
    mdec_debug_clear();
    send_ok(id);
}

// The settings come through the frontend's seam table and the counters straight from the devices,
// each read by its own call, so the values are not one atomic snapshot.
void handle_fmv_state(int id, const char*) {
    int auto_skip = 0, no_xa_hold = 0;
    uint32_t total_table = 0, movie_id = 0;
    const char* path = nullptr;
    psx::debug_frontend_seams.debug_get_fmv_config(&auto_skip, &total_table, &movie_id, &no_xa_hold, &path);
    // A configuration path can hold backslashes or quotes, which would break the reply if pasted
    // in raw. A null path is shown as the text (null), so the field is always a string.
    const std::string escaped = json_escape_bounded(path ? path : "(null)", 1024);
    MdecDebugState s{};
    mdec_debug_get_state(&s);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"config_path\":\"%s\",\"auto_skip_fmv\":%d,\"fmv_skip_no_xa_hold\":%d,"
        "\"fmv_skip_total_table\":\"0x%08X\",\"fmv_skip_movie_id\":\"0x%08X\",\"mdec_decode_count\":%u,"
        "\"mdec_decode_macroblocks\":%u,\"mdec_dma_out_words\":%u,\"xa_stream_active\":%d,"
        "\"cd_dataready_fires\":%llu,\"cd_irq_delivered\":%llu,\"pad1\":\"0x%04X\"}",
        id, escaped.c_str(), auto_skip, no_xa_hold, total_table, movie_id, mdec_get_decode_count(),
        s.decode_macroblocks, s.dma_out_words, cdrom_xa_stream_active(), ull(cdrom_get_dataready_fires()),
        ull(g_cdrom_deliver_count), static_cast<unsigned>(sio_get_pad_buttons()));
}
