/* The launcher's C interface: the game-info record the host fills before the launcher
 * window opens, its disc records, and the relaunch path it keeps after a build. The
 * records and the relaunch path are declared in codegen's seam, which the setup host
 * fills and reads; the launcher implements the functions. */
#ifndef VDZ_LAUNCHER_LAUNCHER_C_API_H
#define VDZ_LAUNCHER_LAUNCHER_C_API_H

#include <stddef.h>
#include <stdint.h>

#include "codegen/seams/launcher.h"

/* Mod catalogue records: the mod provider's get operations fill them for the launcher's
 * mod screens (the mod runtime fills the table, modrt/plan/launcher_provider.h). The caller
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
    int32_t hidden; /* left out of lists while the provider hides hidden features */
    int32_t channel; /* 0 stable, 1 experimental, 2 developer */
    int32_t quick;   /* shown in Quick Mods */
    int32_t vsync_off; /* the feature switches VSync off (declared, or seen this run) */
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

/* Records the package, version, diagnostic and resource pages fill. */
typedef struct OstrelLauncherCModPackage {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    OstrelLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;
    char description[512];
    char license[64];
    char source_name[128];
    char source_url[256];
    char reserved_text[256];
    int32_t has_enabled_feature;
    int32_t option_count;
    int32_t removable;
    int32_t reserved;
} OstrelLauncherCModPackage;

typedef struct OstrelLauncherCModVersion {
    char version[32];
    int32_t selected;
    int32_t removable;
} OstrelLauncherCModVersion;

typedef struct OstrelLauncherCModDiagnostic {
    int32_t severity; /* always 2 */
    char code[192];
    char message[512];
    char related_package[96]; /* the other party of the queried feature */
    char related_feature[96];
} OstrelLauncherCModDiagnostic;

/* A package folder the catalogue could not take in, and why. */
typedef struct OstrelLauncherCModLoadFailure {
    char title[1024]; /* the package's folder */
    char detail[512];
} OstrelLauncherCModLoadFailure;

typedef struct OstrelLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char path[1024];
    char status[256];
    char file_patterns[128];
    char file_description[128];
    int32_t required;
    int32_t satisfied;
    char format[64];
} OstrelLauncherCModResource;

typedef int (*OstrelLauncherCModProgressFn)(void* job, float fraction, const char* text);

/* The table through which the launcher reads and edits the mod catalogue: 35
 * pointer-sized slots, every function taking the context word first. A null function
 * slot is an operation not offered; the launcher tests each slot before calling it. */
typedef struct OstrelLauncherCModProvider {
    void* context; /* 0 */
    int (*package_count)(void* ctx);
    int (*package_get)(void* ctx, int index, OstrelLauncherCModPackage* out);
    int (*option_get)(void* ctx, const char* package_id, int index, OstrelLauncherCModOption* out);
    int (*choice_get)(void* ctx, const char* package_id, const char* option_id, int index,
                      OstrelLauncherCModChoice* out);
    int (*version_count)(void* ctx, const char* package_id);
    int (*version_get)(void* ctx, const char* package_id, int index, OstrelLauncherCModVersion* out);
    int (*install)(void* ctx, const char* archive_path);
    int (*remove)(void* ctx, const char* package_id, const char* version);
    int (*enable)(void* ctx, const char* package_id, int enabled);
    int (*select)(void* ctx, const char* package_id, const char* version);
    int (*set_option)(void* ctx, const char* package_id, const char* option_id, const char* value);
    int (*commit)(void* ctx, const char* disc_path);
    const char* (*error)(void* ctx); /* 13 */
    int (*feature_count)(void* ctx);
    int (*feature_get)(void* ctx, int index, OstrelLauncherCModFeature* out);
    int (*feature_option_get)(void* ctx, const char* package_id, const char* feature_id, int index,
                              OstrelLauncherCModOption* out);
    int (*feature_choice_get)(void* ctx, const char* package_id, const char* feature_id, const char* option_id,
                              int index, OstrelLauncherCModChoice* out);
    int (*feature_enable)(void* ctx, const char* package_id, const char* feature_id, int enabled);
    int (*feature_set_option)(void* ctx, const char* package_id, const char* feature_id, const char* option_id,
                              const char* value); /* 19 */
    int (*diagnostic_count)(void* ctx, const char* package_id, const char* feature_id);
    int (*diagnostic_get)(void* ctx, const char* package_id, const char* feature_id, int index,
                          OstrelLauncherCModDiagnostic* out);
    const char* package_extension;        /* null: ".dozize" */
    const char* package_file_description; /* null: the launcher's own label */
    int (*commit_netplay)(void* ctx, const char* disc_path);
    int (*feature_resource_count)(void* ctx, const char* package_id, const char* feature_id);
    int (*feature_resource_get)(void* ctx, const char* package_id, const char* feature_id, int index,
                                OstrelLauncherCModResource* out);
    int (*feature_resource_set_path)(void* ctx, const char* package_id, const char* feature_id, const char* resource_id,
                                     const char* path);
    int (*load_failure_count)(void* ctx); /* 28 */
    int (*load_failure_get)(void* ctx, int index, OstrelLauncherCModLoadFailure* out);
    int32_t hide_hidden_features; /* 30: two flags share one slot */
    int32_t background_prepare;
    int (*prepare_check)(void* ctx, const char* disc_path, const char* other_disc_path, int flag);
    const void* (*prepare_token)(void* ctx);
    int (*feature_set_quick)(void* ctx, const char* package_id, const char* feature_id, int visible);
    int (*commit_with_progress)(void* ctx, const char* disc_path, OstrelLauncherCModProgressFn progress,
                                void* job); /* 34 */
} OstrelLauncherCModProvider;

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
/* The same check for a host whose verdict depends on the chosen image: the host's word,
 * the BIOS path, the image path ("" when none) and the record. */
