// The profiling and diagnostic-trace commands: the phase sampler, the guest cycle
// profile, the starvation, parity, device and latency rings, lockstep results, emulation
// shortcuts, the text translator, the crossing probe, frame fingerprints and the recorded
// frame. Each reads or switches its owner's state and answers one line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/commands/ring_walk.h"
#include "debug/server/debug_server.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/frame_history.h"
#include "debug/rings/frame_record.h"
#include "debug/timing/frame_timing.h"
#include "debug/timing/guest_cycle_profile.h"
#include "debug/server/output_path.h"
#include "debug/rings/parity_trace.h"
#include "debug/timing/phase_sampler.h"
#include "debug/server/reply_text.h"
#include "debug/seams/frontend.h"
#include "debug/seams/mods.h"
#include "debug/seams/renderers.h"
#include "debug/timing/starvation_ring.h"
#include "devices/cdrom/cdrom_debug.h"
#include "enhance/text_xlate.h"
#include "machine/core/host_time.h"
#include "machine/cpu/trace/crossing_probe.h"
#include "machine/cpu/trace/lockstep_compare.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/vsync_query_hle.h"
#include "machine/memory/data_shards.h"
#include "machine/seams/frontend.h"

using psx::debug::append_fmt;
using psx::debug::json_get_int;
using psx::debug::send_error;

namespace {

using ull = unsigned long long;

// Both bounds are inclusive. Handlers pass request numbers through it so that array sizes and
// reply reservations can rely on the result: a window of 100 clamped to 1..62 gives 62, and 0
// gives 1.
long long clamp(long long v, long long lo, long long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// An empty whole gives 0.0 instead of a division by zero, whose NaN or infinity has no form in
// JSON.
double share(uint64_t part, uint64_t whole) { return whole ? static_cast<double>(part) / static_cast<double>(whole) : 0.0; }

// Members a producer writes without braces, spliced after "ok".
void send_members(int id, int (*producer)(char*, size_t), size_t size) {
    // The string is filled with size bytes first, so the producer writes straight into its
    // storage, and is then shrunk to the length the producer reported.
    std::string text(size, '\0');
    int n = producer(text.data(), size);
    if (n < 0) n = 0;
    // A producer that reports the length it wanted, as snprintf does, can return more than fits.
    // With size 512 and a return of 600, 511 bytes are kept and the last one is left out.
    if (static_cast<size_t>(n) >= size) n = static_cast<int>(size) - 1;
    text.resize(static_cast<size_t>(n));
    // The comma goes in only when there are members, so an empty producer still yields a
    // well-formed object.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, text.empty() ? "" : ",", text.c_str());
}

// "enable" 0 or 1 passed to a switch; other values leave it alone.
void apply_switch(const char* line, const char* key, void (*set)(int)) {
    // A missing key reads as -1, which matches neither value, so a request without the key only
    // queries the state.
    const long long v = json_get_int(line, key, -1);
    if (v == 0 || v == 1) set(static_cast<int>(v));
}

// An object a producer writes into a buffer of size bytes (cut there), "{}" when none.
std::string produced(int (*producer)(char*, size_t), size_t size) {
    std::string text(size, '\0');
    // A null producer counts as one that wrote nothing, so callers can hand over an optional
    // function pointer without checking it.
    int n = producer ? producer(text.data(), size) : 0;
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= size) n = static_cast<int>(size) - 1;
    text.resize(static_cast<size_t>(n));
    // Callers place this text straight after a key, where an empty string would leave the key
    // without a value.
    if (text.empty()) text = "{}";
    return text;
}

} // namespace

void handle_phase_profile(int id, const char* line) {
    const long long window = clamp(json_get_int(line, "window", 10), 1, 62);
    const uint64_t now = psx_host_mono_ms() / 1000u;
    uint64_t samples = 0, interp = 0, native = 0, compiled = 0, gpu = 0, exc = 0;
    // Starts at 1 to skip the current second, which is still filling. The second condition keeps
    // the subtraction below from going under zero: with now at 3 and a window of 10, seconds 2, 1
    // and 0 are read and the loop ends.
    for (long long k = 1; k <= window && static_cast<uint64_t>(k) <= now; ++k) {
        const uint64_t second = now - static_cast<uint64_t>(k);
        PsxPhaseBucket b{};
        phase_sampler_bucket(static_cast<uint32_t>(second % PHASE_BUCKETS), &b);
        // Seconds share slots modulo PHASE_BUCKETS, so a slot may still carry another second's
        // counts. Only a slot stamped with the wanted second is added; the rest contribute
        // nothing, and the reply's window_s still names the requested length.
        if (b.second != second) continue;
        samples += b.samples;
        interp += b.interpreter;
        native += b.native;
        compiled += b.compiled;
        gpu += b.gpu;
        exc += b.exception;
    }
    // Exception samples stay out of this sum and are reported beside it, so the other five shares
    // add up to 1 without exc_share. With 1000 samples and 940 known, other is 60.
    const uint64_t known = interp + native + compiled + gpu;
    // The comparison guards the unsigned subtraction, which would wrap to a huge number if the
    // four counters together exceeded samples.
    const uint64_t other = samples > known ? samples - known : 0;
    PsxPhaseTotals totals{};
    phase_sampler_totals(&totals);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"window_s\":%lld,\"samples\":%llu,\"interp_samples\":%llu,\"interp_share\":%.4f,"
        "\"native_samples\":%llu,\"native_share\":%.4f,\"static_samples\":%llu,\"static_share\":%.4f,"
        "\"gpu_samples\":%llu,\"gpu_share\":%.4f,\"other_samples\":%llu,\"other_share\":%.4f,\"exc_samples\":%llu,"
        "\"exc_share\":%.4f,\"samples_total\":%llu,\"interp_total\":%llu}",
        id, window, ull(samples), ull(interp), share(interp, samples), ull(native), share(native, samples),
        ull(compiled), share(compiled, samples), ull(gpu), share(gpu, samples), ull(other), share(other, samples),
        ull(exc), share(exc, samples), ull(totals.samples), ull(totals.interpreter));
}

