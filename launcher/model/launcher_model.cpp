// Building the launcher model from the game info and the settings block, the view switch
// and the small queries the screens make of it.
#include "launcher/model/launcher_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by view number, so the order must follow the kView constants, and the bound of 8 in
// launcher_view_name must change with the length.
const char* const kViewNames[] = {"Dashboard", "Settings",     "Controller", "Netplay",
                                  "Mods",      "Assist Tools", "Credits",    "Lobby"};

// Views 8 and 9 count as netplay too but have no entry in kViewNames, so launcher_view_name gives
// "?" for them.
bool is_netplay_view(int view) { return view == 3 || view == 7 || view == 8 || view == 9; }

// If the bounds cross, hi wins because the minimum is taken last: clamp_int(5, 4, 2) gives 2.
int clamp_int(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

template <typename T>
bool list_given(const T* list, int32_t count) {
    // A count without a list, or a list with a zero or negative count, is treated as no list;
    // callers then skip the copy and leave both members as they were.
    return list && count > 0;
}

// The folder part, separator kept, of a settings path; empty when it has none or it does
// not fit the member.
void take_user_dir(LauncherModel* m, const char* settings_path) {
    if (!settings_path) return;
    const char* slash = std::strrchr(settings_path, '/');
    const char* back = std::strrchr(settings_path, '\\');
    // A path may mix both separators, so the later one wins: "C:\games/cfg.ini" is cut at the
    // forward slash.
    if (back && (!slash || back > slash)) slash = back;
    if (!slash) return;
    // The length includes the separator: in "saves/config.ini" the slash is at index 5, so 6
    // bytes, "saves/", are copied. A folder that leaves no room for the terminator is dropped
    // whole, because a shortened path would name a different folder.
    const size_t len = (size_t)(slash - settings_path) + 1;
    if (len > sizeof m->user_dir - 1) return;
    std::memcpy(m->user_dir, settings_path, len);
    m->user_dir[len] = '\0';
}

// Stores the host's setup callbacks and texts as bare pointers, so the host must keep them alive
// as long as the model. A null description is allowed: the disc preparation and BIOS callbacks
// that come from it then stay null.
void take_setup(LauncherModel* m, const OstrelLauncherCGameInfo* g, const OstrelLauncherCGameDescription* d) {
    if (!g->codegen_host_present) return; // all zero otherwise
    m->setup_offered = true;
    m->prepare_disc_job = g->prepare_generate;
    m->prepare_disc_title = g->generate_title;
    m->prepare_disc_note = g->setup_help_text;
    m->prepare_disc_progress = g->generate_progress_text;
    m->disc_ready_text = g->generate_done_text;
    m->prepare_button_label = g->setup_button_label;
    m->rebuild = g->rebuild;
    m->rebuild_after_prepare = g->rebuild_after_generate != 0;
    m->restart_after_build = g->relaunch_after_build != 0;
    m->rebuild_status = g->building_text;
    m->rebuild_done_text = g->build_complete_text;
    m->pgo_optimize = g->pgo_optimize;
    m->pgo_status = g->pgo_progress_text;
    m->pgo_done_text = g->pgo_complete_text;
    m->setup_requires_build = g->setup_requires_generate != 0;
    // The host's own verdict that setup must run (sources missing, setup forced).
    m->setup_required = g->setup_required != 0;
    // The three hooks below are stored even when no toolchain is offered; launcher_model_init
    // clears them near its end in that case.
    m->toolchain_managed = g->toolchain_offered != 0;
    m->toolchain_check = g->toolchain_is_ready;
    m->toolchain_ensure = g->ensure_toolchain;
    m->toolchain_versions = g->toolchain_update_available;
    if (d) {
        m->prepare_disc = d->prepare_disc;
        m->bios_prepare = d->prepare_bios;
        m->bios_prepare_title = d->prepare_bios_title;
        m->bios_prepare_note = d->prepare_bios_help;
        m->bios_prepare_button = d->prepare_bios_button;
        m->bios_prepare_status = d->prepare_bios_progress;
        m->bios_ready_text = d->prepare_bios_done;
    }
}

// Step 2: the description's fields, with their clamps.
void take_description(LauncherModel* m, const OstrelLauncherCGameDescription* d) {
    m->title = d->title ? d->title : "Unknown Game";
    m->region = d->subtitle ? d->subtitle : "";
    m->system_name = d->system_name;
    m->rom_sidecar_name = d->rom_sidecar_name ? d->rom_sidecar_name : "rom.cfg";
    m->widescreen_offered = d->widescreen_offered != 0;
    m->msu1_offered = d->msu1_offered != 0;
    m->msu1_source = d->msu1_source;
    m->msu1_rom = d->msu1_rom;
    m->battery_save_path = d->battery_save_path;
    m->battery_save_offered = d->battery_save_path && *d->battery_save_path;
    m->solar_offered = d->solar_offered != 0;
    m->integer_scale_offered = d->integer_scale_offered != 0;
    m->hd_pack_offered = d->hd_pack_offered != 0;
    m->password_text_path = d->password_text_path;
    m->password_text_note = d->password_text_note;
    m->password_record_path = d->password_record_path;
    m->password_record_note = d->password_record_note;
    // Zero or a negative size counts as not given and falls back to the same 2048 that
    // launcher_model_init sets without a description.
    m->password_min_size = d->password_min_size > 0 ? d->password_min_size : 2048;
    m->password_record_offset = d->password_record_offset;
    m->zapper_offered = d->zapper_offered != 0;
    m->memcard_inspect = d->inspect_memcard;
    m->bios_verify = d->verify_bios;
    m->bios_verify_with_user = d->verify_bios_with_user;
    m->bios_verify_user = d->verify_bios_user;
    if (list_given(d->bios_file_patterns, d->bios_file_pattern_count)) {
        m->bios_patterns = d->bios_file_patterns;
        m->bios_pattern_count = d->bios_file_pattern_count;
    }
    m->bios_filter = d->bios_filter_label;
    m->host_persists_paths = d->host_persists_paths != 0;
    take_user_dir(m, d->config_ini_path);
    m->pak_port_limit = clamp_int(d->pak_limit, 0, 4);
    m->pak_inspect = d->pak_inspect;
    if (list_given(d->renderer_labels, d->renderer_count)) {
        m->renderer_labels = d->renderer_labels;
        m->renderer_count = d->renderer_count;
    }
    m->renderer_ids = d->renderer_ids;
    // Ids and labels share one count; ids alone still make a list.
    if (d->renderer_ids) m->renderer_count = d->renderer_count;
    m->renderer_note = d->renderer_note;
    // Labels and values are parallel arrays under one count, so the choice is taken only when both
    // are there; otherwise an index valid for one could reach into a null other.
    if (list_given(d->internal_resolution_labels, d->internal_resolution_count) && d->internal_resolution_values) {
        m->internal_resolution_labels = d->internal_resolution_labels;
        m->internal_resolution_values = d->internal_resolution_values;
        m->internal_resolution_count = d->internal_resolution_count;
    }
    m->internal_resolution_note = d->internal_resolution_note;
    m->mouse_offered = d->mouse_offered != 0;
    m->gyro_offered = d->gyro_offered != 0;
    // The controller view's mouse and motion cards are the screens of those two offers.
    m->mouse_card = m->mouse_offered;
    m->motion_card = m->gyro_offered;
    m->sharp_filter_offered = d->sharp_filter_offered != 0;
    m->affine_offered = d->affine_offered != 0;
    m->frame_blend_offered = d->frame_blend_offered != 0;
    m->run_ahead_offered = d->run_ahead_offered != 0;
    m->replays_offered = d->replays_offered != 0;
    m->shader_offered = d->shader_offered != 0;
    m->netplay = d->netplay;
    // Needs both the offer and the callback table, so code that has checked netplay_enabled may
    // use m->netplay without a null test, as open_lobby_when_asked does.
    m->netplay_enabled = d->netplay_offered && d->netplay;
    m->netplay_view_notify = d->lobby_view;
    if (m->netplay_enabled && d->netplay_options)
        m->netplay_option_count = clamp_int(d->netplay_option_count, 0, 16);
    // The pointer is published only with a positive count; with netplay off the count is still
    // zero here and the options stay null.
    if (m->netplay_option_count > 0) m->netplay_options = d->netplay_options;
    m->mod_provider = d->mod_provider;
    m->rom_patch_offered = d->rom_patch_offered != 0;
    m->rom_patch_cache_dir = d->rom_patch_cache_dir;
    m->rom_patch_companion = d->rom_patch_companion;
    m->rom_patched_sha1 = d->rom_patched_sha1;
    if (list_given(d->aspect_labels, d->aspect_label_count)) {
        m->aspect_labels = d->aspect_labels;
        m->aspect_count = d->aspect_label_count;
    }
    if (list_given(d->display_layouts, d->display_layout_count)) {
        m->display_layouts = d->display_layouts;
        m->display_layout_count = d->display_layout_count;
    }
    m->assist_offered = d->assist_offered != 0;
    m->bindings_in_settings = d->bindings_in_settings != 0;
    m->assist_action_names = d->shortcut_labels;
    // Bounds the shortcut number below and the loop in take_assist_defaults, so it has to be set
    // before either is used.
    m->assist_action_count = clamp_int(d->shortcut_count, 0, 8);
    // The description counts shortcuts from 1 and the model from 0, with -1 for none: with five
    // actions, 3 becomes 2, while 0 and 6 both become -1.
    m->assist_mask_action = d->direct_shortcut > 0 && d->direct_shortcut <= m->assist_action_count
                                ? d->direct_shortcut - 1
                                : -1;
    // A minimum below 1 becomes 2, and the maximum is then raised to at least the minimum, so the
    // range is never inverted: {0, 1} gives 2 to 2, {3, 8} stays 3 to 8.
    m->ff_speed_min = d->numbers[0] < 1 ? 2 : d->numbers[0];
    m->ff_speed_max = std::max(d->numbers[1], m->ff_speed_min);
    // Values outside 1 to 1000 are replaced by 1, not clamped: 1001 gives 1, not 1000.
    m->host_count = d->number >= 1 && d->number <= 1000 ? d->number : 1;
    m->ff_speed_steps = m->host_count;
    // Zero means not stated and gives 2; other values are held to 1 to 8, so -3 gives 1.
    // launcher_model_init then lowers the result to the profile's own maximum.
    m->player_count_max = d->max_players == 0 ? 2 : clamp_int(d->max_players, 1, 8);
    m->rom_crc32 = d->rom_crc32;
    m->rom_crc32_present = d->rom_crc32_present != 0;
    m->rom_sha256_list = d->rom_sha256_list;
    // The count is forced to 0 without a list, so a loop over the count never touches a null
    // pointer.
    m->rom_sha256_count = d->rom_sha256_list ? d->rom_sha256_count : 0;
    m->rom_sha1_list = d->rom_sha1_list;
    m->rom_sha1_count = d->rom_sha1_list ? d->rom_sha1_count : 0;
    if (list_given(d->known_dumps, d->known_dump_count)) {
        m->known_dumps = d->known_dumps;
        m->known_dump_count = d->known_dump_count;
    }
    m->rom_hint = d->rom_hint;
    m->describe_rom = d->describe_rom;
    m->describe_rom_user = d->describe_rom_user;
    // These slots are positional, so a host and this code must agree on each index. Slot 2 is a
    // mode held to 0 to 2, and slot 4 is kept as a number because it is a mask, not a switch.
    // choose_profile reads slot 0 and both capability_flags as hints too.
    m->pad_types_offered = d->capabilities[0] != 0;
    m->pad_type_capability = d->capabilities[1] != 0;
    m->default_pad_mode = clamp_int(d->capabilities[2], 0, 2);
    m->player_tabs_hidden = d->capabilities[3] != 0;
    m->aspect_mask = d->capabilities[4];
    m->window_size_offered = d->capability_flags[0] != 0;
    m->renderer_offered = d->capability_flags[1] != 0;
    m->internal_resolution_offered = d->internal_resolution_offered != 0;
    m->texture_filter_offered = d->texture_filter_offered != 0;
    if (list_given(d->texture_filter_names, d->texture_filter_count) && d->texture_filter_values) {
        m->texture_filter_names = d->texture_filter_names;
        m->texture_filter_values = d->texture_filter_values;
        m->texture_filter_count = d->texture_filter_count;
    }
    m->fmv_filter_offered = d->fmv_filter_offered != 0;
    m->screen_kind_offered = d->screen_kind_offered != 0;
    m->interpolation_offered = d->interpolation_offered != 0;
    m->rewind_offered = d->rewind_offered != 0;
    m->vsync_offered = d->vsync_offered != 0;
    m->adaptive_view_offered = d->adaptive_view_offered != 0;
    m->bios_applies = d->bios_choice_offered != 0;
    m->deadzone_offered = d->deadzone_offered != 0;
    m->scanlines_offered = d->scanlines_offered != 0;
    m->stylus_offered = d->stylus_offered != 0;
    m->render_pipeline_offered = d->render_pipeline_offered != 0;
    m->media_noun = d->media_noun ? d->media_noun : "ROM";
    if (list_given(d->language_labels, d->language_count)) {
        m->languages = d->language_labels;
        m->language_count = d->language_count;
    }
}

// Counts only the unbroken run of discs with a path from the start, up to kLauncherMaxDiscs: the
// paths "a", "b", "", "d" give a count of 2. Without a first path nothing is taken, and the count
// of 0 later makes disc_selected -1.
void take_discs(LauncherModel* m, const OstrelLauncherCGameInfo* g) {
    if (!g->discs || g->disc_count <= 0 || !g->discs[0].path || !*g->discs[0].path) return;
    m->discs = g->discs;
    const int limit = std::min(g->disc_count, kLauncherMaxDiscs);
    int n = 0;
    while (n < limit && g->discs[n].path && *g->discs[n].path) ++n;
    m->disc_count = n;
}

// The system name decides when it matches a known profile. Otherwise any one of the listed
// capabilities selects the PSX profile, and with none, or with no description, the SNES profile is
// used. The result is never null, so launcher_model_init reads its fields directly.
const LauncherSystemProfile* choose_profile(const OstrelLauncherCGameDescription* d) {
    if (!d) return &kSystemProfileSnes;
    if (const LauncherSystemProfile* p = launcher_system_profile_named(d->system_name)) return p;
    const bool psx_like = d->capabilities[0] || d->capability_flags[0] || d->capability_flags[1] ||
                          d->internal_resolution_offered || d->bios_choice_offered;
    return psx_like ? &kSystemProfilePsx : &kSystemProfileSnes;
}

// Has to run after player_count_max was limited to the profile, because a room size from the host
// replaces that limit. An answer below 2 is ignored and leaves room_seats at 0; 5 gives 5, and 12
// gives 8.
void take_netplay_room(LauncherModel* m) {
    const OstrelLauncherCNetplay* np = m->netplay;
    if (!np) return;
    if (np->room_size) {
        const int seats = np->room_size(np->user, 0);
        if (seats >= 2) {
            m->room_seats = seats < 3 ? 2 : std::min(seats, 8);
            // Every per-player table holds eight: a larger room must not reach past them.
            m->player_count_max = m->room_seats;
        }
    }
    if (np->seat_ready) {
        const int ready = np->seat_ready(np->user, m->room_seats);
        // A negative answer means no verdict and keeps the current value, which is false on a
        // fresh model.
        if (ready >= 0) m->seat_ready = ready != 0;
    }
}

// Settles both the defaults and the live shortcuts. When the description brings default tables,
// they are kept and also fill each offered action whose binding is 0, so 0 means unset here.
// Otherwise the settings as they stand after normalising become the defaults.
void take_assist_defaults(LauncherModel* m, const OstrelLauncherCGameDescription* d) {
    OstrelLauncherCSettings& s = m->settings;
    if (d && d->assist_default_keys && d->assist_default_buttons) {
        // Both copies use the size of the model's tables, so the description's tables must be that
        // long even when fewer actions are offered.
        std::memcpy(m->default_assist_keys, d->assist_default_keys, sizeof m->default_assist_keys);
        std::memcpy(m->default_assist_buttons, d->assist_default_buttons, sizeof m->default_assist_buttons);
        for (int i = 0; i < m->assist_action_count; ++i) {
            if (s.assist_keys[i] == 0) s.assist_keys[i] = m->default_assist_keys[i];
            if (s.assist_pads[i] == 0) s.assist_pads[i] = m->default_assist_buttons[i];
        }
        return;
    }
    std::memcpy(m->default_assist_keys, s.assist_keys, sizeof m->default_assist_keys);
    std::memcpy(m->default_assist_buttons, s.assist_pads, sizeof m->default_assist_buttons);
}

void take_netplay_names(LauncherModel* m) {
    OstrelLauncherCSettings& s = m->settings;
    const OstrelLauncherCNetplay* np = m->netplay;
    // A name stored in the settings wins; the host's user name only fills an empty one, cut to 63
    // bytes by the local buffer. The lobby name and title are built from the result, so this step
    // comes first.
    if (!s.np_display_name[0] && np && np->user_name) {
        char name[64];
        copy_str(name, sizeof name, np->user_name(np->user));
        copy_str(s.np_display_name, sizeof s.np_display_name, name);
    }
    copy_str(m->lobby_player_name, sizeof m->lobby_player_name, s.np_display_name);
    if (np && np->display_name) copy_str(m->lobby_display_name, sizeof m->lobby_display_name, np->display_name(np->user));
    // Without a player name the title stays empty, so no "'s Lobby" with nothing before it
    // appears; "Player1" gives "Player1's Lobby".
    if (m->lobby_player_name[0])
        std::snprintf(m->lobby_title, sizeof m->lobby_title, "%s's Lobby", m->lobby_player_name);
    copy_str(m->lobby_address, sizeof m->lobby_address, "127.0.0.1");
    copy_str(m->lobby_port, sizeof m->lobby_port, "7777");
    copy_str(m->lobby_join_port, sizeof m->lobby_join_port, "7777");
    copy_str(m->lobby_address_probe, sizeof m->lobby_address_probe, "Detecting...");
    m->room_default = 6;
    m->room_list_default = 10;
    m->np_selected_lobby = -1;
    copy_str(m->np_host_ip, sizeof m->np_host_ip, "Detecting...");
    copy_str(m->np_host_port, sizeof m->np_host_port, "7777");
    copy_str(m->np_direct_port, sizeof m->np_direct_port, "7777");
    m->np_host_max_players = 2;
    m->np_rollback = true;
    m->np_input_delay = 4;
    m->np_input_prediction = 8;
    if (np && np->lobby_server_url) copy_str(m->np_lobby_url, sizeof m->np_lobby_url, np->lobby_server_url(np->user));
}

// Starts the launcher in the lobby list when the description asks for it and netplay is enabled.
// It marks netplay active and notifies the host before connecting, and the view changes even if
// the connection fails.
void open_lobby_when_asked(LauncherModel* m, const OstrelLauncherCGameDescription* d) {
    if (!d || !d->open_lobby || !m->netplay_enabled) return;
    if (!m->netplay_view_active) {
        m->netplay_view_active = true;
        if (m->netplay_view_notify) m->netplay_view_notify(1);
    }
    m->view = kViewNetplayLobbies;
    m->lobby_list_active = true;
    const OstrelLauncherCNetplay* np = m->netplay;
    // The lobby text, seat state and lobby size are taken only after a successful connect;
    // otherwise the values set earlier in launcher_model_init remain.
    if (np->connect && np->connect(np->user)) {
        if (d->lobby_text && *d->lobby_text) copy_str(m->lobby_text, sizeof m->lobby_text, d->lobby_text);
        if (np->seat_ready) m->seat_ready = np->seat_ready(np->user, m->room_seats) != 0;
        if (np->lobby_size) {
            const int size = np->lobby_size(np->user);
            // Replaces the 6 from take_netplay_names, so it must run after it. A size below 2
            // falls back to 6.
            m->room_default = size < 2 ? 6 : size;
        }
    }
}

// Opens the setup wizard if any one reason holds: it is forced, no ROM is loaded, the size text is
// still "--", or the BIOS check blocks. It reads the ROM fields, so launcher_model_set_rom has to
// come before it.
void show_setup_when_needed(LauncherModel* m, const OstrelLauncherCGameDescription* d) {
    if (!m->setup_offered) return;
    const bool no_rom = !m->rom_loaded || std::strcmp(m->rom_size_text, "--") == 0;
    const bool forced = (d && d->force_setup) || m->setup_required;
    if (forced || no_rom || launcher_model_bios_blocks_setup(m)) m->setup_wizard_shown = true;
    if (!m->toolchain_managed) return;
    if (m->toolchain_check) m->toolchain_ready = m->toolchain_check() != 0;
    // The hook writes the current and available versions into the two model buffers, and its
    // result says whether an update exists.
    if (m->toolchain_versions)
        m->toolchain_update_available = m->toolchain_versions(m->toolchain_current, sizeof m->toolchain_current,
                                                              m->toolchain_available,
                                                              sizeof m->toolchain_available) != 0;
}

// Gives the starting labels by button position: the first twelve get a keyboard name in the
// primary slot, and the pad and second slots all begin as "(unbound)". With a profile of 14
// buttons, 12 and 13 have no key name either.
void label_bindings(LauncherModel* m) {
    static const char* const kFirstKeys[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                               "S",  "A",    "D",    "C",     "Enter", "RShift"};
    const int buttons = m->profile ? std::min<int>(m->profile->button_count, kLauncherMaxButtons) : 12;
    for (int b = 0; b < buttons; ++b) {
        // The test on b comes before the lookup because kFirstKeys has only twelve entries while a
        // profile may have more buttons.
        copy_str(m->key_label[b], sizeof m->key_label[b], b < 12 ? kFirstKeys[b] : "(unbound)");
        copy_str(m->pad_label[b], sizeof m->pad_label[b], "(unbound)");
        copy_str(m->key_label2[b], sizeof m->key_label2[b], "(unbound)");
        copy_str(m->pad_label2[b], sizeof m->pad_label2[b], "(unbound)");
    }
}

} // namespace

