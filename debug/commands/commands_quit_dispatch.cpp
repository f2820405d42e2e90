// Quit, the dispatch statistics and the function filter with its (never written) entry and
// exit rings, and the card-manager trace this build does not record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "codegen/bios/bios_module_abi.h"
#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/reports/crash_trace.h"
#include "debug/rings/debug_hooks.h"
#include "debug/server/debug_server.h"
#include "debug/rings/fn_filter.h"
#include "debug/server/planned_exit.h"
#include "debug/server/server_rings.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"

namespace psx::debug {
namespace {

// Null until set_planned_exit installs a function. planned_exit tests it before the call, so an
// unset hook just falls through to the ordinary exit.
PlannedExit s_planned_exit = nullptr;

using ull = unsigned long long;
constexpr size_t kSegmentArea = 512 * 1024;
constexpr uint64_t kRingCapacity = 262144;

// A work area the command may do without: "oom" when it cannot be had.
std::unique_ptr<char[]> work_area(size_t bytes) { return std::unique_ptr<char[]>(new (std::nothrow) char[bytes]); }

// A ring counts as present once its storage pointer is set; the dump and tail commands answer "not
// initialized" when it is null.
bool has_ring(ServerRing ring) { return server_ring(ring).data != nullptr; }

// Shared by the entry and exit dumps. It parses the request, checks the ring, tries the allocation
// a full reply would need, then answers with an empty list. per_entry only sizes that trial
// allocation.
void send_empty_fn_dump(int id, const char* line, ServerRing ring, size_t per_entry) {
    uint64_t seq_lo = 0, seq_hi = 0;
    uint32_t addr_lo = 0, addr_hi = 0;
    int count = 0;
    fn_dump_parse(line, &seq_lo, &seq_hi, &addr_lo, &addr_hi, &count);
    if (!has_ring(ring)) return send_error(id, "not initialized");
    // The area is freed again as soon as the test is done; only whether it could be had matters. A
    // count of 64 at 640 bytes asks for 64 * 640 + 256 = 41216 bytes.
    if (!work_area(static_cast<size_t>(count) * per_entry + 256)) return send_error(id, "oom");
    // Of the parsed values only seq_lo is echoed; the totals, seq_hi and the emitted count are
    // constant zeros.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
                          "\"entries\":[],\"emitted\":%d}",
                          id, 0ull, 0ull, ull(seq_lo), 0ull, 0);
}

} // namespace

void set_planned_exit(PlannedExit exit) { s_planned_exit = exit; }

void planned_exit(const char* origin, int code) {
    // The hook runs first and may end the process itself. If it returns, the steps below still
    // record the origin and exit with the same code.
    if (s_planned_exit) s_planned_exit(origin, code);
    psx_crash_trace_set_exit_origin(origin);
    // Flushed here so that pending output is written before std::exit starts running exit handlers
    // and static destructors.
    std::fflush(stdout);
    std::exit(code);
}

} // namespace psx::debug

using namespace psx::debug;

void handle_quit(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
    // The reply goes out before the server stops: the I/O thread sends it (2 s at most).
    debug_server_deliver_reply_now(2000);
    // Set ahead of the shutdown so the origin is already in place while the server stops;
    // planned_exit sets the same text again after its hook.
    psx_crash_trace_set_exit_origin("tcp_quit");
    debug_server_shutdown();
    planned_exit("tcp_quit", 0);
}

void handle_dispatch_stats(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"static_hits\":%llu,\"miss_total\":%llu,\"miss_unique\":%d,"
                          "\"segment_miss_total\":%llu,\"segment_miss_unique\":%u}",
                          id, ull(g_dispatch_static_hits), ull(psx_unknown_dispatch_seq()),
                          static_cast<int>(psx_unknown_dispatch_unique()), ull(psx_segment_miss_total()),
                          psx_segment_miss_unique());
}

// Two reply shapes: without a tail of at least 1 the misses come summarised in up to 200 rows,
// otherwise as single records, oldest first.
void handle_segment_misses(int id, const char* line) {
    const long long tail = json_get_int(line, "tail", 0);
    std::unique_ptr<char[]> area = work_area(kSegmentArea);
    if (!area) return send_error(id, "oom");
    char* out = area.get();
    const uint64_t total = psx_segment_miss_total();
    size_t pos = static_cast<size_t>(std::snprintf(out, kSegmentArea, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,",
                                                    id, ull(total), psx_segment_miss_unique()));
    // Appends at pos and keeps it inside the area. snprintf returns the length it wanted, so a cut
    // write would push pos too far; it is held at the last byte, where the terminator sits, and
    // later calls add nothing.
    auto add = [&](const char* fmt, auto... args) {
        if (pos >= kSegmentArea) return;
        const int n = std::snprintf(out + pos, kSegmentArea - pos, fmt, args...);
        if (n > 0) pos = pos + static_cast<size_t>(n) < kSegmentArea ? pos + static_cast<size_t>(n) : kSegmentArea - 1;
    };
    if (tail < 1) {
        // Static, so these 4000 bytes stay off the stack. Calls share the tables, so the handler
        // must not run on two threads at once.
        static uint32_t pcs[200], homes[200], kinds[200];
        static uint64_t counts[200];
        const uint32_t n = psx_segment_miss_summary(pcs, homes, counts, kinds, 200);
        add("\"summary\":[");
        // A row starts only while more than 112 bytes are left, which holds back space for that
        // row and the closing brackets.
        for (uint32_t i = 0; i < n && pos < 524176; ++i)
            add("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", pcs[i], homes[i],
                ull(counts[i]), psx_segment_miss_kind_name(kinds[i]));
    } else {
        // n becomes the smallest of tail, total and 4096. With tail 50 and total 10 it is 10, and
        // the loop below runs from sequence 0 to 9.
        uint64_t n = static_cast<uint64_t>(tail);
        if (n > total) n = total;
        if (n > 4096) n = 4096;
        add("\"tail\":%d,\"entries\":[", static_cast<int>(n));
        for (uint64_t s = total - n, i = 0; s < total && pos < 524128; ++s, ++i) {
            const PsxSegmentMiss r = psx_segment_miss_get(static_cast<uint32_t>(s));
            add("%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u,"
                "\"kind\":\"%s\"}",
                i ? "," : "", ull(r.seq), r.pc, r.home, r.ra, r.sp, r.frame, psx_segment_miss_kind_name(r.kind));
        }
    }
    add("]}\n");
    debug_server_send_line(out);
}