void handle_phase_hot(int id, const char* line) {
    // The upper limit of 64 is the length of the list array below; raising one needs the other
    // raised too.
    const int top = static_cast<int>(clamp(json_get_int(line, "top", 20), 1, 64));
    char set[16] = "";
    json_get_str(line, "set", set, sizeof set);
    // Only the first letter counts: text starting with a lower-case s picks the compiled table,
    // and anything else, including a missing key, picks the native one.
    const bool is_static = set[0] == 's';
    const int table = is_static ? PHASE_HOT_COMPILED : PHASE_HOT_NATIVE;
    PsxPhaseTotals totals{};
    phase_sampler_totals(&totals);
    // Shares are taken against the whole set's total, not against the sum of the listed rows, so
    // they need not add up to 1.
    const uint64_t set_total = is_static ? totals.compiled : totals.native;

    struct Hot {
        uint32_t address;
        uint64_t count;
    };
    // Kept sorted by falling count while the slots are scanned, so just the best top entries are
    // held and no later sort is needed.
    Hot list[64];
    int held = 0;
    for (uint32_t slot = 0; slot < PHASE_HOT_SLOTS; ++slot) {
        uint32_t address = 0;
        uint64_t count = 0;
        if (!phase_sampler_hot(table, slot, &address, &count)) continue;
        // Once the list is full, a newcomer must strictly beat the smallest entry; on a tie the
        // one met earlier stays.
        if (held == top && count <= list[held - 1].count) continue;
        // Insertion begins at the free place after the last entry or, when full, at the last
        // entry, which gets overwritten. With top 3 holding 9, 5, 2 and a new 7, the 5 moves down
        // over the 2 and 7 takes its place, giving 9, 7, 5.
        int at = held < top ? held : top - 1;
        // equal counts stay behind the ones met earlier
        while (at > 0 && list[at - 1].count < count) {
            if (at < top) list[at] = list[at - 1];
            --at;
        }
        list[at] = Hot{address, count};
        if (held < top) ++held;
    }
    char area[4096];
    int n = std::snprintf(area, sizeof area,
                          "{\"id\":%d,\"ok\":true,\"set\":\"%s\",\"phase_samples_total\":%llu,\"hash_drops\":%llu,"
                          "\"top\":[",
                          id, is_static ? "static" : "native", ull(set_total), ull(phase_sampler_hot_overflow(table)));
    // Stopping at 4000 leaves room to finish: a row takes about 68 bytes at most while its share
    // is below 10, so n stays under 4070 and the closing brackets still fit in 4096. Very long
    // counts can therefore end the list before held rows are written.
    for (int i = 0; i < held && n < 4000; ++i)
        n += std::snprintf(area + n, sizeof area - static_cast<size_t>(n),
                           "%s{\"addr\":\"0x%08X\",\"samples\":%llu,\"share\":%.4f}", i ? "," : "", list[i].address,
                           ull(list[i].count), share(list[i].count, set_total));
    if (n < static_cast<int>(sizeof area)) std::snprintf(area + n, sizeof area - static_cast<size_t>(n), "]}");
    debug_server_send_line(area);
}

void handle_starv_ring(int id, const char* line) {
    const long long count = clamp(json_get_int(line, "count", 128), 1, 2048);
    const uint64_t total = starvation_ring_total();
    // The ring records nothing in this build, so no record is ever collected.
    std::string out;
    if (!psx::debug::reserve_reply(out, 320)) return send_error(id, "oom");
    (void)count;
    // The total still comes from the ring, while returned and entries are constants that keep the
    // reply's shape for its readers.
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"returned\":0,\"entries\":[]}", id, ull(total));
    debug_server_send_line(out.c_str());
}

void handle_data_shards(int id, const char* line) {
    // The same rule as apply_switch, written out because this setter is given an unsigned value
    // and so is not passed as a function taking int.
    const long long v = json_get_int(line, "enable", -1);
    if (v == 0 || v == 1) ds_set_enabled(static_cast<uint32_t>(v));
    send_members(id, ds_stats_json, 1024);
}

