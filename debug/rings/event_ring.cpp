#include "debug/rings/event_ring.h"

#include <cinttypes>
#include <cstring>
#include <string>

#include "codegen/loader/loader_diagnostics.h"
#include "config/file_replace.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/zero_pages.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/interrupts/interrupt_controller.h"

namespace {

constexpr uint32_t kRing = PSX_EVENT_RING;
constexpr int kEntryMax = 512;
constexpr int kDefaultJsonCount = 256;
// The JSON dump starts no entry closer than this to the buffer's end.
constexpr int kJsonReserve = 600;

PsxEventRecord s_ring[kRing];
uint64_t s_total = 0;

uint64_t held() { return s_total < kRing ? s_total : kRing; }

int format_entry(char* out, const PsxEventRecord& r) {
    return std::snprintf(out, kEntryMax,
                         "{\"seq\":%" PRIu64 ",\"cycle\":%" PRIu64
                         ",\"kind\":\"%s\",\"mode\":\"%s\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"ovl\":\"0x%08X\","
                         "\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"detail\":%u,\"aux\":\"0x%08X\"}",
                         r.seq, r.cycle, event_ring_kind_name(r.kind), event_ring_mode_name(r.mode), r.pc, r.func,
                         r.ovl, r.istat, r.imask, static_cast<unsigned>(r.detail), r.aux);
}

// The held records, oldest first, as the dumps to a file write them.
std::string held_array(int* count) {
    const uint64_t n = held();
    std::string text;
    text.reserve(static_cast<size_t>(n) * 240 + 4);
    text += '[';
    char entry[kEntryMax];
    for (uint64_t i = 0; i < n; ++i) {
        if (i) text += ",\n";
        const int len = format_entry(entry, s_ring[(s_total - n + i) % kRing]);
        text.append(entry, static_cast<size_t>(len < kEntryMax ? len : kEntryMax - 1));
    }
    text += "]\n";
    *count = static_cast<int>(n);
    return text;
}

} // namespace

extern "C" {

void event_ring_record_aux(uint32_t kind, uint8_t detail, uint32_t aux) {
    PsxEventRecord& r = s_ring[s_total % kRing];
    r.seq = s_total++;
    r.cycle = psx_get_cycle_count();
    r.pc = g_debug_last_store_pc;
    r.func = g_debug_current_func_addr;
    r.ovl = overlay_loader_get_inprogress();
    r.istat = i_stat;
    r.imask = i_mask;
    r.aux = aux;
    r.kind = static_cast<uint16_t>(kind);
    r.detail = detail;
    r.mode = r.ovl ? 2 : dirty_ram_interp_is_active() ? 3 : 1;
}

void event_ring_record(uint32_t kind, uint32_t detail) { event_ring_record_aux(kind, static_cast<uint8_t>(detail), 0); }

void event_ring_clear(void) {
    s_total = 0;
    psx::zero_pages(s_ring, sizeof s_ring);
}

uint64_t event_ring_total(void) { return s_total; }

int event_ring_dump_stream(FILE* file) {
    if (!file) return -1;
    int count = 0;
    const std::string text = held_array(&count);
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) return -1;
    return count;
}

int event_ring_dump_file(const char* path) {
    int count = 0;
    const std::string text = held_array(&count);
    // A dump that fails halfway must not leave a cut file where the last good one was.
    if (!psx::atomic_write_file(path ? path : "event_ring.json", text, nullptr)) return -1;
    return count;
}

int event_ring_dump_json(char* buffer, int size, int count) {
    if (!buffer || size <= 0) return 0;
    int len = std::snprintf(buffer, static_cast<size_t>(size), "{\"total\":%" PRIu64 ",\"events\":[", s_total);
    if (len < 0 || len + 3 > size) { // no room for the frame itself
        buffer[0] = '\0';
        return 0;
    }
    uint64_t n = count > 0 ? static_cast<uint64_t>(count) : kDefaultJsonCount;
    if (n > held()) n = held();
    for (uint64_t i = 0; i < n; ++i) {
        if (len >= size - kJsonReserve) break;
        if (i) buffer[len++] = ',';
        len += format_entry(buffer + len, s_ring[(s_total - n + i) % kRing]);
    }
    std::memcpy(buffer + len, "]}", 3);
    return len + 2;
}

const char* event_ring_kind_name(uint32_t kind) {
    static const char* const kNames[] = {"NONE",         "IRQ_DELIVER", "IRQ_GATE", "ISTAT_RAISE",
                                         "ISTAT_CHANGE", "DMA_KICK",    "DMA_DONE", "MODE",
                                         "DMA_SCHED",    "ENQ",         "DEQ"};
    return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "NONE";
}

const char* event_ring_mode_name(uint32_t mode) {
    static const char* const kNames[] = {"UNKNOWN", "STATIC", "NATIVE_OVERLAY", "INTERP"};
    return mode < sizeof kNames / sizeof kNames[0] ? kNames[mode] : "UNKNOWN";
}

} // extern "C"
