// Interrupt, timer, video-timing, CD-ROM and DMA commands: state views over the owners'
// getters and dumps of the drive's and the DMA controller's diagnostic rings. Nothing here
// keeps data; the clears empty the owner's ring.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/commands/ring_walk.h"
#include "debug/server/debug_server.h"
#include "devices/cdrom/cdrom_debug.h"
#include "gpu/display_state.h"
#include "gpu/gpu_ports.h"
#include "gpu/video_timing.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_diagnostics.h"
#include "machine/dma/dma_gpu_walker.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/seams/devices.h"

namespace {

using psx::debug::json_get_int;
using psx::debug::RingStart;

// The bounds apply to the fallback as well as to the client's value. Callers that use the result
// as a size or count pass a lower bound of 1, so it can be cast to size_t without a negative value
// turning huge.
long long clamped(const char* line, const char* key, long long fallback, long long lo, long long hi) {
    const long long v = json_get_int(line, key, fallback);
    return v < lo ? lo : v > hi ? hi : v;
}

// A fixed text buffer that never writes past its end; `used` stops at size - 1.
class Text {
public:
    // The buffer is filled with zeros, so c_str() is a valid empty string even before the first
    // add. The size must be at least 1, because used() is limited to size - 1.
    explicit Text(size_t size) : buf_(size, '\0') {}
    size_t used() const { return used_; }
    size_t size() const { return buf_.size(); }
    size_t left() const { return buf_.size() - used_; }
    const char* c_str() const { return buf_.data(); }
    // Appends formatted text and cuts it off at the end of the buffer. The attribute counts the
    // hidden this pointer as argument 1, which makes the format argument 2 and the values start at
    // 3.
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        // One byte left is the terminator's, so nothing more can be written and later calls do
        // nothing.
        if (left() <= 1) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf_.data() + used_, left(), fmt, ap);
        va_end(ap);
        // vsnprintf returns the length the full text would have had, not what was written. With a
        // size of 10, 6 used and 5 characters to add, 3 fit and n is 5; the minimum sets used_ to
        // 9, not 11. A negative result leaves the position as it was.
        if (n > 0) used_ = std::min(used_ + static_cast<size_t>(n), buf_.size() - 1);
    }

private:
    std::vector<char> buf_;
    size_t used_ = 0;
};

// Makes the text or answers "oom".
bool make_text(int id, size_t bytes, std::unique_ptr<Text>& out) {
    // Both the object and its buffer are allocated here, so one handler covers either failing.
    try {
        out = std::make_unique<Text>(bytes);
    } catch (const std::bad_alloc&) {
        // The error reply has been sent by the time false is returned, so the caller must return
        // without sending another.
        psx::debug::send_error(id, "oom");
        return false;
    }
    return true;
}

// Byte values as quoted "0x%02X" items; stops when fewer than `reserve` bytes are left.
void byte_items(Text& t, const uint8_t* b, int n, size_t reserve) {
    // The brackets are added outside the room check, so reserve has to cover the closing one as
    // well as what the caller appends after it.
    t.add("[");
    // An item takes at most 7 characters, comma included. With a reserve of 96, the last one
    // accepted still leaves at least 90 bytes.
    for (int i = 0; i < n && t.left() > reserve; ++i) t.add(i ? ",\"0x%02X\"" : "\"0x%02X\"", b[i]);
    t.add("]");
}

// The same scheme for 32-bit words, where an item takes up to 13 characters. With a reserve of 16
// at least 4 bytes remain after the last item, enough for the closing bracket, a brace and the
// terminator.
void word_items(Text& t, const uint32_t* w, int n, size_t reserve) {
    t.add("[");
    for (int i = 0; i < n && t.left() > reserve; ++i) t.add(i ? ",\"0x%08X\"" : "\"0x%08X\"", w[i]);
    t.add("]");
}

// Lower-case hex of the bytes while at least three bytes are left.
void hex_bytes(Text& t, const uint8_t* b, size_t n) {
    // Three bytes are two digits and the terminator, so a value is written whole or not at all.
    for (size_t i = 0; i < n && t.left() >= 3; ++i) t.add("%02x", b[i]);
}

// Both bounds are inclusive, and a negative one means no limit on that side: lo 100 with hi -1
// keeps frame 100 and everything after it. The sign is tested before the cast, since -1 cast to
// unsigned would be larger than any frame.
bool frame_ok(uint32_t frame, long long lo, long long hi) {
    if (lo >= 0 && frame < static_cast<unsigned long long>(lo)) return false;
    if (hi >= 0 && frame > static_cast<unsigned long long>(hi)) return false;
    return true;
}