void handle_vsync_query_hle(int id, const char* line) {
    // The three switches are independent and each may be absent. They are applied before the
    // statistics are produced, so the reply is built after the change.
    apply_switch(line, "enable", psx_vsync_query_hle_set_enabled);
    apply_switch(line, "horizon", psx_vsync_query_hle_set_horizon_enabled);
    apply_switch(line, "extra", psx_vsync_query_hle_set_extra_horizon_enabled);
    send_members(id, psx_vsync_query_hle_stats_json, 512);
}

void handle_warm_cd_route(int id, const char* line) {
    apply_switch(line, "enable", cdrom_warm_route_set_enabled);
    // A lambda without captures converts to the plain function pointer send_members takes. It
    // exists to narrow the size to 32 bits, which loses nothing for 512.
    send_members(
        id, [](char* b, size_t s) { return cdrom_warm_route_stats_json(b, static_cast<uint32_t>(s)); }, 512);
}

void handle_gcp_ring(int id, const char* line) {
    long long frame_lo = json_get_int(line, "frame_lo", 0);
    if (frame_lo < 0) frame_lo = 0;
    const long long frame_hi_arg = json_get_int(line, "frame_hi", -1);
    const uint64_t lo = static_cast<uint64_t>(frame_lo);
    // A missing or negative frame_hi means no upper limit. Both ends of the frame range are
    // inclusive in the loop below.
    const uint64_t hi = frame_hi_arg < 0 ? UINT64_MAX : static_cast<uint64_t>(frame_hi_arg);
    char path[512] = "", key[16] = "";
    json_get_str(line, "path", path, sizeof path);
    json_get_str(line, "key", key, sizeof key);
    const int top = static_cast<int>(clamp(json_get_int(line, "top", 32), 1, 256));

    const uint64_t total = guest_cycle_profile_total();
    const uint64_t oldest = guest_cycle_profile_oldest();
    PsxGuestCycleSample first{}, last{};
    // The test on total comes first because total - 1 would wrap on an empty ring. If either end
    // cannot be fetched, both ends are reported as zero, never one of them alone.
    const bool ends = total > 0 && guest_cycle_profile_get(oldest, &first) && guest_cycle_profile_get(total - 1, &last);
    std::string head;
    // The object is left open on purpose: the file reply, the header-only reply and the grouped
    // reply each add their own members and closing brace.
    append_fmt(head,
               "{\"id\":%d,\"ok\":true,\"period\":%u,\"total\":%llu,\"capacity\":%llu,\"oldest_frame\":%u,"
               "\"newest_frame\":%u,\"oldest_cycle\":%llu,\"newest_cycle\":%llu",
               id, guest_cycle_profile_period(), ull(total), ull(guest_cycle_profile_capacity()),
               ends ? first.frame : 0u, ends ? last.frame : 0u, ull(ends ? first.cycle : 0), ull(ends ? last.cycle : 0));

    // A path takes precedence over key: the samples go to a CSV file, the reply carries only the
    // row and weight counts, and no grouping is done.
    if (path[0]) {
        std::filesystem::path where;
        std::string why;
        if (!psx::debug::output_path_resolve(path, &where, &why)) return send_error(id, why.c_str());
        uint64_t rows = 0, weight = 0;
        // Frame limits are saturated, not truncated, to 32 bits. A plain cast would turn
        // 4294967296 into 0 and move the range, while this keeps the open upper limit at the
        // largest frame number.
        const uint32_t lo32 = lo > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(lo);
        const uint32_t hi32 = hi > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(hi);
        if (!guest_cycle_profile_write_csv(where.c_str(), lo32, hi32, &rows, &weight))
            return send_error(id, "cannot open path");
        append_fmt(head, ",\"rows\":%llu,\"weight\":%llu}", ull(rows), ull(weight));
        return debug_server_send_line(head.c_str());
    }
    if (!key[0]) {
        head += "}";
        return debug_server_send_line(head.c_str());
    }

    // An open-addressing hash table that sums weight per address. The probe limit bounds the work
    // per sample, at the price that a crowded neighbourhood can turn an address away before the
    // table is full.
    constexpr uint32_t kSlots = 16384, kProbes = 64;
    // Allocation failure comes back as null and is answered with an error instead of an exception.
    // Only used is zeroed; addr and wsum are read only for slots whose used flag is set.
    std::unique_ptr<uint32_t[]> addr(new (std::nothrow) uint32_t[kSlots]);
    std::unique_ptr<uint64_t[]> wsum(new (std::nothrow) uint64_t[kSlots]);
    std::unique_ptr<uint8_t[]> used(new (std::nothrow) uint8_t[kSlots]());
    std::string out;
    if (!addr || !wsum || !used || !psx::debug::reserve_reply(out, 96 * static_cast<size_t>(top) + 1024))
        return send_error(id, "oom");
    uint64_t rows = 0, weight = 0, drops = 0;
    for (uint64_t seq = oldest; seq < total; ++seq) {
        PsxGuestCycleSample s{};
        // A sequence number that can no longer be fetched is skipped, so it counts in neither rows
        // nor weight.
        if (!guest_cycle_profile_get(seq, &s)) continue;
        if (s.frame < lo || s.frame > hi) continue;
        uint32_t h;
        // Only the first letter of key selects the address to group by; any letter not listed
        // falls back to fn.
        switch (key[0]) {
        case 'b': h = s.block; break;
        case 'r': h = s.ra; break;
        case 'n': h = s.native; break;
        case 'd': h = s.disp; break;
        default: h = s.fn; break;
        }
        ++rows;
        weight += s.weight;
        // The low two bits are dropped because guest instructions are four bytes apart, and the
        // multiplier scatters neighbours. 0x80010000 lands in slot 0, 0x80010004 in 14769 and
        // 0x80010008 in 13154.
        const uint32_t home = static_cast<uint32_t>((static_cast<uint64_t>(h >> 2) * 14769u) % kSlots);
        bool placed = false;
        // Linear probing that wraps at the table's end. Slots are never freed while samples are
        // added, so the first unused one proves that the address is not stored further along.
        for (uint32_t p = 0; p < kProbes && !placed; ++p) {
            const uint32_t slot = (home + p) % kSlots;
            if (!used[slot]) {
                used[slot] = 1;
                addr[slot] = h;
                wsum[slot] = s.weight;
                placed = true;
            } else if (addr[slot] == h) {
                wsum[slot] += s.weight;
                placed = true;
            }
        }
        // Counts the lost weight, not lost rows. That weight is already in the overall weight, so
        // the printed shares stay relative to all matching samples, including the dropped ones.
        if (!placed) drops += s.weight;
    }
    out = head;
    // The key is quoted through json_quote because it is the request's own text and could hold
    // characters that would break the reply.
    append_fmt(out, ",\"key\":%s,\"rows\":%llu,\"weight\":%llu,\"drops\":%llu,\"top\":[",
               psx::debug::json_quote(key).c_str(), ull(rows), ull(weight), ull(drops));
    // Each pass scans the whole table for the heaviest remaining slot, at most 256 passes over
    // 16384 slots. The strict comparison gives ties to the lower slot.
    for (int printed = 0; printed < top; ++printed) {
        int best = -1;
        for (uint32_t slot = 0; slot < kSlots; ++slot)
            if (used[slot] && (best < 0 || wsum[slot] > wsum[best])) best = static_cast<int>(slot);
        if (best < 0) break;
        // Clearing the flag takes the slot out of later passes. This consumes the table, so
        // nothing may read it after this loop.
        used[best] = 0;
        append_fmt(out, "%s{\"addr\":\"0x%08X\",\"weight\":%llu,\"share\":%.4f}", printed ? "," : "", addr[best],
                   ull(wsum[best]), share(wsum[best], weight));
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

void handle_idle_skip(int id, const char* line) {
    const long long v = json_get_int(line, "enable", -1);
    if (v == 0 || v == 1) g_idle_skip_enabled = static_cast<int32_t>(v);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"skips\":%llu,\"cycles_skipped\":%llu,"
                          "\"last_pc\":\"0x%08X\",\"last_quantum\":%u}",
                          id, g_idle_skip_enabled, ull(g_idle_skip_count), ull(g_idle_skip_cycles), g_idle_skip_last_pc,
                          g_idle_skip_last_quantum);
}

namespace {
// Both lockstep commands share this body; functions picks the function-level setters, producer,
// buffer size and reply key together, so the two sets never mix within one request.
void lockstep_command(int id, const char* line, bool functions) {
    const long long lo = json_get_int(line, "lo", -1), hi = json_get_int(line, "hi", -1);
    const long long record_only = json_get_int(line, "record_only", -1);
    // Unlike the 0-or-1 switches, any value from 0 up is passed on; a missing key reads as -1 and
    // changes nothing.
    if (record_only >= 0) (functions ? ls_func_set_record_only : ls_set_record_only)(static_cast<int>(record_only));
    // The window changes only when both ends are given; a request with just lo or just hi leaves
    // it as it was.
    if (lo >= 0 && hi >= 0)
        (functions ? ls_func_set_window : ls_set_window)(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi));
    const std::string text = produced(functions ? ls_get_func_json : ls_get_diverge_json, functions ? 8192 : 4096);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}", id, functions ? "lockstep_func" : "lockstep",
                          text.c_str());
}
} // namespace

