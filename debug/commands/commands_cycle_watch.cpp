// The cycle watch, the program-counter probe and the three I/O trace rings. Only the cycle
// watch records (from the exported dispatch hook); the probe's slots stay at zero and the
// rings stay empty, so their dumps answer no entries in the full shape.
#include <climits>
#include <cstdlib>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/rings/probe_traces.h"
#include "debug/server/reply_text.h"
#include "debug/server/server_rings.h"

namespace {

using psx::debug::json_get_addr;
using psx::debug::json_get_int;
using psx::debug::send_error;
using psx::debug::ServerRing;

// The comparison is done in long long before narrowing, so a negative request ends at lo: -5 with
// bounds 1 and 64 gives 1, not a large unsigned value.
uint32_t clamp_u32(long long v, long long lo, long long hi) {
    return static_cast<uint32_t>(v < lo ? lo : v > hi ? hi : v);
}

// Shared by the three ring dumps. A ring without storage is answered with the caller's own message
// before anything else is looked at. After that, count only sets the size of the allocation tried
// below; the successful reply is the same for every count.
void trace_dump(int id, const char* line, ServerRing ring, long long default_count, long long cap,
                const char* missing) {
    if (!psx::debug::server_ring(ring).data) return send_error(id, missing);
    long long count = json_get_int(line, "count", default_count);
    if (count < 1) count = 1;
    if (count > cap) count = cap;
    // 512 bytes are reckoned for each entry plus 256 for the frame: 65536 entries make 33,554,688
    // bytes. At 262144 entries the sum is 256 bytes over 128 MiB, so the cap takes effect.
    size_t bytes = static_cast<size_t>(count) * 512 + 256;
    if (bytes > (size_t{128} << 20)) bytes = size_t{128} << 20;
    // The block is never written to; whether it can be had decides between the "oom" error and the
    // empty reply.
    void* area = std::malloc(bytes);
    if (!area) return send_error(id, "oom");
    std::free(area);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0}", id);
}

} // namespace

// Arms the watch and echoes the values in effect. Only pc is required.
void handle_cyc_watch(int id, const char* line) {
    uint32_t anchor = 0, end = 0;
    if (!json_get_addr(line, "pc", &anchor)) return send_error(id, "cyc_watch requires pc");
    // The result is deliberately not an error condition: without an end key the value starts from
    // 0, and a zero physical end is reported as region 0.
    json_get_addr(line, "end", &end);
    // The limit is brought into 1..kCycleWatchHits before arming, the same bound the dump applies
    // when it reads the hit array.
    const uint32_t n = clamp_u32(json_get_int(line, "n", 16), 1, psx::debug::kCycleWatchHits);
    psx::debug::cycle_watch_arm(anchor, end, n);
    // The mask drops the top three address bits, which select the MIPS segment: 0x80012340 and
    // 0xA0012340 both become 0x00012340.
    const uint32_t end_phys = end & 0x1FFFFFFFu;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
        "\"end_phys\":\"0x%08X\",\"region\":%d,\"max_hits\":%u}",
        id, anchor, anchor & 0x1FFFFFFFu, end, end_phys, end_phys != 0, n);
}

void handle_cyc_watch_dump(int id, const char*) {
    const psx::debug::CycleWatch& w = psx::debug::cycle_watch();
    const uint32_t end_phys = w.end & 0x1FFFFFFFu;
    // The field names cross over here: w.hits is the limit and goes out as max_hits, while
    // w.hit_count is the number seen and goes out as hits. The entries array stays open for the
    // loop.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
        "\"end_phys\":\"0x%08X\",\"region\":%d,\"armed\":%d,\"max_hits\":%u,\"hits\":%u,\"entries\":[",
        id, w.anchor, w.anchor & 0x1FFFFFFFu, w.end, end_phys, end_phys != 0, w.armed ? 1 : 0, w.hits, w.hit_count);
    // The reported hit count is sent as it is, but the loop is held to the array length so it
    // cannot read past the stored hits.
    const uint32_t n = w.hit_count < psx::debug::kCycleWatchHits ? w.hit_count : psx::debug::kCycleWatchHits;
    const psx::debug::CycleWatchHit* hits = psx::debug::cycle_watch_hits();
    for (uint32_t i = 0; i < n; ++i)
        debug_server_send_fmt("%s{\"hit_index\":%u,\"pc\":\"0x%08X\",\"cycles\":%llu}", i ? "," : "", hits[i].index,
                              hits[i].phys, static_cast<unsigned long long>(hits[i].cycles));
    debug_server_send_line("]}");
}

void handle_cyc_watch_clear(int id, const char*) {
    psx::debug::cycle_watch_clear();
    send_ok(id);
}

