// The runtime record's life: first-use construction, the start of a run and the accessors
// start-up, the launcher and plugins reach it through.
#include "modrt/plan/runtime_mods.h"

#include <cstdio>
#include <system_error>

#include "config/file_replace.h"
#include "devices/spu/spu.h"
#include "machine/core/writer_temporaries.h"
#include "machine/seams/mods.h"
#include "machine/seams/netplay.h"
#include "modrt/disc/disc_identity.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plugins/plugin_activation.h"
#include "netplay/netplay_profile.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

// Until mod_runtime_set_disc_identity fills the table its hooks are empty, so callers test a hook
// before calling it.
ModDiscIdentity& disc_identity_table() {
    static ModDiscIdentity table;
    return table;
}

std::string& session_plan_fp() {
    static std::string fp;
    return fp;
}

// A state file that does not read costs the player the mod choices of this run, never the
// run or its save states: it is set aside, as a broken settings.toml is, and the run starts
// with none selected.
void set_broken_state_aside(RuntimeMods& rt) {
    const fs::path state = rt.packages.root / "state.toml";
    std::string why;
    const fs::path bad = move_aside_numbered(state, ".bad", &why);
    // Clears whatever the failed load had already filled in, so the run does not start with half
    // of the choices.
    rt.packages.selections.clear();
    rt.packages.quick_mods.clear();
    rt.packages.sources.clear();
    // The mark is lifted only once the broken file has been moved; if the move failed, the file is
    // still in place and the mark stays.
    if (!bad.empty()) rt.packages.unreadable_state.clear();
    const std::string kept = bad.empty() ? "it could not be set aside (" + why + ")" : "it was kept as " + bad.string();
    std::fprintf(stderr, "vavadadiz: mod choices ignored this run: %s; %s; the game starts with no mods selected\n",
                 rt.last_error.c_str(), kept.c_str());
    // Initialisation goes on and can succeed, so the message must not linger as its error once
    // printed.
    rt.last_error.clear();
}

// What runs that were killed left in the mods folder: state.toml's temporaries and whole
// derived-disc images in cache/, each named for its writer's pid.
void remove_leftover_temporaries(const fs::path& mods_dir) {
    psx::TemporarySweep sweep;
    psx::remove_dead_writers_temporaries(mods_dir, "state.toml", sweep);
    psx::remove_dead_writers_temporaries(mods_dir / "cache", {}, sweep);
    // The one fixed name earlier builds wrote through.
    const fs::path legacy = mods_dir / "state.toml.tmp";
    std::error_code ec;
    // symlink_status does not follow links, so a link or folder with this name is left alone and
    // only a regular file is removed.
    if (fs::symlink_status(legacy, ec).type() == fs::file_type::regular) {
        const std::uintmax_t bytes = fs::file_size(legacy, ec);
        if (fs::remove(legacy, ec)) {
            ++sweep.files;
            sweep.bytes += ec ? 0 : bytes;
        }
    }
    if (sweep.files)
        std::printf("vavadadiz: removed the temporary files of runs that ended early from %s (%s freed)\n",
                    mods_dir.c_str(), psx::temporary_sweep_text(sweep).c_str());
}

// Dots, slashes and other bytes outside the kept set each become "_", so the result is a single
// path component: "../x" gives "___x". An empty id gives "game".
std::string texture_folder_name(const std::string& game_id) {
    std::string name = game_id;
    for (char& c : name) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!keep) c = '_';
    }
    return name.empty() ? "game" : name;
}

bool targets_game(const ModPackage& p, const std::string& game_id) {
    for (const ModTarget& t : p.targets)
        if (t.game_id == "*" || t.game_id == game_id) return true;
    return false;
}

// Only a folder resource named "pack" that belongs to this feature qualifies. With null the caller
// sets no default, as a single-file pack has no place for the subfolders.
const ModResource* folder_pack_resource(const ModPackage& p, const std::string& feature) {
    for (const ModResource& r : p.resources)
        if (r.feature == feature && r.id == "pack" && (r.format == "folder" || r.format == "directory")) return &r;
    return nullptr;
}

