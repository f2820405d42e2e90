/* Rewind: raw machine states of the recent past, a few frames apart, in the snapshot
 * ring, each with a thumbnail; the strip the player opens to step back through them and
 * load one. The host frame counts frames and drives the strip; captures and loads happen
 * in psx_rewind_poll at a safe point. Emulator thread only. */
#ifndef VDZ_SAVESTATE_REWIND_H
#define VDZ_SAVESTATE_REWIND_H

#include <stdint.h>

#include "machine/exported.h"
#include "savestate/rewind/rewind_settings.h"

PSX_BEGIN_DECLS

/* Readies rewind for this BIOS checksum and entry token when it is wanted; nonzero when
 * rewind is on. */
PSX_EXPORT int psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_token);
PSX_EXPORT void psx_rewind_shutdown(void);
/* Drops every rewind snapshot; how many were held (0 while rewind is off). */
PSX_EXPORT int psx_rewind_discard_history(void);
/* A title may forbid rewind outright: blocking cancels a due snapshot and closes the strip. */
PSX_EXPORT void psx_rewind_set_title_blocked(int blocked);
PSX_EXPORT int psx_rewind_title_blocked(void);

/* Wanted, configured and holding a ring. */
PSX_EXPORT int psx_rewind_enabled(void);
PSX_EXPORT int psx_rewind_is_open(void);
PSX_EXPORT uint32_t psx_rewind_snap_count(void);
/* The strip is shown, sliding or open: the host must present. */
PSX_EXPORT int psx_rewind_needs_present(void);
/* How far the strip has slid in, 0 hidden .. 1 fully in. */
PSX_EXPORT float psx_rewind_slide(void);

/* Once per host frame: marks a snapshot due every interval frames. */
PSX_EXPORT void psx_rewind_note_frame(void);

/* Opens or closes the strip (with its on-screen texts); 1 when it opened or closed. */
PSX_EXPORT int psx_rewind_toggle(void);
PSX_EXPORT void psx_rewind_move(int delta);
/* Asks for the selected snapshot to be loaded at the next safe point and closes; 1 when asked. */
PSX_EXPORT int psx_rewind_accept(void);
PSX_EXPORT int psx_rewind_cancel(void);
/* The strip's held directions and buttons at the host's tick; it does the repeats. */
PSX_EXPORT void psx_rewind_nav_held(int back, int forward, int accept, int cancel, uint64_t now_ms);
PSX_EXPORT void psx_rewind_present_tick(uint64_t now_ms);
/* The 640 x 176 ARGB panel (row stride 640) while the strip shows; else 0 with null, 0, 0.
 * The panel stays valid until the next call. */
PSX_EXPORT int psx_rewind_overlay_image(const uint32_t** pixels, int* width, int* height);

PSX_END_DECLS

#ifdef __cplusplus
#include <cstddef>

struct SnapRing;

namespace psx::savestate {
// Tests: rewind back to process start (settings included), an allocator in place of
// malloc for the ring's strip (null: malloc), how often the panel was drawn, and the
// strip's ticks, oldest first.
void rewind_reset();
void rewind_set_allocator(void* (*allocate)(size_t));
uint64_t rewind_panel_draws();
uint32_t rewind_strip_tick(uint32_t index);
uint32_t rewind_frame_counter();
uint32_t rewind_selected();
const uint32_t* rewind_strip_thumb(uint32_t index);
struct SnapRing* rewind_ring();
} // namespace psx::savestate
#endif

#endif
