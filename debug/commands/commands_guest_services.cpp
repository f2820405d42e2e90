// The guest's console text, the BIOS image in use, the calls the high-level BIOS answered,
// memory-card traffic, serial-port interrupts, interrupt-mask writes, card hand-offs and
// the kernel's event control blocks read out of guest RAM. Only the two resets change
// anything (they clear the card probes' rings).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "debug/rings/card_probes.h"
#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/server/server_rings.h"
#include "devices/sio/sio_trace.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/bios_hle.h"
#include "machine/memory/bus.h"
#include "machine/memory/guest_tty.h"
#include "machine/seams/codegen.h"
#include "machine/seams/frontend.h"

namespace {

using psx::debug::json_get_int;

// The HLE dump reserves this much up front, so a shortage of memory is reported before any of the
// reply is built.
constexpr uint64_t kHleLimit = 8u << 20;
// This is kHleLimit less 512, the size of the item buffer in handle_hle_dump. An entry started at
// or below this mark adds at most 511 characters and so still fits in the reserve; change the two
// constants and that buffer together.
constexpr uint64_t kHleStop = 8388096;
constexpr uint32_t kEvcbMax = 32;
constexpr uint32_t kRamSize = 0x200000;

// The search includes the quotes, so a longer key that merely contains the name does not match. It
// tests for the text only and does not look at the value.
bool has_key(const char* line, const char* key) {
    const std::string quoted = std::string("\"") + key + "\"";
    return std::strstr(line, quoted.c_str()) != nullptr;
}

// Builds the word from single bytes, lowest address first, so addr needs no alignment: bytes 78 56
// 34 12 give 0x12345678.
uint32_t guest_word(uint32_t addr) {
    return psx_read_byte(addr) | psx_read_byte(addr + 1) << 8 | psx_read_byte(addr + 2) << 16 |
           psx_read_byte(addr + 3) << 24;
}

// Converts a serial-port record to the type emit_card_txn_json takes. The result is a separate
// value that starts zeroed, so a field not assigned here reads as zero.
PsxCardTxn as_txn(const SioTxnRecord& r) {
    PsxCardTxn t = {};
    t.txn_seq = r.number;
    t.start_byte_seq = r.seq_open;
    t.end_byte_seq = r.seq_last;
    t.start_func = r.func_open;
    t.end_func = r.func_close;
    t.slot = r.slot;
    t.cmd = r.command;
    t.sector = r.sector;
    t.acks = r.acked;
    t.terminal_state = r.state_close;
    t.end_reason = r.reason;
    t.byte_count = r.logged;
    // The length comes from the destination, so the record's sent and returned arrays must be at
    // least as long as tx and rx.
    std::memcpy(t.tx, r.sent, sizeof t.tx);
    std::memcpy(t.rx, r.returned, sizeof t.rx);
    return t;
}

// Sends one bare object with no separator; the calling loops send the comma themselves, because
// only they know whether an earlier record passed their filter.
void send_irq_record(const SioIrqRecord& r) {
    const char* src = r.ack_kind == 1 ? "card" : r.ack_kind == 2 ? "pad" : "unknown";
    debug_server_send_fmt("{\"seq\":%u,\"src\":\"%s\",\"slot\":%u,\"delay\":%u,\"byte_seq\":%u,\"mc_state\":%u,"
                          "\"active_device\":%u,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"counter_7514\":%u,"
                          "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\"}",
                          r.total_before, src, r.ack_port, r.ack_delay, r.ack_seq, r.ack_card_state, r.device,
                          r.ctrl & 0xFFFFu, r.func, r.guest_7514, r.i_stat_before, r.i_stat_after);
}

} // namespace