void handle_lockstep(int id, const char* line) { lockstep_command(id, line, false); }
void handle_lockstep_func(int id, const char* line) { lockstep_command(id, line, true); }

void handle_xlate(int id, const char* line) {
    char sub[32] = "stats";
    // Puts the default back when the key is missing, so the choice does not depend on what
    // json_get_str left in the buffer.
    if (!json_get_str(line, "sub", sub, sizeof sub)) std::strcpy(sub, "stats");
    // One buffer of 1 MiB is allocated on first use and reused by each later call. Its contents
    // last only until the next call, so the reply is copied out of it below.
    static std::vector<char> area(1u << 20);
    int n = text_xlate_debug_json(sub, area.data(), static_cast<int>(area.size()));
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= area.size()) n = static_cast<int>(area.size()) - 1;
    // After the clamp above, n is at most size - 1, so this write stays inside the buffer even
    // when the producer filled it.
    area[static_cast<size_t>(n)] = '\0';
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"xlate\":", id);
    out.append(n ? area.data() : "{}");
    out += "}";
    debug_server_send_line(out.c_str());
}

namespace {
// Two dispatches to the same thread state: with transitions, a run of them keeps only its
// last, with the run's length.
bool same_dispatch(const PsxParityRecord& a, const PsxParityRecord& b) {
    // Only epc, state and the w words are compared, and only for kind 0. Records that differ in
    // cycle, frame, pc, ra, sp or target still count as the same dispatch, so those fields in a
    // folded entry are the last record's.
    return a.kind == 0 && b.kind == 0 && a.epc == b.epc && a.state == b.state && std::memcmp(a.w, b.w, sizeof a.w) == 0;
}

void parity_entry(std::string& out, const PsxParityRecord& r, uint64_t reps, const char* separator) {
    append_fmt(out,
               "%s{\"seq\":%llu,\"frame\":%u,\"cycle\":%llu,\"reps\":%llu,\"kind\":\"%s\",\"cur_tcb\":\"0x%08X\","
               "\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"epc\":\"0x%08X\",\"state\":\"0x%08X\","
               "\"target\":\"0x%08X\"",
               separator, ull(r.seq), r.frame, ull(r.cycle), ull(reps), parity_kind_str(r.kind), r.cur_tcb, r.pc, r.ra,
               r.sp, r.epc, r.state, r.target);
    const char* names[] = {"w", "wwpc", "wwt"};
    const uint32_t* words[] = {r.w, r.wwpc, r.wwt};
    // Only w and wwpc are written here. The third array, wwt, follows after wwcy and wwf, which
    // fixes the order of the fields in each entry.
    for (int a = 0; a < 2; ++a) {
        append_fmt(out, ",\"%s\":[", names[a]);
        for (int k = 0; k < PSX_PARITY_WATCHES; ++k) append_fmt(out, "%s\"0x%08X\"", k ? "," : "", words[a][k]);
        out += "]";
    }
    out += ",\"wwcy\":[";
    for (int k = 0; k < PSX_PARITY_WATCHES; ++k) append_fmt(out, "%s%llu", k ? "," : "", ull(r.wwcy[k]));
    out += "],\"wwf\":[";
    for (int k = 0; k < PSX_PARITY_WATCHES; ++k) append_fmt(out, "%s%u", k ? "," : "", r.wwf[k]);
    out += "],\"wwt\":[";
    for (int k = 0; k < PSX_PARITY_WATCHES; ++k) append_fmt(out, "%s\"0x%08X\"", k ? "," : "", words[2][k]);
    out += "]}";
}
} // namespace