// The entries text holds only the comma-separated objects; the array brackets are added here. The
// number emitted is sent separately from the total, as filtering or lack of room can make it
// smaller than what was asked for.
void send_ring(int id, uint64_t total, uint64_t oldest, const Text& entries, int emitted) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[%s],\"emitted\":%d}", id,
                          static_cast<unsigned long long>(total), static_cast<unsigned long long>(oldest),
                          entries.c_str(), emitted);
}

// Answers with up to `count` records of a ring of `slots` (a power of two) that has taken
// `total`. A slot whose record is not the sequence number looked for (overwritten since) or
// that keep refuses is skipped; each record is given record_bytes of room, and the walk ends
// when less than that is left. format(text, record, separator) writes one entry.
template <typename Record, typename Keep, typename Format>
void dump_ring(int id, const Record* ring, uint64_t slots, uint64_t total, long long count, size_t record_bytes,
               RingStart start, Keep keep, Format format) {
    std::unique_ptr<Text> tp;
    // The caller must already have clamped count to at least 1. For 64 records of 760 bytes this
    // asks for 48,896 bytes. On failure the error has been sent, so returning is enough.
    if (!make_text(id, static_cast<size_t>(count) * record_bytes + 256, tp)) return;
    Text& t = *tp;
    // The text is always at least record_bytes + 256 long here, so the subtraction cannot wrap.
    // For a single record the stop mark is 256.
    const size_t stop = t.size() - record_bytes;
    // The walker is given four callbacks: fetch a record by sequence number, test for room,
    // filter, and write. It returns the number of entries written.
    const int emitted = psx::debug::walk_ring(
        slots, total, count, start,
        [&](uint64_t seq) {
            // Masking replaces a modulo and works only because slots is a power of two; with 256
            // slots, sequence 300 is found in slot 44.
            const Record& r = ring[seq & (slots - 1)];
            return r.seq == seq ? &r : nullptr;
        },
        [&] { return t.used() < stop; }, keep, [&](const Record& r, const char* separator) { format(t, r, separator); });
    send_ring(id, total, psx::debug::ring_oldest(total, slots), t, emitted);
}

// Case matters: 'D' is a DMA event but 'd' a CD audio sector, and 'S', 'F' and 'A' likewise differ
// from their lower-case forms. A letter not listed becomes "unknown", so a new kind needs a case
// here to be readable.
const char* trace_kind(uint8_t k) {
    switch (k) {
    case 'A': return "xa_audio";
    case 'C': return "cmd";
    case 'D': return "dma";
    case 'F': return "fire_irq";
    case 'I': return "set_irq";
    case 'N': return "init";
    case 'O': return "overwrite";
    case 'P': return "int1_lost";
    case 'R': return "read";
    case 'S': return "sector";
    case 'W': return "write";
    case 'X': return "xa_unsupported";
    case 'a': return "xa_skip";
    case 'd': return "cdda_sector";
    case 'f': return "irq_masked";
    case 's': return "sector_skip";
    default: return "unknown";
    }
}

// "lba" as hexadecimal text after an optional 0x; false when absent or unreadable.
bool lba_filter(const char* line, int32_t* out) {
    char text[64];
    if (!json_get_str(line, "lba", text, sizeof text)) return false;
    const char* p = text;
    // The prefix is skipped by hand, so a bare "0x" leaves no digits and is refused below.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    char* end = nullptr;
    // The base is always 16, with or without the prefix: "100" means sector 256. Reading stops at
    // the first character that is not a hex digit, so "1Azz" gives 26.
    const long long v = std::strtoll(p, &end, 16);
    if (end == p) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

} // namespace

void handle_irq_state(int id, const char*) {
    const CPUState* cpu = psx::debug::bound_cpu();
    // Register 12 of coprocessor 0 is the MIPS status register. Without a bound CPU it is reported
    // as 0, which also makes the three bits taken from it 0.
    const uint32_t sr = cpu ? cpu->cop0[12] : 0;
    // IEc is bit 0, IM2 bit 10 and BEV bit 22 of the status register; 0x00400401 sets all three.
    // The pending value shows only the requests that i_mask lets through.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pending\":\"0x%08X\","
                          "\"cop0_sr\":\"0x%08X\",\"IEc\":%u,\"IM2\":%u,\"BEV\":%u,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\"}",
                          id, i_stat, i_mask, i_stat & i_mask, sr, sr & 1u, (sr >> 10) & 1u, (sr >> 22) & 1u,
                          dma_get_dpcr(), dma_get_dicr());
}

