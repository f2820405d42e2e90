/* The launcher's C interface: the game-info record the host fills before the launcher
 * window opens, its disc records, and the relaunch path it keeps after a build. The
 * records and the relaunch path are declared in codegen's seam, which the setup host
 * fills and reads; the launcher implements the functions. */
#ifndef VDZ_LAUNCHER_LAUNCHER_C_API_H
#define VDZ_LAUNCHER_LAUNCHER_C_API_H

#include <stdint.h>

#include "codegen/seams/launcher.h"

/* Mod catalogue records: the mod provider's get operations fill them for the launcher's
 * mod screens (the table is the mod runtime's, modrt/launcher_provider.h). The caller
 * zeroes a record first; texts are cut to their array size minus one. */

PSX_BEGIN_DECLS

typedef struct OstrelLauncherCModAuthorLink {
    char name[64];
    char url[256];
} OstrelLauncherCModAuthorLink;

typedef struct OstrelLauncherCModFeature {
    char id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char name[128];
    char author[96]; /* the feature's own author, else the package's */
    OstrelLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;
    char description[512];
    char source_name[128];
    char source_url[256];
    char group[96];
    char diagnostic[256]; /* the notice shown with the feature */
    int32_t enabled;
    int32_t option_count;
    int32_t has_diagnostic;
    int32_t camera_controls;
    int32_t concealable;
    int32_t channel; /* 0 stable, 1 experimental, 2 developer */
    int32_t quick;   /* shown in Quick Mods */
    int32_t reserved;
} OstrelLauncherCModFeature;

#define OSTREL_LAUNCHER_OPTION_BOOLEAN 0
#define OSTREL_LAUNCHER_OPTION_CHOICE 1
#define OSTREL_LAUNCHER_OPTION_INTEGER 2
#define OSTREL_LAUNCHER_OPTION_TEXT 3

typedef struct OstrelLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128]; /* current value */
    char default_value[128];
    int32_t kind; /* OSTREL_LAUNCHER_OPTION_* */
    int64_t minimum;
    int64_t maximum;
    int64_t step;
    int32_t choice_count;
    int32_t disabled;
} OstrelLauncherCModOption;

typedef struct OstrelLauncherCModChoice {
    char value[128];
    char label[128];
} OstrelLauncherCModChoice;


/* BIOS and memory-card records the host's callbacks fill for the launcher. */

/* The verdict on the BIOS field; the launcher counts it usable when usable or openbios. */
typedef struct OstrelLauncherCBiosVerify {
    int32_t usable;
    int32_t crc_mismatch; /* differs from the reference image's CRC-32 */
    char note[160];       /* one line for the BIOS field, NUL-terminated */
    int32_t needs_build;  /* usable after a one-time preparation or a Generate & rebuild */
    int32_t openbios;     /* this host always leaves it 0 */
} OstrelLauncherCBiosVerify;

typedef struct OstrelLauncherCMemcard {
    int32_t formatted; /* 131072 bytes that begin with "MC" */
    uint32_t used_count;
    uint8_t block_used[15]; /* directory blocks 1 to 15, 0 or 1 */
} OstrelLauncherCMemcard;

/* 1 with the record filled; 0 only for a null record. */
typedef int (*OstrelLauncherVerifyBiosFn)(const char* bios_path, OstrelLauncherCBiosVerify* result);
/* Progress of a BIOS preparation: the launcher's user pointer, 0 to 1, a text. */
typedef void (*OstrelLauncherBiosProgressFn)(void* user, float fraction, const char* text);
/* 1 when a native module for the image is ready; else 0 with the reason in error. */
typedef int (*OstrelLauncherPrepareBiosFn)(const char* bios_path, char* error, int error_size,
                                           OstrelLauncherBiosProgressFn progress, void* user);
/* 1 with the record filled; 0 for a null or empty path or a null record. */
typedef int (*OstrelLauncherInspectMemcardFn)(const char* path, OstrelLauncherCMemcard* result);

/* The launcher's description of the title and the host's other callbacks, reached from
 * the game-info record. Texts and tables stay valid while the window is open. */
typedef int (*OstrelLauncherPrepareDiscFn)(const char* disc_path, char* out, int out_size, char* error,
                                           int error_size);
typedef void (*OstrelLauncherLobbyViewFn)(int on);

typedef struct OstrelLauncherCGameDescription {
    const char* title;
    const char* subtitle; /* the region label */
    int32_t max_players;
    int32_t reserved[2];
    const char* system_name;
    const char* system_id;
    const char* config_ini_path;
    const char* keybinds_ini_path;
    /* 1; controller mode unlocked; the title's controller mode; the device lock; 7 */
    int32_t capabilities[5];
    int32_t capability_flags[2];
    int32_t bios_choice_offered;
    const char* media_noun;
    const char* const* language_labels;
    int32_t language_count;
    OstrelLauncherInspectMemcardFn inspect_memcard;
    OstrelLauncherVerifyBiosFn verify_bios;
    const char* const* renderer_labels;
    int32_t renderer_count;
    OstrelLauncherPrepareDiscFn prepare_disc;
    const char* prepare_disc_label;
    const char* prepare_disc_help;
    struct OstrelLauncherCModProvider* mod_provider;
    const char* window_icon_path;
    const char* const* shortcut_labels;
    int32_t shortcut_count;
    uint32_t shortcut_flags[4];
    int32_t shortcut_defaults_given; /* the four default pads below apply */
    int32_t shortcut_default_pads[4];
    int32_t numbers[2];
    OstrelLauncherPrepareBiosFn prepare_bios;
    const char* prepare_bios_title;
    const char* prepare_bios_help;
    const char* prepare_bios_button;
    const char* prepare_bios_progress;
    const char* prepare_bios_done;
    OstrelLauncherLobbyViewFn lobby_view;
    int32_t direct_shortcut; /* the action plus 1, 0 when none */
    int32_t number;
    int32_t disc_selection_locked;
    const char* artwork_dir;
    int32_t flags[2];
} OstrelLauncherCGameDescription;