typedef int (*OstrelLauncherVerifyBiosWithUserFn)(void* user, const char* bios_path, const char* rom_path,
                                                  OstrelLauncherCBiosVerify* result);
/* Progress of a BIOS preparation: the launcher's user pointer, 0 to 1, a text. */
typedef void (*OstrelLauncherBiosProgressFn)(void* user, float fraction, const char* text);
/* 1 when a native module for the image is ready; else 0 with the reason in error. */
typedef int (*OstrelLauncherPrepareBiosFn)(const char* bios_path, char* error, int error_size,
                                           OstrelLauncherBiosProgressFn progress, void* user);
/* 1 with the record filled; 0 for a null or empty path or a null record. */
typedef int (*OstrelLauncherInspectMemcardFn)(const char* path, OstrelLauncherCMemcard* result);

/* The launcher's description of the title and the host's other callbacks, reached from
 * the game-info record. Texts and tables stay valid while the window is open. */
typedef int (*OstrelLauncherPrepareDiscFn)(const char* disc_path, char* out, int out_size, char* error, int error_size);
typedef void (*OstrelLauncherLobbyViewFn)(int on);

/* One row of a title's known ROM dumps; digests are hex texts or null. */
typedef struct LauncherKnownDump {
    const char* name;
    const char* sha256;
    const char* sha1;
    const char* crc32;
    int32_t supported; /* 1 for the dump this build accepts */
    const char* note;
} LauncherKnownDump;

/* Names a ROM that matches no known dump: the user word, the data after any copier header,
 * its size and a name buffer; 1 with a name written. */
typedef int (*OstrelLauncherDescribeRomFn)(void* user, const uint8_t* data, size_t size, char* name, int name_size);
/* Reads a Transfer Pak cartridge for the pak screen: its ROM and save paths, a result text. */
typedef int (*OstrelLauncherInspectPakFn)(const char* rom_path, const char* save_path, char* out, int out_size);

/* One member of a netplay room, as member_get fills it. */
typedef struct OstrelLauncherCLobbyMember {
    int32_t seat; /* global seat number; negative when none */
    char display_name[64];
    char account_id[40];
    int32_t ready;
    int32_t is_host;
    int32_t latency_ms; /* negative when unknown */
    int32_t is_local;
    int32_t bios_known;
    int32_t has_retail_bios;
    int32_t uses_openbios;
    int32_t spectator;
    int32_t can_bring_card;
    int32_t has_slot1_card;
    int32_t offers_card;
    char country[4];
    int32_t mods_known;
    int32_t missing_mods;
    int32_t missing_files;
    char needed_files[256];
} OstrelLauncherCLobbyMember;

