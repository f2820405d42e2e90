// The launcher's environment variables, one table.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

struct LauncherSwitchTable {
    LauncherSwitchTable();
    // Boot timing marks on standard error: the first name's value when it has one, else
    // the second's; on unless empty or starting with "0".
    psx::env::Switch<std::optional<std::string>> boot_timing;
    psx::env::Switch<std::optional<std::string>> boot_timing_short;
    // The test-script driver: the script, a hidden window while one runs, and the trace
    // of pushed keys. Read at each use: tests set them between runs.
    psx::env::Switch<std::optional<std::string>> script;
    psx::env::Switch<bool> test_hidden;
    psx::env::Switch<bool> settings_actions_trace;
    // The window's placement and scale as if the desktop were another: "WxH" usable
    // bounds, and a content scale above 1 and at most 4.
    psx::env::Switch<std::optional<std::string>> force_usable_bounds;
    psx::env::Switch<std::optional<std::string>> force_scale;
    // Runs the file picker's self-test when the launcher opens no window.
    psx::env::Switch<bool> picker_selftest;
    // Where the pickers look for a dialog program.
    psx::env::Switch<std::optional<std::string>> program_path;
    // A negotiated netplay match handed straight to the runtime: the launch record's path.
    psx::env::Switch<std::optional<std::string>> netplay_launch;
    // The window loop: the pad and keyboard focus ring stays shown ("1..."); the loop
    // closes itself after this many frames (0: never).
    psx::env::Switch<bool> nav_always;
    psx::env::Switch<int> smoke_frames;
    // Where the built-in file browser starts: a disc file named by the host, the folder of
    // the program's bundle, and the player's home folder.
    psx::env::Switch<std::optional<std::string>> disc_hint;
    psx::env::Switch<std::optional<std::string>> appimage_path;
    psx::env::Switch<std::optional<std::string>> home;
    // A colour emoji font tried before the system's usual places.
    psx::env::Switch<std::optional<std::string>> emoji_font;
};

extern LauncherSwitchTable kLauncherSwitches;

} // namespace psx::switches
