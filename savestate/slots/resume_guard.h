// A slot load whose checks passed can still hold a machine that stops at once: RAM of
// another moment, registers that send the code nowhere. Until the loaded state has run its
// first whole frame the machine as it was before the load is kept; a guest that halts or
// runs out of code before then gets it back, with the load reported as failed, and the
// game goes on from where the player pressed load. Emulator thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/cpu/cpu_state.h"

namespace psx::savestate {

// Takes ownership of `rollback` (malloc'd, a raw container of the machine before the load)
// that resumes at `resume_pc`; `slot` and `quiet` are the load's, for its notice.
void resume_guard_arm(CPUState* cpu, uint8_t* rollback, size_t size, uint32_t resume_pc, int slot, bool quiet);
// Frees the kept machine once the loaded state has run its first frame (or at once with
// `force`); called from the save-state poll.
void resume_guard_expire(bool force);
// Whether a kept machine waits (tests and the status).
bool resume_guard_armed();

} // namespace psx::savestate
