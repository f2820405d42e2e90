/*
 * Fills the C record that describes the game to the launcher: names, paths, offered features,
 * callbacks and the disc list. The record holds bare pointers into the caller's store, so the
 * store must outlive it and stay unmoved and unchanged while the launcher reads it. Filling comes
 * first and clears everything; the finishing step then adds the BIOS choice and preparation, which
 * depend on a flag the caller can set in between.
 */
#include "app/handover/launcher_game_info.h"

#include <cstring>

#include "app/handover/launcher_bios_and_card_callbacks.h"
#include "app/handover/launcher_disc_callbacks.h"
#include "app/handover/player_settings_provider.h"
#include "app/handover/regional_launcher.h"
#include "app/stages/run_settings.h"
#include "app/settings/runtime_paths.h"
#include "devices/disc/disc_path.h"

namespace psx::app {

namespace {

// The result points into the string passed in, so that string has to be one the store keeps, not a
// temporary.
const char* none_when_empty(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// Vulkan must stay last: it is hidden by counting two labels instead of three.
const char* const kRendererLabels[] = {"Software", "OpenGL (Recommended)", "Vulkan"};
const char* const kShortcutLabels[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};

} // namespace

// Returns false, leaving pads untouched, when chords are on and no direct shortcut exists.
// Otherwise pads holds either the chord values or zeros, with the direct shortcut's slot replaced.
bool shortcut_default_pads(const GameTitleState& title, std::array<int32_t, 4>& pads) {
    const bool direct = title.direct_shortcut_action >= 0 && title.direct_shortcut_button >= 0;
    if (title.gamepad_chords && !direct) return false;
    // The value is 1000 plus the button's bit: button 3 gives 1000 + 8 = 1008.
    const int32_t d = direct ? (int32_t)(1000u + (1u << title.direct_shortcut_button)) : 0;
    if (title.gamepad_chords)
        pads = {1272, 2040, 1528, 0};
    else
        pads = {0, 0, 0, 0};
    // The action is an index into the four slots, so it must be from 0 to 3.
    if (direct) pads[(size_t)title.direct_shortcut_action] = d;
    return true;
}

void ae_fill_psx_launcher_game_info(OstrelLauncherCGameInfo& info, LauncherGameInfoStore& store,
                                    const GameStartValues& start) {
    const GameTitleState& title = game_title_state();
    const auto& rc = title.runtime;
    store.language_labels.clear();
    store.language_ptrs.clear();
    for (const auto& l : start.language_options) store.language_labels.push_back(l.label);
    // Pointers are taken in a second loop, once every label is in place. Taken while the vector
    // still grew, they could dangle after a reallocation.
    for (const std::string& l : store.language_labels) store.language_ptrs.push_back(l.c_str());

    // Clearing leaves each pointer not set below null and each count zero, which is also how the
    // finishing step's fields start out.
    std::memset(&info, 0, sizeof info);
    OstrelLauncherCGameDescription& d = store.description;
    std::memset(&d, 0, sizeof d);
    store.title = title.config_loaded ? title.title_name : std::string();
    // The configured region label wins; otherwise it is worked out from the expected serial.
    store.subtitle = !start.region_label.empty() ? start.region_label : region_label_from_serial(start.expected_serial);
    store.config_ini = launcher_config_ini_path();
    store.keybinds_ini = launcher_keybinds_ini_path();
    d.title = none_when_empty(store.title);
    d.subtitle = none_when_empty(store.subtitle);
    d.max_players = title.max_players;
    d.system_name = "PLAYSTATION";
    d.system_id = "psx";
    d.config_ini_path = none_when_empty(store.config_ini);
    d.keybinds_ini_path = none_when_empty(store.keybinds_ini);
    d.capabilities[0] = 1;
    d.capabilities[1] = rc.lock_mode ? 0 : 1;
    // Without configured pad modes the value is 1; with them it is the first player's mode.
    d.capabilities[2] = rc.has_pad_modes ? rc.p1_mode : 1;
    d.capabilities[3] = rc.lock_device ? 1 : 0;
    d.capabilities[4] = 7;
    d.capability_flags[0] = d.capability_flags[1] = 1;
    // The OpenGL renderer interpolates frames ([video] frame_interpolation).
    d.interpolation_offered = 1;
    d.media_noun = "Disc";
    d.language_labels = store.language_ptrs.empty() ? nullptr : store.language_ptrs.data();
    d.language_count = (int32_t)store.language_ptrs.size();
    d.inspect_memcard = ae_memcard_inspect;
    d.verify_bios = ae_bios_verify;
    d.renderer_labels = kRendererLabels;
    d.renderer_count = title.offer_vulkan ? 3 : 2;
    d.mod_provider = VAVAdadizV4::player_settings_provider_install();
    d.shortcut_labels = kShortcutLabels;
    d.shortcut_count = 4;
    std::array<int32_t, 4> pads{};
    // When no defaults are given, the flag stays 0 and the pad values stay cleared.
    if (shortcut_default_pads(title, pads)) {
        d.shortcut_defaults_given = 1;
        for (size_t i = 0; i < 4; ++i) d.shortcut_default_pads[i] = pads[i];
    }
    d.numbers[0] = 10;
    d.numbers[1] = 50;
    // Shifted by one so that 0 can mean no direct shortcut: action 2 is passed as 3.
    d.direct_shortcut = title.direct_shortcut_action >= 0 ? title.direct_shortcut_action + 1 : 0;
    d.number = 10;
    d.disc_selection_locked = VAVAdadizV4::regional::disc_selection_locked ? 1 : 0;
    store.artwork =
        VAVAdadizV4::regional::root.empty() ? std::string() : (VAVAdadizV4::regional::root / "artwork").string();
    d.artwork_dir = none_when_empty(store.artwork);
    // START FROM lists what the session it starts will write and read.
    store.saves_folder = start.state_dir;
    d.saves_folder = none_when_empty(store.saves_folder);
    d.flags[0] = d.flags[1] = 1;
    d.replays_offered = 1; // the block's record-replay word starts a recording at boot
    // The block carries the swap mode to the run (the PS1 Display card's VSync row).
    d.vsync_offered = 1;
    info.description = &d;
    info.verify_disc = ae_disc_verify;

    store.disc_paths.clear();
    store.discs.clear();
    // A single disc needs no chooser, so the list pointer stays null and the count 0.
    if (start.disc_roster.size() >= 2) {
        // All paths are stored before the loop below takes their addresses, for the same reason as
        // the language labels. Disc numbers start at 1.
        for (const std::string& disc : start.disc_roster)
            store.disc_paths.push_back(VAVAdadizV4::resolve_disc_path(disc).mount.string());
        for (size_t i = 0; i < store.disc_paths.size(); ++i)
            store.discs.push_back({(int)i + 1, nullptr, store.disc_paths[i].c_str()});
        info.discs = store.discs.data();
        info.disc_count = (int)store.discs.size();
    }
}

// Call this after the fill, which would wipe these fields, and after codegen_host_present has been
// set.
void finish_launcher_game_info(OstrelLauncherCGameInfo& info, LauncherGameInfoStore& store, bool bios_offered,
                               bool module_supported) {
    OstrelLauncherCGameDescription& d = store.description;
    d.bios_choice_offered = bios_offered || info.codegen_host_present ? 1 : 0;
    // In-place preparation is offered only where no codegen host is present. Otherwise
    // prepare_bios stays null and the launcher has only the BIOS choice.
    if (module_supported && !info.codegen_host_present) {
        d.prepare_bios = ae_bios_prepare;
        d.prepare_bios_title = "Prepare this BIOS";
        d.prepare_bios_help =
            "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
            "machine, once (about a minute); no disc or rebuild is needed. Or use OpenBIOS to play now.";
        d.prepare_bios_button = "Prepare BIOS";
        d.prepare_bios_progress = "Compiling your BIOS for this build…";
        d.prepare_bios_done = "BIOS ready — continue to the launcher.";
    }
}

} // namespace psx::app
