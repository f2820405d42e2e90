// Environment switches of save states and rewind (table: savestate_switches.cpp).
#pragma once

#include <optional>

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_REWIND": set and not empty, it decides whether rewind is on (off when its first
// character is '0'); unset or empty leaves it to the player's setting.
extern const env::Switch<std::optional<bool>> kRewind;
// "PSX_REWIND_INTERVAL", "PSX_REWIND_FMV_INTERVAL", "PSX_REWIND_DEPTH": the number as
// std::atoi reads it, or nullopt when unset or empty. Rewind clamps and snaps them.
extern const env::Switch<std::optional<int>> kRewindInterval;
extern const env::Switch<std::optional<int>> kRewindFmvInterval;
extern const env::Switch<std::optional<int>> kRewindDepth;

// Replays. "PSX_REPLAY_NO_OVERLAY_PIN", "PSX_REPLAY_NO_DIGESTS", "PSX_REPLAY_DIGEST_PARTS":
// on when the value begins with '1'; "PSX_LOAD_SLOT": set at all, the run starts from a
// slot rather than at power-on. Read once; the replay host's reset forgets them.
extern const env::Switch<bool> kReplayNoOverlayPin;
extern const env::Switch<bool> kReplayNoDigests;
extern const env::Switch<bool> kReplayDigestParts;
extern const env::Switch<bool> kReplayLoadSlotSet;
// "PSX_REPLAY_TEST_INPUT_SEED": the test-input seed a recording names in its product text
// (strtoul), nullopt when unset or empty. Read at each use.
extern const env::Switch<std::optional<unsigned long>> kReplayInputSeed;

} // namespace psx::switches
