// Serial port, memory-card, SPU and audio commands over the devices' own getters. The
// traces this system does not keep answer empty; only spu_events_reset changes anything.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/seams/frontend.h"
#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_trace.h"
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"

namespace {

using psx::debug::json_get_int;

// Upper bound for both the offset and the length that handle_card_buffer_dump accepts: 128 KiB,
// the size of one whole card.
constexpr uint32_t kCardBytes = 131072;
// The 512 KiB of sound RAM. handle_spu_ram uses it as an exclusive limit, so 0x7FFFF is the last
// start address that gets read.
constexpr uint32_t kSpuRamBytes = 0x80000;

// The SPU and audio commands answer their errors under "err".
void send_err(int id, const char* text) {
    // The %s has no quotes around it because json_quote supplies them along with the escaping. Its
    // temporary result lives until the end of the full expression, so the c_str() pointer stays
    // valid for the whole call.
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":%s}", id, psx::debug::json_quote(text).c_str());
}

// Sends one record as a bare JSON object with no separator. Both trace handlers write the comma
// before each record after the first, so adding one here would break their arrays. Some keys
// differ from the field names: card_state_before goes out as "mc_pre", for example, and guest_7514
// as "ctr".
void send_trace_record(const SioTraceRecord& r) {
    debug_server_send_fmt("{\"seq\":%u,\"tx\":\"0x%02X\",\"rx\":\"0x%02X\",\"mc_pre\":%u,\"mc_post\":%u,\"dev_pre\":%u,"
                          "\"dev_post\":%u,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"abort\":%u,\"irq_cd\":%u,\"in_exc\":%u,"
                          "\"ctr\":%u,\"sr\":\"0x%08X\",\"slot0\":%u,\"slot1\":%u}",
                          r.seq, r.sent, r.rx, r.card_state_before, r.card_state_after, r.device_before, r.device_after,
                          r.ctrl, r.func, r.card_abort, r.irq_countdown, r.in_exception, r.guest_7514, r.sr,
                          r.slot_state[0], r.slot_state[1]);
}

// Maps an event kind to its reply text. The table is indexed by the raw value, so the bound in the
// return must move with the number of names. Kind 0 and anything above 5 both come out as "?",
// which means a client can't tell them apart.
const char* spu_kind(uint8_t k) {
    static const char* const kNames[] = {"?", "KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
    return k <= 5 ? kNames[k] : "?";
}

// Works like spu_kind with eleven names, indexed 0 to 10: 1 gives "REG", 10 gives "SINK_DROP" and
// 11 falls back to "?". A new kind needs its name at the matching index and a higher bound.
const char* audio_kind(uint16_t k) {
    static const char* const kNames[] = {"?",   "REG",     "RENDER", "SKIP",    "UNDERRUN", "MUTE",
                                         "UNMUTE", "CD_PUSH", "DMA",    "XA_ZERO", "SINK_DROP"};
    return k <= 10 ? kNames[k] : "?";
}

} // namespace

void handle_sio_state(int id, const char*) {
    // %04X and %02X set only a minimum width, so the masks on the control and receive values are
    // what hold them to four and two digits. The argument order has to follow the keys exactly,
    // since nothing else ties a getter to its name.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sio_stat\":\"0x%08X\",\"sio_ctrl\":\"0x%04X\",\"sio_rx\":\"0x%02X\",\"pad_buttons\":\"0x%04X\","
        "\"mc_probes\":%u,\"mc_acks\":%u,\"mc_cmds\":%u,\"mc_reads\":%u,\"mc_read_done\":%u,\"mc_last_caller\":\"0x%08X\","
        "\"mc_aborts\":%u,\"mc_abort_state\":%u,\"mc_abort_ctrl\":\"0x%04X\",\"mc_max_state\":%u,\"tx_writes\":%u,"
        "\"tx_gated\":%u,\"last_ctrl_on_tx\":\"0x%04X\"}",
        id, sio_peek_stat(), sio_peek_ctrl() & 0xFFFFu, sio_peek_rx_data() & 0xFFu, sio_get_pad_buttons(),
        sio_get_mc_probe_count(), sio_get_mc_ack_count(), sio_get_mc_cmd_count(), sio_get_mc_read_count(),
        sio_get_mc_read_done(), sio_get_mc_last_caller(), sio_get_mc_abort_count(), sio_get_mc_abort_state(),
        sio_get_mc_abort_ctrl() & 0xFFFFu, sio_get_mc_max_state(), sio_get_tx_writes(), sio_get_tx_gated(),
        sio_get_last_ctrl_on_tx() & 0xFFFFu);
}