// Copies at most size - 1 bytes and always terminates, so a long text is cut: "abcdef" into 4
// bytes gives "abc". A null source gives an empty string. The two ranges must not overlap, as
// memcpy does the copying.
void copy_str(char* dst, size_t size, const char* src) {
    // A size of 0 must stop here, since size - 1 would wrap to a huge length.
    if (!dst || size == 0) return;
    if (!src) src = "";
    const size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Builds the whole model in a fixed order, as later steps read what earlier ones set: description,
// profile, netplay room, settings, then ROM and setup. Texts, lists and callbacks from game_info
// are borrowed, not copied, so they must outlive the model, while the settings and defaults are
// copies. Everything but m may be null.
void launcher_model_init(LauncherModel* m, const OstrelLauncherCSettings* settings_in,
                         const OstrelLauncherCGameInfo* game_info, const char* rom_path) {
    if (!m) return;
    // Discards any earlier state. Many steps rely on it, since they set a member only when the
    // host offers something and otherwise count on null, 0, false or an empty string.
    std::memset(m, 0, sizeof *m);
    const OstrelLauncherCGameDescription* d = game_info ? game_info->description : nullptr;
    // These fallbacks serve a launch without a description; take_description applies the same ones
    // itself for fields left blank.
    m->title = "Unknown Game";
    m->region = "";
    m->rom_sidecar_name = "rom.cfg";
    m->media_noun = "ROM";
    m->player_count_max = 2;
    m->assist_mask_action = -1;
    m->ff_speed_min = m->ff_speed_max = 2;
    m->host_count = 1;
    m->ff_speed_steps = 1;
    m->password_min_size = 2048;
    if (game_info) {
        m->disc_verify = game_info->verify_disc;
        m->persist_paths = game_info->persist_setup;
        m->persist_disc_set = game_info->persist_setup_discs;
        m->persist_user = game_info->persist_setup_user;
        take_setup(m, game_info, d);
        take_discs(m, game_info);
    }
    if (d) take_description(m, d);

    // 3, 4
    m->profile = choose_profile(d);
    m->start_from_offered = m->profile->start_from != 0;
    // Comes after both the description and the profile, as it combines them: 8 players on a
    // profile that allows 5 gives 5.
    m->player_count_max = clamp_int(m->player_count_max, 1, m->profile->max_players);
    // 5
    take_netplay_room(m);
    // 6, 7
    if (settings_in) std::memcpy(&m->settings, settings_in, sizeof m->settings);
    // Runs before the disc index and the shortcut defaults are derived, so both work from
    // normalised values. Without settings_in it starts from an all-zero block.
    launcher_model_normalise_settings(m);
    // 8
    m->disc_selected = m->disc_count > 0 ? clamp_int(m->settings.disc_number - 1, 0, m->disc_count - 1) : -1;
    // 9, 10, 11
    take_assist_defaults(m, d);
    std::memset(&m->settings.netplay_launch, 0, 248);
    take_netplay_names(m);
    // 12
    if (d && d->defaults) {
        // Copied so that later changes to the settings leave the defaults alone; defaults_present
        // tells a real block from the zeroed one.
        std::memcpy(&m->defaults, d->defaults, sizeof m->defaults);
        m->defaults_present = true;
    }
    // 13
    launcher_model_init_options(m);
    // 14: the lock and its companions are taken after the proposed path is loaded.
    const bool locked = d && d->disc_selection_locked;
    char chosen[1024];
    copy_str(chosen, sizeof chosen, rom_path);
    char cached[1024];
    // A cached path replaces the proposed one unless the disc selection is locked, in which case
    // the cache is not asked. The cached buffer has no contents of its own, so it is read only
    // after the call reports success.
    if (!locked && lm_load_cached_rom_path(game_info, rom_path, cached)) copy_str(chosen, sizeof chosen, cached);
    // With neither a proposed nor a cached path this passes an empty string, not null.
    launcher_model_set_rom(m, chosen);
    if (d) {
        m->disc_selection_locked = locked;
        m->artwork_dir = d->artwork_dir;
        m->box_art_path = d->box_art_path;
        m->disc_hint_flag = d->flags[0] != 0;
    }
    // 15
    launcher_model_password_reload(m);
    lm_inspect_memcard(m, 0);
    lm_inspect_memcard(m, 1);
    // 16
    m->job_running = false;
    m->job_progress = -1.0f;
    m->launch_state = 0;
    m->pgo_confirm = m->fmv_timing_confirm = m->skip_confirm = m->restore_confirm = false;
    // 17
    if (!m->toolchain_managed) {
        // Cleared so that code testing only the pointer does not call a hook for a toolchain that
        // is not offered.
        m->toolchain_check = nullptr;
        m->toolchain_ensure = nullptr;
        m->toolchain_versions = nullptr;
        m->toolchain_ready = m->toolchain_update_available = false;
    }
    launcher_model_refresh_bios_status(m);
    open_lobby_when_asked(m, d);
    // 18, 19, 20
    show_setup_when_needed(m, d);
    label_bindings(m);
    for (auto& text : m->hotkey_text) text[0] = '\0';
}

// Switches views and tells the host when netplay starts or ends. Only the Dashboard ends it: going
// from Dashboard to view 3 notifies 1, on to 7 or Settings notifies nothing, and back to the
// Dashboard notifies 0. Numbers outside 0 to 9 are ignored.
void launcher_model_set_view(LauncherModel* m, int view) {
    if (!m || view < 0 || view > 9) return;
    if (is_netplay_view(view) && m->netplay_enabled && !m->netplay_view_active) {
        // Set before the callback, so a view change made from inside it does not notify a second
        // time.
        m->netplay_view_active = true;
        if (m->netplay_view_notify) m->netplay_view_notify(1);
    } else if (view == kViewDashboard && m->netplay_view_active) {
        m->netplay_view_active = false;
        if (m->netplay_view_notify) m->netplay_view_notify(0);
    }
    // Compares the old view with the new one, so it must stay ahead of the assignment below.
    if (m->view == kViewNetplayLobbies && view != kViewNetplayLobbies) m->lobby_list_active = false;
    m->view = view;
}

// The player index counts from 0 and is clamped, not refused: -1 opens player 0 and 9 opens player
// 7.
void launcher_model_open_config(LauncherModel* m, int player) {
    if (!m) return;
    m->config_player = clamp_int(player, 0, 7);
    m->view = kViewController;
}

const char* launcher_view_name(int view) { return view >= 0 && view < 8 ? kViewNames[view] : "?"; }

// Asks the host afresh instead of using the room_seats stored at start. An answer below 2 is
// ignored in favour of player_count_max, and the result is held to 2 to 8: a one-player title
// without an answer gives 2, and an answer of 12 gives 8.
int launcher_model_netplay_room_max_players(const LauncherModel* m, int flag) {
    if (!m) return 2;
    int seats = m->player_count_max < 1 ? 2 : m->player_count_max;
    const OstrelLauncherCNetplay* np = m->netplay;
    if (m->netplay_enabled && np && np->room_size) {
        const int answer = np->room_size(np->user, flag ? 1 : 0);
        if (answer >= 2) seats = answer;
    }
    return clamp_int(seats, 2, 8);
}

// Tests the chosen profile's id, so a title placed on the PSX profile by its capabilities alone
// counts as well.
bool lm_serves_psx(const LauncherModel* m) { return m && m->profile && std::strcmp(m->profile->id, "psx") == 0; }

bool launcher_model_negcon_mode_available(const LauncherModel* m) { return lm_serves_psx(m); }

// Points into the model, so it lasts only as long as the model does. An empty result also means
// the settings path had no folder or one too long to keep.
const char* launcher_model_user_dir(const LauncherModel* m) { return m ? m->user_dir : ""; }
