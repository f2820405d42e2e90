// The CPU trace commands. Only the thread context ring is recorded (by the scheduler);
// the restore, thread, status-register and probe traces have no recorder, so their
// commands answer their empty shapes for clients written against the whole protocol.
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "machine/kernel/scheduler.h"

namespace {

// The count clamp, the reported availability and the slot arithmetic in the ring dump all use this
// value, so it must equal the real length of g_thread_ctx_ring.
constexpr uint64_t kThreadCtxCapacity = 256;
constexpr unsigned kStatusTraceCapacity = 262144;

} // namespace

// Sends the newest entries, oldest first, as one line. The sequence counter is the number the next
// entry will get: with a total of 300 and a count of 64, s runs from 236 to 299, which reads slots
// 236 to 255 and then 0 to 43.
void handle_thread_ctx_ring(int id, const char* line) {
    long long count = psx::debug::json_get_int(line, "count", 64);
    // A negative count becomes an empty list, not an error. It has to be caught before the
    // unsigned cast, which would turn -1 into a huge number.
    if (count < 0) count = 0;
    if (count > static_cast<long long>(kThreadCtxCapacity)) count = kThreadCtxCapacity;
    const uint64_t total = g_thread_ctx_ring_seq;
    // n never exceeds total, so total - n cannot wrap below zero; with 10 entries recorded and 64
    // asked for, n is 10.
    const uint64_t n = static_cast<uint64_t>(count) < total ? static_cast<uint64_t>(count) : total;
    std::string text;
    // 240 bytes an entry is only an estimate that saves reallocations; the string still grows if
    // the entries need more.
    text.reserve(n * 240 + 256);
    char item[320];
    std::snprintf(item, sizeof item, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
                  static_cast<unsigned long long>(total),
                  static_cast<unsigned long long>(total < kThreadCtxCapacity ? total : kThreadCtxCapacity));
    text += item;
    for (uint64_t s = total - n; s < total; ++s) {
        const PsxThreadCtxEntry& e = g_thread_ctx_ring[s % kThreadCtxCapacity];
        std::snprintf(item, sizeof item,
                      "%s{\"seq\":%u,\"frame\":%u,\"op\":\"%s\",\"tcb\":\"0x%08X\",\"resume_pc\":\"0x%08X\","
                      "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\"}",
                      s == total - n ? "" : ",", e.seq, e.frame, e.op ? "restore" : "save", e.tcb, e.resume_pc, e.sp,
                      e.ra, e.sr, e.epc);
        text += item;
    }
    text += "]}\n";
    debug_server_send_line(text.c_str());
}

void handle_restore_trace(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[]}", id, 0ull, 0ull);
}

void handle_restore_trace_window(int id, const char* line) {
    // The default of -1 doubles as the mark for an absent key, so a negative byte_seq is answered
    // as missing too.
    const long long byte_seq = psx::debug::json_get_int(line, "byte_seq", -1);
    if (byte_seq < 0) return psx::debug::send_error(id, "missing byte_seq");
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"entries\":[],"
        "\"emitted\":%d}",
        id, 0ull, 0ull, static_cast<int>(byte_seq), 0);
}

void handle_thread_trace(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[],\"emitted\":%d,"
        "\"oldest_seq\":%llu}",
        id, 0ull, 0ull, 0, 0ull);
}

void handle_sreg_trace_dump(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,"
        "\"entries\":[],\"emitted\":%d}",
        id, 0ull, 0ull, 0ull, 0);
}

void handle_sreg_trace_find(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}", id);
}

void handle_sreg_trace_stats(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"capacity\":%u}", id, 0ull, 0ull,
                          kStatusTraceCapacity);
}

// The reply goes out in two sends: the first leaves the entries array open and the second closes
// it, so both are needed for valid JSON.
void handle_probe_trace(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, 0ull, 0ull);
    debug_server_send_line("]}\n");
}

// The four clears only acknowledge the request, as there is no data behind them to empty.
void handle_restore_trace_clear(int id, const char*) { send_ok(id); }
void handle_thread_trace_clear(int id, const char*) { send_ok(id); }
void handle_sreg_trace_clear(int id, const char*) { send_ok(id); }
void handle_probe_clear(int id, const char*) { send_ok(id); }