void handle_guest_tty_dump(int id, const char* line) {
    long long n = json_get_int(line, "tail", 4096);
    // The bound is applied before any cast to size_t, so a negative tail becomes 0 and the largest
    // buffer is 65537 bytes.
    n = std::clamp<long long>(n, 0, 65536);
    std::vector<char> bytes;
    std::string text;
    try {
        bytes.assign(static_cast<size_t>(n) + 1, '\0');
        // Two hex digits per byte, plus 160 for the head (at most 127 characters) and the closing
        // two. The full tail of 65536 reserves 131232 bytes, so the appends below do not
        // reallocate outside the try block.
        text.reserve(static_cast<size_t>(n) * 2 + 160);
    } catch (const std::bad_alloc&) {
        return psx::debug::send_error(id, "oom");
    }
    uint64_t total = 0;
    const size_t got = n ? psx_guest_tty_snapshot(bytes.data(), static_cast<size_t>(n), &total) : 0;
    // A tail of 0 still asks for the running total, so a client can poll how much text there has
    // been without fetching any. The extra byte in the buffer keeps the pointer valid here.
    if (!n) psx_guest_tty_snapshot(bytes.data(), 0, &total);
    char head[128];
    std::snprintf(head, sizeof head, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%llu,\"hex\":\"", id,
                  static_cast<unsigned long long>(total), static_cast<unsigned long long>(got));
    text += head;
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < got; ++i) {
        // Without the unsigned cast, a byte of 0x80 or above could be negative and index before
        // kDigits. Here 0xE9 gives e and 9; sending hex also spares control characters from JSON
        // escaping.
        const auto b = static_cast<unsigned char>(bytes[i]);
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    text += "\"}";
    debug_server_send_line(text.c_str());
}

void handle_bios_info(int id, const char*) {
    const PsxBiosImageInfo& b = psx_bios_image;
    // The sum of the loaded image is set against the one recorded in psx_bios_image, and match is
    // 1 only when the two are equal. The CRC and SHA-256 are reported but play no part in match.
    const uint32_t loaded = memory_get_bios_checksum();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"image_id\":%s,\"sha256\":%s,\"crc32\":\"%08X\",\"size\":%u,"
                          "\"bundled\":%d,\"kbless_ram_lo\":\"0x%X\",\"kbless_ram_hi\":\"0x%X\",\"kbless_rom_off\":\"0x%X\","
                          "\"shell_entry_phys\":\"0x%X\",\"deliver_event_ret\":\"0x%X\",\"image_wordsum\":\"%08X\","
                          "\"loaded_wordsum\":\"%08X\",\"match\":%d}",
                          id, psx::debug::json_quote(b.image_id ? b.image_id : "").c_str(),
                          psx::debug::json_quote(b.sha256 ? b.sha256 : "").c_str(), b.crc32, b.size,
                          static_cast<int>(b.bundled), b.kbless_ram_lo, b.kbless_ram_hi, b.kbless_rom_off,
                          b.shell_entry_phys, b.deliver_event_ret, b.image_wordsum, loaded,
                          b.image_wordsum == loaded ? 1 : 0);
}