/* A room of the lobby list; an address "lan:host:port" names a LAN / direct room. */
typedef struct OstrelLauncherCLobbyEntry {
    char address[128];
    char name[96];
    int32_t players;
    int32_t max_players; /* the room's seats */
    int32_t has_password;
    int32_t latency_ms; /* negative: not measured */
    int32_t latency_estimated;
    int32_t kind; /* 1 two-console link room */
    int32_t spectators_allowed;
    int32_t spectators;
    int32_t max_spectators;
    char country[4];
} OstrelLauncherCLobbyEntry;

/* One of the host's own addresses. */
typedef struct OstrelLauncherCNetAddress {
    char address[64];
    char label[64];
} OstrelLauncherCNetAddress;

/* A mod the room's plan offers. */
typedef struct OstrelLauncherCLobbyModOffer {
    char package_id[64];
    char version[32];
    char name[96];
    int32_t installed;
    char state[64];
    int32_t built_in;
    char notes[256];    /* lines split by line feeds */
    char features[164]; /* enabled feature ids split by "," */
} OstrelLauncherCLobbyModOffer;

/* One chat line. */
typedef struct OstrelLauncherCChatLine {
    char author[64];
    char message_id[40];
    char account_id[40];
    char text[256];
    int32_t mine;
    int32_t notice;
    int32_t sequence;
    int32_t reserved;
} OstrelLauncherCChatLine;

struct OstrelLauncherCSettings;
struct OstrelLauncherCOnlinePlayer;
struct OstrelLauncherCAutomatchQueue;
struct OstrelLauncherCMatchOffer;