void handle_parity_dump(int id, const char* line) {
    const int count = static_cast<int>(clamp(json_get_int(line, "count", PSX_PARITY_RING), 1, PSX_PARITY_RING));
    const bool transitions = json_get_int(line, "transitions", 0) != 0;
    std::string out;
    if (!psx::debug::reserve_reply(out, 12u << 20)) return send_error(id, "oom");
    const uint64_t total = parity_trace_total();
    // The number of newest records considered: with 5000 recorded and a count of 100 it is 100. It
    // goes out as count before any folding, so emitted can be smaller.
    const uint64_t held = std::min<uint64_t>({total, PSX_PARITY_RING, static_cast<uint64_t>(count)});
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"frozen\":%d,\"count\":%d,\"entries\":[", id,
               ull(total), parity_trace_is_armed(), parity_trace_is_frozen(), static_cast<int>(held));
    uint64_t run = 0; // dispatches folded into the next entry
    // The size test stops the walk 2048 bytes short of the 12 MiB reserved above, which leaves
    // room for the entry in progress and the closing text.
    const int emitted = psx::debug::walk_ring(
        PSX_PARITY_RING, total, count, psx::debug::RingStart::LastCount, parity_trace_at,
        [&] { return out.size() <= 12580864; },
        [&](const PsxParityRecord& r) {
            // Looks one record ahead, so the last of a run is the one printed. The newest record
            // has no successor below total and is therefore always accepted, which keeps a run at
            // the end from vanishing.
            const PsxParityRecord* next = transitions && r.seq + 1 < total ? parity_trace_at(r.seq + 1) : nullptr;
            if (!next || !same_dispatch(r, *next)) return true;
            // For records A, A, A, B the first two are swallowed and run reaches 2; the third A
            // prints with reps 3, and B prints with reps 1.
            ++run;
            return false;
        },
        [&](const PsxParityRecord& r, const char* separator) {
            // Adds one for the record itself, so without transitions, where run stays 0, each
            // entry shows reps 1. The reset must follow, or the next entry would inherit this
            // run's length.
            parity_entry(out, r, run + 1, separator);
            run = 0;
        });
    append_fmt(out, "],\"emitted\":%d}", emitted);
    debug_server_send_line(out.c_str());
}