void handle_hle_dump(int id, const char* line) {
    const long long tail = json_get_int(line, "tail", 0);
    const uint64_t total = psx_hle_ring_seq();
    // Without a positive tail the reply is a short status with no entries. This comes before the
    // other keys are read, so a request using since must also carry a tail above 0.
    if (tail <= 0)
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"backend\":\"%s\",\"boot_skip\":%d,\"boot_turbo_active\":%d,"
                                     "\"total\":%llu}",
                                     id, psx_bios_hle_backend_name(), psx_bios_hle_boot_skip_enabled(),
                                     psx_bios_hle_boot_turbo_active(), static_cast<unsigned long long>(total));
    const long long fn = json_get_int(line, "fn", -1), route = json_get_int(line, "route", -1);
    // Including total in the minimum keeps the unsigned subtraction from wrapping when fewer calls
    // have been recorded than were asked for. With total 25, tail 10 and a ring of at least 10,
    // the dump starts at 15.
    uint64_t start = total - std::min<uint64_t>({static_cast<uint64_t>(tail), PSX_HLE_RING_SIZE, total});
    const long long since = json_get_int(line, "since", -1);
    if (has_key(line, "since") && since >= 0) {
        const uint64_t s = static_cast<uint64_t>(since);
        // since replaces the start worked out from tail and is inclusive. A number older than the
        // ring can hold is moved up to total less the ring size; one at or beyond total leaves the
        // loop nothing to do, so entries is empty.
        start = s + PSX_HLE_RING_SIZE < total ? total - PSX_HLE_RING_SIZE : s;
    }
    std::string text;
    try {
        text.reserve(kHleLimit);
    } catch (const std::bad_alloc&) {
        return psx::debug::send_error(id, "oom");
    }
    char item[512];
    std::snprintf(item, sizeof item, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"start\":%llu,\"entries\":[", id,
                  static_cast<unsigned long long>(total), static_cast<unsigned long long>(start));
    text += item;
    int truncated = 0;
    bool first = true;
    for (uint64_t seq = start; seq < total; ++seq) {
        const PsxHleRingEntry* e = psx_hle_ring_entry(seq);
        // A slot may hold a different call from the one asked for, since the ring reuses its
        // slots. Comparing the stored number skips such entries instead of listing them under the
        // wrong position.
        if (!e || e->seq != seq) continue;
        if (fn >= 0 && e->function != static_cast<unsigned long long>(fn)) continue;
        if (route >= 0 && e->kind != route) continue;
        // Tested after the filters, so truncated becomes 1 only when an entry that matches was
        // left out. The walk runs from old to new, so the entries dropped are the latest ones.
        if (text.size() > kHleStop) {
            truncated = 1;
            break;
        }
        std::snprintf(item, sizeof item,
                      "%s{\"seq\":%llu,\"cycle\":%llu,\"cycle_last\":%llu,\"vec\":\"0x%X\",\"fn\":\"0x%02X\","
                      "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\","
                      "\"v0\":\"0x%08X\",\"repeat\":%u,\"tcb\":\"0x%08X\",\"exc\":%u,\"route\":%u}",
                      first ? "" : ",", static_cast<unsigned long long>(e->seq),
                      static_cast<unsigned long long>(e->first_cycle), static_cast<unsigned long long>(e->last_cycle),
                      e->site, e->function, e->a[0], e->a[1], e->a[2], e->a[3], e->ra, e->result, e->repeat, e->tcb,
                      e->in_exception, e->kind);
        text += item;
        // The comma depends on what was written, not on seq == start, because the filters may skip
        // the first positions.
        first = false;
    }
    std::snprintf(item, sizeof item, "],\"truncated\":%d}", truncated);
    text += item;
    debug_server_send_line(text.c_str());
}

void handle_card_trace_dump(int id, const char* line) {
    const long long count = std::min<long long>(json_get_int(line, "count", 200), 65536);
    const int filtered = has_key(line, "addr_lo") || has_key(line, "addr_hi") ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":%lld,\"filtered\":%d,\"entries\":[]}", id, count,
                          filtered);
}

