// Stand-in for the debug tools the server does not serve yet: input overrides and routes,
// the read watch, the trace and event rings, the crash trace's dispatch ring, the card records and the toggle keys. Nothing is recorded and nothing waits. The debug
// tools replace this file as a whole.
#include <cstdio>

#include "codegen/seams/debug.h"
#include "debug/crash_trace.h"
#include "debug/debug_hooks.h"
#include "debug/debug_server.h"
#include "devices/seams/debug.h"
#include "machine/core/post_mortem.h"
#include "machine/seams/debug.h"

extern "C" {

// Input overrides and routes, and the frame record's read watch.
uint16_t debug_server_update_poll(int, uint16_t buttons, int) { return buttons; }
uint64_t debug_server_input_route_consumed(void) { return 0; }
void debug_server_trace_ram_read_watch(uint32_t, uint32_t) {}

int psx_debug_toggle_key(int, char* buffer, int size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "unavailable (debug tools not built)");
    return 0;
}

// Traces and rings.
void bios_phase_report_install(void) {}
uint64_t crash_trace_dispatch_seq_get(void) { return 0; }
const uint32_t* crash_trace_dispatch_ring_get(void) { return nullptr; }
void device_trace_note(uint32_t, uint32_t) {}
void event_ring_record(uint32_t, uint32_t) {}
void event_ring_record_aux(uint32_t, uint8_t, uint32_t) {}
void gpu_timeline_note(uint32_t, uint32_t, uint32_t) {}
int parity_trace_is_armed(void) { return 0; }
void parity_trace_note_write(uint32_t, uint32_t, uint32_t) {}
void parity_trace_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, PsxParityReadFn, void*) {}

// Memory card records.
int card_data_writes_check(uint32_t, uint32_t, uint32_t) { return 0; }
void card_data_writes_arm(uint32_t, uint32_t, uint32_t, uint32_t) {}
void card_read_summary_record(uint32_t, uint8_t, uint16_t, uint8_t, uint8_t, const uint8_t*) {}

} // extern "C"
