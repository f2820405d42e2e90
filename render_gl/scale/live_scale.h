// Changing the internal scale while the game runs, for dynamic resolution and the player's
// live resolution setting: what the rest of the renderer calls of it.
#pragma once

#include <cstdint>

namespace psx::gl {

// Context initialisation: forgets the step resources, the ceiling and the pending step.
void dyn_forget_for_context();
// The context is going away: deletes the step resources; no ceiling, no pending step.
void dyn_release_objects();
// A wide slot's surface was made: its presented rows start empty.
void dyn_wide_slot_made(int slot);
// After the pipeline is ready: prepares the steps when dynamic resolution is on and prints
// what it offers.
void dyn_context_ready();
// Operation 36 on the render thread: the level and the display description that came with it.
void dyn_exec_recorded(const uint32_t* words, uint32_t count);
// The host ledger: adds to one counter while dynamic resolution is on.
void dynres_ledger_add(int index, uint64_t value);

} // namespace psx::gl
