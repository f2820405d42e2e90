// The launcher's whole state as one plain record, and the functions that read and change
// it. Every text is a fixed buffer written by truncating copies; every pointer points into
// the game info or static data, which outlive the model. Each function takes the model
// first and, without one, does nothing or returns its neutral value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_c_api.h"
#include "launcher/model/system_profiles.h"

// The outcome the launcher entry reads when the window loop ends.
enum LauncherOutcome : int32_t {
    kLauncherRunning = 0,
    kLauncherPlay = 1,
    kLauncherQuit = 2,
    kLauncherRelaunch = 3,
};

// Views 0..9; 3, 7, 8 and 9 are the netplay views.
enum LauncherView : int32_t {
    kViewDashboard = 0,
    kViewSettings = 1,
    kViewController = 2,
    kViewNetplayLobbies = 3,
    kViewMods = 4,
    kViewAssist = 5,
    kViewCredits = 6,
    kViewLobbyRoom = 7,
    kViewNetplayMode = 8,
    kViewSignIn = 9,
};

// One START FROM row, filled by the scan.
enum LauncherStartKind : int32_t { kStartSaveState = 1, kStartReplay = 2 };
enum LauncherBuildMatch : int32_t { kBuildNotChecked = 0, kBuildThis = 1, kBuildOther = 2 };
struct LauncherStartEntry {
    int32_t kind;          // kStartSaveState, kStartReplay; other values are shown only
    int32_t slot;          // state: 0..11; replay: its slot - 1, -1 for one of the replays folder
    int32_t disc;          // from the file name; 0 any disc
    int32_t build_match;   // LauncherBuildMatch
    int32_t from_power_on; // replay: starts at power-on (else from a save state)
    int32_t unfinished;    // replay: named ".partial.zuridi"
    int32_t duration_s;    // replay: length in seconds
    int64_t mtime;         // modification time in seconds
    char label[96];
    char path[512];
    char thumb_path[512]; // the file holding the thumbnail's BGRA pixels; empty: none
    int32_t thumb_offset;
    int32_t thumb_width;  // 1..512
    int32_t thumb_height; // 1..512
};

constexpr int kLauncherMaxDiscs = 8;
constexpr int kLauncherMaxStartEntries = 48;
constexpr int kLauncherHotkeys = 27;
constexpr int kLauncherMaxButtons = 24;

struct LauncherDiscVerifyCopy {
    char serial[16];
    char region[8];
    bool serial_present;
    int32_t verdict;
    int32_t tracks;
    int32_t netplay_ready;
    char netplay_title[65];
    char note[160];
    int32_t reserved;
    int32_t serial_check;
    char required_serial[96];
    bool header_ok; // an ISO 9660 volume was found
};