// A texture-pack plugin without a chosen pack gets "texture-packs/<game>" under the mods
// root, with the folders the pack layout dumps into and reads from.
void default_texture_pack_folders(RuntimeMods& rt) {
    const std::string folder = texture_folder_name(rt.game_id);
    for (const auto& [id, versions] : rt.packages.catalog) {
        const ModPackage* p = rt.packages.selected_package(id);
        if (!p || !targets_game(*p, rt.game_id)) continue;
        for (const ModPlugin& plugin : p->plugins) {
            if (plugin.id != "psx.hd-textures") continue;
            // A pack that already has a path, such as one the player chose, is never replaced by
            // the default.
            if (!rt.packages.feature_resource_path(id, plugin.feature, "pack").empty()) continue;
            if (!folder_pack_resource(*p, plugin.feature)) continue;
            std::string message;
            if (!rt.packages.set_generated_feature_resource_default(id, plugin.feature, "pack",
                                                                    fs::path("texture-packs") / folder, &message)) {
                std::fprintf(stderr, "vavadadiz: texture pack folder: %s\n", message.c_str());
                continue;
            }
            // Read back from the package manager instead of joined here, so the folders are
            // created where later lookups will find the pack.
            const fs::path pack = rt.packages.feature_resource_path(id, plugin.feature, "pack");
            for (const char* sub : {"replacements", "dumps"}) {
                std::error_code ec;
                fs::create_directories(pack / sub, ec);
                // A folder that cannot be created is reported and ends the work on this pack only;
                // the remaining plugins and initialisation carry on.
                if (ec) {
                    std::fprintf(stderr, "vavadadiz: texture pack folder: %s\n", ec.message().c_str());
                    break;
                }
            }
        }
    }
}

void give_error(const std::string& text, std::string& error) { error = text; }

} // namespace

RuntimeMods& runtime_mods() {
    static RuntimeMods record; // C++ guards the first construction and registers the teardown
    return record;
}

DiscRequestProvider& disc_request_provider() {
    static DiscRequestProvider provider;
    return provider;
}

// Returns a reference to the pointer itself, so that mod_runtime_prepare_for_launcher can swap in
// its own callback and restore the previous one.
ModPrepareProgress*& active_prepare_progress() {
    static ModPrepareProgress* progress = nullptr;
    return progress;
}

bool preparation_continues(float fraction, const std::string& message, std::string* error) {
    ModPrepareProgress* progress = active_prepare_progress();
    // Both a null pointer and an empty callback mean that nobody is listening, and the work goes
    // on.
    if (!progress || !*progress) return true;
    const bool go_on = (*progress)(fraction, message);
    if (!go_on && error) *error = "Preparation canceled.";
    return go_on;
}

void clear_function_entry_hooks() { clear_active_plugin_tables(); }

std::map<std::string, std::string>& live_option_values() {
    static std::map<std::string, std::string> overrides;
    return overrides;
}

void reset_live_option_overrides() { live_option_values().clear(); }

// Call this while the old plan is still in place, as install_plan and drop_plan_and_preview do:
// extents may point into that plan's resource bytes and must be gone before those are released.
void drop_applied_plan(RuntimeMods& rt) {
    clear_function_entry_hooks();
    rt.extents.clear();
    rt.derived_disc_patches.clear();
    rt.extent_buffers.clear();
    rt.audio_tracks.clear();
    rt.next_extent_sector = 0;
    psx_mod_clear_function_replacements();
}

// Leaves plan_committed, the digests and the effective disc path alone; mod_runtime_initialize
// resets those itself.
void drop_plan_and_preview(RuntimeMods& rt) {
    drop_applied_plan(rt);
    rt.plan = ModResolution{};
    reset_live_option_overrides();
    rt.preview = ModResolution{};
    rt.raw_write_index.clear();
    rt.user_write_index.clear();
    rt.raw_overlay_index.clear();
    rt.user_overlay_index.clear();
}

// Has to run before mod_runtime_initialize if the executable is to be hashed, since that happens
// once, there, through this identity.
void mod_runtime_set_disc_identity(ModDiscIdentity identity) { disc_identity_table() = std::move(identity); }
const ModDiscIdentity& mod_runtime_disc_identity() { return disc_identity_table(); }

