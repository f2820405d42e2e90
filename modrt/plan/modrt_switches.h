// The mod runtime's environment switches.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// The VCDIFF decoder that builds derived discs; unset or empty: "xdelta3" beside the program.
extern const env::Switch<std::optional<std::string>> kXdelta3Decoder;
// Where the import cache of prepared resources goes: XDG_CACHE_HOME (even when empty),
// else HOME/.cache.
extern const env::Switch<std::optional<std::string>> kXdgCacheHome;
extern const env::Switch<std::optional<std::string>> kModHome;
// PSX_RESIDENT_CACHE: set and not empty, the folder resident packs are cached in (+ title).
extern const env::Switch<std::optional<std::string>> kResidentCache;
// PSX_GAME_FILTER_OFFLINE_PROBE: exactly "1" runs the game's netplay hooks outside netplay.
extern const env::Switch<bool> kGameFilterOfflineProbe;

} // namespace psx::switches