void handle_parity_ctl(int id, const char* line) {
    // The reset comes before arming, so a single request can clear the trace and start it again;
    // the reply shows the state after both.
    if (json_get_int(line, "reset", 0) != 0) parity_trace_reset();
    const long long arm = json_get_int(line, "arm", -1);
    if (arm == 0 || arm == 1) parity_trace_arm(static_cast<int>(arm));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"frozen\":%d,\"total\":%llu}", id,
                          parity_trace_is_armed(), parity_trace_is_frozen(), ull(parity_trace_total()));
}

void handle_devtrace_dump(int id, const char* line) {
    const int count = static_cast<int>(clamp(json_get_int(line, "count", 65536), 1, PSX_DEVICE_TRACE_RING));
    char text[32];
    uint64_t cyc_lo = 0, cyc_hi = UINT64_MAX;
    // The cycle limits arrive as text because they span the full unsigned 64-bit range. Base 0
    // accepts decimal and 0x forms, and reads a leading 0 as octal, so "010" is 8; text that is no
    // number gives 0.
    if (json_get_str(line, "cyc_lo", text, sizeof text)) cyc_lo = std::strtoull(text, nullptr, 0);
    if (json_get_str(line, "cyc_hi", text, sizeof text)) cyc_hi = std::strtoull(text, nullptr, 0);
    const long long src = json_get_int(line, "src", -1);
    std::string out;
    if (!psx::debug::reserve_reply(out, 12u << 20)) return send_error(id, "oom");
    const uint64_t total = device_trace_total();
    const uint64_t held = std::min<uint64_t>({total, PSX_DEVICE_TRACE_RING, static_cast<uint64_t>(count)});
    // This count comes from the ring and the request before the cycle and source filters run; the
    // events actually printed are counted in emitted at the end.
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"count\":%d,\"events\":[", id, ull(total),
               device_trace_is_armed(), static_cast<int>(held));
    // Events are short, so the walk may come within 256 bytes of the 12 MiB reservation before it
    // stops.
    const int emitted = psx::debug::walk_ring(
        PSX_DEVICE_TRACE_RING, total, count, psx::debug::RingStart::LastCount, device_trace_at,
        [&] { return out.size() <= 12582656; },
        [&](const PsxDeviceEvent& e) {
            // The cycle range includes cyc_lo and excludes cyc_hi: for 100 to 200, cycle 199 is
            // listed and 200 is not, so adjacent ranges do not repeat an event. A negative src
            // accepts all sources.
            return e.cycle >= cyc_lo && e.cycle < cyc_hi && (src < 0 || e.source == static_cast<uint64_t>(src));
        },
        [&](const PsxDeviceEvent& e, const char* separator) {
            append_fmt(out, "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"srcn\":%u,\"src\":\"%s\",\"detail\":%u}",
                       separator, ull(e.seq), ull(e.cycle), e.frame, e.source, device_source_str(e.source), e.arg);
        });
    append_fmt(out, "],\"emitted\":%d}", emitted);
    debug_server_send_line(out.c_str());
}

void handle_devtrace_ctl(int id, const char* line) {
    if (json_get_int(line, "reset", 0) != 0) device_trace_reset();
    const long long arm = json_get_int(line, "arm", -1);
    if (arm == 0 || arm == 1) device_trace_arm(static_cast<int>(arm));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%llu}", id, device_trace_is_armed(),
                          ull(device_trace_total()));
}

void handle_latency(int id, const char* line) {
    const int window = static_cast<int>(json_get_int(line, "window", 240));
    const bool raw = json_get_int(line, "raw", 0) != 0;
    const int count = static_cast<int>(json_get_int(line, "count", 120));
    static char summary[2048];
    static char frames[16384];
    // The buffers outlive the call, so they are emptied first; otherwise a producer that wrote
    // nothing would leave the previous reply's text to be sent again.
    summary[0] = frames[0] = '\0';
    latency_ring_summary_json(summary, sizeof summary, window);
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"summary\":", id);
    out += summary[0] ? summary : "{}";
    // The per-frame list is added only on request, and count has no effect without raw.
    if (raw) {
        latency_ring_dump_json(frames, sizeof frames, count);
        out += ",\"frames\":";
        out += frames[0] ? frames : "[]";
    }
    out += "}";
    debug_server_send_line(out.c_str());
}

void handle_vk_perf(int id, const char* line) {
    const int count = static_cast<int>(json_get_int(line, "count", 60));
    static char area[49152];
    area[0] = '\0';
    int n = vk_perf_json(area, sizeof area, count);
    // A return of zero or less empties the text, so "[]" is sent. A return at or past the size
    // puts a terminator in the last byte. For any length between, the producer's own text is left
    // untouched.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof area) area[n > 0 ? sizeof area - 1 : 0] = '\0';
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"vk_perf\":", id);
    out += area[0] ? area : "[]";
    out += "}";
    debug_server_send_line(out.c_str());
}