// Builds the two slot objects in a string first and then sends them inside one reply, so each slot
// carries its own leading comma when it is not the first.
void handle_mc_status(int id, const char*) {
    std::string slots;
    for (int slot = 0; slot < 2; ++slot) {
        const char* path = nullptr;
        uint8_t two[2] = {0, 0};
        int present = 0, dirty = 0;
        // The outputs are preset to a null path, zero bytes and zero flags, so anything this call
        // leaves untouched is reported as absent, clean and with an empty path.
        memcard_debug_info(slot, &path, two, &present, &dirty);
        std::string p = path ? path : "";
        // Caps the path length in the reply. Only the reported text is shortened.
        if (p.size() > 1023) p.resize(1023);
        char magic[3];
        for (int i = 0; i < 2; ++i) magic[i] = two[i] >= 32 && two[i] <= 126 ? static_cast<char>(two[i]) : '?';
        magic[2] = '\0';
        char item[256];
        std::snprintf(item, sizeof item, "%s\"slot%d\":{\"present\":%s,\"dirty\":%s,\"path\":", slot ? "," : "", slot,
                      present ? "true" : "false", dirty ? "true" : "false");
        slots += item;
        // The path is appended straight to the string instead of being formatted into item,
        // because a long path would not fit in those 256 bytes.
        slots += psx::debug::json_quote(p.c_str());
        std::snprintf(item, sizeof item, ",\"magic\":%s,\"magic_hex\":\"%02X%02X\",\"flush_result\":%d}",
                      psx::debug::json_quote(magic).c_str(), two[0], two[1], memcard_last_flush_result(slot));
        slots += item;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, slots.c_str());
}

// Reads a stretch of one card's buffer and returns it as lowercase hex. The arguments are checked
// as 64-bit values before any narrowing cast, so an oversized number is refused or clamped rather
// than wrapping into range.
void handle_card_buffer_dump(int id, const char* line) {
    const long long slot = json_get_int(line, "slot", 0);
    if (slot != 0 && slot != 1) return psx::debug::send_error(id, "bad slot");
    const long long offset = json_get_int(line, "offset", 0);
    // An offset equal to the card size passes this test but leaves no bytes to read. The length
    // then becomes 0, the read is skipped and the reply is "slot empty or read failed".
    if (offset > kCardBytes || offset < 0) return psx::debug::send_error(id, "bad offset");
    long long len = json_get_int(line, "len", 256);
    if (len <= 0) return psx::debug::send_error(id, "bad len");
    // Trims the request to what lies between the offset and the end of the card. With offset
    // 131000 and len 256, 131072 - 131000 = 72 bytes are asked for.
    len = std::min<long long>({len, kCardBytes, kCardBytes - offset});
    std::vector<uint8_t> bytes;
    std::string hex;
    try {
        // At least one byte is allocated even for a zero length, so the vector is never empty. The
        // reserve below takes two hex digits per byte and sits in the same try block, so running
        // out of memory for either buffer becomes an error reply.
        bytes.assign(static_cast<size_t>(std::max<long long>(len, 1)), 0);
        hex.reserve(static_cast<size_t>(len) * 2);
    } catch (const std::bad_alloc&) {
        return psx::debug::send_error(id, "alloc failed");
    }
    const uint32_t got = len ? memcard_debug_read_buffer(static_cast<int>(slot), static_cast<uint32_t>(offset),
                                                         static_cast<uint32_t>(len), bytes.data())
                             : 0;
    if (!got) return psx::debug::send_error(id, "slot empty or read failed");
    char two[3];
    // The loop and the "len" in the reply follow got, not the requested length, so a short read
    // reports only the bytes that were delivered.
    for (uint32_t i = 0; i < got; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        hex += two;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%lld,\"offset\":%lld,\"len\":%u,\"hex\":\"%s\"}", id, slot,
                          offset, got, hex.c_str());
}