// The raise and delivery counts are running totals that this command does not reset, so a rate has
// to be worked out from the difference between two replies.
void handle_vblank_rate(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"cycle_paced_raise\":%llu,\"delivered\":%llu,\"pollhack_raise\":%llu,\"doff_min\":%d,"
        "\"doff_max\":%d,\"doff_cnt\":%d,\"video_standard\":\"%s\",\"vblank_cycles\":%u,\"hblank_cycles\":%u,"
        "\"lines_per_frame\":%u,\"video_standard_changes\":%u}",
        id, static_cast<unsigned long long>(g_vblank_raise_count), static_cast<unsigned long long>(g_vblank_deliver_count),
        static_cast<unsigned long long>(g_pollhack_vblank_count), g_doff_min_last, g_doff_max_last, g_doff_cnt_last,
        psx_video_timing_is_pal() ? "PAL" : "NTSC", g_psx_vblank_cycles, g_psx_hblank_cycles, g_psx_lines_per_frame,
        psx_video_timing_generation());
}

void handle_cycles_to_next_event(int id, const char*) {
    // The mask is read once, so the value shown is the same one the four device estimates are
    // computed with. The combined estimate takes no mask argument.
    const uint32_t mask = i_mask;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"cycles_to_next_event\":%u,"
                          "\"timers\":%u,\"cdrom\":%u,\"dma\":%u,\"sio\":%u}",
                          id, i_stat, mask, cycles_to_next_event(), timers_cycles_to_irq(mask), cdrom_cycles_to_irq(mask),
                          dma_cycles_to_irq(mask), sio_cycles_to_irq(mask));
}

void handle_timers_state(int id, const char*) {
    uint16_t counts[3] = {}, targets[3] = {};
    uint32_t modes[3] = {}, toggles[3] = {}, rem[3] = {};
    // The five arrays are filled in this fixed order, and the last two change name in the reply:
    // toggles goes out as irq_line and rem as frac. They start at zero and hold one element for
    // each of the three timers.
    timers_get_snapshot(counts, modes, targets, toggles, rem);
    std::string out;
    char item[192];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(item, sizeof item,
                      "%s{\"ch\":%d,\"counter\":%u,\"mode\":\"0x%04X\",\"target\":%u,\"irq_line\":%u,\"frac\":%u}",
                      i ? "," : "", i, counts[i], modes[i] & 0xFFFFu, targets[i], toggles[i], rem[i]);
        out += item;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"timers\":[%s]}", id, out.c_str());
}

void handle_cdrom_state(int id, const char*) {
    CdromDebugSnapshot s = {};
    cdrom_debug_snapshot(&s);
    CdromLastSectorInfo last = {};
    uint8_t none = 0;
    // Zero bytes are asked for, as only the sector's description is wanted; the single byte exists
    // to give the call a valid destination.
    cdrom_debug_copy_last_sector(0, 0, &none, &last);
    // Many keys differ from the field behind them: sector_available is fifo_unread,
    // accel_consumer_waits is holds, ring_starved is fifo_misses, ring_dropped is
    // overwritten_unread and phase is pending_armed. The two read_hold values are constants. The
    // arguments match the format by position alone, so a key and its argument must be added or
    // moved together.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"seq\":%llu,\"has_disc\":%d,\"index\":%u,\"stat\":%u,\"request\":%u,\"irq_enable\":%u,"
        "\"irq_flag\":%u,\"mode\":%u,\"param_count\":%d,\"response_read\":%d,\"response_count\":%d,"
        "\"sector_available\":%d,\"sector_read_pos\":%d,\"sector_size\":%d,\"reading\":%d,\"read_msf\":[%d,%d,%d],"
        "\"read_cmd\":%u,\"read_delay\":%d,\"read_hold_cycles\":0,\"read_hold_events\":0,\"int1_pended\":%llu,"
        "\"int1_lost\":%llu,\"int1_pending_now\":%u,\"accel_consumer_waits\":%llu,\"accel_consumer_wait_cycles\":%llu,"
        "\"ring_starved\":%llu,\"ring_dropped\":%llu,\"filter_file\":%u,\"filter_channel\":%u,\"muted\":%u,"
        "\"seek_msf\":[%u,%u,%u],\"pending\":{\"cmd\":%u,\"active\":%d,\"delay\":%d,\"phase\":%d},"
        "\"last_sector\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":%u,\"have_raw\":%u},\"i_stat\":%d}",
        id, static_cast<unsigned long long>(s.trace_count), s.has_disc, s.index, s.status, s.request, s.enable, s.flag,
        s.mode, s.param_count, s.response_pos, s.response_len, s.fifo_unread, s.fifo_pos, s.fifo_count, s.reading,
        s.minute, s.second, s.frame, s.stream_command, s.read_delay, static_cast<unsigned long long>(s.pended),
        static_cast<unsigned long long>(s.lost), s.data_ready_pending, static_cast<unsigned long long>(s.holds),
        static_cast<unsigned long long>(s.held_cycles), static_cast<unsigned long long>(s.fifo_misses),
        static_cast<unsigned long long>(s.overwritten_unread), s.filter_file, s.filter_channel, s.muted,
        s.setloc_minute, s.setloc_second, s.setloc_frame, s.pending_command, s.pending, s.pending_delay,
        s.pending_armed, last.delivered_lba, last.delivered_length, last.frame, last.mode_at_read, last.header_state,
        s.i_stat);
}