void handle_dispatch_check(int id, const char* line) {
    char text[64];
    // Base 0 lets the client write hexadecimal with 0x, octal or decimal; a missing address
    // becomes 0.
    const uint32_t addr =
        json_get_str(line, "addr", text, sizeof text) ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"found\":%s,\"total\":%llu}\n", id, addr,
                          addr == 0 ? "true" : "false", 0ull);
}

void handle_dispatch_tail(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    // The reply goes out in two pieces: this one leaves the array open and the next call closes it
    // and ends the line.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%d,\"addrs\":[", id, 0ull, 0);
    debug_server_send_line("]}\n");
}

void handle_card_mgr_trace(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    (void)json_get_int(line, "newest", 0);
    (void)json_get_int(line, "before", 0);
    if (!work_area(256)) return send_error(id, "oom");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[]}", id, 0ull, 0ull);
}

void handle_card_mgr_clear(int id, const char*) { send_ok(id); }

void handle_fn_filter(int id, const char* line) {
    uint32_t lo = 0, hi = 0;
    const bool has_lo = json_get_addr(line, "lo", &lo);
    const bool has_hi = json_get_addr(line, "hi", &hi);
    // An omitted bound is passed as null, which keeps it apart from an explicit 0. The reply then
    // reads the bounds back from the filter.
    fn_filter_set(has_lo ? &lo : nullptr, has_hi ? &hi : nullptr);
    const FnFilter& f = fn_filter();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"active\":%d}\n", id, f.lo, f.hi, 1);
}

void handle_fn_disable(int id, const char*) {
    fn_filter_disable();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":0}\n", id);
}

// Zeroes the whole storage of both rings. A ring without storage is skipped and the command still
// succeeds.
void handle_fn_clear(int id, const char*) {
    for (ServerRing ring : {ServerRing::FunctionEntries, ServerRing::FunctionExits}) {
        RingStore& r = server_ring(ring);
        if (r.data) std::memset(r.data, 0, r.entries * r.entry_bytes);
    }
    send_ok(id);
}

// Only the filter bounds and the armed flag are live here; the counters are constant zeros and
// both capacities are the fixed 262144.
void handle_fn_stats(int id, const char*) {
    const FnFilter& f = fn_filter();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"entry_total\":%llu,\"exit_total\":%llu,\"stack_top\":%d,"
                          "\"unmatched_returns\":%llu,\"stack_overflows\":%llu,\"tail_calls\":%llu,"
                          "\"entry_capacity\":%llu,\"exit_capacity\":%llu,\"filter_lo\":\"0x%08X\","
                          "\"filter_hi\":\"0x%08X\",\"active\":%d,\"direct_seen\":%llu,\"direct_no_cpu\":%llu,"
                          "\"direct_filtered\":%llu}\n",
                          id, 0ull, 0ull, 0, 0ull, 0ull, 0ull, ull(kRingCapacity), ull(kRingCapacity), f.lo, f.hi,
                          f.armed ? 1 : 0, 0ull, 0ull, 0ull);
}

void handle_fn_entry_dump(int id, const char* line) { send_empty_fn_dump(id, line, ServerRing::FunctionEntries, 640); }
void handle_fn_exit_dump(int id, const char* line) { send_empty_fn_dump(id, line, ServerRing::FunctionExits, 512); }

void handle_fn_entry_tail(int id, const char* line) {
    // count defaults to 64 and is held to 1..256. It only sizes the trial allocation, at most 256
    // * 512 + 256 = 131328 bytes.
    long long count = json_get_int(line, "count", 64);
    if (count < 1) count = 1;
    if (count > 256) count = 256;
    if (!has_ring(ServerRing::FunctionEntries)) return send_error(id, "not initialized");
    if (!work_area(static_cast<size_t>(count) * 512 + 256)) return send_error(id, "oom");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[],\"emitted\":%d}", id, 0ull, 0);
}