/* The host's netplay services for the launcher; each takes the user word first. */
typedef struct OstrelLauncherCNetplay {
    void* user;
    const char* (*user_name)(void* user);    /* fills an empty player name */
    const char* (*display_name)(void* user);
    int (*room_size)(void* user, int flag); /* seats; used when 2 or more */
    int (*seat_ready)(void* user, int seats);
    int (*connect)(void* user);
    int (*lobby_refresh)(void* user);
    int (*lobby_size)(void* user); /* 6 when below 2 */
    /* The hand-over of a match negotiated elsewhere: checks a launch record's text
     * (non-zero refuses it, with a reason written or left empty), fills the match record
     * (non-zero when filled), drops the pending launch, and names the last lobby error. */
    int (*launch_parse)(void* user, const char* text, char* reason, int reason_size);
    int (*take_launch)(void* user, struct OstrelLauncherCNetplayLaunch* out);
    void (*clear_launch_pending)(void* user);
    const char* (*last_error)(void* user);
    /* The main screen's and the lobby footer's: room membership, sign-in, the lobby
     * service connection and matchmaking; automatch_join takes a queue ("" the default)
     * and returns 0 when queued. */
    int (*in_lobby)(void* user);
    int (*signin_state)(void* user); /* 0 none, 1 waiting, 2 signed in, 3 failed */
    const char* (*signin_name)(void* user);
    void (*set_display_name)(void* user, const char* name);
    int (*is_connected)(void* user);
    int (*is_connecting)(void* user);
    void (*request_lobby_list)(void* user);
    void (*automatch_leave)(void* user);
    int (*automatch_queue_count)(void* user);
    int (*automatch_join)(void* user, const char* queue);
    const char* (*matchmaking_cooldown_text)(void* user);
    /* The room's members: their number, and the index-th into a cleared record (non-zero
     * when filled). */
    int (*member_count)(void* user);
    int (*member_get)(void* user, int index, OstrelLauncherCLobbyMember* out);
    /* The netplay screens' further operations; any may be null. */
    const char* (*lobby_server_url)(void* user);
    void (*set_lobby_url)(void* user, const char* url);
    void (*pump)(void* user);
    int (*lobby_count)(void* user);
    int (*lobby_list_get)(void* user, int index, OstrelLauncherCLobbyEntry* out);
    int (*local_address)(void* user, char* buf, int size); /* non-zero when written */
    int (*local_address_get)(void* user, int index, OstrelLauncherCNetAddress* out);
    void (*lan_discovery)(void* user, int mode); /* 1 LAN, 2 online */
    /* 0 joined, -3 no LAN / direct lobby at that address, else failed; bind "0.0.0.0:port" */
    int (*join_lobby)(void* user, const OstrelLauncherCLobbyEntry* entry, const char* password, const char* bind);
    int (*is_host)(void* user);
    void (*clear_last_error)(void* user);
    int (*relay_via_ice)(void* user);
    int (*room_seats)(void* user); /* the current room's seats; 1 or less is no answer */
    int (*spectators_allowed)(void* user);
    int (*max_spectators)(void* user);
    int (*spectator_seat_base)(void* user, int zero);
    int (*link_lobby)(void* user);
    int (*link_lobby_mode)(void* user);
    int (*offered_mod_count)(void* user);
    int (*offered_mod_get)(void* user, int index, OstrelLauncherCLobbyModOffer* out);
    int (*chat_send)(void* user, const char* text); /* 0 when sent */
    int (*chat_count)(void* user);
    int (*chat_get)(void* user, int index, OstrelLauncherCChatLine* out);
    /* message ids and their count, the reason id ("harassment", ...) and a note; 0 when sent */
    int (*report_message)(void* user, const char* const* message_ids, int count, const char* reason, const char* note);
    int (*signin_available)(void* user);
    int (*signin_start)(void* user); /* non-zero when it did not start */
    const char* (*signin_handle)(void* user);
    const char* (*signin_error)(void* user);
    void (*signout)(void* user);
    int (*set_account_name)(void* user, const char* name); /* non-zero refuses */
    int (*name_blocked)(void* user, const char* name);
    /* The lobby browser's, the hosting dialogs' and the room's operations. */
    void (*set_blocked_list)(void* user, const char* ids);
    void (*browser_switch_a)(void* user, int on);
    void (*browser_switch_b)(void* user, int on);
    int (*online_count)(void* user);
    int (*online_get)(void* user, int index, struct OstrelLauncherCOnlinePlayer* out);
    int (*server_chat_count)(void* user);
    int (*server_chat_send)(void* user, const char* text); /* 0 when sent */
    int (*server_chat_get)(void* user, int index, OstrelLauncherCChatLine* out);
    int (*automatch_supported)(void* user);
    int (*automatch_queue_get)(void* user, int index, struct OstrelLauncherCAutomatchQueue* out);
    int (*automatch_state)(void* user); /* 0 idle, 1 queued, 2 offered, 3 waiting for the opponent */
    int (*automatch_seconds)(void* user);
    int (*automatch_waiting)(void* user);
    int (*automatch_offer)(void* user, struct OstrelLauncherCMatchOffer* out);
    void (*automatch_answer)(void* user, int accept);
    /* 0 created, -4 a port problem, else failed */
    int (*create_lobby)(void* user, const char* name, const char* endpoint, const char* password,
                        const struct OstrelLauncherCSettings* settings, int lan_only, int players);
    void (*leave_lobby)(void* user);
    void (*set_link_lobby_mode)(void* user, int mode);
    int (*rollback_for_players)(void* user, int players); /* negative: no answer */
    int (*spectators_enabled)(void* user);
    void (*set_spectators_enabled)(void* user, int on);
    int (*rollback_enabled)(void* user);
    void (*set_rollback)(void* user, int on);
    int (*input_delay)(void* user);
    void (*set_input_delay)(void* user, int frames);
    int (*input_prediction)(void* user);
    void (*set_input_prediction)(void* user, int frames);
    int (*match_multitap_analog)(void* user);
    void (*set_match_multitap_analog)(void* user, int on);
    void (*set_ready)(void* user, int ready);
    int (*start_match)(void* user, const struct OstrelLauncherCSettings* settings); /* 0 started */
    int (*launch_pending)(void* user);
    int (*missing_mod_count)(void* user);
    void (*set_can_launch)(void* user, int can);
    int (*public_address)(void* user, char* buf, int size);
    int (*match_relay_text)(void* user, char* buf, int size);
    int (*connection_type_count)(void* user);
    const char* (*connection_type_get)(void* user, int index, int* id);
    int (*connection_type)(void* user);
    void (*set_connection_type)(void* user, int id);
    int (*move_member)(void* user, int from_seat, int to_seat); /* 0 moved */
    void (*kick_member)(void* user, int seat);
    int (*host_may_spectate)(void* user);
    int (*seat_move_self)(void* user, int seat);    /* 0 moved */
    int (*seat_swap_request)(void* user, int seat); /* 0 asked */
    int (*seat_swap_incoming)(void* user, char* name, int name_size, int* seat);
    void (*seat_swap_respond)(void* user, int swap);
    int (*seat_swap_outgoing)(void* user); /* 1 waiting, 2 accepted, -1 refused */
    void (*seat_swap_clear)(void* user);
    void (*set_memcard_offer)(void* user, int card_usable, int offer); /* offer -1 keeps it */
    int (*guest_memcards_allowed)(void* user);
    void (*set_guest_memcards_allowed)(void* user, int on);
    void (*mods_changed)(void* user);
    int (*mod_transfer_available)(void* user);
    int (*mod_transfer_progress)(void* user); /* 0..99 while running */
    int (*mod_transfer_error)(void* user, char* buf, int size);
    int (*mod_transfer_start)(void* user, int index); /* 0 started, -2 one already runs */
    int (*mod_transfer_start_all)(void* user);
    void (*mod_transfer_cancel)(void* user);
    int (*offered_mod_state)(void* user, int index); /* 0..99 downloading, -2 failed */
} OstrelLauncherCNetplay;