void handle_dma_state(int id, const char*) {
    DmaDebugState st = {};
    dma_debug_get_state(&st);
    DmaGpuOtStats ot = {};
    dma_debug_get_gpu_ot_stats(&ot);
    Text t(4096);
    // Both loops stop starting entries here, 192 bytes before the end of the buffer. A cancel
    // entry takes about 120 characters at most, so one begun just below the mark still fits
    // together with the closing brackets.
    constexpr size_t kEntryLimit = 3904;
    t.add("{\"id\":%d,\"ok\":true,", id);
    t.add("\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\",\"channels\":[", st.dpcr, st.dicr);
    for (int c = 0; c < 7 && t.used() < kEntryLimit; ++c) {
        const DmaDebugChannel& ch = st.ch[c];
        // The reply names the channel's progress counters: progress_a goes out as remaining_words,
        // progress_b as cycles_accum and busy as active.
        t.add("%s{\"ch\":%d,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"active\":%u,"
              "\"remaining_words\":%u,\"cycles_accum\":%u}",
              c ? "," : "", c, ch.madr, ch.bcr, ch.chcr, ch.busy, ch.progress_a, ch.progress_b);
    }
    // This closes the channels array and leaves the gpu_ot_cancels array open for the loop below.
    t.add("],\"gpu_ot\":{\"starts\":%llu,\"starts_dropped\":%llu,\"completes\":%llu,\"cancels\":%llu,\"nodes_last\":%u,"
          "\"nodes_max\":%u,\"words_last\":%u,\"words_max\":%u,\"cycles_last\":%llu,\"cycles_max\":%llu,\"active\":%u},"
          "\"gpu_ot_chcr\":{\"reads_total\":%llu,\"reads_in_walk\":%llu,\"cancel_ring_count\":%u,"
          "\"initiator_pc\":\"0x%08X\"},\"gpu_ot_cancels\":[",
          static_cast<unsigned long long>(ot.lists_started), static_cast<unsigned long long>(ot.start_requests_while_running),
          static_cast<unsigned long long>(ot.lists_completed), static_cast<unsigned long long>(ot.lists_cancelled),
          ot.last_nodes, ot.max_nodes, ot.last_steps, ot.max_steps, static_cast<unsigned long long>(ot.last_cycles),
          static_cast<unsigned long long>(ot.max_cycles), ot.walker_active, static_cast<unsigned long long>(ot.chcr2_reads),
          static_cast<unsigned long long>(ot.chcr2_reads_while_running), ot.cancel_count, ot.last_start_pc);
    // cancel_count keeps rising past 8, while only the last 8 records remain. At a count of 11 the
    // loop reads slots 3 to 7 and then 0 to 2; at a count of 3 it reads slots 0 to 2.
    const uint32_t kept = std::min<uint32_t>(ot.cancel_count, 8);
    for (uint32_t i = 0; i < kept && t.used() < kEntryLimit; ++i) {
        // cancels[] is a ring of 8 by cancel count; the oldest kept one comes first
        const DmaGpuCancelRecord& c = ot.cancels[(ot.cancel_count - kept + i) % 8];
        t.add("%s{\"pc\":\"0x%08X\",\"chcr\":\"0x%08X\",\"nodes\":%u,\"words\":%u,\"cycles\":%u,\"polls\":%u}", i ? "," : "",
              c.last_store_pc, c.chcr2, c.headers, c.steps, c.cycles, c.chcr2_reads);
    }
    t.add("]}");
    // The finished text is passed as an argument, not as the format, so a percent sign in it would
    // not be interpreted.
    debug_server_send_fmt("%s", t.c_str());
}

