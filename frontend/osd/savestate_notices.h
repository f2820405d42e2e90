// What the front end does when the save-state machinery reports back: the on-screen
// result of a save or load, refusals, and after a whole-machine or snapshot load the
// presentation, audio, mouse, pacing and renderer state that must not carry over. Also
// the input guard that keeps buttons held across a load from reaching the game, and the
// post-load probe.
#pragma once

#include <cstdint>

#include "frontend/input/pads/input_guard.h"
#include "machine/exported.h"
#include "savestate/seams/frontend.h" /* the notify, refused, loaded and snapshot-loaded calls */

namespace psx::frontend {

inline constexpr unsigned kQuickSlot = 12;
// The input guard a good load arms: input_guard.h.

// Loads reported so far (slot, rewind and snapshot); the OpenGL present carries it.
uint64_t savestate_load_count();

// What the notices call that tests stand in for; each starts as the real one.
struct NoticeNeighbours {
    // Whether a movie may be on screen: the display is 24-bit, the MDEC decoded within the
    // frames, a CD movie stream waits, an XA stream plays.
    int (*display_depth24)();
    int (*mdec_recently_active)(uint32_t frames);
    int (*fmv_stream_pending)();
    int (*xa_stream_active)();
    void (*present_note_state_loaded)();
    void (*audio_flush)();
};
NoticeNeighbours& notice_neighbours();

void savestate_notices_reset(); // tests: counts, guard (and its clock), probe, neighbours

} // namespace psx::frontend
