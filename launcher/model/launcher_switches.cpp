/*
 * Binds each launcher switch to the name of its environment variable, the function that turns the
 * text into a value and, for most, the moment of reading. The result is one shared table object
 * for the whole launcher.
 */
#include "launcher/model/launcher_switches.h"

#include <cstring>

namespace psx::switches {

namespace {
// Set, not empty and not exactly "0" ("0x" still counts as on).
bool set_and_not_zero(const char* t) { return t && *t && std::strcmp(t, "0") != 0; }
// Adds an exact, lower-case "false" to the off values; "FALSE" still counts as on.
bool set_and_not_off(const char* t) { return set_and_not_zero(t) && std::strcmp(t, "false") != 0; }
} // namespace

using psx::env::ReadAt;

// Entries without ReadAt::EachUse take the default of Switch. Members are initialised in the order
// the header declares them, so keep both lists in the same order.
LauncherSwitchTable::LauncherSwitchTable()
    : boot_timing{"PSX_LAUNCHER_BOOT_TIMING", psx::env::optional_text},
      boot_timing_short{"VAV_BOOT_TIMING", psx::env::optional_text},
      script{"VAV_SCRIPT", psx::env::optional_text, ReadAt::EachUse},
      test_hidden{"VAV_TEST_HIDDEN", psx::env::set_at_all, ReadAt::EachUse},
      settings_actions_trace{"ZI1D482_SETTINGS_ACTIONS_TRACE", set_and_not_zero, ReadAt::EachUse},
      force_usable_bounds{"VAV_FORCE_USABLE_BOUNDS", psx::env::optional_text, ReadAt::EachUse},
      force_scale{"VAV_FORCE_SCALE", psx::env::optional_text, ReadAt::EachUse},
      picker_selftest{"OSTREL_UI_PICKER_SELFTEST", set_and_not_off, ReadAt::EachUse},
      program_path{"PATH", psx::env::optional_text, ReadAt::EachUse},
      netplay_launch{"OSTREL_NETPLAY_LAUNCH", psx::env::optional_text, ReadAt::EachUse},
      nav_always{"VAV_NAV_ALWAYS", psx::env::starts_with_one, ReadAt::EachUse},
      smoke_frames{"VAV_SMOKE_FRAMES", psx::env::atoi_or_zero, ReadAt::EachUse},
      disc_hint{"OSTREL_DISC_HINT", psx::env::optional_text, ReadAt::EachUse},
      appimage_path{"OSTREL_APPIMAGE_PATH", psx::env::optional_text, ReadAt::EachUse},
      home{"HOME", psx::env::optional_text, ReadAt::EachUse},
      emoji_font{"OSTREL_UI_EMOJI_FONT", psx::env::optional_text} {}

// Built during static initialisation, so static initialisers in other source files cannot count on
// it being ready.
LauncherSwitchTable kLauncherSwitches;

} // namespace psx::switches
