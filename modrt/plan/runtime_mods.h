// The mod runtime's one process-wide record and the file-level values beside it, for the
// modrt/ files that initialise, commit and apply a plan. Built on first use, torn down at
// exit; nothing here is locked, so one runtime operation runs at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/cpu/cpu_state.h"
#include "modrt/plan/mod_runtime.h"
#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

struct RuntimeMods {
    // Appended disc content, filled by the disc layer. The data pointers are not owned: they
    // point into a plan resource's bytes or into extent_buffers, both of which outlive the
    // lists (they are emptied first whenever either goes).
    struct DiscExtent {
        uint32_t start = 0;
        uint32_t count = 0;
        const uint8_t* data = nullptr; // count stored sectors of 2336 bytes
    };
    struct DerivedDiscPatch {
        uint64_t position = 0; // in the user-data space, sector * 2048 + offset
        std::vector<uint8_t> bytes;
    };
    struct AudioTrack {
        uint32_t start = 0;
        uint32_t count = 0;
        uint32_t source_start = 0;     // image sector of the first one when data is null
        const uint8_t* data = nullptr; // count sectors of 2352 bytes, or null
    };

    std::vector<DiscExtent> extents;
    std::vector<DerivedDiscPatch> derived_disc_patches;
    std::vector<std::vector<uint8_t>> extent_buffers;
    std::vector<AudioTrack> audio_tracks;
    uint32_t next_extent_sector = 0;
    bool activating = false;
    ModPackageManager packages{std::filesystem::path()};
    ModResolution plan;
    ModResolution preview;
    std::map<uint32_t, std::vector<uint64_t>> raw_write_index;
    std::map<uint32_t, std::vector<uint64_t>> user_write_index;
    std::map<uint32_t, std::vector<uint64_t>> raw_overlay_index;
    std::map<uint32_t, std::vector<uint64_t>> user_overlay_index;
    std::string game_id;
    std::string last_error;
    std::string executable_digest;
    std::string disc_digest;
    std::string measured_disc_path;
    std::filesystem::path effective_disc_path;
    uint32_t entry_pc = 0;
    bool initialised = false;
    bool plan_committed = false;
    bool main_writes_done = false;
    // The entry's guards refused the loaded executable; a state load must check them again.
    bool main_writes_rejected = false;
    bool disc_patches_enabled = false;
    bool disc_plan_rejected = false;
    bool netplay_view_committed = false;
    const ModResolution::Plugin* current_plugin = nullptr;
    CPUState* current_cpu = nullptr;
    bool finish_requested = false;
};

RuntimeMods& runtime_mods();

// A plugin function that names the disc the game should switch to, with the plan plugin
// that registered it.
using ModDiscRequestProvider = int (*)(int* requested);
struct DiscRequestProvider {
    ModDiscRequestProvider function = nullptr;
    const ModResolution::Plugin* plugin = nullptr;
};
DiscRequestProvider& disc_request_provider();

// The launcher's progress during mod_runtime_prepare_for_launcher, else null.
ModPrepareProgress*& active_prepare_progress();

// Asks the active prepare progress whether to go on; a refusal sets *error (when given) to
// "Preparation canceled.". True when no progress is active.
bool preparation_continues(float fraction, const std::string& message, std::string* error);

// Drops the applied hooks of the previous plan (SPU PCM overlay, hook counts).
void clear_function_entry_hooks();
void reset_live_option_overrides();
// Option values changed during the session, by live_option_key.
std::map<std::string, std::string>& live_option_values();
// Drops what the previous plan applied: hooks, appended extents, tracks and patches.
void drop_applied_plan(RuntimeMods& rt);
// Drops the applied plan, the plan itself, the live option overrides, the preview and the
// disc write indexes.
void drop_plan_and_preview(RuntimeMods& rt);

// The disc layer's pieces that the disc-file reads share.
// The appended extent holding the sector, else null.
const RuntimeMods::DiscExtent* find_disc_extent(const RuntimeMods& rt, uint32_t sector);
// Applies the committed plan's disc writes, overlays and derived patches to one sector as
// read (raw: a whole 2352-byte sector; else 2048 bytes of user data). A failing guard
// turns all patching off and leaves the sector as it was read.
void patch_committed_disc_sector(uint32_t sector, bool raw, uint8_t* buf, uint32_t len);
// The plan's disc image: the derived disc when there is one, else the measured image.
std::string plan_disc_image(const RuntimeMods& rt);
// What start-up installed: the roster's mounted-disc callbacks and the progress hook.
PsxMountedDiscPathFn mounted_disc_path_callback();
PsxMountedDiscIndexFn mounted_disc_index_callback();
PsxModProgressHook mod_runtime_progress_hook();

// The player's selection before the first netplay commit of a match changed it; put back
// when the match ends, emptied by initialisation.
std::optional<ModPackageManager>& netplay_saved_packages();
// The install step's netplay checks: every resource verified, and this machine's plan
// equal to the session's.
bool netplay_resources_verified(const std::vector<ModResolution::Resource>& resources, std::string* error);
bool mod_runtime_verify_session_plan_fp(std::string* error);
// Installs a resolved plan as the committed one (persist: write state.toml; verify: the
// netplay checks above).
bool install_plan(RuntimeMods& rt, ModResolution resolution, bool persist, bool verify, std::string* error);
// The disc's content digest through the disc identity; "" for an empty path.
bool measured_disc_digest(const std::string& disc, std::string& digest, std::string* error);
// Copies of the selection: reduced to the title profile's loading feature.
ModPackageManager title_loading_selection(const ModPackageManager& packages);

} // namespace VAVAdadizV4