struct LauncherModel {
    // identity
    const char* title;
    const char* region;
    const char* system_name;
    const char* rom_sidecar_name;
    // accessory offers
    bool widescreen_offered, msu1_offered;
    const char* msu1_source;
    const char* msu1_rom;
    bool msu1_patch_pending, msu1_patch_skipped, battery_save_offered;
    const char* battery_save_path;
    bool solar_offered, accessory_flags[2];
    // online identity (the handheld's nickname)
    bool identity_offered;
    const char* identity_note;
    bool integer_scale_offered, hd_pack_offered;
    // password record
    const char* password_text_path;
    const char* password_text_note;
    const char* password_record_path;
    const char* password_record_note;
    int32_t password_min_size, password_record_offset;
    char password_text[128];
    // light gun
    bool zapper_offered, zapper_mouse, zapper_crosshair;
    // host callbacks
    OstrelLauncherVerifyDiscFn disc_verify;
    OstrelLauncherInspectMemcardFn memcard_inspect;
    OstrelLauncherVerifyBiosFn bios_verify;
    OstrelLauncherVerifyBiosWithUserFn bios_verify_with_user;
    void* bios_verify_user;
    const char* const* bios_patterns;
    int32_t bios_pattern_count;
    const char* bios_filter;
    bool host_persists_paths;
    OstrelLauncherPersistSetupFn persist_paths;
    OstrelLauncherPersistSetupDiscsFn persist_disc_set;
    void* persist_user;
    // first-run setup and jobs: copied only when the game info turns setup on
    OstrelLauncherPrepareDiscFn prepare_disc;
    const char* prepare_disc_title;
    const char* prepare_disc_note;
    OstrelLauncherPrepareBiosFn bios_prepare;
    const char* bios_prepare_title;
    const char* bios_prepare_note;
    const char* bios_prepare_button;
    const char* bios_prepare_status;
    const char* bios_ready_text;
    OstrelLauncherJobFn prepare_disc_job;
    const char* prepare_disc_progress;
    const char* disc_ready_text;
    const char* prepare_button_label; // the setup's prepare button; null: the wizard's own
    OstrelLauncherJobFn rebuild;
    const char* rebuild_status;
    const char* rebuild_done_text;
    OstrelLauncherJobFn pgo_optimize;
    const char* pgo_status;
    const char* pgo_done_text;
    // FMV timing rebuild: start-up offers none yet, so its start ends as a missing callback
    OstrelLauncherJobFn fmv_timing_optimize;
    const char* fmv_timing_status;
    const char* fmv_timing_done_text;
    bool setup_offered, rebuild_after_prepare, restart_after_build, setup_requires_build, toolchain_managed;
    bool setup_required;
    int (*toolchain_check)(void);
    OstrelLauncherEnsureToolchainFn toolchain_ensure;
    int (*toolchain_versions)(char* current, int current_size, char* latest, int latest_size);
    // build state
    bool build_done, disc_refused_by_setup;
    char build_product_path[512];
    char relaunch_exe[512]; // what start-up starts again after a build that asks for a restart
    bool verify_requested_stop;
    // folders
    char user_dir[512];
    // Transfer Pak
    int32_t pak_port_limit;
    OstrelLauncherInspectPakFn pak_inspect;
    char pak_results[4][128];
    bool pak_inspected[4];
    bool tpak_title; // the title works with the Transfer Pak: its panel replaces the controller panel
    // memory cards: bit i of a mask is block i+1 used
    uint16_t memcard_used_mask[2];
    bool memcard_fresh[2], memcard_readable[2], memcard_inspected[2];
    // renderer and resolution lists
    const char* const* renderer_labels;
    int32_t renderer_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    const char* const* internal_resolution_labels;
    const int32_t* internal_resolution_values;
    int32_t internal_resolution_count;
    const char* internal_resolution_note;
    // feature offers
    bool render_pipeline_offered, mouse_offered, gyro_offered, sharp_filter_offered, affine_offered;
    bool frame_blend_offered, run_ahead_offered, replays_offered, start_from_offered, shader_offered;
    // netplay
    bool netplay_enabled, netplay_view_active, lobby_list_active;
    OstrelLauncherLobbyViewFn netplay_view_notify;
    const char* const* netplay_options;
    int32_t netplay_option_count;
    bool setup_mode;
    const OstrelLauncherCNetplay* netplay;
    struct OstrelLauncherCModProvider* mod_provider;
    // ROM patch offer
    bool rom_patch_offered;
    const char* rom_patch_cache_dir;
    const char* rom_patch_companion;
    const char* rom_patched_sha1;
    char rom_patch_status[256];
    char effective_rom_path[512];
    char patched_sha1[41];
    // display lists
    const char* const* aspect_labels;
    int32_t aspect_count;
    const char* const* display_layouts;
    int32_t display_layout_count;
    bool assist_offered, bindings_in_settings;
    const char* const* assist_action_names;
    int32_t assist_action_count;
    int32_t assist_mask_action; // -1 none
    int32_t ff_speed_min, ff_speed_max;
    int32_t host_count; // 1..1000
    int32_t ff_speed_steps; // fast-forward targets are in 1/steps of the speed
    const char* assist_description; // null: the launcher's own sentence
    int32_t default_assist_keys[8];
    int32_t default_assist_buttons[8];
    int32_t player_count_max; // 1..8
    // ROM digests wanted
    uint32_t rom_crc32;
    bool rom_crc32_present;
    const uint8_t (*rom_sha256_list)[32];
    int64_t rom_sha256_count;
    const char* const* rom_sha1_list;
    int64_t rom_sha1_count;
    const LauncherKnownDump* known_dumps;
    int32_t known_dump_count;
    const char* rom_hint;
    OstrelLauncherDescribeRomFn describe_rom;
    void* describe_rom_user;
    // option offers
    bool pad_types_offered, pad_type_capability;
    int32_t default_pad_mode; // 0..2
    bool player_tabs_hidden;
    int32_t aspect_mask; // bit 1 16:9, bit 2 21:9
    bool window_size_offered, renderer_offered, internal_resolution_offered;
    bool texture_filter_offered;
    const char* const* texture_filter_names;
    const int32_t* texture_filter_values;
    int32_t texture_filter_count;
    bool fmv_filter_offered, screen_kind_offered, scanlines_offered, interpolation_offered, rewind_offered;
    bool vsync_offered, adaptive_view_offered, bios_applies, deadzone_offered;
    bool stylus_offered;
    const char* bios_fixed;
    const char* media_noun;
    const char* const* languages;
    int32_t language_count;
    const LauncherSystemProfile* profile;
    // ROM
    bool rom_loaded;
    char rom_path[512];
    char rom_sha1_hex[41];
    char rom_file_name[128];
    char rom_size_text[48];
    bool rom_crc32_match, rom_sha256_match, rom_sha1_match;
    int32_t rom_verdict; // 0 none, 1 verified, 2 not verified, 3 wrong, 4 not recognized, 5 archive, 6 unreadable
    char rom_sha256_hex[65];
    char rom_crc32_hex[9];
    char rom_identified_as[128];
    char rom_detail[1024];
    // discs
    const OstrelLauncherCDisc* discs;
    int32_t disc_count; // 0..8
    int32_t disc_selected; // -1 none
    char disc_paths[kLauncherMaxDiscs][512];
    char disc_labels[kLauncherMaxDiscs][32];
    LauncherDiscVerifyCopy verify;
    bool disc_selection_locked;
    const char* artwork_dir;
    const char* box_art_path; // the window loop's box art when set and not empty
    bool disc_hint_flag;
    char disc_note_shown[256];
    int32_t disc_note_reveals;
    // settings
    OstrelLauncherCSettings settings;
    OstrelLauncherCSettings defaults;
    bool defaults_present;
    // navigation
    int32_t view;
    int32_t exit_code; // LauncherOutcome
    int32_t config_player;
    int32_t player_tab, card_tab;
    // START FROM
    LauncherStartEntry start_entries[kLauncherMaxStartEntries];
    int32_t start_count;
    int32_t start_selected; // -1 none
    int32_t start_scan_summary[4];
    // confirmations and toolchain
    bool pgo_confirm, fmv_timing_confirm, skip_confirm, setup_wizard_shown;
    bool toolchain_ready, toolchain_update_available, toolchain_update_skipped, toolchain_download_requested;
    char toolchain_current[64];
    char toolchain_available[64];
    char toolchain_zip_path[512];
    // BIOS state
    bool bios_usable, bios_needs_rebuild, bios_default_usable, bios_built_in, bios_attention;
    char bios_status_text[256];
    bool bios_unusable, bios_confirm_pending;
    char bios_pending_path[512];
    bool bios_previous_saved;
    char bios_previous_path[512];
    bool play_prompt_shown;
    bool bios_regen_from_setup;  // the pending build was asked for from the setup wizard
    bool setup_continue_allowed; // the wizard may move on after a build could not start
    // job and launch
    bool job_running;
    int32_t launch_state; // 0..3
    float spinner_phase;
    float job_progress; // -1 indeterminate
    char job_title[128];
    char job_status[256];
    char job_error[256];
    // netplay lobby texts
    char lobby_player_name[64];
    char lobby_display_name[256];
    char lobby_title[96];
    char lobby_port[8];
    char lobby_join_port[8];
    char lobby_address[64];
    char lobby_address_probe[64];
    char lobby_text[96];
    int32_t room_seats;
    bool seat_ready;
    int32_t room_default, room_list_default;
    // restore confirmation
    bool restore_confirm;
    // pads shown
    int32_t pad_index[8];
    char pad_name[8][64];
    // capture state
    bool capture_active;
    int32_t capture_button, capture_step, capture_pad;
    bool capture_slot_second, capture_assist, map_all;
    int32_t map_all_pad, map_all_index;
    bool wait_pad_rest; // a pad capture ignores the pad until it has come to rest
    bool hotkey_capture;
    int32_t hotkey_index;
    bool camera_capture;
    int32_t camera_index;
    // binding labels
    char key_label[kLauncherMaxButtons][32];
    char pad_label[kLauncherMaxButtons][32];
    char key_label2[kLauncherMaxButtons][32];
    char pad_label2[kLauncherMaxButtons][32];
    char camera_label[12][32]; // NES camera keys
    // hotkey display texts
    char hotkey_text[kLauncherHotkeys][260];
    // the console keeps a settings file the launcher reads and writes
    bool settings_supported;
    // the last mod operation's message
    char mod_status[256];
    // mods view: page (0 Features, 1 Installed packages), the search both pages share, the
    // selected package and the provider index of the selected feature
    int32_t mods_page;
    char mod_search[96];
    int32_t mod_selected;
    int32_t mod_feature_selected;
    // the host shows a Quick Mods list ("Show in Quick Mods" on the Features page)
    bool quick_mods_offered;
    // main screen: opened from a running game, the credits text, the BIOS noun a profile
    // insists on (null: none)
    bool in_game;
    const char* credits;
    const char* bios_required_noun;
    // netplay screens: mode (1 LAN / Direct IP, 2 online), status line and the dialogs' state
    int32_t np_mode;
    char np_status[160];
    const char* netplay_disc_note;
    char np_name_edit[64];
    char np_name_error[128];
    bool np_name_prompt_open, np_host_lan_only, np_list_requested, np_host_lobby_open, np_automatch_open;
    bool np_joined_lan, np_room_settings_open, np_lobby_mods_open;
    char np_lobby_name[96];
    char np_host_password[64];
    // settings screens: the hotkey slot a capture fills, and offers the game info may make
    int32_t hotkey_slot;
    bool resolution_scaling_offered, antialiasing_offered, scaling_filter_offered, linear_filter_hidden;
    bool skip_fmv_offered, aspect_experimental, spu_hq_offered;
    const char* aspect_row_label;
    const char* aspect_tooltip;
    const char* const* audio_devices;
    int32_t audio_device_count;
    const char* msu1_patch_text;
    bool hide_binds_card, mouse_card, motion_card;
    // netplay actions: lobby list choice, the joined room, own addresses, saved network
    // settings, the name and report dialogs and the room chat's input
    int32_t np_selected_lobby; // -1 none
    char np_lan_endpoint[96];
    int32_t np_room_size;
    OstrelLauncherCNetAddress np_addresses[8];
    int32_t np_address_count;
    char np_host_ip[64];
    char np_preferred_ip[64];
    char np_lobby_url[256];
    char np_host_port[16];
    bool np_name_prompted, np_password_prompt, np_report_open, np_moderation_window;
    char np_lobby_name_error[128];
    char np_password[64];
    char np_report_message[40];
    char np_report_name[64];
    int32_t np_report_reason;
    char np_report_note[512];
    char np_report_error[160];
    char np_chat_input[256];
    int32_t np_chat_seen;
    uint8_t np_chat_focus;
    // lobby browser, hosting dialogs and the room: dialog requests, the server chat, the
    // host's room choices and the match settings
    bool np_network_settings_open, np_join_direct_open, np_match_found_shown;
    char np_server_chat_input[256];
    int32_t np_server_chat_seen;
    uint8_t np_server_chat_focus;
    int32_t np_host_max_players;
    char np_direct_ip[64];
    char np_direct_port[16];
    bool np_rollback, np_manual_delay, np_manual_prediction, np_public_ip_queried;
    int32_t np_input_delay;      // 2..20
    int32_t np_input_prediction; // 2..16
    char np_public_ip[64];
    char np_relay_text[200];
};

