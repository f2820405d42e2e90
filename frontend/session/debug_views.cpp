// The disc tray's log and the load-transition ring as the debug server prints them; the
// records stay the front end's own.
#include <cstdarg>
#include <cstdio>

#include "debug/seams/frontend.h"
#include "frontend/present/present_records.h"
#include "frontend/session/disc_tray.h"

namespace {

// Appends formatted text to a caller's buffer. used stays at or below size - 1, and once the
// buffer is full further calls do nothing, so long output is cut but still terminated.
struct Out {
    char* buf;
    size_t size;
    size_t used = 0;
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (used + 1 >= size) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf + used, size - used, fmt, ap);
        va_end(ap);
        // vsnprintf answers the length it wanted, not what it wrote. With size 10, used 6 and n 8,
        // the sum 14 does not fit, so used becomes 9, the terminator's place.
        if (n > 0) used = used + static_cast<size_t>(n) < size ? used + static_cast<size_t>(n) : size - 1;
    }
};

} // namespace

uint64_t psx_debug_disc_tray_total(int* last_result) {
    const PsxDiscTrayLogEntry* log = nullptr;
    const uint64_t total = psx_disc_tray_log(&log);
    // The newest entry is number total - 1; with 33 written it sits in slot 0.
    if (last_result) *last_result = total && log ? log[(total - 1) % PSX_DISC_TRAY_LOG_SIZE].result : 0;
    return total;
}

// Writes two JSON members without enclosing braces, which the caller has to supply. Output cut by
// a small buffer is not complete JSON.
int psx_debug_disc_tray_log_json(char* buffer, size_t size) {
    if (!buffer || !size) return 0;
    buffer[0] = '\0';
    const PsxDiscTrayLogEntry* log = nullptr;
    const uint64_t total = psx_disc_tray_log(&log);
    Out o{buffer, size};
    o.add("\"total\":%llu,\"events\":[", static_cast<unsigned long long>(total));
    // After 40 entries the ring holds numbers 8 to 39, so the walk starts at 8.
    const uint64_t first = total > PSX_DISC_TRAY_LOG_SIZE ? total - PSX_DISC_TRAY_LOG_SIZE : 0;
    for (uint64_t n = first; log && n < total; ++n) {
        const PsxDiscTrayLogEntry& e = log[n % PSX_DISC_TRAY_LOG_SIZE];
        o.add("%s{\"seq\":%llu,\"cycle\":%llu,\"origin\":\"%s\",\"requested\":%d,\"from\":%d,\"to\":%d,\"result\":\"%s\","
              "\"rewind_dropped\":%d}",
              n == first ? "" : ",", static_cast<unsigned long long>(e.sequence), static_cast<unsigned long long>(e.cycles),
              psx_disc_tray_origin_name(e.origin), e.requested, e.before, e.after, psx_disc_tray_result_name(e.result),
              e.discarded);
    }
    o.add("]");
    return static_cast<int>(o.used);
}

int psx_debug_load_transitions_json(char* buffer, size_t size, int count) {
    if (!buffer || !size) return 0;
    buffer[0] = '\0';
    const uint64_t total = load_transition_total();
    Out o{buffer, size};
    o.add("\"total\":%llu,\"edges\":[", static_cast<unsigned long long>(total));
    // A count of zero or less still asks for the newest record.
    const uint64_t want = count > 0 ? static_cast<uint64_t>(count) : 1;
    const uint64_t first = total > want ? total - want : 0;
    // The comma follows what was printed, not n, because the first records may be skipped.
    bool any = false;
    for (uint64_t n = first; n < total; ++n) {
        LoadTransitionRecord r = {};
        if (!load_transition_get(n, &r)) continue; // no longer held
        o.add("%s{\"seq\":%llu,\"frame\":%u,\"host_ms\":%u,\"read\":%u,\"load\":%u,\"turbo\":%u,\"load_run\":%u}",
              any ? "," : "", static_cast<unsigned long long>(n), r.frame, r.ticks_ms, r.cd_data_read_active, r.loading,
              r.load_acceleration, r.window_reads);
        any = true;
    }
    o.add("]");
    return static_cast<int>(o.used);
}