// Sends part of the last sector as hex, along with its description. Out-of-range arguments are
// pulled into range, not refused.
void handle_cdrom_sector_dump(int id, const char* line) {
    long long offset = json_get_int(line, "offset", 0);
    if (offset < 0) offset = 0;
    const long long len = clamped(line, "len", 128, 1, 2340);
    std::vector<uint8_t> bytes;
    std::unique_ptr<Text> text;
    try {
        bytes.assign(static_cast<size_t>(len), 0);
    } catch (const std::bad_alloc&) {
        return psx::debug::send_error(id, "oom");
    }
    // Two digits are needed for each byte: the default length of 128 takes 256 characters out of a
    // buffer of 768.
    if (!make_text(id, static_cast<size_t>(len) * 2 + 512, text)) return;
    CdromLastSectorInfo info = {};
    // A large offset is held at the 32-bit maximum. A plain cast would turn 0x100000000 into 0 and
    // return the start of the sector instead. The reply still echoes the offset before this limit.
    const uint32_t off32 = offset > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(offset);
    const uint32_t copied = cdrom_debug_copy_last_sector(off32, static_cast<uint32_t>(len), bytes.data(), &info);
    // Only the bytes actually copied are printed, and the reply's len is that number, which can
    // differ from the length asked for.
    hex_bytes(*text, bytes.data(), copied);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"current\":{\"available\":%d,\"read_pos\":%d,\"size\":%d},"
                          "\"last\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":%u,\"have_raw\":%u},\"offset\":%lld,"
                          "\"len\":%u,\"hex\":\"%s\"}",
                          id, info.fifo_unread, info.fifo_pos, info.fifo_count, info.delivered_lba,
                          info.delivered_length, info.frame, info.mode_at_read, info.header_state, offset, copied,
                          text->c_str());
}

void handle_cdrom_sector_history(int id, const char* line) {
    const long long count = clamped(line, "count", 64, 1, CDROM_SECTOR_HISTORY_SIZE);
    int32_t want_lba = 0;
    // An lba that is absent or unreadable switches the filter off, so the reply then covers all
    // sectors and is not an error.
    const bool by_lba = lba_filter(line, &want_lba);
    const CdromSectorRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_sector_history(&ring);
    const auto keep = [&](const CdromSectorRecord& r) { return !by_lba || r.lba == want_lba; };
    const auto format = [](Text& t, const CdromSectorRecord& r, const char* sep) {
        // The hex string is left open here, filled by hex_bytes and closed by the last add.
        t.add("%s{\"seq\":%llu,\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":%u,\"have_raw\":%u,\"raw_mode\":%u,"
              "\"xa_file\":%u,\"xa_channel\":%u,\"xa_submode\":%u,\"xa_coding\":%u,\"data_delivered\":%u,"
              "\"xa_audio_delivered\":%u,\"skip_reason\":%u,\"bytes_len\":%u,\"hex\":\"",
              sep, static_cast<unsigned long long>(r.seq), r.lba, r.length, r.frame, r.mode_at_read,
              r.header_state, r.header_mode, r.file, r.channel, r.submode, r.coding, r.stored, r.played_xa, r.skipped,
              r.kept);
        // The printed bytes are limited to the record's array, while bytes_len reports r.kept
        // unchanged. A client should take the length from the hex text itself.
        hex_bytes(t, r.bytes, std::min<size_t>(r.kept, CDROM_SECTOR_HISTORY_BYTES));
        t.add("\"}");
    };
    dump_ring(id, ring, CDROM_SECTOR_HISTORY_SIZE, total, count, 760, RingStart::Newest, keep, format);
}