// Truncating copy: at most size-1 characters, always terminated; null copies as empty.
void copy_str(char* dst, size_t size, const char* src);

// Model and profile.
void launcher_model_init(LauncherModel* m, const OstrelLauncherCSettings* settings_in,
                         const OstrelLauncherCGameInfo* game_info, const char* rom_path);
void launcher_model_set_view(LauncherModel* m, int view);
void launcher_model_open_config(LauncherModel* m, int player);
const char* launcher_view_name(int view);
int launcher_model_netplay_room_max_players(const LauncherModel* m, int flag);
bool launcher_model_negcon_mode_available(const LauncherModel* m);
// The model serves the PS1 (the profile "psx"); false without a model.
bool lm_serves_psx(const LauncherModel* m);
const char* launcher_model_user_dir(const LauncherModel* m);

// START FROM.
bool launcher_model_start_from_available(const LauncherModel* m);
void launcher_model_set_start_entries(LauncherModel* m, const LauncherStartEntry* entries, int count,
                                      const int32_t* summary);
int launcher_model_start_count(const LauncherModel* m);
const LauncherStartEntry* launcher_model_start_entry(const LauncherModel* m, int i);
int launcher_model_start_selected(const LauncherModel* m);
void launcher_model_select_start(LauncherModel* m, int i);
// 1: load save-state slot_out; 2: play the replay at path_out; 0: a fresh start.
int launcher_model_start_handover(const LauncherModel* m, int* slot_out, const char** path_out);