void handle_sio_arm_audit(int id, const char*) {
    // Three groups of seven words, in the order card, pad, none.
    uint32_t a[21] = {};
    sio_get_card_arm_audit(a);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"countdown_after_last_card\":%u,\"by_device\":{", id,
                          sio_get_card_arm_countdown_after());
    static const char* const kNames[] = {"card", "pad", "none"};
    for (int b = 0; b < 3; ++b) {
        if (b) debug_server_send_line(",");
        // Steps to the group for this device: card starts at word 0, pad at 7 and none at 14.
        // Within a group, words 0 to 3 are counts and words 4 to 6 are register values cut to 16
        // bits.
        const uint32_t* o = a + 7 * b;
        debug_server_send_fmt("\"%s\":{\"tx_total\":%u,\"armed\":%u,\"no_ack\":%u,\"no_ackirqen\":%u,\"ctrl_last\":\"0x%04X\","
                              "\"stat_pre_last\":\"0x%04X\",\"stat_post_last\":\"0x%04X\"}",
                              kNames[b], o[0], o[1], o[2], o[3], o[4] & 0xFFFFu, o[5] & 0xFFFFu, o[6] & 0xFFFFu);
    }
    // Closes both "by_device" and the outer object, which the first send left open. The reply goes
    // out in pieces, so the braces must balance across all the sends.
    debug_server_send_line("}}");
}

void handle_sio_burst_stats(int id, const char*) {
    uint64_t s[10] = {};
    sio_get_burst_stats(s);
    // The last word selects the reason text. Zero, or any value other than 1 to 3, reads "n/a".
    // Word 8 is fetched with the rest but has no key in the reply.
    const char* reason = s[9] == 1 ? "idle" : s[9] == 2 ? "mode_clear" : s[9] == 3 ? "capped" : "n/a";
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"calls\":%llu,\"iters_total\":%llu,\"iter_max\":%llu,\"break_idle\":%llu,"
                          "\"break_mode_clear\":%llu,\"break_capped\":%llu,\"fires_in_burst\":%llu,\"last_iters\":%llu,"
                          "\"last_break_reason\":\"%s\"}",
                          id, static_cast<unsigned long long>(s[0]), static_cast<unsigned long long>(s[1]),
                          static_cast<unsigned long long>(s[2]), static_cast<unsigned long long>(s[3]),
                          static_cast<unsigned long long>(s[4]), static_cast<unsigned long long>(s[5]),
                          static_cast<unsigned long long>(s[6]), static_cast<unsigned long long>(s[7]), reason);
}

// Reports the serial pacing state from one array filled in a single call. The model name, the
// quantum of 64 and the two cross-device counts of 0 are fixed text in the format string, so they
// do not follow changes in the device.
void handle_pace_state(int id, const char*) {
    int64_t v[16] = {};
    sio_get_pace_state(v);
    const char* owner = v[7] == 0 ? "none" : v[7] == 1 ? "card" : v[7] == 2 ? "pad" : "unknown";
    // Gives each int64_t the exact type that %lld expects, since int64_t is not long long on every
    // platform.
    const auto ll = [](int64_t x) { return static_cast<long long>(x); };
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"sio_model\":\"cycle_paced\",\"sio_quantum_cycles\":64,\"timing_active\":%lld,"
                          "\"shift_active\":%lld,\"shift_remaining\":%lld,\"tx_buffered\":%lld,\"ack_active\":%lld,"
                          "\"ack_remaining\":%lld,\"bus_owner\":\"%s\",\"bus_byte_index\":%lld,\"tx_writes_buffered\":%lld,"
                          "\"tx_writes_dropped_busy\":%lld,\"tx_writes_dropped_cross_device\":0,\"tx_buffer_promoted\":%lld,"
                          "\"tx_buffer_promoted_during_card\":%lld,\"pad_byte_processed_in_card_data\":%lld,"
                          "\"cross_device_pad_during_card\":0}",
                          id, ll(v[0]), ll(v[2]), ll(v[3]), ll(v[4]), ll(v[5]), ll(v[6]), owner, ll(v[8]), ll(v[9]),
                          ll(v[10]), ll(v[12]), ll(v[13]), ll(v[14]));
}