void handle_cdrom_command_history(int id, const char* line) {
    const long long count = clamped(line, "count", 128, 1, CDROM_COMMAND_HISTORY_SIZE);
    // The -1 defaults mean no limit to frame_ok, so either bound can be given alone.
    const long long lo = json_get_int(line, "frame_lo", -1), hi = json_get_int(line, "frame_hi", -1);
    const CdromCommandRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_command_history(&ring);
    const auto keep = [&](const CdromCommandRecord& r) { return frame_ok(r.frame, lo, hi); };
    const auto format = [](Text& t, const CdromCommandRecord& r, const char* sep) {
        const char* kind = r.kind == 'C' ? "exec" : r.kind == 'Q' ? "queued" : "unknown";
        t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"kind\":\"%s\",\"cmd\":%u,\"param_count\":%u,\"params\":",
              sep, static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.cycle),
              r.frame, kind, r.command, r.param_count);
        // At most 16 parameters are printed, though param_count is sent as recorded. The reserve
        // of 96 keeps a long list from using up the buffer before the fields that follow it.
        byte_items(t, r.params, std::min<int>(r.param_count, 16), 96);
        // The field r.busy goes out under the key queued, next to the queued command.
        t.add(",\"stat\":%u,\"request\":%u,\"irq_enable\":%u,\"irq_flag\":%u,\"mode\":%u,\"seek_msf\":[%u,%u,%u],"
              "\"read_msf\":[%u,%u,%u],\"read_cmd\":%u,\"reading\":%u,\"pending_cmd\":%u,\"pending\":%u,"
              "\"queued_cmd\":%u,\"queued\":%u,\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"response\":",
              r.status, r.request, r.enable, r.flag, r.mode, r.setloc_m, r.setloc_s, r.setloc_f, r.cur_m, r.cur_s, r.cur_f,
              r.stream_cmd, r.reading, r.pending_cmd, r.pending, r.queued_cmd, r.busy, r.func, r.last_store_pc, r.i_stat);
        // Only the closing bracket and brace follow the response, so a much smaller reserve is
        // enough here.
        byte_items(t, r.response, std::min<int>(r.response_len, 16), 16);
        t.add("}");
    };
    dump_ring(id, ring, CDROM_COMMAND_HISTORY_SIZE, total, count, 800, RingStart::Newest, keep, format);
}

void handle_cdrom_trace_dump(int id, const char* line) {
    const long long count = clamped(line, "count", 256, 1, CDROM_TRACE_SIZE);
    const long long lo = json_get_int(line, "frame_lo", -1), hi = json_get_int(line, "frame_hi", -1);
    const CdromTraceRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    const auto keep = [&](const CdromTraceRecord& r) { return frame_ok(r.frame, lo, hi); };
    const auto format = [](Text& t, const CdromTraceRecord& r, const char* sep) {
        // The kind letter is sent as a word through trace_kind, and the field r.a becomes addr.
        // Each record is one add call, so an entry too long for the remaining text would be cut in
        // the middle; the 640 bytes given below are there to prevent that.
        t.add("%s{\"seq\":%llu,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"w\":%u,\"func\":\"0x%08X\","
              "\"pc\":\"0x%08X\",\"frame\":%u,\"i_stat\":\"0x%08X\",\"index\":%u,\"stat\":%u,\"request\":%u,"
              "\"irq_enable\":%u,\"irq_flag\":%u,\"mode\":%u,\"param\":%u,\"resp_read\":%u,\"resp_count\":%u,"
              "\"sector_avail\":%u,\"sector_pos\":%d,\"sector_size\":%d,\"pending_cmd\":%u,\"pending\":%u,"
              "\"pending_delay\":%d,\"reading\":%u,\"read_cmd\":%u,\"read_delay\":%d}",
              sep, static_cast<unsigned long long>(r.seq), trace_kind(r.kind), r.a, r.value, r.width,
              r.func, r.last_store_pc, r.frame, r.i_stat, r.index, r.status, r.request, r.enable, r.flag, r.mode,
              r.param_count, r.response_pos, r.response_len, r.fifo_unread, r.fifo_pos, r.fifo_count, r.pending_cmd,
              r.pending, r.pending_delay, r.reading, r.stream_cmd, r.read_delay);
    };
    dump_ring(id, ring, CDROM_TRACE_SIZE, total, count, 640, RingStart::LastCount, keep, format);
}