void handle_card_txn_dump(int id, const char* line) {
    const long long count = json_get_int(line, "count", 16);
    const long long slot = json_get_int(line, "slot", -1);
    const SioTxnRecord* ring = nullptr;
    uint32_t index = 0;
    int live_flag = 0;
    const uint32_t total = sio_get_card_txns(&ring, &index, &live_flag);
    const SioTxnRecord* live = sio_get_card_txn_live();
    // At least one record is asked for, then the number is cut to what was recorded and what the
    // ring holds; a total of 0 therefore gives 0. The slot filter runs later, so the count in the
    // header can exceed the closed records listed.
    const uint32_t n = static_cast<uint32_t>(
        std::min<long long>({std::max<long long>(count, 1), static_cast<long long>(total), SIO_TXN_RECORDS}));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total_closed\":%u,\"open\":%s,\"slot_filter\":%lld,\"count\":%u,"
                          "\"entries\":[",
                          id, total, live ? "true" : "false", slot, n);
    int emitted = 0;
    // Shared by closed and live transactions so that both obey the slot filter and the same comma
    // rule. A negative slot, the default, lets both slots through.
    const auto emit = [&](const SioTxnRecord& r, int is_live) {
        if (slot >= 0 && r.slot != slot) return;
        if (emitted) debug_server_send_line(",");
        const PsxCardTxn t = as_txn(r);
        emit_card_txn_json(&t, is_live);
        ++emitted;
    };
    // index is taken as the slot to be written next, so the newest n records end just before it
    // and come out oldest first. Adding the ring size before subtracting n keeps the unsigned
    // value from wrapping: index 2 with n 3 starts at the last slot, then takes 0 and 1.
    for (uint32_t i = 0; ring && i < n; ++i) emit(ring[(index + SIO_TXN_RECORDS - n + i) % SIO_TXN_RECORDS], 0);
    // The open transaction is the newest, so it goes last. It is not part of count but does add to
    // emitted.
    if (live) emit(*live, 1);
    debug_server_send_fmt("],\"emitted\":%d}", emitted);
}

