#include "debug/debug_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "codegen/seams/debug.h"
#include "machine/seams/frontend.h"

namespace {

constexpr uint32_t kPublishRing = 1024;
PsxPublishNote s_publish[kPublishRing];
uint64_t s_publish_seq = 0;

constexpr uint32_t kUnknownRing = 65536;
std::vector<PsxUnknownDispatchEntry>& unknown_ring() {
    static std::vector<PsxUnknownDispatchEntry> ring(kUnknownRing);
    return ring;
}
uint64_t s_unknown_seq = 0;
struct DistinctTarget {
    uint32_t phys;
    uint32_t count;
};
DistinctTarget s_unknown_targets[1024];

uint64_t s_span_epoch_us = 0;

uint64_t mono_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

} // namespace

extern "C" {

uint32_t g_debug_last_store_pc = 0;
uint32_t g_debug_current_func_addr = 0;
uint32_t g_ram_read_watch_active = 0;
CPUState* debug_cpu_ptr = nullptr;
PsxInstructionHistogramFn g_input_instruction_histogram_fn = nullptr;
int g_input_instruction_histogram_active = 0;

void guest_cycle_profile_install(void) {}

void input_instruction_histogram_configure(PsxInstructionHistogramFn fn, int active) {
    g_input_instruction_histogram_fn = fn;
    g_input_instruction_histogram_active = active;
}

int boot_state_replace_file(const char* temp_path, const char* final_path) {
    return temp_path && final_path && std::rename(temp_path, final_path) == 0;
}

int card_data_writes_check(uint32_t, uint32_t, uint32_t) { return 0; }
void card_data_writes_arm(uint32_t, uint32_t, uint32_t, uint32_t) {}
void card_read_summary_record(uint32_t, uint8_t, uint16_t, uint8_t, uint8_t, const uint8_t*) {}
void starvation_ring_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t) {}
uint16_t debug_server_update_poll(int, uint16_t buttons, int) { return buttons; }
uint64_t crash_trace_dispatch_seq_get(void) { return 0; }
const uint32_t* crash_trace_dispatch_ring_get(void) { return nullptr; }
uint64_t debug_server_input_route_consumed(void) { return 0; }
void debug_server_log_restore_event(uint32_t, uint32_t, uint32_t) {}
void debug_server_log_thread_event(uint32_t, CPUState*, uint32_t, uint32_t, uint32_t) {}
void debug_server_poll(int) {}
int debug_server_is_running(void) { return 0; }
int debug_server_port(void) { return 4370; }
void debug_server_wait_if_paused(int) {}
void debug_server_trace_dispatch(uint32_t, uint32_t) {}
void debug_server_log_probe(uint32_t, uint32_t) {}
void debug_server_trace_mmio_read(uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_mmio_write(uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_ram_read_watch(uint32_t, uint32_t) {}
void device_trace_note(uint32_t, uint32_t) {}
void event_ring_record(uint32_t, uint32_t) {}
void event_ring_record_aux(uint32_t, uint8_t, uint32_t) {}
void gpu_timeline_note(uint32_t, uint32_t, uint32_t) {}

uint64_t host_span_begin(void) {
    uint64_t now = mono_us();
    if (!s_span_epoch_us) s_span_epoch_us = now;
    return now - s_span_epoch_us;
}
void host_span_end(uint32_t, uint64_t, uint32_t) {}

int parity_trace_is_armed(void) { return 0; }
void parity_trace_note_write(uint32_t, uint32_t, uint32_t) {}
void parity_trace_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, PsxParityReadFn, void*) {}

void psx_publish_note(int site, uint32_t pc, uint32_t value) {
    PsxPublishNote& e = s_publish[s_publish_seq & (kPublishRing - 1)];
    e.seq = s_publish_seq++;
    e.cycle = 0;
    e.frame = s_frame_count;
    e.site = site;
    e.pc = pc;
    e.value = value;
    e.dispatchable = pc != 0 && pc != 0x80000048u;
}
uint64_t psx_publish_note_seq(void) { return s_publish_seq; }
const PsxPublishNote* psx_publish_note_ring(void) { return s_publish; }

void psx_unknown_dispatch_record(uint32_t target, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1) {
    auto& ring = unknown_ring();
    PsxUnknownDispatchEntry& e = ring[s_unknown_seq & (kUnknownRing - 1)];
    e = {s_unknown_seq++, target, phys, ra, a0, a1, s_frame_count};
    uint32_t h = (phys >> 2) & 1023;
    for (uint32_t i = 0; i < 1024; ++i) {
        DistinctTarget& t = s_unknown_targets[(h + i) & 1023];
        if (t.count == 0 || t.phys == phys) {
            t.phys = phys;
            ++t.count;
            break;
        }
    }
}
uint64_t psx_unknown_dispatch_seq(void) { return s_unknown_seq; }
const PsxUnknownDispatchEntry* psx_unknown_dispatch_ring(void) { return unknown_ring().data(); }

void starvation_watchdog_check(void) {}
void starvation_ring_pc_sample(void) {}

} // extern "C"