void handle_dma_trace_dump(int id, const char* line) {
    const long long count = clamped(line, "count", 256, 1, DMA_TRACE_RING_SIZE);
    const DmaTraceRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_trace(&ring);
    // This dump has no frame filter, so every record still in its slot is accepted.
    const auto keep = [](const DmaTraceRecord&) { return true; };
    const auto format = [](Text& t, const DmaTraceRecord& r, const char* sep) {
        // Only three letters are known here, and they are separate from the CD-ROM trace letters:
        // 'C' means complete in this ring but a command in the other.
        const char* kind = r.kind == 'W' ? "write" : r.kind == 'S' ? "start" : r.kind == 'C' ? "complete" : "unknown";
        t.add("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%u,\"words\":%u,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\","
              "\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\",\"dicr_after\":\"0x%08X\","
              "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
              sep, static_cast<unsigned long long>(r.seq), r.frame, kind, r.channel, r.arg, r.madr, r.bcr,
              r.chcr, r.dpcr, r.dicr_before, r.dicr_after, r.istat_before, r.istat_after, r.func, r.last_store_pc);
    };
    dump_ring(id, ring, DMA_TRACE_RING_SIZE, total, count, 512, RingStart::LastCount, keep, format);
}

void handle_dma_cdrom_history(int id, const char* line) {
    const long long count = clamped(line, "count", 256, 1, CD_DMA_HISTORY_SIZE);
    const long long lo = json_get_int(line, "frame_lo", -1), hi = json_get_int(line, "frame_hi", -1);
    // Any non-zero value counts as set. It changes where the walk starts: the default is the
    // oldest record, and the flag selects the last count records.
    const bool newest = json_get_int(line, "newest", 0) != 0;
    const CdDmaHistoryRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_cdrom_history(&ring);
    // Only the starting frame is compared. A transfer that began in frame 99 and ended in 101 is
    // left out when frame_lo is 100.
    const auto keep = [&](const CdDmaHistoryRecord& r) { return frame_ok(r.frame_start, lo, hi); };
    const auto format = [](Text& t, const CdDmaHistoryRecord& r, const char* sep) {
        t.add("%s{\"seq\":%llu,\"frame_start\":%u,\"frame_end\":%u,\"start_addr\":\"0x%08X\",\"final_addr\":\"0x%08X\","
              "\"requested_words\":%u,\"moved_words\":%u,\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\","
              "\"dicr_start\":\"0x%08X\",\"dicr_end\":\"0x%08X\",\"i_stat_start\":\"0x%08X\",\"i_stat_end\":\"0x%08X\","
              "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"lba\":%d,\"sector_size\":%d,\"sector_read_pos_start\":%d,"
              "\"sector_read_pos_end\":%d,\"mode\":%u,\"sector_available_start\":%u,\"sector_available_end\":%u,"
              "\"completed\":%u,\"first_words\":",
              sep, static_cast<unsigned long long>(r.seq), r.frame_start, r.frame_end, r.start_address,
              r.end_address, r.words_requested, r.words_moved, r.bcr, r.chcr, r.dpcr, r.dicr_start, r.dicr_end,
              r.istat_start, r.istat_end, r.func, r.last_store_pc, r.delivered_lba, r.sector_len, r.fifo_pos_start,
              r.fifo_pos_end, r.mode, r.pending_start, r.pending_end, r.ended_at_once);
        // Each list is limited to 16 words whatever count the record holds. Two full lists take
        // 418 characters with their brackets, which is part of why this ring is given 1152 bytes a
        // record, the most of the five dumps.
        word_items(t, r.first_words, std::min<int>(r.first_count, 16), 16);
        t.add(",\"last_words\":");
        word_items(t, r.last_words, std::min<int>(r.last_count, 16), 16);
        t.add("}");
    };
    dump_ring(id, ring, CD_DMA_HISTORY_SIZE, total, count, 1152, newest ? RingStart::LastCount : RingStart::Oldest,
              keep, format);
}

// The clears empty the owner's data first and answer afterwards, so a client that has the reply
// knows the clear call has returned.
void handle_cdrom_sector_history_clear(int id, const char*) {
    cdrom_debug_clear_sector_history();
    send_ok(id);
}

void handle_cdrom_command_history_clear(int id, const char*) {
    cdrom_debug_clear_command_history();
    send_ok(id);
}

void handle_cdrom_trace_clear(int id, const char*) {
    cdrom_debug_clear_trace();
    send_ok(id);
}

void handle_dma_trace_clear(int id, const char*) {
    dma_debug_clear_trace();
    send_ok(id);
}