void handle_card_read_summary(int id, const char*) {
    const PsxCardReadSummary* entries = nullptr;
    const int count = card_read_summary_get(&entries);
    std::string text;
    char item[512];
    std::snprintf(item, sizeof item, "{\"id\":%d,\"ok\":true,\"count\":%u,\"cap\":%d,\"entries\":[", id,
                  static_cast<unsigned>(count), 32);
    text += item;
    // Stopping above 15871 keeps the reply within 16384 characters: 15871, an entry of at most 511
    // and the closing two. The header's count is the number held, which the cut does not alter.
    for (int i = 0; entries && i < count && text.size() <= 15871; ++i) {
        const PsxCardReadSummary& r = entries[i];
        // Sixteen bytes make 32 digits plus a terminator. Each snprintf writes two digits and a
        // terminator that the next pair overwrites, so the last one ends the string.
        char peek[33];
        for (int b = 0; b < 16; ++b) std::snprintf(peek + b * 2, 3, "%02X", r.data_peek[b]);
        std::snprintf(item, sizeof item,
                      "%s{\"seq\":%llu,\"cyc\":%llu,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":%u,\"checksum\":\"0x%02X\","
                      "\"data_idx\":%u,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"dest_ram\":\"0x%08X\","
                      "\"data_peek\":\"%s\"}",
                      i ? "," : "", static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.cyc), r.slot,
                      r.cmd, r.sector, r.checksum, r.data_idx, r.current_func, r.last_store_pc, r.dest_ram, peek);
        text += item;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_card_read_summary_reset(int id, const char*) {
    card_read_summary_reset();
    send_ok(id);
}

void handle_card_data_writes(int id, const char* line) {
    const PsxCardDataWrite* ring = nullptr;
    uint64_t hits = 0;
    uint32_t next = 0;
    card_data_writes_get(&ring, &hits, &next);
    // hits counts every write and goes on growing past the ring, so it is capped at the 4096 slots
    // before it limits n.
    const uint32_t avail = static_cast<uint32_t>(std::min<uint64_t>(hits, 4096));
    long long n = std::max<long long>(json_get_int(line, "count", 256), 1);
    n = std::min<long long>({n, static_cast<long long>(avail), 4096});
    std::string text;
    char item[512];
    std::snprintf(item, sizeof item, "{\"id\":%d,\"ok\":true,\"total_seq\":%llu,\"avail\":%u,\"count\":%lld,\"entries\":[",
                  id, static_cast<unsigned long long>(hits), avail, n);
    text += item;
    // An entry is begun only below 65024, which with at most 511 characters and the closing two
    // keeps the reply within 65536. Entries run from old to new, so a long request loses its
    // newest records while count still gives the number chosen.
    for (long long i = 0; ring && i < n && text.size() < 65024; ++i) {
        // The n slots before next, wrapped at 4096: next 10 with n 3 reads slots 7, 8 and 9, and
        // next 1 reads 4094, 4095 and 0.
        const PsxCardDataWrite& r = ring[(next + 4096 - static_cast<uint32_t>(n) + static_cast<uint32_t>(i)) % 4096];
        std::snprintf(item, sizeof item,
                      "%s{\"seq\":%llu,\"cyc\":%llu,\"addr\":\"0x%08X\",\"value\":\"0x%08X\",\"width\":%u,\"mc_state\":%u,"
                      "\"mc_idx\":%u,\"slot\":%u,\"store_pc\":\"0x%08X\",\"func\":\"0x%08X\"}",
                      i ? "," : "", static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.cyc), r.addr,
                      r.value, r.width, r.mc_state, r.mc_idx, r.slot, r.store_pc, r.func);
        text += item;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_card_data_writes_reset(int id, const char*) {
    card_data_writes_reset();
    send_ok(id);
}

void handle_sio_irq_dump(int id, const char* line) {
    const long long count = json_get_int(line, "count", 64);
    const long long src = json_get_int(line, "src", -1);
    const SioIrqRecord* ring = nullptr;
    uint32_t index = 0;
    const uint32_t total = sio_get_irq_ring(&ring, &index);
    // The source filter is applied after this choice, so shown is how many recent records are
    // examined and emitted, sent at the end, is how many matched.
    const uint32_t shown = static_cast<uint32_t>(
        std::min<long long>({std::max<long long>(count, 1), static_cast<long long>(total), SIO_IRQ_RECORDS}));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"shown\":%u,\"src_filter\":%lld,\"entries\":[", id, total,
                          shown, src);
    int emitted = 0;
    for (uint32_t i = 0; ring && i < shown; ++i) {
        const SioIrqRecord& r = ring[(index + SIO_IRQ_RECORDS - shown + i) % SIO_IRQ_RECORDS];
        if (src >= 0 && r.ack_kind != src) continue;
        if (emitted) debug_server_send_line(",");
        send_irq_record(r);
        ++emitted;
    }
    debug_server_send_fmt("],\"emitted\":%d}", emitted);
}

void handle_sio_irq_window(int id, const char* line) {
    const long long b = json_get_int(line, "byte_seq", -1);
    // The default of -1 marks a missing key, so a negative byte_seq gets the same error.
    if (b < 0) return psx::debug::send_error(id, "missing byte_seq");
    const long long before = json_get_int(line, "before", 8), after = json_get_int(line, "after", 16);
    const long long src = json_get_int(line, "src", -1);
    const SioIrqRecord* ring = nullptr;
    uint32_t index = 0;
    const uint32_t total = sio_get_irq_ring(&ring, &index);
    const uint32_t available = std::min<uint32_t>(total, SIO_IRQ_RECORDS);
    const uint32_t seq = static_cast<uint32_t>(b);
    // A negative before counts as 0, and a negative after makes the window end at byte_seq itself.
    // Both ends are inclusive: byte_seq 100 with the defaults covers 92 to 116.
    const uint32_t lower = static_cast<uint32_t>(std::max<long long>(before, 0));
    const uint32_t upper = after < 0 ? seq : seq + static_cast<uint32_t>(after);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"available\":%u,\"byte_seq\":%u,\"src_filter\":%lld,"
                          "\"entries\":[",
                          id, total, available, seq, src);
    int emitted = 0;
    // The whole held ring is scanned, since the window is chosen by ack_seq and not by position;
    // available in the header is therefore the number searched, not the number matched.
    for (uint32_t i = 0; ring && i < available; ++i) {
        const SioIrqRecord& r = ring[(index + SIO_IRQ_RECORDS - available + i) % SIO_IRQ_RECORDS];
        if (r.ack_seq > upper) continue;
        // The first test guards the subtraction. When before reaches back to 0 or further, seq -
        // lower would be zero or wrap to a huge value, so no lower limit applies; byte_seq 5 with
        // before 8 accepts everything from 0 up.
        if (lower < seq && r.ack_seq < seq - lower) continue;
        if (src >= 0 && r.ack_kind != static_cast<uint32_t>(src)) continue;
        if (emitted) debug_server_send_line(",");
        send_irq_record(r);
        ++emitted;
    }
    debug_server_send_fmt("],\"emitted\":%d}", emitted);
}

