/* What the machine needs of the console's devices beyond what they attach (register
 * windows: machine/memory/io_ports.h; DMA ports: machine/dma/dma_ports.h; clock units:
 * machine/clock/clock_units.h): interrupt distances, frame-clock and interrupt-check
 * notifications, model queries and the video timing. Implemented in gpu/ and devices/. */
#ifndef VDZ_MACHINE_SEAMS_DEVICES_H
#define VDZ_MACHINE_SEAMS_DEVICES_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* GPU. */
PSX_EXPORT void gpu_vblank_tick(void);
PSX_EXPORT void gpu_vblank_flush_present(void);
PSX_EXPORT void gpu_vblank_clear_deferred_present(void);
PSX_EXPORT int gpu_video_standard_is_pal(void);
PSX_EXPORT int gpu_display_is_interlaced(void);
/* Correction switches the GTE's precision layer reads and keeps in step. */
PSX_EXPORT int gpu_render_projective_enabled(void);
PSX_EXPORT void gpu_texture_correction_set(int on);
PSX_EXPORT void gpu_pgxp_rederive_enable(void);
/* Cycle-timed source GPU model (off unless a comparison profile selects it). */
PSX_EXPORT int source_gpu_runtime_active(void);
/* Non-zero while the model runs: set by its bring-up, defined with the machine's tables so
 * the machine reads it at every block and timed load without a call. */
PSX_EXPORT extern uint32_t g_source_gpu_runtime_enabled;
/* Sectors of the mounted disc image the CD-ROM drive could not read (damaged CHD hunks, a
 * track file cut short): counted by the drive, read by the fatal dispatch report, which then
 * blames the disc rather than the compiled code. */
PSX_EXPORT extern uint32_t g_psx_disc_unreadable_sectors;
/* A DMA register write under the model: the model catches up to now first. */
PSX_EXPORT void source_gpu_runtime_dma_write(void);
/* What the CPU step boundary does at the model's frame returns: the return waiting for the
 * boundary, the service loop up to a cycle (0 when it lies before the last service), the
 * return's own service steps and count, and the return copies. */
PSX_EXPORT uint32_t source_gpu_runtime_return_pending(void);
PSX_EXPORT int source_gpu_service_to(uint64_t t);
PSX_EXPORT void source_gpu_runtime_finish_return(uint64_t cycle);
PSX_EXPORT void source_gpu_runtime_rederive_returns(void);
/* A BLTZ outcome the model latched for the branch at `pc`, consumed once: 1 and *taken
 * when there is one. */
PSX_EXPORT int source_gpu_runtime_take_bltz(uint32_t pc, int* taken);
/* The model's return counter: frame returns taken at CPU boundaries. */
PSX_EXPORT uint32_t source_gpu_runtime_return_count(void);
/* Device histories of a comparison run (implemented in devices/), probed at CPU boundaries. */
PSX_EXPORT void source_device_history_probe(uint32_t return_number);
/* Video timing of the machine, set by the GPU's video standard (gpu/video_timing.cpp) and
 * defined with the machine's tables: NTSC until a standard is chosen. */
PSX_EXPORT extern uint32_t g_psx_vblank_cycles;
PSX_EXPORT extern uint32_t g_psx_hblank_cycles;
PSX_EXPORT extern uint32_t g_psx_lines_per_frame;

/* CD-ROM drive. */
PSX_EXPORT uint32_t cdrom_cycles_to_irq(uint32_t irq_mask);
/* Nonzero while the drive is reading data for the game (a load the guest waits on). */
PSX_EXPORT int cdrom_load_in_progress(void);
PSX_EXPORT void cdrom_notify_game_started(void);
/* The drive's register snapshot, for diagnostics (the DMA history reads it). */
typedef struct CdromDebugSnapshot {
    uint64_t trace_count;
    uint8_t index, status, request, enable, flag, mode;
    uint8_t setloc_minute, setloc_second, setloc_frame;
    uint8_t pending_command, queued_command, busy, queued_param_count;
    int32_t has_disc; /* a disc is mounted and the lid is closed */
    int32_t param_count, response_pos, response_len;
    int32_t fifo_pos, fifo_unread, fifo_count;
    int32_t reading, minute, second, frame;
    uint8_t stream_command, filter_file, filter_channel, muted;
    int32_t read_delay, presentation_delay, pending, pending_delay, pending_armed, speed_divisor;
    int32_t i_stat, delivered_lba, delivered_length, delivered_frame;
    uint8_t mode_at_read, header_state;
    uint64_t pended, lost, fifo_misses, overwritten_unread, holds, held_cycles;
    uint8_t data_ready_pending;
} CdromDebugSnapshot;
PSX_EXPORT void cdrom_debug_snapshot(CdromDebugSnapshot* out);