void handle_game_options(int id, const char*) {
    // The producer is a seam pointer that may be unset; produced then yields "{}" and the command
    // still answers.
    const std::string text = produced(psx::debug_mods_seams.game_options_debug_json, 3072);
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"go\":", id);
    out += text + "}";
    debug_server_send_line(out.c_str());
}

void handle_stack_profile(int id, const char*) {
    static char area[24576];
    area[0] = '\0';
    const int n = psx::debug_frontend_seams.stack_profile_json(area, sizeof area);
    if (n <= 0) area[0] = '\0';
    // Forces an end inside the buffer whatever length was reported, because the text is appended
    // below as a C string.
    area[sizeof area - 1] = '\0';
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"sp\":", id);
    out += area[0] ? area : "{}";
    out += "}";
    debug_server_send_line(out.c_str());
}

void handle_xprobe(int id, const char*) {
    static std::vector<char> area(1u << 20);
    area[0] = '\0';
    // The producer is told 56000 bytes although the buffer is larger, and the terminator below
    // sits at 55999 to match. Change the two numbers together.
    const int n = dirty_ram_xprobe_json(area.data(), 56000);
    if (n <= 0) area[0] = '\0';
    area[55999] = '\0';
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"xprobe\":", id);
    out += area[0] ? area.data() : "{}";
    out += "}";
    debug_server_send_line(out.c_str());
}

void handle_xprobe_arm(int id, const char* line) {
    // Missing values are passed on as 0. The reply echoes the numbers after conversion to 32 bits,
    // so a request of -1 would show as 4294967295.
    const uint32_t frame_trip = static_cast<uint32_t>(json_get_int(line, "frame_trip", 0));
    const uint32_t stk_kb = static_cast<uint32_t>(json_get_int(line, "stk_kb", 0));
    const uint32_t warmup = static_cast<uint32_t>(json_get_int(line, "warmup", 0));
    dirty_ram_xprobe_arm(frame_trip, stk_kb, warmup);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame_trip\":%u,\"stk_kb\":%u,\"warmup\":%u}", id, frame_trip,
                          stk_kb, warmup);
}

void handle_xprobe_watch(int id, const char* line) {
    char targets[512];
    // Without targets the watch list is left alone and the command just reports it.
    if (json_get_str(line, "targets", targets, sizeof targets)) dirty_ram_xprobe_watch_set(targets);
    const uint32_t count = dirty_ram_xprobe_watch_count();
    std::string list;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t pc = 0;
        if (!dirty_ram_xprobe_watch_get(i, &pc)) break;
        char item[16];
        std::snprintf(item, sizeof item, "%s\"0x%08X\"", i ? "," : "", pc);
        // Limits the list to 744 characters. The first address takes 12 and each later one 13, so
        // 57 fit (740 characters) and the next is left out. The count field still gives the full
        // number, so it can exceed the addresses shown.
        if (list.size() + std::strlen(item) > 744) break;
        list += item;
    }
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"count\":%u,\"watching\":[", id, count);
    out += list + "]";
    if (count == 0)
        out += ",\"note\":\"no targets watched - the xprobe watched dump will be empty regardless of what the game "
               "calls; pass targets=0x... to watch\"";
    out += "}";
    debug_server_send_line(out.c_str());
}

void handle_ce_profile(int id, const char*) {
    // A fixed reply in which only the id varies; no profile state is read.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ce\":{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,"
                          "\"trip\":{\"frame\":0,\"kb\":0,\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},"
                          "\"frames\":[]}}",
                          id);
}

void handle_frame_fingerprint(int id, const char* line) {
    // A reset request is answered at once: no entries are listed, and the count and frame limits
    // in the same request are ignored.
    if (json_get_int(line, "reset_on_load", 0) != 0) {
        psx::debug::fingerprint_reset_request();
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1}", id);
    }
    const long long count = clamp(json_get_int(line, "count", 1024), 1, 32768);
    const long long lo = json_get_int(line, "frame_lo", -1), hi = json_get_int(line, "frame_hi", -1);
    std::string out;
    // An entry takes at most 284 bytes, so 320 for each covers the full count. That is why the
    // walk below can use a size test that always returns true; adding fields to the entry means
    // checking this figure again.
    if (!psx::debug::reserve_reply(out, 320 * static_cast<size_t>(count) + 512)) return send_error(id, "oom");
    const uint64_t total = psx::debug::fingerprint_entries();
    const uint32_t ring = psx::debug::kFingerprintRing;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(total),
               ull(total < ring ? total : ring));
    // One view is refilled for each entry and its address handed to the callbacks, so they must
    // finish with an entry before the next is fetched and must not keep the pointer.
    psx::debug::FingerprintView view;
    psx::debug::walk_ring(
        ring, total, count, psx::debug::RingStart::Oldest,
        [&](uint64_t n) { return psx::debug::fingerprint_of(n, &view) ? &view : nullptr; }, [] { return true; },
        [&](const psx::debug::FingerprintView& e) {
            // The frame is compared as a signed number but printed unsigned: 4294967295 counts as
            // -1 here, so a frame_lo of 0 hides it. Only -1 means no limit; -2 is a real bound.
            const long long frame = static_cast<int32_t>(e.frame);
            return (lo == -1 || frame >= lo) && (hi == -1 || frame <= hi);
        },
        [&](const psx::debug::FingerprintView& e, const char* separator) {
            append_fmt(out,
                       "%s{\"frame\":%u,\"wr\":\"0x%016llx\",\"pc\":\"0x%016llx\",\"wc\":%llu,\"ws\":\"0x%016llx\","
                       "\"mmio\":\"0x%016llx\",\"mc\":%llu,\"sp\":\"0x%016llx\",\"sc\":%llu,\"qc\":%llu,\"cyc\":%llu}",
                       separator, e.frame, ull(e.words[0]), ull(e.words[1]), ull(e.words[2]), ull(e.words[3]),
                       ull(e.words[4]), ull(e.words[5]), ull(e.words[6]), ull(e.words[7]), ull(e.words[8]),
                       ull(e.cycles));
        });
    out += "]}";
    debug_server_send_line(out.c_str());
}