// Settings block.
void launcher_model_normalise_settings(LauncherModel* m);
void launcher_model_commit(LauncherModel* m, OstrelLauncherCSettings* settings_out);
bool launcher_model_can_restore_defaults(const LauncherModel* m);
void launcher_model_request_restore_defaults(LauncherModel* m);
void launcher_model_cancel_restore_defaults(LauncherModel* m);
void launcher_model_restore_defaults(LauncherModel* m);
void launcher_model_request_skip_toggle(LauncherModel* m);
void launcher_model_skip_confirm(LauncherModel* m);
void launcher_model_skip_cancel(LauncherModel* m);

// ROM and disc selection, sidecars.
void launcher_model_set_rom(LauncherModel* m, const char* path);
bool lm_load_cached_rom_path(const OstrelLauncherCGameInfo* game_info, const char* proposed, char* out);
bool lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t size);
bool lm_write_sidecar_in_dir(const char* folder, const char* name, const char* content);
// The running program's folder, empty when it cannot be read.
bool lm_program_folder(char* out, size_t size);

// Steps of initialisation that belong to the settings, job, player and accessory areas.
void launcher_model_apply_renderer_settings(LauncherModel* m);
void launcher_model_init_options(LauncherModel* m);
void launcher_model_password_reload(LauncherModel* m);
void lm_inspect_memcard(LauncherModel* m, int card);