/* Serial port. */
PSX_EXPORT uint32_t sio_cycles_to_irq(uint32_t irq_mask);
PSX_EXPORT void sio_tick(uint32_t cycles);
PSX_EXPORT uint32_t sio_get_seq(void);
PSX_EXPORT int sio_card_protocol_active(void);
PSX_EXPORT void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);

/* Sound processor. */
PSX_EXPORT uint32_t spu_ctrl_read(void);

/* Motion decoder: whether its reference timing model is selected. */
PSX_EXPORT int mdec_source_active(void);
/* Runs the reference model for that many elapsed cycles. */
PSX_EXPORT void mdec_source_advance(uint32_t cycles);
/* One output word for channel 1 and the row adjustment (in words) of where it belongs. */
PSX_EXPORT uint32_t mdec_source_dma_read(int32_t* adjustment);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Idle answer of an interrupt distance: none is coming. */
uint32_t seam_no_interrupt(uint32_t irq_mask);

/* The machine's calls into the console's devices beyond their ports, through this table
 * rather than the names so the machine links without them. devices/machine_seams.cpp fills
 * it at start-up and again from each device's attach, which a program of the static layers
 * calls (an archive member nothing names is not linked in). Until then no device raises an
 * interrupt, the drive loads nothing and no card talks. */
struct MachineDevicesSeams {
    decltype(&::cdrom_cycles_to_irq) cdrom_cycles_to_irq = seam_no_interrupt;
    PSX_SEAM(cdrom_load_in_progress);
    PSX_SEAM(cdrom_notify_game_started);
    PSX_SEAM(cdrom_debug_snapshot);
    decltype(&::sio_cycles_to_irq) sio_cycles_to_irq = seam_no_interrupt;
    PSX_SEAM(sio_tick);
    PSX_SEAM(sio_get_seq);
    PSX_SEAM(sio_card_protocol_active);
    PSX_SEAM(sio_card_handoff_on_imask);
    PSX_SEAM(spu_ctrl_read);
    PSX_SEAM(mdec_source_active);
    PSX_SEAM(mdec_source_advance);
    PSX_SEAM(mdec_source_dma_read);
    PSX_SEAM(source_device_history_probe);
};
extern MachineDevicesSeams machine_devices_seams;

/* The machine's calls into the GPU, through this table for the same reason.
 * gpu/machine_seams.cpp fills it at start-up and again from the GPU's attach and the
 * cycle-timed model's bring-up. Until then no frame is presented, the display is NTSC and
 * progressive, no correction is kept in step and the cycle-timed model is off. */
struct MachineGpuSeams {
    PSX_SEAM(gpu_vblank_tick);
    PSX_SEAM(gpu_vblank_flush_present);
    PSX_SEAM(gpu_vblank_clear_deferred_present);
    PSX_SEAM(gpu_video_standard_is_pal);
    PSX_SEAM(gpu_display_is_interlaced);
    PSX_SEAM(gpu_render_projective_enabled);
    PSX_SEAM(gpu_texture_correction_set);
    PSX_SEAM(gpu_pgxp_rederive_enable);
    PSX_SEAM(source_gpu_runtime_dma_write);
    PSX_SEAM(source_gpu_runtime_return_pending);
    PSX_SEAM(source_gpu_service_to);
    PSX_SEAM(source_gpu_runtime_finish_return);
    PSX_SEAM(source_gpu_runtime_rederive_returns);
    PSX_SEAM(source_gpu_runtime_take_bltz);
    PSX_SEAM(source_gpu_runtime_return_count);
};
extern MachineGpuSeams machine_gpu_seams;
/* What source_gpu_runtime_active answers. */
inline bool source_gpu_runtime_on() { return g_source_gpu_runtime_enabled != 0; }
} // namespace psx
#endif

#endif