/* The negotiated netplay match the launcher hands back inside the settings block. */
#define OSTREL_NETPLAY_SWITCH_FORCED_TURN 0x1u
#define OSTREL_NETPLAY_SWITCH_ICE_HUB 0x2u

typedef struct OstrelLauncherCNetplayLaunch {
    int32_t valid;
    int32_t slot;
    int32_t input_player;
    uint32_t session_id;
    int32_t delay;
    char bind[64];
    char peer[64];
    uint32_t switches;        /* OSTREL_NETPLAY_SWITCH_* */
    int32_t player_total;     /* below 1: the slot count decides */
    int32_t has_second_peer;  /* a second peer entry is present */
    uint32_t peer_blocks[2];  /* address blocks of the peers; 0 when none */
} OstrelLauncherCNetplayLaunch;

/* The settings block exchanged with the launcher in both directions. The first four words
 * are the header the host leaves alone; the host zeroes the rest before seeding it, except
 * the last word. Texts are cut to their array size; the host reads them up to that size
 * and never relies on a terminator. */
typedef struct OstrelLauncherCSettings {
    uint32_t header[4];
    int32_t OutputMethod;
    int32_t WindowScale;
    int32_t Fullscreen;
    int32_t IgnoreAspectRatio;
    int32_t Widescreen16x9;
    int32_t WidescreenHack16x9;
    int32_t EnableAudio;
    int32_t AudioFreq;
    int32_t Volume;
    int32_t SourceP1; /* 0 none, 1 keyboard, 2 gamepad, 3 mouse, 4 GunCon */
    int32_t GamepadIndexP1;
    char GuidP1[64];
    int32_t Deadzone; /* percent */
    int32_t SkipLauncher;
    int32_t Msu1Enabled;
    char Msu1Dir[256];
    int32_t controller_mode;
    int32_t display_aspect; /* 0 4:3, 1 16:9, 2 21:9 */
    int32_t window_width;
    int32_t renderer; /* 0 software, 1 OpenGL, 2 Vulkan */
    int32_t frame_interpolation;
    int32_t frame_interpolation_fps;
    int32_t auto_fmv_skip;
    int32_t turbo_loads;
    int32_t language_index;
    char bios_path[512];
    char card1_path[512];
    char card2_path[512];
    int32_t card1_enabled; /* above 0 enabled */
    int32_t card2_enabled;
    char netplay_player_name[64];
    int32_t multitap;
    int32_t multitap_analog;
    int32_t fast_forward_tenths;
    int32_t rewind_pad;
    int32_t save_state_menu_pad;
    int32_t fast_forward_pad;
    int32_t fast_forward_toggle_pad;
    int32_t VSync; /* 1 on, 2 off, 3 adaptive, 4 variable refresh */
    int32_t selected_disc;
    int32_t render_thread;
    int32_t present_thread;
    int32_t frame_generation;
    int32_t fast_forward_toggle;
    OstrelLauncherCNetplayLaunch netplay;
    uint32_t record_from_boot; /* the last word */
} OstrelLauncherCSettings;

#define OSTREL_LAUNCHER_PLAY 0
#define OSTREL_LAUNCHER_CLOSED 1
#define OSTREL_LAUNCHER_NO_WINDOW 2
#define OSTREL_LAUNCHER_RELAUNCH 3
#define OSTREL_LAUNCHER_STOP 4

/* Runs the launcher window; the block then holds the player's choices and boot_path the
 * chosen boot path (empty for none). Returns one of the OSTREL_LAUNCHER_* outcomes. Until
 * the launcher's window is part of the build it shows none and answers
 * OSTREL_LAUNCHER_NO_WINDOW, leaving the block and the path alone. */
PSX_EXPORT int ostrel_launcher_run_window(const char* title, OstrelLauncherCSettings* settings,
                                          const OstrelLauncherCGameInfo* game, const char* card1_path,
                                          const char* disc_path, char* boot_path, int boot_path_size);
/* With a non-zero flag the launcher leaves SDL running when its window closes. */
PSX_EXPORT void ostrel_launcher_set_preserve_sdl(int on);
PSX_EXPORT int ostrel_launcher_preserve_sdl(void);
/* Nonzero when the launch asks for the lobby hub. */
PSX_EXPORT int ae_np_launch_is_ice_hub(const OstrelLauncherCNetplayLaunch* launch);

/* Tests only: a scripted launcher that answers in place of the window (null restores it). */
typedef int (*OstrelLauncherRunWindowFn)(const char* title, OstrelLauncherCSettings* settings,
                                         const OstrelLauncherCGameInfo* game, const char* card1_path,
                                         const char* disc_path, char* boot_path, int boot_path_size);
PSX_EXPORT void ostrel_launcher_test_set_run_window(OstrelLauncherRunWindowFn fn);

PSX_END_DECLS

#endif