// Sends the newest records, oldest of them first. The requested count is raised to at least 1 and
// then cut to the number recorded so far and to the ring size, so an empty trace yields an empty
// array.
void handle_sio_trace(int id, const char* line) {
    const SioTraceRecord* ring = nullptr;
    uint32_t w = 0;
    const uint32_t total = sio_get_trace(&ring, &w);
    const uint32_t count = static_cast<uint32_t>(std::min<long long>(
        {std::max<long long>(json_get_int(line, "count", 64), 1), static_cast<long long>(total), SIO_TRACE_RECORDS}));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, total, count);
    for (uint32_t i = 0; ring && i < count; ++i) {
        if (i) debug_server_send_line(",");
        // Treats w as the slot just after the newest record and walks forward from count slots
        // before it. With count 3 and w 1, the slots are N-2, N-1 and 0 for a ring of N. Adding
        // the ring size before subtracting keeps the unsigned sum from going below zero.
        send_trace_record(ring[(w + SIO_TRACE_RECORDS - count + i) % SIO_TRACE_RECORDS]);
    }
    debug_server_send_line("]}");
}

// Sends the records around one sequence number. Unlike handle_sio_trace, it addresses the ring by
// sequence, placing record j in slot j modulo the ring size.
void handle_sio_trace_window(int id, const char* line) {
    const long long seq = json_get_int(line, "seq", -1);
    if (seq < 0) return psx::debug::send_error(id, "missing seq");
    const long long before = std::max<long long>(json_get_int(line, "before", 8), 0);
    const long long after = json_get_int(line, "after", 16);
    const SioTraceRecord* ring = nullptr;
    uint32_t w = 0;
    const uint32_t total = sio_get_trace(&ring, &w);
    // The lowest sequence number the ring can still hold; once more records than the ring size
    // have been written, earlier ones are overwritten.
    const long long oldest = std::max<long long>(static_cast<long long>(total) - SIO_TRACE_RECORDS, 0);
    const long long first = std::max<long long>(oldest, seq < before ? 0 : seq - before);
    // A negative "after" counts as zero. With total 100, seq 98, before 8 and after 16, the window
    // runs from 90 to 99, provided the ring still holds 90. When total is 0 the upper bound is -1
    // and the loop does not run.
    const long long last = std::min<long long>(after < 0 ? seq : seq + after, static_cast<long long>(total) - 1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"oldest\":%lld,\"seq\":%lld,\"entries\":[", id, total,
                          oldest, seq);
    int emitted = 0;
    for (long long j = first; ring && j <= last; ++j) {
        const SioTraceRecord& r = ring[static_cast<uint64_t>(j) % SIO_TRACE_RECORDS];
        // Confirms that the slot really holds record j and skips it otherwise, so a reused slot is
        // not shown under the wrong number.
        if (r.seq != static_cast<uint32_t>(j)) continue;
        // The comma depends on what has been sent, not on j, because the first records of the
        // window may be skipped.
        if (emitted) debug_server_send_line(",");
        send_trace_record(r);
        ++emitted;
    }
    debug_server_send_fmt("],\"emitted\":%d}", emitted);
}

// Traces this system does not keep: their arguments are read and nothing is found.
void handle_chain_trace(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[", id);
    debug_server_send_line("]}");
}

void handle_sio_pc_trace(int id, const char* line) { handle_chain_trace(id, line); }

void handle_sio_ctrl_reg_trace(int id, const char* line) { handle_chain_trace(id, line); }

// Keeps the argument contract of a window query: a missing or negative byte_seq is an error, and a
// valid one is echoed back with an empty result.
void handle_sio_pc_window(int id, const char* line) {
    const long long b = json_get_int(line, "byte_seq", -1);
    if (b < 0) return psx::debug::send_error(id, "missing byte_seq");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%lld,\"entries\":[", id, b);
    debug_server_send_line("],\"emitted\":0}");
}

void handle_sio_ctrl_reg_window(int id, const char* line) { handle_sio_pc_window(id, line); }

