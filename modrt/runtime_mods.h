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
#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

struct RuntimeMods {
    // Appended disc content, filled by the disc layer.
    struct DiscExtent {
        uint32_t first_sector = 0;
        uint32_t sector_count = 0;
        size_t buffer = 0; // index into extent_buffers
    };
    struct DerivedDiscPatch {
        uint32_t sector = 0;
        std::vector<uint8_t> bytes;
    };
    struct AudioTrack {
        uint32_t first_sector = 0;
        uint32_t sector_count = 0;
        size_t buffer = 0;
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
// Drops what the previous plan applied: hooks, appended extents, tracks and patches.
void drop_applied_plan(RuntimeMods& rt);

} // namespace VAVAdadizV4
