// The session's BIOS: picked from the command line, bios.cfg or the build's own BIOS,
// checked against what this build can run and made active, with the player told what
// is missing when nothing fits.
#pragma once

#include <string>

// What the BIOS choice knows of the title. Start-up fills it from game.toml; the
// defaults are those of a run without one.
struct BiosTitleValues {
    std::string title_text = "VAVAdadiz"; // starts the player-facing texts
    bool openbios_preferred = true;       // [runtime] openbios: play on the bundled BIOS
    // Where the build expects its own image beside the executable.
    std::string builtin_default_path = "bios/openbios.bin";
};
BiosTitleValues& bios_title_values();

// The session's BIOS path, its backend already active; empty when there is none (the
// reason was shown to the player). bios_chosen: the command line or the settings named
// the BIOS; without it the text is not looked at and bios.cfg decides.
std::string resolve_bios_for_runtime(const char* bios_path, const char* program_path, bool bios_chosen);

// True when a backend for the image is active: a registered one, or a native module
// found in the cache or built now from the player's own retail image.
bool validate_bios_for_launch(const std::string& path);