// There is no stored trace to clear, so this only acknowledges the command.
void handle_sio_ctrl_reg_clear(int id, const char*) { send_ok(id); }

void handle_spu_ram(int id, const char* line) {
    const long long addr_arg = json_get_int(line, "addr", 0);
    // Negative addresses become 0xFFFFFFFF and large ones stop there, both past the end of sound
    // RAM. A plain cast would wrap 0x100000010 to 0x10 and return bytes from the wrong place.
    const uint32_t addr = addr_arg < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::min<long long>(addr_arg, 0xFFFFFFFFll));
    const long long len = std::clamp<long long>(json_get_int(line, "len", 16), 1, 4096);
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(static_cast<size_t>(len), 0);
    } catch (const std::bad_alloc&) {
        return send_err(id, "alloc");
    }
    // An address outside sound RAM is not an error here: nothing is read, and the reply is ok with
    // length 0 and empty hex.
    const uint32_t got = addr < kSpuRamBytes ? spu_ram_peek(addr, bytes.data(), static_cast<uint32_t>(len)) : 0;
    std::string hex;
    char two[3];
    for (uint32_t i = 0; i < got; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        hex += two;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"%s\"}", id, addr, got, hex.c_str());
}

void handle_spu_events(int id, const char* line) {
    // Bounds the allocation below. A count of 0 or less becomes 1, and anything above 4096 becomes
    // 4096.
    const long long count = std::clamp<long long>(json_get_int(line, "count", 256), 1, 4096);
    std::vector<SpuEvent> events;
    try {
        events.assign(static_cast<size_t>(count), SpuEvent{});
    } catch (const std::bad_alloc&) {
        return send_err(id, "alloc");
    }
    const uint32_t got = spu_event_get(events.data(), static_cast<uint32_t>(count));
    std::string out;
    char item[320];
    for (uint32_t i = 0; i < got; ++i) {
        const SpuEvent& e = events[i];
        std::snprintf(item, sizeof item,
                      "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"v\":%u,\"pitch\":%u,\"addr\":\"0x%05X\","
                      "\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\",\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
                      i ? "," : "", static_cast<unsigned long long>(e.seq), e.frame, spu_kind(e.kind), e.v, e.pitch,
                      e.addr, e.adsr_lo, e.adsr_hi, e.vol_l, e.vol_r);
        out += item;
    }
    // "total" comes from the event counter and "count" is how many were returned, so a client can
    // see when it received only part of the events.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[%s]}", id,
                          static_cast<unsigned long long>(spu_event_total()), got, out.c_str());
}

void handle_spu_events_reset(int id, const char*) {
    spu_event_reset();
    send_ok(id);
}

// Follows the same steps as handle_spu_events, with its own ceiling of 8192 events. The meaning of
// "a" and "b" is left to the client, which gets them as raw hex.
void handle_audio_events(int id, const char* line) {
    const long long count = std::clamp<long long>(json_get_int(line, "count", 256), 1, 8192);
    std::vector<AudioTraceEvent> events;
    try {
        events.assign(static_cast<size_t>(count), AudioTraceEvent{});
    } catch (const std::bad_alloc&) {
        return send_err(id, "alloc");
    }
    const uint32_t got = audio_trace_events_get(events.data(), static_cast<uint32_t>(count));
    std::string out;
    char item[256];
    for (uint32_t i = 0; i < got; ++i) {
        const AudioTraceEvent& e = events[i];
        std::snprintf(item, sizeof item, "%s{\"seq\":%llu,\"smp\":%llu,\"frame\":%u,\"kind\":\"%s\",\"a\":\"0x%X\",\"b\":\"0x%X\"}",
                      i ? "," : "", static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.smp),
                      e.frame, audio_kind(e.kind), e.a, e.b);
        out += item;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[%s]}", id,
                          static_cast<unsigned long long>(audio_trace_events_total()), got, out.c_str());
}