// ROM identification (cartridge consoles) and its texts.
const char* launcher_model_rom_path(const LauncherModel* m);
const char* launcher_model_effective_rom_path(const LauncherModel* m);
bool launcher_model_rom_verified(const LauncherModel* m);
bool launcher_model_rom_has_fingerprint(const LauncherModel* m);
// Hashes data (the whole file) and sets the verdict, its detail and the matches.
void lm_identify_rom(LauncherModel* m, const uint8_t* data, size_t size);
// What the title needs, at most 639 characters; empty when it names nothing.
void lm_rom_requirement(const LauncherModel* m, char* out, size_t size);
void launcher_model_rom_headline(const LauncherModel* m, char* buf, size_t size);
// The multi-line report; returns its length.
size_t launcher_model_rom_report(const LauncherModel* m, char* buf, size_t size);
// Appends while at least one character of buf is free; never writes past size.
void lm_appendf(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// A regular file that opens for reading; never waits on a pipe or device.
bool lm_file_opens(const char* path);

// Discs.
int launcher_model_disc_count(const LauncherModel* m);
int launcher_model_disc_selected(const LauncherModel* m);
int launcher_model_disc_number(const LauncherModel* m, int i);
const char* launcher_model_disc_label(LauncherModel* m, int i);
const char* launcher_model_disc_path(const LauncherModel* m, int i);
const char* launcher_model_disc_suggested_name(const LauncherModel* m, int i);
bool launcher_model_disc_ready(const LauncherModel* m, int i);
int launcher_model_discs_ready_count(const LauncherModel* m);
void launcher_model_select_disc(LauncherModel* m, int i);
void launcher_model_set_disc_path(LauncherModel* m, int i, const char* path);
int launcher_model_autofill_sibling_discs(LauncherModel* m);
void lm_bind_disc_selection(LauncherModel* m, const char* path);
// The host's verdict on the loaded disc.
bool launcher_model_disc_serial_ok(const LauncherModel* m);
bool launcher_model_disc_serial_refused(const LauncherModel* m);
void launcher_model_disc_note(const LauncherModel* m, char* buf, size_t size, bool* is_serial_note_out);
bool launcher_model_disc_note_reveal(LauncherModel* m);
bool launcher_model_disc_refused_by_setup(const LauncherModel* m);

// Remembered paths.
bool lm_try_cached_rom_name(const char* name, char* out);
void lm_persist_setup_sidecars(const LauncherModel* m);

// BIOS status and choice.
void launcher_model_refresh_bios_status(LauncherModel* m);
// The host gives a BIOS check of either kind.
bool launcher_model_bios_verifiable(const LauncherModel* m);
// True when the title uses a BIOS that is neither usable nor only waiting for a build.
bool launcher_model_bios_blocks_setup(const LauncherModel* m);
bool launcher_model_bios_applies(const LauncherModel* m);
bool launcher_model_bundled_bios_offered(const LauncherModel* m);
bool launcher_model_bios_missing(const LauncherModel* m);
bool launcher_model_setup_bios_blocks_generate(const LauncherModel* m);
void launcher_model_set_bios_path(LauncherModel* m, const char* path);
void launcher_model_request_bios_path(LauncherModel* m, const char* path);
void launcher_model_bios_confirm_accept(LauncherModel* m);
void launcher_model_bios_confirm_cancel(LauncherModel* m);
bool launcher_model_bios_blocks_play(const LauncherModel* m);
// Raises the prompt when Play is blocked by the BIOS; true when it is shown.
bool launcher_model_bios_play_prompt_open(LauncherModel* m);
bool launcher_model_bios_play_prompt(const LauncherModel* m);
void launcher_model_bios_play_use_openbios(LauncherModel* m);
void launcher_model_bios_play_generate(LauncherModel* m);
void launcher_model_bios_play_cancel(LauncherModel* m);
bool launcher_model_setup_media_confirm_only(const LauncherModel* m);
bool launcher_model_setup_needs_bios_regen(const LauncherModel* m);
bool launcher_model_bios_prepare_available(const LauncherModel* m);
const char* launcher_model_bios_prepare_title(const LauncherModel* m);
const char* launcher_model_bios_prepare_note(const LauncherModel* m);
const char* launcher_model_bios_prepare_button(const LauncherModel* m);
// The sentence that keeps a BIOS build from starting, or null.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m);
bool launcher_model_can_start_bios_regen(const LauncherModel* m);
void launcher_model_setup_start_bios_regen(LauncherModel* m);
// Starts the build (or preparation) a chosen retail BIOS needs.
void lm_bios_kick_generate(LauncherModel* m);
// After a job: a failed one puts the earlier choice back, a finished one keeps the new.
void lm_bios_revert_uncommitted(LauncherModel* m);
void lm_bios_commit_choice(LauncherModel* m);

// Setup, gates and launch.
bool launcher_model_can_finish_setup(const LauncherModel* m);
void launcher_model_finish_setup(LauncherModel* m);
bool launcher_model_can_open_mods(const LauncherModel* m);
bool launcher_model_can_launch(const LauncherModel* m);
bool launcher_model_netplay_disc_ok(const LauncherModel* m);
void launcher_model_launch_request(LauncherModel* m);
bool launcher_model_launch_announced(const LauncherModel* m);
// Called once a frame: true once per request, one frame after it.
bool launcher_model_launch_due(LauncherModel* m);
void launcher_model_launch_finish(LauncherModel* m, bool ok);

// Background jobs (launcher_jobs.h has the job record). Each start returns at once and
// does nothing while a job runs.
void launcher_model_begin_bios_prepare(LauncherModel* m);
void launcher_model_start_prepare_disc(LauncherModel* m, const char* path);
void launcher_model_start_rebuild(LauncherModel* m);
// The rebuild start without the ROM-path check, also used right after a disc preparation.
void launcher_model_begin_rebuild_locked(LauncherModel* m);
void launcher_model_request_pgo_optimize(LauncherModel* m);
void launcher_model_pgo_confirm_accept(LauncherModel* m);
void launcher_model_pgo_confirm_cancel(LauncherModel* m);
void launcher_model_request_fmv_timing_optimize(LauncherModel* m);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* m);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m);
void launcher_model_start_ensure_toolchain(LauncherModel* m);
bool launcher_model_can_advance_toolchain(const LauncherModel* m);
void launcher_model_skip_toolchain_update(LauncherModel* m);
// Every frame: progress, and the result once the job has ended.
void launcher_model_poll_prepare_disc(LauncherModel* m);
// Blocks until no job of the model runs, taking each result as the poll would; after it
// no host callback of the model's jobs runs.
void launcher_model_wait_job(LauncherModel* m);
// After a failed preparation: asks the host about the disc again.
void lm_recheck_disc_after_failed_prepare(LauncherModel* m);

