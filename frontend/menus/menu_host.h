/* The host's side of the in-game menu: the callback record handed to the menu provider,
 * the attach at start-up and the requests the callbacks leave for the emulator thread.
 * The callbacks may run on any thread the provider uses; they only record requests (in
 * atomics or under the menu-host mutex) and the host's pause service carries them out
 * between frames. */
#ifndef VDZ_FRONTEND_MENU_HOST_H
#define VDZ_FRONTEND_MENU_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "frontend/menus/menu_provider.h"
#include "frontend/video/host_video_settings.h"
#include "launcher/launcher_c_api.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_MENU_HOST_VERSION 1u

/* Restart bits of an apply: the PSX_VIDEO_RESTART_ renderer, scale and thread bits, and
 * this one when the change waits for the netplay match to end. */
#define PSX_MENU_RESTART_AFTER_MATCH ((int)0x80000000u)

typedef struct PsxMenuHost {
    uint32_t version; /* PSX_MENU_HOST_VERSION; a provider refuses others */
    int (*set_paused)(int paused);
    int (*netplay_active)(void);
    void (*video_get)(PsxHostVideoSettings* out);
    int (*video_apply)(const PsxHostVideoSettings* request);
    /* A null option switches the feature itself, to value "true" or not. */
    int (*mod_set)(const char* package_id, const char* feature_id, const char* option_id, const char* value);
    void (*reload_bindings)(void);
    /* 0 quit, 1 back to the launcher, 2 relaunch; anything else quits. */
    void (*request_exit)(int code);
    int (*disc_count)(void);
    int (*disc_mounted)(void);
    const char* (*disc_path)(int disc);
    int (*disc_insert)(int disc);
    void (*launcher_game_info)(OstrelLauncherCGameInfo* out);
    void (*launcher_settings_get)(OstrelLauncherCSettings* out);
    int (*launcher_settings_apply)(const OstrelLauncherCSettings* settings);
    const char* assets_dir;
} PsxMenuHost;

/* Attaches the menu provider (a mod's, else the built-in one) once the renderer and the
 * window exist. `argv0` is the program's first argument; the second text is not used. */
PSX_EXPORT void ostrel_overlay_setup(const char* argv0, const char* unused);

/* The menu host's members for the debug server's JSON; the length snprintf reports. */
PSX_EXPORT int psx_debug_menu_host_json(char* buffer, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>

namespace psx::frontend {

// The callbacks of the record.
int mh_set_paused(int paused);
int mh_netplay_active();
void mh_video_get(PsxHostVideoSettings* out);
int mh_video_apply(const PsxHostVideoSettings* request);
int mh_mod_set(const char* package_id, const char* feature_id, const char* option_id, const char* value);
void mh_reload_bindings();
void mh_request_exit(int code);
int mh_disc_count();
int mh_disc_mounted();
const char* mh_disc_path(int disc);
int mh_disc_insert(int disc);
void mh_launcher_game_info(OstrelLauncherCGameInfo* out);
void mh_launcher_settings_get(OstrelLauncherCSettings* out);
int mh_launcher_settings_apply(const OstrelLauncherCSettings* settings);
// What a requested record needs: restart bits and, in a netplay match, the waiting bit.
int mh_restart_bits(const PsxHostVideoSettings& request);
// The video record a launcher settings block asks for, over the current snapshot.
PsxHostVideoSettings mh_video_from_settings(const OstrelLauncherCSettings& settings);

// The record handed to the provider.
const PsxMenuHost& menu_host();

// Reads the video settings and the netplay flag again; the first read is also kept as
// the settings in force at start.
void mh_refresh_snapshot();

enum MenuExitRequest : int { kMenuExitNone = 0, kMenuExitQuit = 1, kMenuExitLauncher = 2, kMenuExitRelaunch = 3 };

struct MenuModChange {
    std::string package;
    std::string feature;
    std::string option; // empty: the feature itself is switched
    std::string value;
};

// The requests, for the pause service; each take clears what it returns.
bool menu_pause_requested();
bool menu_take_reload_request();
int menu_take_exit_request();
int menu_take_disc_request(); // 0 none, else the 1-based disc
bool menu_take_video_request(PsxHostVideoSettings* out);
bool menu_take_settings_request(OstrelLauncherCSettings* out);
std::vector<MenuModChange> menu_take_mod_queue();

// The attached provider, or null.
const PsxMenuProvider* menu_attached_provider();
// The program's first argument as set-up received it (empty before).
const char* menu_host_argv0();

void menu_host_reset(); // tests: nothing attached, no requests, no snapshot

} // namespace psx::frontend
#endif

#endif