void handle_evcb_snapshot(int id, const char*) {
    const CPUState* cpu = psx::debug::bound_cpu();
    // The CPU is needed only for the a0, a1 and v0 registers in the reply; the table itself comes
    // from guest memory.
    if (!cpu) return psx::debug::send_error(id, "no cpu ptr");
    // The two guest words give the table's address and its length in bytes, not in entries.
    const uint32_t base = guest_word(0x120), total = guest_word(0x124);
    const uint32_t counter = guest_word(0x7514), flag_a = psx_read_byte(0x755A), flag_c = guest_word(0x75C0);
    // Each block is 28 bytes and a partial one at the end is ignored. A length of 448 gives 16
    // entries; 1000 would give 35 and is cut to 32, the number of rows in words.
    const uint32_t entry_count = std::min<uint32_t>(total / 28, kEvcbMax);
    uint32_t words[kEvcbMax][5] = {};
    if (total >= 28) {
        // The mask drops the segment bits, so a base given through 0x80000000 or 0xA0000000
        // becomes an offset from 0 that can be compared with kRamSize.
        const uint32_t at = base & g_psx_ram_mask & 0x7FFFFFu;
        for (uint32_t i = 0; i < entry_count; ++i) {
            const uint32_t e = at + 28 * i;
            // The test covers the whole 28-byte block although only its first five words are read.
            // entry_count is not lowered, so blocks beyond RAM are still listed, with zero in each
            // field.
            if (e + 28 > kRamSize) break; // the rest stay zero
            for (uint32_t w = 0; w < 5; ++w) words[i][w] = guest_word(e + 4 * w);
        }
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"snapshot\":", id);
    debug_server_send_fmt("{\"seq\":%llu,\"fn_entry_seq\":%llu,\"tag\":\"entry\",\"evcb_base\":\"0x%08X\","
                          "\"evcb_total_bytes\":%u,\"entry_count\":%u,\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"v0\":\"0x%08X\","
                          "\"counter_7514\":%u,\"flag_755A\":\"0x%08X\",\"flag_75C0\":\"0x%08X\",\"frame\":%u,\"entries\":[",
                          ~0ull, ~0ull, base, total, entry_count, cpu->gpr[4], cpu->gpr[5], cpu->gpr[2], counter, flag_a,
                          flag_c, static_cast<uint32_t>(s_frame_count));
    for (uint32_t i = 0; total >= 28 && i < entry_count; ++i) {
        if (i) debug_server_send_line(",");
        debug_server_send_fmt("{\"i\":%u,\"class\":\"0x%08X\",\"status\":\"0x%08X\",\"spec\":\"0x%08X\",\"mode\":\"0x%08X\","
                              "\"fhandler\":\"0x%08X\"}",
                              i, words[i][0], words[i][1], words[i][2], words[i][3], words[i][4]);
    }
    // Closes the entries array and the snapshot object; the brace sent next closes the outer
    // reply, so both sends are needed.
    debug_server_send_line("]}");
    debug_server_send_line("}");
}

void handle_evcb_walk_dump(int id, const char*) {
    if (!psx::debug::server_ring(psx::debug::ServerRing::EventBlockWalks).data)
        return psx::debug::send_error(id, "evcb ring not allocated");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"shown\":0,"
                          "\"snapshots\":[",
                          id);
    debug_server_send_line("]}");
}

void handle_evcb_walk_stats(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"unwound_count\":0,"
                          "\"pending_active\":0,\"ring_cap\":4096,\"max_entries\":32}",
                          id);
}

