/* What the machine needs of the debug server (implemented in debug/): trace and
 * diagnostic hooks it reports into, and the globals the server arms. */
#ifndef VDZ_MACHINE_SEAMS_DEBUG_H
#define VDZ_MACHINE_SEAMS_DEBUG_H

#include <stdint.h>

#include "machine/core/post_mortem.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#ifdef __cplusplus
#include "machine/core/sampled_word.h"
#endif
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint32_t g_debug_last_store_pc;
PSX_EXPORT extern uint32_t g_debug_current_func_addr;
PSX_EXPORT extern uint32_t g_ram_read_watch_active;
/* The last guest block and the last compiled function entered, for the samplers (the
 * debug server's call-entry hook writes the second; nothing in the runtime writes the first). */
PSX_EXPORT extern uint32_t g_psx_last_block;
#ifdef __cplusplus
PSX_EXPORT extern psx::SampledWord<uint32_t> g_psx_last_fn_entry;
#else
PSX_EXPORT extern uint32_t g_psx_last_fn_entry;
#endif
/* CPU context registered for debugging (null until a run starts). */
PSX_EXPORT extern CPUState* debug_cpu_ptr;

typedef void (*PsxInstructionHistogramFn)(uint32_t pc);
PSX_EXPORT extern PsxInstructionHistogramFn g_input_instruction_histogram_callback;
PSX_EXPORT extern int g_input_instruction_histogram_active;

PSX_EXPORT int card_data_writes_check(uint32_t phys, uint32_t value, uint32_t width);
PSX_EXPORT uint64_t crash_trace_dispatch_seq_get(void);
PSX_EXPORT const uint32_t* crash_trace_dispatch_ring_get(void);
PSX_EXPORT void debug_server_log_restore_event(uint32_t kind, uint32_t pc, uint32_t mode);
PSX_EXPORT void debug_server_log_thread_event(uint32_t kind, CPUState* ctx, uint32_t a, uint32_t b, uint32_t c);
PSX_EXPORT void debug_server_wait_if_paused(int token);
PSX_EXPORT void debug_server_trace_mmio_read(uint32_t addr, uint32_t value, uint32_t width);
PSX_EXPORT void debug_server_trace_mmio_write(uint32_t addr, uint32_t value, uint32_t width);
PSX_EXPORT void debug_server_trace_ram_read_watch(uint32_t offset, uint32_t value);
PSX_EXPORT void device_trace_note(uint32_t line, uint32_t aux);
PSX_EXPORT void event_ring_record(uint32_t kind, uint32_t arg);
PSX_EXPORT void event_ring_record_aux(uint32_t kind, uint8_t sub, uint32_t value);
PSX_EXPORT void gpu_timeline_note(uint32_t kind, uint32_t a, uint32_t b);
PSX_EXPORT int parity_trace_is_armed(void);
PSX_EXPORT void parity_trace_note_write(uint32_t phys, uint32_t width, uint32_t pc);
typedef uint32_t (*PsxParityReadFn)(void* context, uint32_t addr);
PSX_EXPORT void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t target_tcb,
                                    PsxParityReadFn read, void* context);
/* The interpreter run report's preload snapshot, taken at game entry: the interpreter's
 * five counters and the loader's 22 miss counters, then the PC table folded into it. */
PSX_EXPORT void psx_interp_preload_counters(void* report, const void* counters, const void* miss_reasons);
PSX_EXPORT void psx_interp_preload_close(void* table, uint32_t entries, uint32_t kernel_end, uint32_t text_start,
                                         uint32_t overlay_floor, uint64_t frame, void* report);
PSX_EXPORT void psx_publish_note(int site, uint32_t pc, uint32_t value);
PSX_EXPORT void psx_unknown_dispatch_record(uint32_t target, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1);
PSX_EXPORT void starvation_watchdog_check(void);
PSX_EXPORT void starvation_ring_pc_sample(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The machine's calls into the debug tools, through this table rather than the names so
 * the machine links without them; debug/machine_seams.cpp fills it at start-up. Until then
 * nothing is traced or recorded, no card write is watched and nothing pauses. */
struct MachineDebugSeams {
    PSX_SEAM(card_data_writes_check);
    PSX_SEAM(crash_trace_dispatch_seq_get);
    PSX_SEAM(crash_trace_dispatch_ring_get);
    PSX_SEAM(debug_server_log_restore_event);
    PSX_SEAM(debug_server_log_thread_event);
    PSX_SEAM(debug_server_wait_if_paused);
    PSX_SEAM(debug_server_trace_mmio_read);
    PSX_SEAM(debug_server_trace_mmio_write);
    PSX_SEAM(debug_server_trace_ram_read_watch);
    PSX_SEAM(device_trace_note);
    PSX_SEAM(event_ring_record);
    PSX_SEAM(event_ring_record_aux);
    PSX_SEAM(gpu_timeline_note);
    PSX_SEAM(parity_trace_is_armed);
    PSX_SEAM(parity_trace_note_write);
    PSX_SEAM(parity_trace_record);
    PSX_SEAM(psx_interp_preload_counters);
    PSX_SEAM(psx_interp_preload_close);
    PSX_SEAM(psx_publish_note);
    PSX_SEAM(psx_unknown_dispatch_record);
    PSX_SEAM(starvation_watchdog_check);
    PSX_SEAM(starvation_ring_pc_sample);
};
extern MachineDebugSeams machine_debug_seams;
} // namespace psx
#endif

#endif
