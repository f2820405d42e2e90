/* Trace and diagnostic hooks that the machine core and the loader report into.
 * Most are recorders the debug server serves; the ones marked empty do nothing in this build. */
#ifndef VDZ_DEBUG_DEBUG_HOOKS_H
#define VDZ_DEBUG_DEBUG_HOOKS_H

#include <stdint.h>

#include "machine/core/post_mortem.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint32_t g_debug_last_store_pc;
PSX_EXPORT extern uint32_t g_debug_current_func_addr;
PSX_EXPORT extern uint32_t g_ram_read_watch_active;
/* CPU context registered for debugging (null until a run starts). */
PSX_EXPORT extern CPUState* debug_cpu_ptr;

typedef void (*PsxCycleSampleHook)(uint64_t now, uint32_t periods);
PSX_EXPORT void guest_cycle_profile_install(void);

typedef void (*PsxInstructionHistogramFn)(uint32_t pc);
PSX_EXPORT void input_instruction_histogram_configure(PsxInstructionHistogramFn fn, int active);
PSX_EXPORT extern PsxInstructionHistogramFn g_input_instruction_histogram_fn;
PSX_EXPORT extern int g_input_instruction_histogram_active;

PSX_EXPORT int boot_state_replace_file(const char* temp_path, const char* final_path);
PSX_EXPORT int card_data_writes_check(uint32_t phys, uint32_t value, uint32_t width);
PSX_EXPORT uint64_t crash_trace_dispatch_seq_get(void);
PSX_EXPORT const uint32_t* crash_trace_dispatch_ring_get(void);
PSX_EXPORT uint64_t debug_server_input_route_consumed(void);
PSX_EXPORT void debug_server_log_restore_event(uint32_t kind, uint32_t pc, uint32_t mode);
PSX_EXPORT void debug_server_log_thread_event(uint32_t kind, CPUState* ctx, uint32_t a, uint32_t b, uint32_t c);
PSX_EXPORT void debug_server_wait_if_paused(int token);
PSX_EXPORT void debug_server_trace_dispatch(uint32_t pc, uint32_t kind);
PSX_EXPORT void debug_server_log_probe(uint32_t kind, uint32_t value);
PSX_EXPORT void debug_server_trace_mmio_read(uint32_t addr, uint32_t value, uint32_t width);
PSX_EXPORT void debug_server_trace_mmio_write(uint32_t addr, uint32_t value, uint32_t width);
PSX_EXPORT void debug_server_trace_ram_read_watch(uint32_t offset, uint32_t value);
PSX_EXPORT void device_trace_note(uint32_t line, uint32_t aux);
PSX_EXPORT void event_ring_record(uint32_t kind, uint32_t arg);
PSX_EXPORT void event_ring_record_aux(uint32_t kind, uint8_t sub, uint32_t value);
PSX_EXPORT void gpu_timeline_note(uint32_t kind, uint32_t a, uint32_t b);
PSX_EXPORT uint64_t host_span_begin(void);
PSX_EXPORT void host_span_end(uint32_t kind, uint64_t start_us, uint32_t value);
PSX_EXPORT int parity_trace_is_armed(void);
PSX_EXPORT void parity_trace_note_write(uint32_t phys, uint32_t width, uint32_t pc);
typedef uint32_t (*PsxParityReadFn)(void* context, uint32_t addr);
PSX_EXPORT void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t target_tcb,
                                    PsxParityReadFn read, void* context);
PSX_EXPORT void psx_interp_preload_counters(void* report, const void* counters, const void* miss_reasons);
PSX_EXPORT void psx_interp_preload_close(void* table, uint32_t entries, uint32_t stride, uint32_t text_start,
                                         uint32_t overlay_floor, uint64_t frame, void* report);
PSX_EXPORT void psx_publish_note(int site, uint32_t pc, uint32_t value);
PSX_EXPORT void psx_unknown_dispatch_record(uint32_t target, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1);
PSX_EXPORT void starvation_watchdog_check(void);
PSX_EXPORT void starvation_ring_pc_sample(void);

/* Rings the debug server serves. */
typedef struct PsxPublishNote {
    uint64_t seq;
    uint64_t cycle;
    uint64_t frame;
    int32_t site;
    uint32_t pc;
    uint32_t value;
    uint32_t dispatchable;
} PsxPublishNote;
PSX_EXPORT uint64_t psx_publish_note_seq(void);
PSX_EXPORT const PsxPublishNote* psx_publish_note_ring(void); /* 1,024 entries */

typedef struct PsxUnknownDispatchEntry {
    uint64_t seq;
    uint32_t target, phys, ra, a0, a1;
    uint64_t frame;
} PsxUnknownDispatchEntry;
PSX_EXPORT uint64_t psx_unknown_dispatch_seq(void);
PSX_EXPORT const PsxUnknownDispatchEntry* psx_unknown_dispatch_ring(void); /* 65,536 entries */

PSX_END_DECLS

#endif
