/* Frame trace: one fixed-size record per stereo or local pair attempt, kept in a ring and
 * read back raw or as JSON, CSV or a Chrome trace. Emulator thread only. */
#ifndef VDZ_RENDER_GL_FRAME_TRACE_H
#define VDZ_RENDER_GL_FRAME_TRACE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

#define PSX_FRAME_TRACE_STAGES 29
#define PSX_FRAME_TRACE_TEXT 24
#define PSX_FRAME_TRACE_RING 4096

enum {
    PSX_FT_PUBLISHED = 0x1,
    PSX_FT_STALE = 0x2,
    PSX_FT_SHED = 0x4,
    PSX_FT_FAILED = 0x8,
    PSX_FT_XR_EMPTY = 0x10,
    PSX_FT_SCENE = 0x20,
    PSX_FT_IO = 0x40,
    PSX_FT_NO_TELEMETRY = 0x80,
    PSX_FT_BASELINE_REUSED = 0x100,
    PSX_FT_XR_REPEAT = 0x200,
};

/* Stages the eye transactions fill: begin, guest, end, restore of each eye. */
enum { PSX_FT_STAGE_EYE_BEGIN_L = 2, PSX_FT_STAGE_EYE_BEGIN_R = 6 };

typedef struct FrameTraceRecord {
    uint64_t seq;
    uint64_t open_ms;
    uint64_t guest_frame;
    uint64_t guest_cycle;
    uint64_t attempt;
    uint64_t pair_id;
    uint64_t pair_age_ms;
    uint32_t stages_us[PSX_FRAME_TRACE_STAGES];
    uint32_t shed;
    uint32_t shed_ms;
    uint32_t prims;
    uint32_t tex_prims;
    uint32_t prims_l;
    uint32_t prims_r;
    uint32_t tex_prims_l;
    uint32_t tex_prims_r;
    uint32_t cycles_l;
    uint32_t cycles_r;
    uint32_t vram_leaks;
    uint64_t tex_bytes;
    uint32_t xr_display_delta_us;
    uint32_t flags;
    int32_t eye_failed;
    uint8_t source;
    uint8_t xr_submit_fresh;
    uint8_t pad[2];
    char note[PSX_FRAME_TRACE_TEXT];
    char failure[PSX_FRAME_TRACE_TEXT];
} FrameTraceRecord;

typedef uint64_t (*PsxFrameTraceClock)(void);

PSX_BEGIN_DECLS

PSX_EXPORT void psx_frame_trace_configure_from_env(void);
PSX_EXPORT int psx_frame_trace_enabled(void);
PSX_EXPORT void psx_frame_trace_set_enabled(int on);
PSX_EXPORT void psx_frame_trace_set_clock(PsxFrameTraceClock clock);
PSX_EXPORT void psx_frame_trace_reset(void);

PSX_EXPORT int psx_frame_trace_open(void);
PSX_EXPORT void psx_frame_trace_add(uint32_t stage, uint32_t microseconds);
PSX_EXPORT void psx_frame_trace_ids(uint64_t guest_frame, uint64_t guest_cycle);
PSX_EXPORT void psx_frame_trace_attempt(uint64_t attempt, uint32_t shed_streak, uint32_t streak_ms);
PSX_EXPORT void psx_frame_trace_result(int published, uint64_t pair_id, int eye, const char* failure);
PSX_EXPORT void psx_frame_trace_source(uint32_t value);
PSX_EXPORT void psx_frame_trace_draw(uint32_t eye, uint32_t prims, uint32_t tex_prims);
PSX_EXPORT void psx_frame_trace_eye_cycles(uint32_t eye, uint32_t cycles);
PSX_EXPORT void psx_frame_trace_gpu(uint64_t bytes, uint32_t leaks);
PSX_EXPORT void psx_frame_trace_xr_cadence(uint32_t display_delta_us, int fresh);
PSX_EXPORT void psx_frame_trace_flag(uint32_t bits);
PSX_EXPORT void psx_frame_trace_note(const char* text);
PSX_EXPORT void psx_frame_trace_io(const char* text);
PSX_EXPORT void psx_frame_trace_session(const char* runtime, uint32_t target_period_us);
PSX_EXPORT void psx_frame_trace_commit(void);

PSX_EXPORT uint32_t psx_frame_trace_capacity(void);
PSX_EXPORT uint64_t psx_frame_trace_committed(void);
PSX_EXPORT uint64_t psx_frame_trace_dropped(void);
PSX_EXPORT uint64_t psx_frame_trace_missing(void);
/* The newest records (at most max), oldest first; returns how many were copied. */
PSX_EXPORT uint32_t psx_frame_trace_read(FrameTraceRecord* out, uint32_t max);
/* Each returns the length the whole text needs; a short buffer gets a NUL-terminated prefix. */
PSX_EXPORT int psx_frame_trace_to_json(char* buf, int size, uint32_t max);
PSX_EXPORT int psx_frame_trace_to_csv(char* buf, int size, uint32_t max);
PSX_EXPORT int psx_frame_trace_to_chrome_json(char* buf, int size, uint32_t max);
PSX_EXPORT void psx_frame_trace_flag_names(uint32_t flags, char* buf, int size);
PSX_EXPORT const char* psx_frame_trace_stage_name(uint32_t stage);

PSX_END_DECLS

#endif