/* A player on the lobby server. */
typedef struct OstrelLauncherCOnlinePlayer {
    char display_name[64];
    char account_id[40];
    char country[4];
    char lobby_name[96];
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_self;
} OstrelLauncherCOnlinePlayer;

/* A matchmaking queue. */
typedef struct OstrelLauncherCAutomatchQueue {
    char id[64];
    char label[96];
    char description[256];
    char release[64];
} OstrelLauncherCAutomatchQueue;

/* The opponent the matchmaker offers. */
typedef struct OstrelLauncherCMatchOffer {
    char opponent[64];
    char handle[64];
    char country[4];
    char queue[96];
    int32_t latency_ms; /* negative: not measured */
    int32_t seconds_left;
} OstrelLauncherCMatchOffer;

struct OstrelLauncherCSettings;

/* The fields whose names differ from the launcher model's: `subtitle` is the region text,
 * `max_players` the player count (0 means 2), `config_ini_path` the settings file whose
 * folder becomes the launcher's user folder, `capabilities` pad types offered, analog
 * offered, the default pad mode, player tabs hidden and the aspect mask (bit 1 16:9, bit 2
 * 21:9), `capability_flags` the window-size and renderer offers, `bios_choice_offered`
 * that the title uses a BIOS, `shortcut_labels` and `shortcut_count` the assist actions,
 * `numbers` the fast-forward speed range, `direct_shortcut` the one-based assist mask
 * action, `number` the further host count, `lobby_view` the netplay-view notification and
 * `flags` the disc hint and a flag for the screens. */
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

    /* What other consoles' hosts give; zero when a host gives none. */
    uint32_t rom_crc32;
    int32_t rom_crc32_present;
    const uint8_t (*rom_sha256_list)[32];
    int64_t rom_sha256_count;
    const char* const* rom_sha1_list; /* hex */
    int64_t rom_sha1_count;
    const LauncherKnownDump* known_dumps;
    int32_t known_dump_count;
    const char* rom_hint;
    OstrelLauncherDescribeRomFn describe_rom;
    void* describe_rom_user;
    const char* rom_sidecar_name; /* "rom.cfg" when null */
    int32_t widescreen_offered;
    int32_t msu1_offered;
    const char* msu1_source;
    const char* msu1_rom; /* the IPS patch that enables MSU-1 audio */
    const char* battery_save_path;
    const char* password_text_path;
    const char* password_text_note;
    const char* password_record_path;
    const char* password_record_note;
    int32_t password_min_size; /* 2048 when not above 0 */
    int32_t password_record_offset;
    int32_t pak_limit; /* 0..4 */
    OstrelLauncherInspectPakFn pak_inspect;
    int32_t zapper_offered;
    int32_t solar_offered;
    int32_t adaptive_view_offered;
    int32_t netplay_offered;
    const OstrelLauncherCNetplay* netplay;
    const char* const* netplay_options; /* at most 16 used */
    int32_t netplay_option_count;
    int32_t open_lobby;
    const char* lobby_text;
    int32_t force_setup;
    /* Option offers: each settings rule applies only when its option is offered. */
    int32_t internal_resolution_offered;
    int32_t texture_filter_offered;
    int32_t screen_kind_offered;
    int32_t interpolation_offered;
    int32_t deadzone_offered;
    int32_t mouse_offered;
    int32_t gyro_offered;
    int32_t sharp_filter_offered;
    int32_t affine_offered;
    int32_t frame_blend_offered;
    int32_t run_ahead_offered;
    int32_t replays_offered;
    int32_t rewind_offered;
    int32_t vsync_offered;
    int32_t fmv_filter_offered;
    int32_t shader_offered;
    int32_t assist_offered;
    int32_t rom_patch_offered;
    int32_t sound_device_offered;
    int32_t integer_scale_offered;
    int32_t hd_pack_offered;
    int32_t bindings_in_settings; /* the host keeps bindings and their defaults in the block */
    const char* const* aspect_labels;
    int32_t aspect_label_count;
    const char* const* display_layouts;
    int32_t display_layout_count;
    const char* const* texture_filter_names;
    const int32_t* texture_filter_values;
    int32_t texture_filter_count;
    const char* const* internal_resolution_labels;
    const int32_t* internal_resolution_values;
    int32_t internal_resolution_count;
    const char* internal_resolution_note;
    const char* const* renderer_ids;
    const char* renderer_note;
    const char* rom_patch_cache_dir;
    const char* rom_patch_companion;
    const char* rom_patched_sha1; /* hex */
    const struct OstrelLauncherCSettings* defaults;
    const int32_t* assist_default_keys; /* 8 each */
    const int32_t* assist_default_buttons;
    int32_t host_persists_paths; /* the host keeps the chosen paths: no rom.cfg, disc.cfg or bios.cfg */
    int32_t scanlines_offered;
    int32_t stylus_offered;          /* the virtual stylus switch */
    int32_t render_pipeline_offered; /* the render-thread switch and its option */
    /* The folder the session writes its save states and replays in, which START FROM
     * lists; null: "saves" under the base folder. */
    const char* saves_folder;
    /* Preferred over verify_bios when given; the BIOS is checked again on each new image. */
    OstrelLauncherVerifyBiosWithUserFn verify_bios_with_user;
    void* verify_bios_user;
    /* What the BIOS picker offers; none: "*.bin" and "*.rom". */
    const char* const* bios_file_patterns;
    int32_t bios_file_pattern_count;
    const char* bios_filter_label; /* null: "BIOS image" */
    /* The game's own box-art picture; null or empty: the launcher's default one. */
    const char* box_art_path;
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
    uint32_t switches;       /* OSTREL_NETPLAY_SWITCH_* */
    int32_t player_total;    /* below 1: the slot count decides */
    int32_t has_second_peer; /* a second peer entry is present */
    uint32_t peer_blocks[2]; /* address blocks of the peers; 0 when none */
} OstrelLauncherCNetplayLaunch;