// Memory cards (PS1).
// The used-block mask shown for card 0 or 1.
int launcher_model_memcard_blocks_used(const LauncherModel* m, int card);
void launcher_model_set_memcard_path(LauncherModel* m, int card, const char* path);
void launcher_model_toggle_memcard(LauncherModel* m, int card);
// Formats a new card file at path; false when it could not be written.
bool launcher_model_new_memcard(LauncherModel* m, int card, const char* path);

// Transfer Pak (N64).
int launcher_model_pak_ports(const LauncherModel* m);
void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path);
void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path);
void launcher_model_clear_tpak(LauncherModel* m, int port);
bool launcher_model_tpak_enabled(const LauncherModel* m, int port);
void launcher_model_toggle_tpak(LauncherModel* m, int port);

// Battery saves: the old save is kept as "<save>.bak". False when nothing was changed.
bool launcher_model_import_sram(LauncherModel* m, const char* path);
bool launcher_model_clear_sram(LauncherModel* m);
// Replaces to with a copy of from through a temporary file; on failure to is unchanged.
bool lm_copy_file(const char* from, const char* to);

// MSU-1.
void launcher_model_toggle_msu1(LauncherModel* m);
void launcher_model_set_msu1_dir(LauncherModel* m, const char* path);
void launcher_model_skip_msu1_patch(LauncherModel* m);
bool launcher_model_apply_msu1_patch(LauncherModel* m);
// The ROM path with ".msu1" before its extension; false when it does not fit.
bool lm_msu1_target_path(const char* rom_path, char* out, size_t size);

