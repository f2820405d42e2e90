// Watchpoints, the write-trace range table, the write-trace rings and the drive's per-sector
// timing. Nothing consults the watchpoints or the ranges and nothing records into the write
// rings, so their dumps answer empty lists of the full shape.
#include <cstdlib>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_text.h"
#include "debug/server/server_rings.h"
#include "debug/rings/write_trace.h"
#include "devices/cdrom/cdrom_debug.h"
#include "machine/memory/bus.h"

namespace {

using psx::debug::json_get_addr;
using psx::debug::json_get_int;
using psx::debug::send_error;
using psx::debug::ServerRing;

// The work area a dump would format its records in: its allocation is the only way it fails.
bool work_area_ok(long long count, long long cap, size_t per_record) {
    // Clamping comes before the multiplication, so a negative or huge count from the client cannot
    // distort the size. A count of 5000 with a cap of 2048 and 512 bytes per record asks for
    // 1,048,832 bytes.
    if (count < 1) count = 1;
    if (count > cap) count = cap;
    void* area = std::malloc(static_cast<size_t>(count) * per_record + 256);
    std::free(area);
    return area != nullptr;
}

// The dump handlers use this to tell a ring without storage, which is an error, from one that
// simply has nothing to list.
bool ring_ready(ServerRing ring) { return psx::debug::server_ring(ring).data != nullptr; }

bool read_bounds(int id, const char* line, uint32_t* lo, uint32_t* hi) {
    // The comma operator sends the error and then yields false. The reply has already gone out
    // when this fails, so callers must return without sending another.
    if (!json_get_addr(line, "lo", lo)) return send_error(id, "missing lo"), false;
    if (!json_get_addr(line, "hi", hi)) return send_error(id, "missing hi"), false;
    return true;
}

} // namespace

void handle_watch(int id, const char* line) {
    uint32_t addr = 0;
    if (!json_get_addr(line, "addr", &addr)) return send_error(id, "missing addr");
    bool free_slot = false;
    // Looks for a free slot before adding, so that a full table gets its own error text. The 8 in
    // that text is written out by hand and has to follow kWatchpointSlots.
    for (int i = 0; i < psx::debug::kWatchpointSlots; ++i)
        free_slot = free_slot || !psx::debug::watchpoints()[i].active;
    if (!free_slot) return send_error(id, "all watchpoint slots full (max 8)");
    // The byte at the address is read now and handed over with it as the watchpoint's starting
    // value.
    const int slot = psx::debug::watchpoint_add(addr, static_cast<uint8_t>(psx_read_byte(addr)));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, slot, addr);
}

void handle_unwatch(int id, const char* line) {
    uint32_t addr = 0;
    if (!json_get_addr(line, "addr", &addr)) return send_error(id, "missing addr");
    // Watchpoints are removed by address, not by the slot number that handle_watch returned.
    if (!psx::debug::watchpoint_remove(addr)) return send_error(id, "watchpoint not found");
    send_ok(id);
}

void handle_wtrace_add(int id, const char* line) {
    // The table is tested before the arguments, so a full one reports that even if lo or hi is
    // missing. It also has to precede the add, whose result is used as an index without a further
    // check.
    if (static_cast<int>(psx::debug::write_trace_arming().ranges.size()) >= psx::debug::kWriteRangeMax)
        return send_error(id, "all write-trace range slots full (max 64)");
    uint32_t lo = 0, hi = 0;
    if (!read_bounds(id, line, &lo, &hi)) return;
    const int slot = psx::debug::write_trace_range_add(lo, hi);
    // The reply is built from the stored range, so the client sees the bounds as the table holds
    // them, which may differ in form from those it sent.
    const auto& r = psx::debug::write_trace_arming().ranges[static_cast<size_t>(slot)];
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot, r.lo,
                          r.hi);
}

void handle_wtrace_del(int id, const char* line) {
    const long long slot = json_get_int(line, "slot", -1);
    // The upper limit is checked before the cast because narrowing could turn a wrong number into
    // a valid slot: 4294967296 would become 0 and remove the first range.
    if (slot < 0 || slot > 0x7FFFFFFF || !psx::debug::write_trace_range_remove(static_cast<int>(slot)))
        return send_error(id, "invalid slot");
    send_ok(id);
}

void handle_wtrace_disarm_all(int id, const char*) {
    psx::debug::write_trace_range_clear();
    send_ok(id);
}

void handle_wtrace_range(int id, const char* line) {
    uint32_t lo = 0, hi = 0;
    if (!read_bounds(id, line, &lo, &hi)) return;
    psx::debug::write_trace_range_set(lo, hi);
    // The bounds are echoed with the top three address bits removed, so 0x80010000 is reported as
    // 0x00010000.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo & 0x1FFFFFFFu,
                          hi & 0x1FFFFFFFu);
}