/* The player's launcher settings, exchanged whole as raw bytes between start-up, the
 * launcher and the in-game menu, so its layout is fixed byte for byte (asserted below).
 * Integers are little-endian int32, booleans 0 or 1; texts are NUL-terminated buffers
 * written by truncating copies. Reserved stretches travel unchanged and are zero in a new
 * block. The comments give each field's byte offset and, where one exists, its config.ini
 * key. */
typedef struct OstrelLauncherCSettings {
    int32_t OutputMethod;        /* 0: 0..2 */
    int32_t WindowScale;         /* 4 */
    int32_t Fullscreen;          /* 8: 0 windowed, 1 borderless, 2 exclusive */
    int32_t IgnoreAspectRatio;   /* 12 */
    int32_t LinearFiltering;     /* 16 */
    int32_t widescreen;          /* 20: 16:9 presentation */
    int32_t widescreen_hack;     /* 24: unused by the launcher; the host's second 16:9 flag */
    int32_t EnableAudio;         /* 28 */
    int32_t AudioFreq;           /* 32 */
    int32_t Volume;              /* 36: 0..100 */
    int32_t input_source[8];     /* 40: SourceP1, SourceP2, ...; 0 none, 1 keyboard, 2 gamepad, 3 mouse, 4 GunCon */
    int32_t deadzone[8];         /* 72: Deadzone, DeadzoneP2, ...; percent */
    int32_t SkipLauncher;        /* 104 */
    int32_t Msu1Enabled;         /* 108 */
    char Msu1Dir[512];           /* 112 */
    int32_t pad_mode[8];         /* 624: controller mode per player */
    int32_t DisplayAspect;       /* 656: without a title list 0 4:3, 1 16:9, 2 21:9 */
    int32_t window_width;        /* 660 */
    int32_t renderer_index;      /* 664: 0 software, 1 OpenGL, 2 Vulkan */
    int32_t supersampling;       /* 668 */
    int32_t aa_mode;             /* 672 */
    int32_t texture_filter;      /* 676 */
    int32_t screen_kind;         /* 680 */
    int32_t frame_interp;        /* 684 */
    int32_t interp_fps;          /* 688: 0 display refresh */
    int32_t spu_hq;              /* 692 */
    int32_t skip_fmv;            /* 696 */
    int32_t turbo_loads;         /* 700 */
    int32_t language_index;      /* 704 */
    char bios_path[512];         /* 708: empty for the built-in BIOS */
    char memcard_path[2][512];   /* 1220 */
    int32_t memcard_inserted[2]; /* 2244: above 0 inserted */
    char audio_device[128];      /* 2252: empty for the system default */
    char tpak_rom_path[4][512];  /* 2380 */
    char tpak_save_path[4][512]; /* 4428 */
    int32_t tpak_enabled[4];     /* 6476 */
    int32_t kb_mouse;            /* 6492 */
    float mouse_sensitivity;     /* 6496 */
    int32_t mouse_invert_x;      /* 6500 */
    int32_t mouse_invert_y;      /* 6504 */
    int32_t mouse_bind[3];       /* 6508 */
    int32_t integer_scale;       /* 6520 */
    int32_t hd_pack_enabled;     /* 6524 */
    char hd_pack_dir[512];       /* 6528 */
    int32_t ws_cells;            /* 7040 */
    int32_t adaptive_view;       /* 7044 */
    char np_display_name[64];    /* 7048: the netplay player name */
    OstrelLauncherCNetplayLaunch netplay_launch; /* 7112: the lobby's scratch, 248 bytes in all */
    unsigned char netplay_scratch[248 - sizeof(OstrelLauncherCNetplayLaunch)];
    char input_guid[8][40];       /* 7360: GuidP1, GuidP2, ... */
    float gyro_sensitivity;       /* 7680 */
    int32_t sharp_scaling;        /* 7684 */
    int32_t affine_filter;        /* 7688 */
    char solar_zip[16];           /* 7692 */
    char solar_country[8];        /* 7708 */
    int32_t solar_source;         /* 7716 */
    int32_t solar_manual_step;    /* 7720 */
    int32_t solar_full_sun;       /* 7724 */
    int32_t display_layout;       /* 7728 */
    int32_t reserved_7732[2];     /* 7732 */
    int32_t multitap_on;          /* 7740 */
    int32_t multitap_analog;      /* 7744 */
    int32_t assist_enabled;       /* 7748: the title's assist mode */
    int32_t key_code[8][24];      /* 7752 */
    int32_t pad_code[8][24];      /* 8520 */
    int32_t ff_speed;             /* 9288: tenths */
    int32_t assist_keys[8];       /* 9292 */
    int32_t assist_pads[8];       /* 9324: rewind, save-state menu, fast forward, fast-forward toggle, ... */
    int32_t rewind_depth;         /* 9356: Rewind Depth */
    int32_t rewind_interval;      /* 9360: Rewind Interval */
    char reserved_9364[64];       /* 9364 */
    char Shader[512];             /* 9428 */
    int32_t fmv_filter;           /* 9940 */
    int32_t VSync;                /* 9944: 1 on, 2 off, 3 adaptive, 4 variable refresh */
    int32_t rom_patch_enabled;    /* 9948 */
    char rom_patch_path[512];     /* 9952 */
    char patched_rom_path[512];   /* 10464 */
    char patch_identity[41];      /* 10976 */
    char patch_identity_tail[11]; /* 11017 */
    int32_t rewind_enabled;       /* 11028: Rewind Enabled */
    int32_t disc_number;          /* 11032: one-based */
    int32_t virtual_stylus;       /* 11036 */
    int32_t FrameBlend;           /* 11040 */
    int32_t RunAhead;             /* 11044 */
    char Renderer[64];            /* 11048 */
    int32_t input_pad_id[8];      /* 11112: claimed gamepad instance + 1, 0 chosen by GUID */
    int32_t scanlines_enabled;    /* 11144 */
    int32_t scanline_strength;    /* 11148 */
    int32_t netplay_view;         /* 11152 */
    int32_t internal_resolution;  /* 11156 */
    int32_t zapper_mouse;         /* 11160 */
    int32_t zapper_crosshair;     /* 11164 */
    int32_t render_thread;        /* 11168 */
    int32_t present_thread;       /* 11172 */
    int32_t frame_generation;     /* 11176 */
    int32_t ff_toggle_mode;       /* 11180: 0 hold, 1 toggle */
    int32_t record_replay;        /* 11184: the last word */
} OstrelLauncherCSettings;