// Solar sensor (GBA).
void launcher_model_set_solar_zip(LauncherModel* m, const char* text);
void launcher_model_set_solar_country(LauncherModel* m, const char* text);
void launcher_model_set_solar_source(LauncherModel* m, int v);
void launcher_model_set_solar_manual_step(LauncherModel* m, int v);
void launcher_model_set_solar_full_sun(LauncherModel* m, int v);

// Other accessory settings.
void launcher_model_toggle_integer_scale(LauncherModel* m);
void launcher_model_toggle_hdpack(LauncherModel* m);
void launcher_model_set_hdpack_dir(LauncherModel* m, const char* path);
void launcher_model_set_audio_device(LauncherModel* m, const char* name);
const char* launcher_model_audio_device_label(const LauncherModel* m);
void launcher_model_toggle_zapper_mouse(LauncherModel* m);
void launcher_model_toggle_zapper_crosshair(LauncherModel* m);

// Password record.
// Writes the record (or the text file); false when the text breaks the rule or the file
// could not be replaced, and then nothing was written.
bool launcher_model_password_commit(LauncherModel* m, const char* text);

// ROM patches.
void launcher_model_set_rom_patch(LauncherModel* m, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* m);
void launcher_model_toggle_rom_patch(LauncherModel* m);
// Before launching: true when the launch may go on.
bool launcher_model_prepare_rom_patch(LauncherModel* m);
// A whole file in a new buffer (at least one byte allocated) the caller frees with free().
// On failure errno is ENOENT only when nothing is at the path.
bool lm_read_whole_file(const char* path, uint8_t** out, size_t* size_out);
// The file name's extension with its dot when at most 12 characters, else ".rom".
const char* lm_path_extension(const char* path);
