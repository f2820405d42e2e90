// The guard after a menu closes or a load is confirmed: the keys and buttons that did it
// must not reach the game. Input stays blocked for a short hold, then until every key and
// gamepad button is up, and never longer than the release window.
#pragma once

#include <cstdint>

namespace psx::frontend {

inline constexpr uint32_t kPadHoldMs = 90;     // blocked whatever is held
inline constexpr uint32_t kInputGuardMs = 700; // blocked at most this long

// Resets the local mouse and arms the guard from now.
void savestate_input_guard_arm();
// Arms the guard without touching the mouse (the loops reset it themselves).
void input_guard_arm_windows();
// True while host input must not reach the emulated pads; disarms itself once the hold has
// passed and everything is released, or at the end of the release window.
bool savestate_input_guard_active();
// Inside the hold, whatever is held.
bool savestate_pads_held();

// The millisecond clock the guard reads; null restores the platform's (tests).
void input_guard_set_clock(uint64_t (*now_ms)());
// Disarmed, the platform's clock (tests).
void input_guard_reset();

} // namespace psx::frontend