void handle_imask_trace(int id, const char* line) {
    const long long count = json_get_int(line, "count", 64);
    const bool only_b7c = json_get_int(line, "only_b7c", 0) != 0;
    uint32_t index = 0, total = 0;
    const PsxImaskTraceRecord* ring = memory_get_imask_trace(&index, &total);
    // total is tested first because the clamp would otherwise turn an empty trace into one record.
    // With anything recorded, a count of 0 or less yields one.
    long long n = total ? std::clamp<long long>(std::min<long long>(count, total), 1, PSX_IMASK_TRACE_SIZE) : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"bit7_sets\":%d,\"bit7_clears\":%d,\"total\":%d,\"count\":%lld,"
                          "\"entries\":[",
                          id, static_cast<int>(memory_get_imask_bit7_set_count()),
                          static_cast<int>(memory_get_imask_bit7_clear_count()), static_cast<int>(total), n);
    int emitted = 0;
    for (long long i = 0; ring && i < n; ++i) {
        const PsxImaskTraceRecord& r =
            ring[(index + PSX_IMASK_TRACE_SIZE - static_cast<uint32_t>(n) + static_cast<uint32_t>(i)) % PSX_IMASK_TRACE_SIZE];
        // The filter works inside the n newest records and does not reach further back for more
        // matches. count was already sent, so with only_b7c set it can exceed the entries listed.
        if (only_b7c && !r.bit7_cleared) continue;
        if (emitted) debug_server_send_line(",");
        debug_server_send_fmt("{\"old\":\"0x%03X\",\"new\":\"0x%03X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"w\":%d,"
                              "\"b7s\":%d,\"b7c\":%d,\"exc\":%d}",
                              r.old_mask & 0x7FFu, r.new_mask & 0x7FFu, r.func_addr, r.last_store_pc, r.width_bits,
                              r.bit7_set, r.bit7_cleared, r.in_exception);
        ++emitted;
    }
    debug_server_send_line("]}");
}

void handle_card_handoff(int id, const char* line) {
    const long long count = json_get_int(line, "count", 64);
    uint32_t index = 0, total = 0;
    const SioHandoffRecord* ring = sio_get_card_handoff(&index, &total);
    const uint32_t cap = sio_card_handoff_cap();
    long long n = std::min<long long>({count, static_cast<long long>(total), static_cast<long long>(cap)});
    // Unlike the interrupt dumps, a count of 0 or less gives an empty list here instead of one
    // record.
    if (n < 0) n = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%d,\"count\":%lld,\"entries\":[", id,
                          sio_card_handoff_armed(), static_cast<int>(total), n);
    // Indexed by the record's kind, so the order must follow the numbers the recorder stores. A
    // new name also needs the limit of 5 in the lookup below raised, or its records print as a
    // question mark.
    static const char* const kKinds[] = {"?", "probe_abort", "b7_set", "b7_clear", "tx", "card_ack"};
    // The cap test keeps the modulo below from dividing by zero if the ring has no slots.
    for (long long i = 0; ring && cap && i < n; ++i) {
        // The oldest of the n comes first: with cap 64, index 1 and n 3 the slots are 62, 63 and
        // 0.
        const SioHandoffRecord& r = ring[(cap + index - static_cast<uint32_t>(n) + static_cast<uint32_t>(i)) % cap];
        if (i) debug_server_send_line(",");
        debug_server_send_fmt("{\"kind\":\"%s\",\"byte\":\"0x%02X\",\"imask\":\"0x%03X\",\"pc\":\"0x%08X\","
                              "\"func\":\"0x%08X\",\"ctrl\":\"0x%04X\",\"stat\":\"0x%04X\",\"card_state\":%u,\"cyc\":%llu}",
                              r.kind <= 5 ? kKinds[r.kind] : "?", r.byte, r.i_mask & 0x7FFu, r.store_pc, r.func,
                              r.ctrl & 0xFFFFu, r.stat & 0xFFFFu, r.card_state, static_cast<unsigned long long>(r.cycle));
    }
    debug_server_send_line("]}");
}
