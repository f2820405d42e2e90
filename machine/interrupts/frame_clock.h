/* VBlank, raster and field clocks, and the SPU sample events. */
#ifndef VDZ_MACHINE_INTERRUPTS_FRAME_CLOCK_H
#define VDZ_MACHINE_INTERRUPTS_FRAME_CLOCK_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_SPU_SAMPLE_PERIOD 768u
#define PSX_RASTER_WIRE_BYTES 80u
#define PSX_RASTER_SNAPSHOT_BYTES 92u
#define PSX_RASTER_SNAPSHOT_MAGIC 0x31525349u /* "ISR1" */

/* The raster clock; the same layout, little-endian, is its wire record. */
typedef struct PsxRasterState {
    uint64_t cycle;
    uint64_t rise_cycle;
    uint32_t fraction;
    uint32_t line_counter;
    uint32_t phase;
    uint32_t alternation;
    uint32_t line;
    uint32_t lines;
    uint32_t field;
    uint32_t display_mode;
    uint32_t display_start;
    uint32_t display_end;
    uint32_t in_vblank;
    uint32_t rises;
    uint32_t display_area_y;
    uint32_t display_line;
    uint32_t vram_line;
    uint32_t odd_line;
} PsxRasterState;

typedef void (*PsxMidframeAudioPump)(void);

/* Device generation: bumped at every device-service pass and every state load. */
PSX_EXPORT extern uint64_t g_psx_device_gen;

/* The SPU sample event's last cycle and its carry (0..767); spu_init zeroes both. */
PSX_EXPORT extern uint64_t spu_sample_last_cycle;
PSX_EXPORT extern uint64_t spu_sample_cycle_carry;

PSX_EXPORT extern uint64_t g_spu_sample_deadline_queries;
PSX_EXPORT extern uint64_t g_spu_sample_enabled_queries;
PSX_EXPORT extern uint64_t g_spu_sample_mode_rejects;
PSX_EXPORT extern uint64_t g_spu_sample_pump_null_rejects;
PSX_EXPORT extern uint64_t g_spu_sample_ctrl_rejects;
PSX_EXPORT extern uint64_t g_spu_sample_service_checks;
PSX_EXPORT extern uint64_t g_spu_sample_enabled_services;
PSX_EXPORT extern uint64_t g_spu_sample_raw_boundaries;
PSX_EXPORT extern uint64_t g_spu_sample_deferred_mismatches;
PSX_EXPORT extern uint64_t g_spu_sample_service_pumps;
PSX_EXPORT extern uint64_t g_spu_sample_last_query_phase;
PSX_EXPORT extern uint64_t g_spu_sample_last_query_delta;
PSX_EXPORT extern uint64_t g_spu_sample_last_service_phase;

/* The frame-clock half of interrupts_init: reads the comparison profiles (a bad one ends
 * the process with status 4) and resets the clock. Runs before the controller reset. */
PSX_EXPORT void interrupts_frame_clock_init(void);

PSX_EXPORT uint32_t interrupts_cycles_to_vblank(void);
/* As interrupts_cycles_to_vblank, except for a due edge the serial port holds: then the cycles
 * to the hold's end by time, which only the port's own events or a register access can bring
 * nearer (0 while a port change is still unseen, or on the cycle-by-cycle reference path). */
PSX_EXPORT uint32_t interrupts_cycles_to_vblank_release(void);
PSX_EXPORT void interrupts_advance_cycles(uint32_t cycles);
PSX_EXPORT void interrupts_service_scheduled_events(void);
PSX_EXPORT uint32_t psx_spu_sample_event_cycles_to_next(void);
PSX_EXPORT void psx_spu_sample_event_service(void);
PSX_EXPORT void psx_set_midframe_audio_pump(PsxMidframeAudioPump fn);
/* Guest cycles since the last VBlank edge. */
PSX_EXPORT uint32_t interrupts_cycles_since_vblank(void);
PSX_EXPORT uint32_t interrupts_get_cycles_since_vblank(void);
PSX_EXPORT void interrupts_set_cycles_since_vblank(uint32_t cycles);
PSX_EXPORT void interrupts_note_state_load(int has_raster_section);
/* Guest cycle at which the SIO activity sequence last changed. */
PSX_EXPORT uint64_t interrupts_sio_change_cycle(void);
/* Takes the SIO sequence anew with the current cycle as its change cycle (init and restores). */
PSX_EXPORT void interrupts_sio_seq_resync(void);

PSX_EXPORT void interrupts_raster_gp1(uint32_t word);
PSX_EXPORT int interrupts_raster_gpu_status(uint32_t* out);
PSX_EXPORT int interrupts_raster_comparison_active(void);
PSX_EXPORT int interrupts_field_comparison_active(void);
/* Cycles since VBlank, current frame length, field (-1 where the clock has none). */
PSX_EXPORT void interrupts_observer_field_state(uint32_t out[3]);
PSX_EXPORT void interrupts_raster_state_get(PsxRasterState* out);

PSX_EXPORT size_t interrupts_raster_wire_bytes(void);
PSX_EXPORT void interrupts_raster_wire_write(uint8_t* buf);
PSX_EXPORT int interrupts_raster_wire_read(const uint8_t* buf, size_t size);
PSX_EXPORT size_t interrupts_source_snapshot_bytes(void);
PSX_EXPORT void interrupts_source_snapshot_write(uint8_t* buf);
PSX_EXPORT int interrupts_source_snapshot_read(const uint8_t* buf, size_t size, int apply);
PSX_EXPORT int interrupts_raster_perturb(const char* name);
/* VBlank edges clear the per-frame interrupt check count. */
PSX_EXPORT void interrupts_note_vblank_edge(void);

PSX_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(PsxRasterState) == 80, "the raster wire record is 80 bytes");
#include <vector>
namespace psx {
/* The frame clock's half (32 bytes) of the interrupt timing record. */
void frame_clock_timing_write(uint8_t* buf);
void frame_clock_timing_read(const uint8_t* buf);
/* Interrupt checks made outside a handler since the last VBlank edge. */
void frame_clock_count_check();
uint32_t frame_clock_checks_since_vblank();
/* Test seam: one scripted device event `cycles` ahead of now (0xFFFFFFFF: none). When the
 * clock steps onto it, on_event runs (when set) and the event is gone. While armed, the
 * script replaces the clock's own VBlank edges, until frame_clock_test_reset. */
void frame_clock_test_arm_event(uint32_t cycles, void (*on_event)());
/* Sizes of the advances the device service made since the last reset. */
const std::vector<uint32_t>& frame_clock_test_steps();
void frame_clock_test_reset();
} // namespace psx
#endif

#endif
