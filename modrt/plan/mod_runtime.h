/* The mod runtime's guest-facing interface beyond the hooks the machine and the disc
 * reader call (their seams, included here); all inert until mods are committed. */
#ifndef VDZ_MODRT_MOD_RUNTIME_H
#define VDZ_MODRT_MOD_RUNTIME_H

#include <stdint.h>

#include "devices/seams/mods.h"
#include "gpu/seams/mods.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/mods.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint32_t g_psx_mod_guest_functions;

PSX_EXPORT int psx_mod_dispatch_guest_function(CPUState* ctx, uint32_t address);

/* The disc (1-based) the mods ask for, 0 for none; *requested tells a fresh request. */
PSX_EXPORT int mod_runtime_disc_request(int* requested);

/* How mods learn the mounted disc on a multi-disc title: its roster path and index. Two
 * nulls remove it. */
typedef const char* (*PsxMountedDiscPathFn)(void);
typedef int (*PsxMountedDiscIndexFn)(void);
PSX_EXPORT void mod_runtime_set_mounted_disc_resolver(PsxMountedDiscPathFn path, PsxMountedDiscIndexFn index);
/* A mod's presentation request switched driver vsync off; the runtime remembers it. */
PSX_EXPORT void mod_runtime_note_vsync_forced_off(void);
/* A plugin's activation names the function that asks for a disc change; null withdraws it.
 * Ignored outside activation, without a committed plan, and under netplay. */
PSX_EXPORT void psx_mod_set_disc_request_provider(int (*provider)(int* requested));
PSX_EXPORT int mod_runtime_vsync_forced_off(void);

/* Arms the persistence of the game options: the file and one entry per option in the
 * parallel arrays. */
PSX_EXPORT void game_options_configure(const char* path, const uint32_t* addresses, const uint8_t* sizes,
                                       const char* const* names, const int32_t* minimums, const int32_t* maximums,
                                       int count);

/* After a whole-machine load the mods' state is applied again. */
PSX_EXPORT void mod_runtime_on_savestate_loaded(void);
/* The session's mod steps. With no mods committed they succeed and change nothing. */
typedef void (*PsxModProgressHook)(void);
/* Called while mods are applied; start-up passes the starvation watchdog's heartbeat. */
PSX_EXPORT void mod_runtime_set_progress_hook(PsxModProgressHook hook);
PSX_EXPORT void psx_mod_set_adaptive_backdrop_preload(int on);
PSX_EXPORT int mod_runtime_netplay_view_active(void);
/* 1 when the active mods' plugins started; else mod_runtime_activation_error says why. */
PSX_EXPORT int mod_runtime_activate_plugins(void);
PSX_EXPORT const char* mod_runtime_activation_error(void);
PSX_EXPORT void func_override_install(void);
PSX_EXPORT void mod_runtime_enable_disc_patches(void);
/* Writes the game options file; registered to run at process exit. */
PSX_EXPORT void game_options_save_now(void);

/* The session plan fingerprint the peers of a netplay match agreed on: 64 lower-case
 * hexadecimal digits, "" outside a match. */
typedef struct PsxModPlanFingerprint {
    char hex[65];
} PsxModPlanFingerprint;
PSX_EXPORT PsxModPlanFingerprint mod_runtime_session_plan_fp(void);
/* Withdraws a netplay plan and puts the player's own selection back. */
PSX_EXPORT void mod_runtime_end_netplay(void);

/* Live option changes from the in-game menu: whether a feature's options can change during
 * play, whether it belongs to a host-only netplay plugin, the change itself, and saving the
 * selection. */
PSX_EXPORT int psx_mod_option_live_capable(const char* package, const char* feature);
PSX_EXPORT int psx_mod_option_live_host_only(const char* package, const char* feature);
/* 1 accepted, 0 not, -1 refused under netplay. */
PSX_EXPORT int psx_mod_set_option_live(const char* package, const char* feature, const char* option,
                                       const char* value);