void handle_wtrace_ranges(int id, const char*) {
    const auto& ranges = psx::debug::write_trace_arming().ranges;
    std::string out;
    psx::debug::append_fmt(out, "{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id,
                           static_cast<int>(ranges.size()));
    // The slot printed is the position in the list, the same numbering handle_wtrace_add returns
    // and handle_wtrace_del accepts.
    for (size_t i = 0; i < ranges.size(); ++i)
        psx::debug::append_fmt(out, "%s{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i ? "," : "",
                               static_cast<int>(i), ranges[i].lo, ranges[i].hi);
    out += "]}";
    debug_server_send_line(out.c_str());
}

void handle_wtrace_dump(int id, const char* line) {
    if (!ring_ready(ServerRing::WriteTrace)) return send_error(id, "trace not initialized");
    // The program counter filter starts as the whole 32-bit range. Both keys are optional, so the
    // results of the two reads are ignored and the bounds are echoed in the reply.
    uint32_t pc_lo = 0, pc_hi = 0xFFFFFFFFu;
    json_get_addr(line, "pc_lo", &pc_lo);
    json_get_addr(line, "pc_hi", &pc_hi);
    // count affects nothing but this allocation test, since the entry list is always empty.
    if (!work_area_ok(json_get_int(line, "count", 256), 2048, 512)) return send_error(id, "oom");
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"pc_lo\":\"0x%08X\",\"pc_hi\":"
        "\"0x%08X\",\"entries\":[],\"emitted\":%u}",
        id, 0ull, 0u, pc_lo, pc_hi, 0u);
}

// The range count is the one live figure; the rest are constants. Their suffixes matter: %llu
// needs an unsigned long long argument, and a plain 0 would not match it in a variadic call.
void handle_wtrace_stats(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu,"
        "\"ranges\":%d}",
        id, 0ull, 262144, 0ull, 0ull, static_cast<int>(psx::debug::write_trace_arming().ranges.size()));
}

void handle_wtrace_clear(int id, const char*) {
    // Clears the ring's contents while the range table is left as it was. Disarming is a separate
    // command, handle_wtrace_disarm_all.
    psx::debug::server_ring_zero(ServerRing::WriteTrace);
    send_ok(id);
}

void handle_wtrace_boot_dump(int id, const char* line) {
    if (!ring_ready(ServerRing::BootWriteTrace)) return send_error(id, "boot trace not initialized");
    // The cap here is 1024 records, half that of the main trace dump, so the largest test
    // allocation is 524,544 bytes.
    if (!work_area_ok(json_get_int(line, "count", 256), 1024, 512)) return send_error(id, "oom");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"entries\":[],\"emitted\":%u}", id,
                          0ull, 0u, 0u);
}

void handle_wtrace_boot_summary(int id, const char*) {
    // Checks the ring but skips the work area test, so unlike the boot dump this command has no
    // "oom" answer.
    if (!ring_ready(ServerRing::BootWriteTrace)) return send_error(id, "boot trace not initialized");
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"distinct\":%d,\"overflow\":false,"
        "\"entries\":[]}",
        id, 0ull, 0u, 0);
}

// Answers even when the ring has no storage, because the live values come from the arming state.
// env_error is free text, so it goes through json_quote, which supplies the quotes as well.
void handle_wtrace_boot_stats(int id, const char*) {
    const auto& a = psx::debug::write_trace_arming();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"capacity\":%d,\"newest_seq\":%llu,"
        "\"ranges\":%d,\"full\":false,\"env_ranges\":%d,\"env_error\":%s}",
        id, 0ull, 0u, 262144, 0ull, a.boot_range_count, a.env_range_count,
        psx::debug::json_quote(a.env_error.c_str()).c_str());
}

void handle_wtrace_boot_clear(int id, const char*) {
    psx::debug::server_ring_zero(ServerRing::BootWriteTrace);
    send_ok(id);
}

void handle_wtrace_all_dump(int id, const char* line) {
    if (!ring_ready(ServerRing::AllWritesTrace)) return send_error(id, "wtrace_all not initialized");
    // Records are budgeted at 200 bytes here against 512 in the ranged dumps, which makes 409,856
    // bytes at the cap of 2048.
    if (!work_area_ok(json_get_int(line, "count", 256), 2048, 200)) return send_error(id, "oom");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[],\"emitted\":%u}", id,
                          0ull, 0u, 0u);
}

void handle_wtrace_all_stats(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu}", id, 0ull,
        4194304, 0ull, 0ull);
}

void handle_wtrace_all_reset(int id, const char*) {
    psx::debug::server_ring_zero(ServerRing::AllWritesTrace);
    send_ok(id);
}