// Replaces the whole probe setup. The old list is emptied first, then the preset and the explicit
// list are applied, and arming comes last because its outcome depends on what they supplied.
void handle_pc_probe_arm(int id, const char* line) {
    psx::debug::pc_probe_empty();
    psx::debug::pc_probe_set_sample_limit(clamp_u32(json_get_int(line, "n", 32), 1, 64));
    // LLONG_MIN marks an absent key, so an explicit 0 can be told from no key. Neither picks a
    // preset, and both are echoed as 0.
    constexpr long long kAbsent = LLONG_MIN;
    const long long preset = json_get_int(line, "zb_intro", kAbsent);
    const bool has_preset = preset != kAbsent;
    if (has_preset && preset != 0) psx::debug::pc_probe_pick_defaults(static_cast<long>(preset));
    char pcs[512];
    // The list is read after the preset, so one request can use both.
    if (json_get_str(line, "pcs", pcs, sizeof pcs)) pc_probe_parse_list(pcs);
    psx::debug::pc_probe_arm();
    const psx::debug::PcProbe& p = psx::debug::pc_probe();
    // The armed flag is the only sign of success. When this error goes out, the earlier list has
    // already been emptied and the sample limit changed.
    if (!p.armed) return send_error(id, "pc_probe_arm needs pcs=... and/or zb_intro=1..5");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1,\"n_pcs\":%d,\"sample_max\":%u,\"zb_intro\":%lld}", id,
                          static_cast<int>(p.pcs.size()), p.sample_limit, has_preset ? preset : 0LL);
}

void handle_pc_probe_dump(int id, const char*) {
    const psx::debug::PcProbe& p = psx::debug::pc_probe();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"armed\":%d,\"n_pcs\":%d,\"sample_max\":%u,\"samples_n\":0,\"slots\":[", id,
        p.armed ? 1 : 0, static_cast<int>(p.pcs.size()), p.sample_limit);
    // One slot is written for each probed address, in list order; only the address varies, the
    // other values being constants in the format.
    for (size_t i = 0; i < p.pcs.size(); ++i)
        debug_server_send_fmt(
            "%s{\"pc\":\"0x%08X\",\"count\":0,\"t0_zero\":0,\"t0_nonzero\":0,\"last_t0\":0,"
            "\"last_fp\":0,\"last_v0\":0,\"last_mode\":0,\"last_depth\":0,\"last_ot_base\":0,"
            "\"last_ot_index\":\"0x00000000\",\"last_frame\":0}",
            i ? "," : "", p.pcs[i]);
    // Closes the slots array and opens the samples array, which the next send closes at once.
    debug_server_send_line("],\"samples\":[");
    debug_server_send_line("]}");
}

void handle_pc_probe_clear(int id, const char*) {
    // The limit is copied out before emptying and set again afterwards, so a clear keeps the
    // sample limit whatever emptying does to it. The copy must be taken first.
    const uint32_t limit = psx::debug::pc_probe().sample_limit;
    psx::debug::pc_probe_empty();
    psx::debug::pc_probe_set_sample_limit(limit);
    send_ok(id);
}

void handle_mmio_dump(int id, const char* line) {
    trace_dump(id, line, ServerRing::IoAccesses, 65536, 262144, "mmio trace not initialized");
}

void handle_mmio_clear(int id, const char*) {
    psx::debug::server_ring_zero(ServerRing::IoAccesses);
    send_ok(id);
}

// A smaller default but a higher cap than the other two dumps; at 524288 entries the allocation
// tried is held to 128 MiB.
void handle_gp1_dump(int id, const char* line) {
    trace_dump(id, line, ServerRing::Gp1Writes, 4096, 524288, "gp1 trace not initialized");
}

void handle_rtrace_dump(int id, const char* line) {
    trace_dump(id, line, ServerRing::ReadTrace, 65536, 262144, "rtrace not initialized");
}

void handle_rtrace_clear(int id, const char*) {
    psx::debug::server_ring_zero(ServerRing::ReadTrace);
    send_ok(id);
}

void handle_rtrace_arm(int id, const char* line) {
    // The full-table check comes before the arguments are read, so a full table gives this error
    // even if lo or hi is missing.
    if (static_cast<int>(psx::debug::read_trace_ranges().size()) >= psx::debug::kReadTraceRanges)
        return send_error(id, "max ranges reached");
    uint32_t lo = 0, hi = 0;
    if (!json_get_addr(line, "lo", &lo)) return send_error(id, "missing lo");
    if (!json_get_addr(line, "hi", &hi)) return send_error(id, "missing hi");
    const int slot = psx::debug::read_trace_range_add(lo, hi);
    // The reply shows both bounds with the segment bits masked off, so a client that sends
    // 0x80010000 gets 0x00010000 back.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot,
                          lo & 0x1FFFFFFFu, hi & 0x1FFFFFFFu);
}

void handle_rtrace_ranges(int id, const char*) {
    const auto& ranges = psx::debug::read_trace_ranges();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, static_cast<int>(ranges.size()));
    // The slot number is simply the position in the list. Each separator is sent on its own before
    // every entry but the first.
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i) debug_server_send_line(",");
        debug_server_send_fmt("{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", static_cast<int>(i), ranges[i].lo,
                              ranges[i].hi);
    }
    debug_server_send_line("]}");
}

void handle_rtrace_stats(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":262144,\"oldest_seq\":0,\"newest_seq\":0,"
        "\"ranges\":%d}",
        id, static_cast<int>(psx::debug::read_trace_ranges().size()));
}