/* 1 when state.toml was written. */
PSX_EXPORT int psx_mod_save_selection(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <filesystem>
#include <string>
#include <vector>

#include "mods/seams/media_preparers.h"
#include "modrt/disc/xdelta_decoder.h"

namespace VAVAdadizV4 {
// Switches start-up hands the mod runtime from the title's configuration.
void mod_runtime_set_netplay_content_negotiation(bool on);
bool mod_runtime_netplay_content_negotiation();
// The launcher shows the mods of a netplay lobby's plan.
void mod_runtime_set_netplay_lobby_view(bool on);
bool mod_runtime_netplay_lobby_view();
void mod_runtime_set_hide_hidden_features(bool on);
// The private disc the committed mod plan built for this run; empty for the stock disc.
const std::filesystem::path& mod_runtime_effective_disc_path();
// The mods root of this run ("mods" beside the program), empty before initialisation.
const std::filesystem::path& mod_runtime_root();
// Readies the mod runtime for this title (catalog, choices, default texture-pack folders,
// the executable's digest); false with error filled when mods cannot be used, and the run
// goes on without them.
bool mod_runtime_initialize(const std::filesystem::path& mods_dir, const std::string& game_id, uint32_t entry_pc,
                            const std::string& exe_path, std::string& error);
// The committed plan's fingerprint, "" without a plan.
const std::string& mod_runtime_fingerprint();
// The plan fingerprint a netplay match agreed on; a non-empty one makes every local commit
// measure the disc.
void mod_runtime_set_session_plan_fp(const std::string& fp);
const std::string& mod_runtime_session_plan_fp_text();
// The game's own options that persist between runs, and the file they persist in.
struct GameOptionPersistence {
    std::string path;
    std::vector<uint32_t> addresses;
    std::vector<uint8_t> sizes;
    std::vector<std::string> names;
    std::vector<int32_t> minimums;
    std::vector<int32_t> maximums;
};
const GameOptionPersistence& game_option_persistence();

// Commits the player's mod selection for the disc (the netplay forms: the title profile's
// plan, the lobby's negotiated plan, a direct match's plan, the view-only plan); false
// with error filled when it cannot be applied.
bool mod_runtime_commit(const std::string& disc_path, std::string& error, bool local);
// The launcher's commit: progress is asked between steps (false cancels with "Preparation
// canceled.") and while the derived disc is decoded.
bool mod_runtime_prepare_for_launcher(const std::string& disc_path, std::string* error,
                                      const ModPrepareProgress& progress);
// Prepares the selected resources (measuring the disc) without resolving a plan.
bool mod_runtime_prepare_resources(const std::string& disc_path, std::string* error);
bool mod_runtime_try_prepare_cached(const std::string& disc_path);
// How long a commit waits for the derived-disc decoder, and on which clock.
DecoderWait& mod_runtime_decoder_wait();
bool mod_runtime_commit_netplay(const std::string& disc_path, std::string& error);
bool mod_runtime_commit_for_netplay(const std::string& disc_path, std::string& error);
bool mod_runtime_commit_for_direct_netplay(const std::string& disc_path, std::string& error);
bool mod_runtime_commit_netplay_view(const std::string& disc_path, std::string& error);
// Drops the committed plan for a netplay match that plays the stock game; error may be null.
bool mod_runtime_clear_for_netplay(std::string* error);
// The save-state scope of the active mods: empty when none.
bool mod_runtime_savestate_scope(std::string& scope, std::string& error);
// A plan is verified when it resolved, its fingerprint is 64 lower-case hexadecimal digits
// and every resource has prepared content with a 64-character SHA-256.
struct ModResolution;
bool mod_runtime_plan_verified(const ModResolution& plan);
// The fingerprint the current selection would commit for this disc, "" when it cannot be
// verified; nothing is committed.
std::string mod_runtime_plan_fingerprint_portable(const std::string& disc_path, std::string* error = nullptr);
} // namespace VAVAdadizV4
#endif

#endif