void handle_audio_wav(int id, const char* line) {
    char path[512];
    if (!json_get_str(line, "path", path, sizeof path)) return send_err(id, "missing path");
    const long long tap = json_get_int(line, "tap", 0);
    const long long start = json_get_int(line, "start", 0), count = json_get_int(line, "count", 0);
    // Negative start and count values become 0 before the unsigned cast, which would otherwise
    // turn -1 into an enormous position. Any nonzero result is a failure, and all causes share one
    // error text.
    if (audio_trace_dump_wav(static_cast<uint32_t>(tap), path, static_cast<uint64_t>(std::max<long long>(start, 0)),
                              static_cast<uint64_t>(std::max<long long>(count, 0))) != 0)
        return send_err(id, "dump failed (bad tap/path or empty ring)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":%s}", id, psx::debug::json_quote(path).c_str());
}

// Joins two separate reads of the SPU: counters and levels from spu_debug_info, and register-like
// state from spu_get_global_state.
void handle_spu_status(int id, const char*) {
    SpuDebugInfo d = {};
    spu_debug_info(&d);
    SpuGlobalState g = {};
    spu_get_global_state(&g);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"ctrl\":%u,\"active_mask\":%u,\"main_l\":%d,\"main_r\":%d,\"cd_l\":%u,\"cd_r\":%u,"
        "\"key_on_count\":%u,\"render_frames\":%llu,\"nonzero_frames\":%llu,\"last_peak\":%u,\"peak\":%u,\"cd_frames\":%u,"
        "\"cd_push_frames\":%llu,\"cd_overflow_frames\":%llu,\"cd_underflow_frames\":%llu,\"pmon\":\"0x%06X\","
        "\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\",\"irq_flag\":%u,\"irq_addr\":\"0x%05X\",\"reverb_on\":%u,"
        "\"reverb_mbase\":\"0x%05X\",\"reverb_cur\":\"0x%05X\",\"capture_pos\":\"0x%03X\",\"noise_lfsr\":\"0x%04X\","
        "\"sweep_l_mask\":\"0x%06X\",\"sweep_r_mask\":\"0x%06X\",\"sweep_main\":%u}",
        id, d.ctrl, d.active_mask & 0xFFFFFFu, d.main_l, d.main_r, d.cd_l, d.cd_r, d.key_on_count,
        static_cast<unsigned long long>(d.render_frames), static_cast<unsigned long long>(d.nonzero_frames), d.last_peak,
        d.peak, d.cd_frames, static_cast<unsigned long long>(d.cd_push_frames),
        static_cast<unsigned long long>(d.cd_overflow_frames), static_cast<unsigned long long>(d.cd_underflow_frames),
        g.pmon & 0xFFFFFFu, g.non & 0xFFFFFFu, g.eon & 0xFFFFFFu, g.endx & 0xFFFFFFu, g.irq_flag, g.irq_addr, g.reverb_on,
        g.reverb_mbase, g.reverb_cur, g.capture_pos, g.noise_lfsr, g.sweep_l_mask & 0xFFFFFFu, g.sweep_r_mask & 0xFFFFFFu,
        g.sweep_main);
}