#define OSTREL_LAUNCHER_SETTINGS_SIZE 11188

#ifdef __cplusplus
#define OSTREL_SETTINGS_ASSERT(cond, what) static_assert(cond, what)
#else
#define OSTREL_SETTINGS_ASSERT(cond, what) _Static_assert(cond, what)
#endif
#define OSTREL_SETTINGS_AT(field, offset) \
    OSTREL_SETTINGS_ASSERT(offsetof(OstrelLauncherCSettings, field) == (offset), #field " moved")
OSTREL_SETTINGS_ASSERT(sizeof(OstrelLauncherCSettings) == OSTREL_LAUNCHER_SETTINGS_SIZE, "settings block size");
OSTREL_SETTINGS_AT(input_source, 40);
OSTREL_SETTINGS_AT(Msu1Dir, 112);
OSTREL_SETTINGS_AT(pad_mode, 624);
OSTREL_SETTINGS_AT(bios_path, 708);
OSTREL_SETTINGS_AT(memcard_inserted, 2244);
OSTREL_SETTINGS_AT(audio_device, 2252);
OSTREL_SETTINGS_AT(tpak_enabled, 6476);
OSTREL_SETTINGS_AT(mouse_sensitivity, 6496);
OSTREL_SETTINGS_AT(hd_pack_dir, 6528);
OSTREL_SETTINGS_AT(np_display_name, 7048);
OSTREL_SETTINGS_AT(netplay_launch, 7112);
OSTREL_SETTINGS_AT(input_guid, 7360);
OSTREL_SETTINGS_AT(gyro_sensitivity, 7680);
OSTREL_SETTINGS_AT(display_layout, 7728);
OSTREL_SETTINGS_AT(multitap_on, 7740);
OSTREL_SETTINGS_AT(key_code, 7752);
OSTREL_SETTINGS_AT(pad_code, 8520);
OSTREL_SETTINGS_AT(ff_speed, 9288);
OSTREL_SETTINGS_AT(assist_pads, 9324);
OSTREL_SETTINGS_AT(rewind_depth, 9356);
OSTREL_SETTINGS_AT(Shader, 9428);
OSTREL_SETTINGS_AT(VSync, 9944);
OSTREL_SETTINGS_AT(patched_rom_path, 10464);
OSTREL_SETTINGS_AT(patch_identity_tail, 11017);
OSTREL_SETTINGS_AT(rewind_enabled, 11028);
OSTREL_SETTINGS_AT(disc_number, 11032);
OSTREL_SETTINGS_AT(Renderer, 11048);
OSTREL_SETTINGS_AT(input_pad_id, 11112);
OSTREL_SETTINGS_AT(internal_resolution, 11156);
OSTREL_SETTINGS_AT(render_thread, 11168);
OSTREL_SETTINGS_AT(ff_toggle_mode, 11180);
OSTREL_SETTINGS_AT(record_replay, 11184);
OSTREL_SETTINGS_ASSERT(sizeof(OstrelLauncherCChatLine) == 416, "chat line size");
OSTREL_SETTINGS_ASSERT(sizeof(OstrelLauncherCLobbyModOffer) == 684, "mod offer size");
#undef OSTREL_SETTINGS_AT
#undef OSTREL_SETTINGS_ASSERT

#define OSTREL_LAUNCHER_PLAY 0
#define OSTREL_LAUNCHER_CLOSED 1
#define OSTREL_LAUNCHER_NO_WINDOW 2
#define OSTREL_LAUNCHER_RELAUNCH 3
#define OSTREL_LAUNCHER_STOP 4

/* Runs the launcher window; the block then holds the player's choices and boot_path the
 * chosen boot path (empty for none). Returns one of the OSTREL_LAUNCHER_* outcomes. A
 * netplay launch record named by OSTREL_NETPLAY_LAUNCH is handed over without a window. */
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