void handle_wtrace_trans_dump(int id, const char* line) {
    if (!ring_ready(ServerRing::WriteTransitionTrace)) return send_error(id, "wtrace_trans not initialized");
    // Budgeted at 448 bytes per record, so the full 2048 records come to 917,760 bytes.
    if (!work_area_ok(json_get_int(line, "count", 256), 2048, 448)) return send_error(id, "oom");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[],\"emitted\":%d}", id,
                          0ull, 0ull, 0);
}

void handle_wtrace_trans_stats(int id, const char*) {
    // Reports the transition trace's own range count, whereas the boot statistics use
    // boot_range_count. The environment count and error are shared by both replies.
    const auto& a = psx::debug::write_trace_arming();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu,"
        "\"ranges\":%d,\"env_ranges\":%d,\"env_error\":%s}",
        id, 0ull, 1048576, 0ull, 0ull, a.transition_range_count, a.env_range_count,
        psx::debug::json_quote(a.env_error.c_str()).c_str());
}

void handle_wtrace_trans_reset(int id, const char*) {
    psx::debug::server_ring_zero(ServerRing::WriteTransitionTrace);
    send_ok(id);
}

void handle_call_focus_dump(int id, const char* line) {
    if (!ring_ready(ServerRing::CallFocus)) return send_error(id, "call_focus not initialized");
    // Smaller counts but larger records than the write traces: the default of 128 needs 164,096
    // bytes and the cap of 512 needs 655,616.
    if (!work_area_ok(json_get_int(line, "count", 128), 512, 1280)) return send_error(id, "oom");
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,"
        "\"seq_hi\":%llu,\"entries\":[],\"emitted\":%d}",
        id, 0ull, 0ull, 0ull, 0ull, 0ull, 0);
}

void handle_call_focus_stats(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu}", id, 0ull,
        1048576, 0ull, 0ull);
}

void handle_call_focus_reset(int id, const char*) {
    psx::debug::server_ring_zero(ServerRing::CallFocus);
    send_ok(id);
}

// Unlike the trace dumps above, this one returns recorded data. It sends the head, each record and
// the closing brackets separately, so the reply is never held in one buffer; once the head is out,
// an error reply is no longer possible.
void handle_cdrom_timing_dump(int id, const char* line) {
    long long tail = json_get_int(line, "tail", 1024);
    // tail is forced into 1..4096 without an error, which also makes the later cast to unsigned
    // exact.
    if (tail < 1) tail = 1;
    if (tail > 4096) tail = 4096;
    // A negative bound, which is also the default, switches that side of the sector filter off.
    // Both ends are inclusive.
    const long long lba_lo = json_get_int(line, "lba_lo", -1);
    const long long lba_hi = json_get_int(line, "lba_hi", -1);
    const uint64_t total = cdrom_timing_total();
    const uint64_t n = static_cast<uint64_t>(tail);
    // The comparison avoids unsigned wraparound when fewer records exist than were asked for. With
    // a total of 5000 and a tail of 1024 the dump starts at 3976; with a total of 100 it starts at
    // 0.
    const uint64_t start = total < n ? 0 : total - n;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id,
                          static_cast<unsigned long long>(total));
    // Tracks whether a record has been sent, not whether the loop is at its start, because the
    // first sequence numbers may be skipped and a leading comma would break the array.
    bool first = true;
    for (uint64_t s = start; s < total; ++s) {
        CdromTimingRecord r{};
        // A sequence number whose record cannot be fetched is passed over. The filters below also
        // run inside the tail, so the reply can hold fewer entries than requested even if older
        // records would match.
        if (!cdrom_timing_record(s, &r)) continue;
        if (lba_lo >= 0 && r.lba < lba_lo) continue;
        if (lba_hi >= 0 && r.lba > lba_hi) continue;
        // The last six members unpack single bits of flags, from bit 0 for data up to bit 5 for
        // intc_seen. A value of 0x13 gives data, dma and irq_armed as 1 and the other three as 0.
        debug_server_send_fmt(
            "%s{\"seq\":%llu,\"lba\":%d,\"frame\":%u,\"due\":%llu,\"buffer\":%llu,\"irq_arm\":%llu,"
            "\"intc\":%llu,\"data\":%u,\"dma\":%u,\"pended\":%u,\"lost\":%u,\"irq_armed\":%u,"
            "\"intc_seen\":%u}",
            first ? "" : ",", static_cast<unsigned long long>(r.seq), r.lba, r.frame,
            static_cast<unsigned long long>(r.scheduled), static_cast<unsigned long long>(r.actual),
            static_cast<unsigned long long>(r.armed), static_cast<unsigned long long>(r.exposed), r.flags & 1u,
            (r.flags >> 1) & 1u, (r.flags >> 2) & 1u, (r.flags >> 3) & 1u, (r.flags >> 4) & 1u, (r.flags >> 5) & 1u);
        first = false;
    }
    debug_server_send_line("]}");
}