void handle_spu_voices(int id, const char*) {
    SpuGlobalState g = {};
    spu_get_global_state(&g);
    std::string text;
    try {
        // Takes the room up front, so that failing to get it is answered as an error before the
        // text is built.
        text.reserve(16384);
    } catch (const std::bad_alloc&) {
        return send_err(id, "alloc");
    }
    char item[512];
    std::snprintf(item, sizeof item,
                  "{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"main_l\":\"0x%04X\",\"main_r\":\"0x%04X\",\"kon\":\"0x%06X\","
                  "\"koff\":\"0x%06X\",\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\","
                  "\"active_mask\":\"0x%06X\",\"voices\":[",
                  id, g.ctrl, g.main_l, g.main_r, g.kon & 0xFFFFFFu, g.koff & 0xFFFFFFu, g.pmon & 0xFFFFFFu,
                  g.non & 0xFFFFFFu, g.eon & 0xFFFFFFu, g.endx & 0xFFFFFFu, g.active_mask & 0xFFFFFFu);
    text += item;
    for (uint32_t v = 0; v < 24; ++v) {
        SpuVoiceState s = {};
        spu_get_voice_state(v, &s);
        // Start and loop are held in units of 8 bytes, so they are multiplied to give byte
        // addresses: 0x200 is shown as 0x01000. The current and repeat addresses are printed
        // without scaling. The vol_cur values are signed and use %d, while vol_l and vol_r go out
        // unsigned.
        std::snprintf(item, sizeof item,
                      "%s{\"v\":%u,\"active\":%u,\"vol_l\":%u,\"vol_r\":%u,\"pitch\":%u,\"start\":\"0x%05X\","
                      "\"loop\":\"0x%05X\",\"adsr_lo\":%u,\"adsr_hi\":%u,\"cur_addr\":\"0x%05X\",\"repeat_addr\":\"0x%05X\","
                      "\"flags\":\"0x%02X\",\"sample_idx\":%u,\"phase\":%u,\"env\":\"0x%04X\",\"env_phase\":%u,"
                      "\"vol_cur_l\":%d,\"vol_cur_r\":%d}",
                      v ? "," : "", v, s.active, s.vol_l, s.vol_r, s.pitch, s.start * 8u, s.loop * 8u, s.adsr_lo, s.adsr_hi,
                      s.cur_addr, s.repeat_addr, s.flags, s.sample_idx, s.phase, s.env, s.env_phase, s.vol_cur_l,
                      s.vol_cur_r);
        text += item;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_audio_stats(int id, const char*) {
    AudioTraceStats st = {};
    audio_trace_get_stats(&st);
    // The order must match the tap numbers used to index the statistics and passed to
    // audio_trace_tap_rate.
    static const char* const kTaps[] = {"spu_out", "cd_in", "host"};
    std::string taps;
    char item[512];
    for (uint32_t t = 0; t < 3; ++t) {
        std::snprintf(item, sizeof item, "%s{\"name\":\"%s\",\"frames\":%llu,\"nonzero\":%llu,\"audible\":%llu,\"peak\":%d,\"rate\":%u}",
                      t ? "," : "", kTaps[t], static_cast<unsigned long long>(st.frames[t]),
                      static_cast<unsigned long long>(st.nonzero[t]), static_cast<unsigned long long>(st.audible[t]),
                      st.peak[t], audio_trace_tap_rate(t));
        taps += item;
    }
    // Everything the front end reports starts at zero, so a value it does not fill in prints as 0
    // instead of leftover stack contents.
    double fill_ms = 0, target_ms = 0, correction = 0;
    uint64_t underruns = 0, drops = 0;
    int32_t legacy = 0, host_rate = 0;
    const int32_t active = psx::debug_frontend_seams.psx_audio_out_stats(&fill_ms, &target_ms, &underruns, &drops,
                                                                         &correction, &legacy, &host_rate);
    // "underruns" appears twice from different sources: the outer one comes from the audio trace,
    // the one under "out" from the front end's output. Likewise "spu_out" is both a tap name and
    // the closing object, which describes the SPU output queue.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"taps\":[%s],\"pump_calls\":%llu,\"pump_skips\":%llu,\"underruns\":%llu,"
        "\"queue_hiwater\":%u,\"queue_lowater\":%u,\"mutes\":%llu,\"unmutes\":%llu,\"events_total\":%llu,"
        "\"out\":{\"active\":%d,\"mode\":\"%s\",\"host_rate\":%d,\"fill_ms\":%.1f,\"target_ms\":%.1f,\"underruns\":%llu,"
        "\"overflow_drops\":%llu,\"correction\":%.5f},\"spu_out\":{\"queued\":%u,\"drops\":%llu}}",
        id, taps.c_str(), static_cast<unsigned long long>(st.pump_calls), static_cast<unsigned long long>(st.pump_skips),
        static_cast<unsigned long long>(st.underruns), st.queue_hiwater, st.queue_lowater,
        static_cast<unsigned long long>(st.mutes), static_cast<unsigned long long>(st.unmutes),
        static_cast<unsigned long long>(st.events_total), active, legacy ? "legacy-push" : "bridge-pull", host_rate, fill_ms,
        target_ms, static_cast<unsigned long long>(underruns), static_cast<unsigned long long>(drops), correction,
        spu_output_available(), static_cast<unsigned long long>(spu_output_overflow_drops()));
}
