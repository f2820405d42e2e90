// What mods may put into port 1's pad: a controller source (the whole pad each frame, or
// an unplugged controller) and a pad transform (rewrites the frame's final pad). Both serve
// player index 0 only; a bad record from a mod is never passed on.
#pragma once

#include <cstdint>

#include "frontend/input/mods/mod_input_records.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* 1 when installed (null uninstalls); 0 for a player other than 0. */
PSX_EXPORT int psx_mod_set_controller_source(uint32_t player, int (*callback)(DOZIzeControllerState* state));
/* 1 when the flag (0 or 1) was set on an installed source of player 0. */
PSX_EXPORT int psx_mod_set_controller_source_connected(uint32_t player, int connected);
/* 1 when the transform was accepted or (null) removed; a rejected one leaves the earlier. */
PSX_EXPORT int psx_mod_set_pad_transform(uint32_t player, const DOZIzePadTransform* transform);
PSX_END_DECLS

namespace psx::frontend {

bool mod_controller_source_connected(int player);
bool mod_controller_source_present(int player);
// Drops this frame's cached source state; once per host frame before any sampling.
void mod_controller_source_begin_frame();
// A new session: both uninstalled with a release pending, counters zeroed.
void mod_controller_source_reset();
void mod_pad_transform_reset();
// The source's state for this frame (the callback runs at most once a frame). `release`
// is set on the one frame after an uninstall. False when no source speaks for the player.
bool mod_controller_source_sample(int player, DOZIzeControllerState* state, uint32_t* release);
// The active transform's initial type, or -1.
int32_t mod_pad_transform_initial_type(int player);
// Runs the transform over the frame; false when none applies.
bool mod_pad_transform_run(int player, const DOZIzePadFrame* frame, const DOZIzePadOutput* current,
                           DOZIzePadOutput* out);

// Neutral records as the host delivers them in place of a bad or missing one.
DOZIzeControllerState neutral_controller_state();
DOZIzePadOutput neutral_pad_output(uint32_t type);

} // namespace psx::frontend
