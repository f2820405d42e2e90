/* The crossing probe: counts calls between interpreted and compiled code at watched PCs,
 * per frame, and stops the run when a frame's crossings exceed the armed threshold. */
#ifndef VDZ_MACHINE_CPU_CROSSING_PROBE_H
#define VDZ_MACHINE_CPU_CROSSING_PROBE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_XPROBE_WATCH_CAP 32u

PSX_EXPORT extern uint32_t g_xprobe_frame_trip;
PSX_EXPORT extern uint32_t g_xprobe_stk_kb;
PSX_EXPORT extern uint32_t g_xprobe_warmup;
/* Nesting of interpreted and compiled code, kept by the overlay loader's probed calls. */
PSX_EXPORT extern int32_t g_mixed_depth;

/* Operation codes of a note. */
enum PsxXprobeOp { PSX_XOP_JAL = 0, PSX_XOP_JALR, PSX_XOP_JR, PSX_XOP_J, PSX_XOP_DD, PSX_XOP_BR, PSX_XOP_RES };

PSX_EXPORT void dirty_ram_xprobe_arm(uint32_t frame_trip, uint32_t stk_kb, uint32_t warmup);
/* Numbers separated by tab, space, comma or semicolon, up to the first token that is not one;
 * returns how many were armed. */
PSX_EXPORT int dirty_ram_xprobe_watch_set(const char* text);
PSX_EXPORT int dirty_ram_xprobe_watch_get(uint32_t i, uint32_t* out);
PSX_EXPORT uint32_t dirty_ram_xprobe_watch_count(void);
/* Whether pc is watched; the first call loads the list from PSX_XPROBE_WATCH. */
PSX_EXPORT int g_xprobe_watch(uint32_t pc);
/* 1 once the watch list is known to be empty (no note can record anything), else 0: a caller
 * that makes a note on every call tests this before paying for the call. */
PSX_EXPORT extern uint32_t g_xprobe_unwatched;
PSX_EXPORT void dirty_ram_xprobe_call_note(CPUState* ctx, uint32_t pc, uint32_t op, int is_return);
PSX_EXPORT int dirty_ram_xprobe_json(char* buf, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
void crossing_probe_reset_for_tests();
} // namespace psx
#endif

#endif
