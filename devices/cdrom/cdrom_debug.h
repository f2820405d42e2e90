/* The drive's diagnostics as the debug server, the crash report and the replays read
 * them: the event trace, the command and sector histories, per-sector timing records,
 * read bursts, counters, warm routes and the post-load boost. Rings are fixed arrays
 * with a 64-bit running total; getters take a caller record, zero it first and ignore
 * null. */
#ifndef VDZ_DEVICES_CDROM_CDROM_DEBUG_H
#define VDZ_DEVICES_CDROM_CDROM_DEBUG_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

#define CDROM_TRACE_SIZE 65536u
#define CDROM_COMMAND_HISTORY_SIZE 8192u
#define CDROM_SECTOR_HISTORY_SIZE 8192u
#define CDROM_TIMING_SIZE 4096u
#define CDROM_BURST_SIZE 128u
#define CDROM_SECTOR_HISTORY_BYTES 128u

/* One drive event: kind is an ASCII letter ('R' port read, 'W' port write, 'Q' queued,
 * 'C' issued, 'I' interrupt set, 'F' raised, 'S' sector stored, ...). */
typedef struct CdromTraceRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t ra;
    uint32_t a;
    uint32_t value;
    uint32_t func;
    uint32_t last_store_pc;
    uint32_t frame;
    uint32_t i_stat;
    uint8_t kind, width, index, status, enable, flag;
    uint8_t param_count, response_pos, response_len;
    uint8_t fifo_unread, request, mode, pending_cmd, pending, reading, stream_cmd;
    int32_t fifo_pos;
    int32_t fifo_count;
    int32_t pending_delay;
    int32_t read_delay;
} CdromTraceRecord;

/* What the reference Play computed; cleared by every Play. */
typedef struct CdromPlayRecord {
    uint64_t cycle, computed_due_cycle, head_due_cycle;
    int32_t origin_lba, target_lba, head_lba, head_target_lba;
    uint32_t lower_bound_cycles, jitter_cycles, delay_cycles;
    uint32_t random_cursor_before, random_cursor_after, random_calls_before, random_calls_after;
    uint8_t valid, new_seek, requested_track, motor, paused, mode, was_playing, was_seeking, setloc_pending, head_valid;
    uint8_t pad[2];
} CdromPlayRecord;

typedef struct CdromCommandRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t frame, func, last_store_pc, i_stat;
    uint8_t kind; /* 'Q' queued, 'C' issued */
    uint8_t command;
    uint8_t param_count;
    uint8_t params[16];
    uint8_t status, request, enable, flag, mode;
    uint8_t setloc_m, setloc_s, setloc_f, cur_m, cur_s, cur_f;
    uint8_t stream_cmd, reading, pending, pending_cmd, queued_cmd, busy, reference_clock;
    int32_t tape_cursor;
    int32_t draw_count;
    CdromPlayRecord play;
    uint8_t response_len;
    uint8_t response[16];
} CdromCommandRecord;

typedef struct CdromSectorRecord {
    uint64_t seq;
    int32_t lba;
    int32_t length;
    uint32_t frame;
    uint8_t mode_at_read, header_state, header_mode, file, channel, submode, coding;
    uint8_t stored, played_xa, skipped; /* a resident completion: stored = 1 (resident), header packed in played_xa.. */
    uint8_t kept;
    uint8_t bytes[CDROM_SECTOR_HISTORY_BYTES];
} CdromSectorRecord;

/* flags: 0x01 delivered, 0x02 refilled during DMA, 0x04 pended, 0x08 lost, 0x10 interrupt
 * armed, 0x20 exposed to the interrupt controller. */
typedef struct CdromTimingRecord {
    uint64_t seq;
    uint64_t scheduled, actual, armed, exposed;
    uint32_t frame;
    int32_t lba;
    uint8_t flags;
} CdromTimingRecord;

typedef struct CdromBurst {
    int32_t first_frame, last_frame;
    uint64_t start_ms, last_ms;
    int32_t sectors, rate, divisor;
} CdromBurst;

typedef struct CdromLastSectorInfo {
    int32_t fifo_unread, fifo_pos, fifo_count;
    int32_t delivered_lba, delivered_length;
    uint32_t frame;
    uint8_t mode_at_read, header_state;
} CdromLastSectorInfo;

/* Getters. */
PSX_EXPORT int32_t cdrom_get_stream_start_lba(void);
PSX_EXPORT int cdrom_fmv_stream_pending(void);
PSX_EXPORT int cdrom_data_load_read_now(void);
PSX_EXPORT int cdrom_data_read_active(void);
PSX_EXPORT int cdrom_xa_mode_enabled(void);
PSX_EXPORT uint32_t cdrom_get_bursts(CdromBurst* out, uint32_t n);
PSX_EXPORT uint32_t cdrom_get_burst_total(void);
PSX_EXPORT void cdrom_silent_read_stats(uint64_t* starts, uint64_t* restarts_without_sector, uint64_t* longest_run);

/* Timing records and their statistics window. */
PSX_EXPORT void cdrom_timing_reset(void);
PSX_EXPORT uint64_t cdrom_timing_total(void);
PSX_EXPORT int cdrom_timing_record(uint64_t seq, CdromTimingRecord* out);
PSX_EXPORT int cdrom_timing_stats_json(char* buffer, uint32_t size);

/* Rings: the base (oldest first by sequence) and the running total. */
PSX_EXPORT uint64_t cdrom_debug_get_trace(const CdromTraceRecord** out);
PSX_EXPORT uint64_t cdrom_debug_get_command_history(const CdromCommandRecord** out);
PSX_EXPORT uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord** out);
PSX_EXPORT void cdrom_debug_clear_trace(void);
PSX_EXPORT void cdrom_debug_clear_command_history(void);
PSX_EXPORT void cdrom_debug_clear_sector_history(void);
/* Up to length bytes of the last sector from offset; 0 past the delivered length. */
PSX_EXPORT uint32_t cdrom_debug_copy_last_sector(uint32_t offset, uint32_t length, uint8_t* buffer,
                                                 CdromLastSectorInfo* info);

/* Warm routes: a sequence of Setloc targets the title is known to load in order, served
 * at rate sectors per 564480 cycles while the guest follows it. */
PSX_EXPORT void cdrom_register_warm_route(int32_t arm_lba, const int32_t* lbas, int32_t count, int32_t rate);
PSX_EXPORT void cdrom_warm_route_set_enabled(int enabled);
PSX_EXPORT int cdrom_warm_route_stats_json(char* buffer, uint32_t size);

/* The post-load boost: for 180 vblanks after a state load, outstanding waits are capped
 * at 4096 cycles. */
PSX_EXPORT void cdrom_accelerate_after_savestate(void);
PSX_EXPORT void cdrom_apply_savestate_delay_caps(int log);
PSX_EXPORT void cdrom_savestate_boost_vblank(void);
PSX_EXPORT int cdrom_savestate_cd_wait_active(void);
PSX_EXPORT int32_t cdrom_savestate_boost_vblanks_remaining(void);

/* How often a pending drive interrupt was replaced by a new one, with the interrupt numbers
 * and frames of the first and last time. Exported for code loaded into the process;
 * nothing in the runtime writes them. */
PSX_EXPORT extern uint32_t g_cd_overwrite_count;
PSX_EXPORT extern uint32_t g_cd_overwrite_first_prev, g_cd_overwrite_first_new, g_cd_overwrite_first_frame;
PSX_EXPORT extern uint32_t g_cd_overwrite_last_prev, g_cd_overwrite_last_new, g_cd_overwrite_last_frame;

PSX_END_DECLS

#endif
