/* Backdrops widened with the view: the x a game stores at a backdrop-x site, and the
 * origin or size at the automatic backdrop sites the interpreter finds, moved outwards so
 * that 2D backgrounds cover the wider picture; every change is noted in a ring for the
 * diagnostics. */
#ifndef VDZ_ENHANCE_BACKDROP_H
#define VDZ_ENHANCE_BACKDROP_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Whether automatic backdrop handling applies now. */
PSX_EXPORT int psx_ws_backdrop_preload(void);
/* The half word stored at a backdrop-x site. */
PSX_EXPORT int32_t psx_ws_backdrop_x(int32_t value);
/* The value at an automatic backdrop site: kind 1 moves left, kind 2 right. */
PSX_EXPORT int32_t psx_ws_backdrop_value(int32_t value, int32_t kind2, int32_t extent);
/* -2 adaptive when set, 0 (fixed, no shift) when cleared. */
PSX_EXPORT void gpu_ws_set_adaptive_backdrop_preload(int on);
/* Any other mode: negative pins values to their extremes, 0 or more shifts by that much. */
PSX_EXPORT void gpu_ws_set_backdrop_margin_mode(int mode);
PSX_EXPORT int gpu_ws_backdrop_margin_mode(void);
/* The backdrop's guest address range and the source range it was copied from; this build
 * tracks neither, so all four read 0. */
PSX_EXPORT void gpu_ws_backdrop_ranges(uint32_t* bd_lo, uint32_t* bd_hi, uint32_t* src_lo, uint32_t* src_hi);

typedef struct WsBackdropRingEntry {
    uint32_t frame, pc;
    int32_t value_in, value_out;
    uint32_t base_address, display_list;
    uint32_t kind;
    int32_t extent;
    int32_t ext, cam, cnt;
} WsBackdropRingEntry;
#define WS_BACKDROP_RING_ENTRIES 512
PSX_EXPORT extern WsBackdropRingEntry g_ws_backdrop_ring[WS_BACKDROP_RING_ENTRIES];
PSX_EXPORT extern uint32_t g_ws_backdrop_ring_seq;
/* Appends one entry; pair holds the base address (high half) and display list (low). */
PSX_EXPORT void psx_ws_backdrop_ring_note(uint32_t pc, uint32_t kind, int32_t extent, int32_t value_in,
                                          int32_t value_out, int32_t ext, int32_t cam, int32_t cnt, uint64_t pair);

/* Compiled code's sprite tag: the packet at a0 takes the sprite anchor's x. */
PSX_EXPORT void psx_ws_sprite_tag(CPUState* ctx);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {
void backdrop_reset();
// The frame of the latest sprite tag (1000 frames back when none).
uint32_t sprite_tag_frame();
} // namespace psx::ws
#endif

#endif