void mod_runtime_set_session_plan_fp(const std::string& fp) { session_plan_fp() = fp; }
const std::string& mod_runtime_session_plan_fp_text() { return session_plan_fp(); }
// This accessor and the two below return references into the record, so a later commit or
// initialisation can change the value behind them; copy it to keep it.
const std::string& mod_runtime_fingerprint() { return runtime_mods().plan.fingerprint; }
const fs::path& mod_runtime_root() { return runtime_mods().packages.root; }
const fs::path& mod_runtime_effective_disc_path() { return runtime_mods().effective_disc_path; }

// Wipes all that a previous run left, then scans packages, loads choices, fills in defaults and
// hashes the executable. The initialised flag is set last, so after a failed scan commits do
// nothing and succeed, while mod_runtime_savestate_scope reports an error because the root is
// already set.
bool mod_runtime_initialize(const fs::path& mods_dir, const std::string& game_id, uint32_t entry_pc,
                            const std::string& exe_path, std::string& error) {
    mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
    // The provider points at a plugin of the current plan, so it is cleared before that plan is
    // dropped further down.
    disc_request_provider() = {};
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_options_identity("");

    RuntimeMods& rt = runtime_mods();
    mod_runtime_set_session_plan_fp("");
    netplay_saved_packages().reset();
    rt.packages.set_root({});

    drop_plan_and_preview(rt);
    rt.plan_committed = false;

    rt.game_id.clear();
    rt.last_error.clear();
    rt.executable_digest.clear();
    rt.disc_digest.clear();
    rt.measured_disc_path.clear();
    rt.effective_disc_path.clear();
    rt.entry_pc = 0;
    rt.initialised = rt.main_writes_done = rt.main_writes_rejected = rt.disc_patches_enabled = rt.disc_plan_rejected =
        false;

    rt.packages.set_root(mods_dir);
    remove_leftover_temporaries(mods_dir);
    rt.game_id = game_id;
    // Drops the top three address bits, so the same location compares equal through any of the
    // segments that mirror it: 0x80010000 becomes 0x00010000.
    rt.entry_pc = entry_pc & 0x1FFFFFFFu;

    // A failed scan ends initialisation, while a state file that does not load only costs the
    // choices.
    if (!rt.packages.scan(&rt.last_error)) {
        give_error(rt.last_error, error);
        return false;
    }
    if (!rt.packages.load_state(&rt.last_error)) set_broken_state_aside(rt);
    for (const std::string& line : rt.packages.ignored_manifests)
        std::fprintf(stderr, "vavadadiz: mod manifest ignored: %s\n", line.c_str());
    for (const std::string& id : rt.packages.dormant_selections())
        std::printf("vavadadiz: mod selection kept but inactive: %s is not in this build's mod catalog\n", id.c_str());

    // Must follow load_state, so that a pack path from the saved choices is seen and wins over the
    // default.
    default_texture_pack_folders(rt);

    const ModDiscIdentity& identity = mod_runtime_disc_identity();
    // A missing executable digest is not an error: the run goes on with an empty one, which the
    // resolver later receives.
    if (!identity.content_sha256 || !identity.content_sha256(exe_path, rt.executable_digest, &rt.last_error)) {
        rt.executable_digest.clear();
        rt.last_error.clear();
    }
    rt.initialised = true;
    error.clear();
    return true;
}

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

void psx_mod_set_disc_request_provider(int (*provider)(int*)) {
    DiscRequestProvider& stored = disc_request_provider();
    // Null removes the provider at any time; the conditions below apply only to setting one.
    if (!provider) {
        stored = {};
        return;
    }
    const RuntimeMods& rt = runtime_mods();
    // A provider is accepted only while a plugin of a resolved plan is being activated, because
    // that plugin is recorded as its owner, and never during netplay. A refusal is silent and
    // keeps the earlier provider.
    if (!rt.initialised || !rt.plan.ok || !rt.activating || !rt.current_plugin || rt.netplay_view_committed ||
        psx_netplay_active() != 0)
        return;
    stored.function = provider;
    stored.plugin = rt.current_plugin;
}

PsxModPlanFingerprint mod_runtime_session_plan_fp(void) {
    PsxModPlanFingerprint fp{};
    // Copies into a fixed buffer, cut to fit and always terminated, so C callers hold no pointer
    // into the string.
    std::snprintf(fp.hex, sizeof fp.hex, "%s", session_plan_fp().c_str());
    return fp;
}

} // extern "C"