void handle_record_frame(int id, const char* line) {
    psx::debug::frame_record_arm(json_get_int(line, "frame", -1));
    // The armed frame is read back from the record after arming, not echoed from the request.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed_frame\":%lld,\"cur_frame\":%llu}", id,
                          static_cast<long long>(psx::debug::frame_record().frame), ull(s_frame_count));
}

namespace {
// The table's order is the numbering of the access kinds, so entries must not be rearranged: kind
// 3 is "mmior", the one handle_record_reads_dump selects. A kind past the end prints as "?".
const char* record_kind_name(uint8_t kind) {
    static const char* const kNames[5] = {"ramw", "spw", "mmiow", "mmior", "ramr"};
    return kind < 5 ? kNames[kind] : "?";
}
} // namespace

void handle_record_frame_dump(int id, const char* line) {
    long long offset = json_get_int(line, "offset", 0);
    // Needed before the conversion to size_t below, where -1 would become a huge index and the
    // loop would end with nothing printed.
    if (offset < 0) offset = 0;
    const long long count = clamp(json_get_int(line, "count", 1500), 1, 4000);
    const long long kind = json_get_int(line, "kind", -1);
    std::string out;
    if (!psx::debug::reserve_reply(out, 160 * static_cast<size_t>(count) + 512)) return send_error(id, "oom");
    const psx::debug::FrameRecord& rec = psx::debug::frame_record();
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%llu,\"overflow\":%llu,\"offset\":%lld,\"entries\":[",
               id, static_cast<long long>(rec.frame), ull(rec.accesses.size()), ull(rec.overflow), offset);
    long long printed = 0;
    // The offset is an index into all recorded accesses, whatever their kind, and i in each entry
    // is that same index. To fetch the next page, pass the last i plus 1: after an entry with i
    // 812, ask for offset 813.
    for (size_t i = static_cast<size_t>(offset); i < rec.accesses.size() && printed < count; ++i) {
        const psx::debug::RecordedAccess& a = rec.accesses[i];
        // Entries of other kinds do not use up the count, so a filtered page can reach far past
        // offset + count.
        if (kind >= 0 && a.kind != kind) continue;
        append_fmt(out,
                   "%s{\"i\":%llu,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\","
                   "\"ra\":\"0x%08X\",\"cyc\":%llu}",
                   printed ? "," : "", ull(i), record_kind_name(a.kind), a.address, a.value, a.pc, a.ra, ull(a.cycle));
        ++printed;
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

void handle_record_reads_dump(int id, const char* line) {
    long long offset = json_get_int(line, "offset", 0);
    if (offset < 0) offset = 0;
    const long long count = clamp(json_get_int(line, "count", 1500), 1, 4000);
    std::string out;
    if (!psx::debug::reserve_reply(out, 112 * static_cast<size_t>(count) + 512)) return send_error(id, "oom");
    const psx::debug::FrameRecord& rec = psx::debug::frame_record();
    // The total covers accesses of all kinds, so it can be larger than the number of entries that
    // paging through this command will ever give.
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%llu,\"offset\":%lld,\"entries\":[", id,
               static_cast<long long>(rec.frame), ull(rec.accesses.size()), offset);
    long long skipped = 0, printed = 0;
    // Always starts from the first access, because offset here counts matching reads instead of
    // positions. The next page's offset is this one plus the number of entries received.
    for (size_t i = 0; i < rec.accesses.size() && printed < count; ++i) {
        const psx::debug::RecordedAccess& a = rec.accesses[i];
        if (a.kind != 3) continue;
        // The counter is compared before it is raised, so exactly offset reads are passed over.
        // For kinds 0, 3, 3, 1, 3 and offset 1, the read at index 1 is skipped and those at 2 and
        // 4 are printed.
        if (skipped++ < offset) continue;
        append_fmt(out, "%s{\"i\":%llu,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\"}", printed ? "," : "",
                   ull(i), a.address, a.value, a.pc);
        ++printed;
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}
