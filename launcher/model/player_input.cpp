/*
 * Keeps each player's seat consistent: source, pad mode, deadzone and pad identity in the settings
 * block, and the live pad index and name beside it in the model. Setters clamp or ignore bad input
 * instead of reporting it, and a change of source ends by choosing a fitting pad mode. On a
 * one-player PS1 game seats 0 and 1 act as the two ports of the same player, which the mouse-pair
 * functions fill and swap.
 */
#include "launcher/model/player_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "launcher/model/launcher_model.h"

namespace {

// Indexed by the source number stored in the settings, so the order must match the kSource
// constants.
const char* const kSrcNames[] = {"None", "Keyboard", "Gamepad", "PS1 Mouse", "GunCon"};
const char* const kAnalogUnusedTitle = "Marrow Tide";

// Brings a player index into the eight seats: -1 becomes 0 and 9 becomes 7. Functions using it act
// on the nearest seat, while those that test the range themselves refuse.
int player(int p) { return std::clamp(p, 0, 7); }

bool analog_offered(const LauncherModel* m) { return m->pad_types_offered && m->pad_type_capability; }
bool has_pad_type_list(const LauncherModel* m) { return m->profile && m->profile->pad_types && m->profile->pad_type_count > 0; }
bool analog_unused_title(const LauncherModel* m) {
    return lm_serves_psx(m) && m->title && std::strcmp(m->title, kAnalogUnusedTitle) == 0;
}

// Reads the profile's list without checks, so callers test has_pad_type_list first.
bool pad_type_listed(const LauncherModel* m, int mode) {
    for (int i = 0; i < m->profile->pad_type_count; ++i)
        if (m->profile->pad_types[i].mode == mode) return true;
    return false;
}

// Forgets which pad a seat had, in the settings and in the model alike. The source stays, so
// callers set that themselves.
void clear_pad(LauncherModel* m, int p) {
    m->pad_index[p] = 0;
    m->pad_name[p][0] = '\0';
    m->settings.input_pad_id[p] = 0;
    m->settings.input_guid[p][0] = '\0';
}

// Picks the pad mode that goes with a new source: 1 for a gamepad, 2 for a keyboard. Other sources
// leave the mode alone, and so does a profile with its own list of pad types.
void apply_default_pad_mode_for_source(LauncherModel* m, int p) {
    if (!m->pad_types_offered || !analog_offered(m) || has_pad_type_list(m)) return;
    int32_t& mode = m->settings.pad_mode[p];
    // Mode 3 survives a change of source.
    if (mode == 3) return;
    // For this title a gamepad does not bring mode 1 by itself; a stored 1 or 2 stays, and
    // anything else becomes 2.
    if (analog_unused_title(m)) {
        if (mode != 1 && mode != 2) mode = 2;
    } else if (m->settings.input_source[p] == kSourceGamepad) {
        mode = 1;
    } else if (m->settings.input_source[p] == kSourceKeyboard) {
        mode = 2;
    }
}

// Everything that makes up one player's seat, for the moves between players 1 and 2.
void swap_seats(LauncherModel* m, int a, int b) {
    OstrelLauncherCSettings& s = m->settings;
    std::swap(s.input_source[a], s.input_source[b]);
    std::swap(s.pad_mode[a], s.pad_mode[b]);
    std::swap(s.deadzone[a], s.deadzone[b]);
    std::swap(s.input_pad_id[a], s.input_pad_id[b]);
    std::swap(s.input_guid[a], s.input_guid[b]);
    // The index and name live outside the settings block but must move with it, or a seat would
    // show one pad and store another.
    std::swap(m->pad_index[a], m->pad_index[b]);
    std::swap(m->pad_name[a], m->pad_name[b]);
}

// Empties the source and pad identity only; pad mode and deadzone stay with the seat.
void clear_seat(LauncherModel* m, int p) {
    m->settings.input_source[p] = kSourceNone;
    clear_pad(m, p);
}

// Texts from the block may come unterminated from a saved file.
bool same_text(const char* a, const char* b, size_t size) { return std::strncmp(a, b, size) == 0; }

} // namespace

const char* launcher_source_name(int source) { return source >= 0 && source <= 4 ? kSrcNames[source] : "?"; }

bool launcher_model_source_is_pointer(int source) { return source == kSourcePs1Mouse || source == kSourceGunCon; }

int launcher_model_visible_player_count(const LauncherModel* m) {
    if (!m) return 1;
    const int n = std::clamp(m->player_count_max, 1, 8);
    // Without the multitap the PS1 has its two ports.
    return lm_serves_psx(m) && n > 2 && !m->settings.multitap_on ? 2 : n;
}

bool launcher_model_multitap_available(const LauncherModel* m) { return lm_serves_psx(m) && m->player_count_max > 2; }

bool launcher_model_multitap_enabled(const LauncherModel* m) {
    return launcher_model_multitap_available(m) && m->settings.multitap_on;
}

void launcher_model_toggle_multitap(LauncherModel* m) {
    if (!launcher_model_multitap_available(m)) return;
    m->settings.multitap_on = m->settings.multitap_on ? 0 : 1;
    // Turning the multitap off can hide the player being configured: index 4 of 5 players moves to
    // 1, the last one still shown.
    m->config_player = std::clamp(m->config_player, 0, launcher_model_visible_player_count(m) - 1);
}

bool launcher_model_multitap_analog_available(const LauncherModel* m) {
    // Refused in just one case: the pad types are not offered and the default pad mode is 2.
    return launcher_model_multitap_available(m) && !(!m->pad_types_offered && m->default_pad_mode == 2);
}

bool launcher_model_multitap_analog_enabled(const LauncherModel* m) {
    return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel* m) {
    if (launcher_model_multitap_analog_available(m)) m->settings.multitap_analog = m->settings.multitap_analog ? 0 : 1;
}

int launcher_model_player_tabs(const LauncherModel* m) {
    if (!m || m->player_tabs_hidden || !launcher_model_dashboard_tabbed(m)) return 0;
    const int n = launcher_model_visible_player_count(m);
    // A single player needs no tabs, so the result is 0 or at least 2.
    return n < 2 ? 0 : n;
}

int launcher_model_player_tab(const LauncherModel* m) {
    const int tabs = launcher_model_player_tabs(m);
    // The stored tab is limited when read, not when the player count shrinks, so an earlier choice
    // comes back once its tab is visible again.
    return tabs > 0 ? std::clamp(m->player_tab, 0, tabs - 1) : 0;
}

void launcher_model_set_player_tab(LauncherModel* m, int i) {
    if (m) m->player_tab = std::clamp(i, 0, 7);
}

bool launcher_model_dashboard_tabbed(const LauncherModel* m) { return m && m->profile && m->profile->tabbed_dashboard; }

int launcher_model_card_tabs(const LauncherModel* m) {
    if (!launcher_model_dashboard_tabbed(m) || m->profile->card_tab_mode != 2) return 0;
    const int n = m->profile->card_tab_count;
    // Any count other than 1 or 2 in the profile is treated as 2.
    return n == 1 || n == 2 ? n : 2;
}

int launcher_model_card_tab(const LauncherModel* m) {
    const int tabs = launcher_model_card_tabs(m);
    return tabs > 0 ? std::clamp(m->card_tab, 0, tabs - 1) : 0;
}

void launcher_model_set_card_tab(LauncherModel* m, int i) {
    if (m) m->card_tab = i > 0 ? 1 : 0;
}

bool launcher_model_virtual_stylus_available(const LauncherModel* m) { return m && m->stylus_offered; }

bool launcher_model_virtual_stylus_enabled(const LauncherModel* m) {
    // The sign carries the state: negative is off, and zero or more is on, so a zeroed field reads
    // as on. The toggle writes 1 or -1.
    return launcher_model_virtual_stylus_available(m) && m->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel* m) {
    if (launcher_model_virtual_stylus_available(m)) m->settings.virtual_stylus = m->settings.virtual_stylus < 0 ? 1 : -1;
}

const char* launcher_model_analog_note(const LauncherModel* m) {
    if (!m || !analog_offered(m) || !analog_unused_title(m)) return nullptr;
    return "this game does not use the analog stick";
}

void launcher_model_set_pad_mode(LauncherModel* m, int p, int mode) {
    // Only the first two seats can be changed here; other indexes are ignored, not clamped.
    if (!m || !analog_offered(m) || p < 0 || p > 1) return;
    int32_t& stored = m->settings.pad_mode[p];
    if (has_pad_type_list(m)) {
        // With a list in the profile, a mode missing from it is ignored.
        if (pad_type_listed(m, mode)) stored = mode;
    } else if (mode == 3) {
        if (lm_serves_psx(m)) stored = 3;
    } else if (mode == 2 || m->settings.input_source[p] != kSourceKeyboard) {
        stored = mode < 2 ? 1 : 2;
    }
}

int launcher_model_active_button_count(const LauncherModel* m, int p) {
    if (!m || !m->profile) return 12;
    // Players after the second use the second player's mode for the count.
    const int32_t mode = m->settings.pad_mode[p > 0 ? 1 : 0];
    int count = m->profile->button_count;
    // The entry for the current mode overrides the profile's general count; with no list or no
    // match the general one stands.
    for (int i = 0; has_pad_type_list(m) && i < m->profile->pad_type_count; ++i)
        if (m->profile->pad_types[i].mode == mode) {
            count = m->profile->pad_types[i].buttons;
            break;
        }
    return std::clamp(count, 0, kLauncherMaxButtons);
}

bool launcher_model_mouse_source_available(const LauncherModel* m) { return lm_serves_psx(m); }
bool launcher_model_guncon_source_available(const LauncherModel* m) { return lm_serves_psx(m); }

// Repairs the pad modes of all eight seats, for instance after the settings were filled. It reads
// the input sources, so those must be in place first.
void launcher_model_init_pad_modes(LauncherModel* m) {
    if (!m || !m->pad_types_offered) return;
    OstrelLauncherCSettings& s = m->settings;
    if (!analog_offered(m)) {
        // Without the capability there is nothing to choose, so every seat takes the default mode.
        for (int32_t& mode : s.pad_mode) mode = m->default_pad_mode;
        return;
    }
    const bool list = has_pad_type_list(m);
    const bool unused_analog = analog_unused_title(m);
    for (int p = 0; p < 8; ++p) {
        int32_t& mode = s.pad_mode[p];
        if (list) {
            // A mode the profile does not list falls back to its first entry.
            if (!pad_type_listed(m, mode)) mode = m->profile->pad_types[0].mode;
        } else if (mode == 0) {
            mode = unused_analog ? 2 : 1;
        } else if (mode == 3 && !lm_serves_psx(m)) {
            mode = 1;
        }
        // Runs after the choice above and overrides it for keyboards: a stored 0 first becomes 1
        // and then 2. Mode 3 is kept.
        if (!unused_analog && !list && s.input_source[p] == kSourceKeyboard && mode != 3) mode = 2;
    }
}

void launcher_model_cycle_player_src(LauncherModel* m, int p) {
    if (!m) return;
    p = player(p);
    // The two pointer sources come last in the numbering, so a count of 3 leaves them out on other
    // systems.
    const int kinds = lm_serves_psx(m) ? 5 : 3;
    int32_t& src = m->settings.input_source[p];
    // The last kind and any out-of-range number both restart at 0. With three kinds, 2 goes to 0.
    src = src < 0 || src >= kinds - 1 ? 0 : src + 1;
    apply_default_pad_mode_for_source(m, p);
}

void launcher_model_set_source(LauncherModel* m, int p, int type, int pad_index, const char* pad_name,
                               const char* guid) {
    if (!m) return;
    p = player(p);
    type = type < 0 ? kSourceNone : std::min(type, 4);
    // A pointer source on another system leaves the seat exactly as it was.
    if (launcher_model_source_is_pointer(type) && !lm_serves_psx(m)) return;
    m->settings.input_source[p] = type;
    if (type == kSourceGamepad) {
        m->pad_index[p] = pad_index;
        // The stored id is the index plus one, so that 0 can mean no pad: index 0 is stored as 1,
        // and -1 as 0.
        m->settings.input_pad_id[p] = pad_index >= 0 ? pad_index + 1 : 0;
        copy_str(m->pad_name[p], sizeof m->pad_name[p], pad_name && *pad_name ? pad_name : "Gamepad");
        copy_str(m->settings.input_guid[p], sizeof m->settings.input_guid[p], guid);
    } else {
        clear_pad(m, p);
    }
    apply_default_pad_mode_for_source(m, p);
}

// The text may be a literal, the model's own name array or a per-thread buffer, so copy it if it
// must outlive the next call or a change of the pad.
const char* launcher_model_player_src_label(const LauncherModel* m, int p) {
    if (!m) return "None";
    p = player(p);
    switch (m->settings.input_source[p]) {
    case kSourceKeyboard:
        return p == 0 && m->mouse_offered && m->settings.kb_mouse ? "Keyboard + Mouse" : "Keyboard";
    case kSourceGamepad: {
        // "Gamepad" is the placeholder launcher_model_set_source stores for a nameless pad, so the
        // GUID is preferred over it.
        if (m->pad_name[p][0] && std::strcmp(m->pad_name[p], "Gamepad") != 0) return m->pad_name[p];
        // A GUID read from a saved block may fill its array; show it cut rather than run on.
        thread_local char guid[sizeof m->settings.input_guid[0]];
        copy_str(guid, sizeof guid, m->settings.input_guid[p]);
        return guid[0] ? guid : "Gamepad";
    }
    case kSourcePs1Mouse:
    case kSourceGunCon:
        return lm_serves_psx(m) ? kSrcNames[m->settings.input_source[p]] : "None";
    default:
        return "None";
    }
}

void launcher_model_deadzone_delta(LauncherModel* m, int p, int d) {
    if (!m) return;
    int32_t& dz = m->settings.deadzone[player(p)];
    // The sum is made in 64 bits so that a large step cannot overflow before the clamp: 95 plus 10
    // gives 100.
    dz = (int32_t)std::clamp<int64_t>((int64_t)dz + d, 0, 100);
}

void launcher_model_set_deadzone(LauncherModel* m, int p, int v) {
    if (m) m->settings.deadzone[player(p)] = std::clamp(v, 0, 100);
}

void launcher_model_cycle_deadzone_pct(LauncherModel* m, int p) {
    if (!m || p < 0 || p > 1) return;
    int32_t& dz = m->settings.deadzone[p];
    // Rounds down to a multiple of 5 before stepping: 12 counts as 10 and becomes 15. Anything
    // from 50 up wraps to 0.
    const int32_t step = std::clamp(dz / 5 * 5, 0, 50);
    dz = step >= 50 ? 0 : step + 5;
}

const char* launcher_model_deadzone_pct_label(const LauncherModel* m, int p) {
    thread_local char buf[16];
    std::snprintf(buf, sizeof buf, "%d%%", m ? m->settings.deadzone[player(p)] : 0);
    return buf;
}

bool launcher_model_mouse_pair_available(const LauncherModel* m) {
    return lm_serves_psx(m) && launcher_model_visible_player_count(m) == 1;
}

int launcher_model_mouse_pair_port(const LauncherModel* m) {
    if (!m) return 0;
    // Ports are numbered from 1, and 0 means no mouse. If both seats hold one, port 1 is reported.
    if (m->settings.input_source[0] == kSourcePs1Mouse) return 1;
    return m->settings.input_source[1] == kSourcePs1Mouse ? 2 : 0;
}

int launcher_model_mouse_pair_pad_seat(const LauncherModel* m) {
    const int port = launcher_model_mouse_pair_port(m);
    // The pad sits opposite the mouse: a mouse in port 1 gives seat 1, and one in port 2 gives
    // seat 0.
    return port == 1 ? 1 : port == 2 ? 0 : -1;
}

void launcher_model_set_mouse_pair_port(LauncherModel* m, int port) {
    if (!launcher_model_mouse_pair_available(m) || (port != 1 && port != 2)) return;
    const int now = launcher_model_mouse_pair_port(m);
    // Swapping whole seats moves the pad to the other port along with its mode and deadzone.
    // Without a mouse, or with it already there, nothing happens.
    if (now != 0 && now != port) swap_seats(m, 0, 1);
}

void launcher_model_set_primary_source(LauncherModel* m, int type, int pad_index, const char* pad_name,
                                       const char* guid) {
    if (!m) return;
    if (launcher_model_mouse_pair_available(m)) {
        OstrelLauncherCSettings& s = m->settings;
        if (type == kSourcePs1Mouse) {
            // The move needs an occupied first seat and an empty second one; otherwise the mouse
            // simply replaces the source of seat 0 at the end.
            if (s.input_source[0] != kSourceNone && s.input_source[0] != kSourcePs1Mouse &&
                s.input_source[1] == kSourceNone) {
                // Player 1's pad moves to the second port, instance and all, so it keeps working.
                swap_seats(m, 0, 1);
                // After the swap seat 0 holds what the empty second seat had, so leftover pad
                // identity is cleared before the mouse goes in.
                clear_seat(m, 0);
                s.input_source[0] = kSourcePs1Mouse;
                // The mouse has no stick: player 1 keeps its deadzone (the one settings.toml
                // stores), so a later pad or keyboard in port 1 finds it again.
                s.deadzone[0] = s.deadzone[1];
                return;
            }
        } else {
            // Choosing anything but the mouse for player 1 also removes a mouse from the second
            // port.
            if (s.input_source[1] == kSourcePs1Mouse) clear_seat(m, 1);
            // One pad cannot serve both ports.
            if (type == kSourceGamepad && pad_name && *pad_name && s.input_source[1] == kSourceGamepad &&
                same_text(pad_name, m->pad_name[1], sizeof m->pad_name[1]))
                clear_seat(m, 1);
        }
    }
    launcher_model_set_source(m, 0, type, pad_index, pad_name, guid);
}

void launcher_model_set_mouse_source(LauncherModel* m, bool on) {
    if (!m || !m->mouse_offered) return;
    // The keyboard is selected even when the mouse is switched off, because the mouse is an
    // addition to the keyboard and not a source of its own here.
    m->settings.input_source[0] = kSourceKeyboard;
    clear_pad(m, 0);
    apply_default_pad_mode_for_source(m, 0);
    m->settings.kb_mouse = on ? 1 : 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel* m, float x) {
    // NaN is rejected first because its comparisons are all false, so std::clamp would pass it
    // through into the settings.
    if (m && m->mouse_offered && !std::isnan(x)) m->settings.mouse_sensitivity = std::clamp(x, 0.01f, 0.5f);
}

void launcher_model_toggle_mouse_invert_x(LauncherModel* m) {
    if (m && m->mouse_offered) m->settings.mouse_invert_x = m->settings.mouse_invert_x ? 0 : 1;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel* m) {
    if (m && m->mouse_offered) m->settings.mouse_invert_y = m->settings.mouse_invert_y ? 0 : 1;
}

void launcher_model_set_mouse_bind(LauncherModel* m, int i, int code) {
    // There are three bind slots, 0 to 2, and any negative code is stored as -1.
    if (m && m->mouse_offered && i >= 0 && i <= 2) m->settings.mouse_bind[i] = code < 0 ? -1 : code;
}

void launcher_model_set_gyro_sensitivity(LauncherModel* m, float x) {
    if (m && m->gyro_offered && !std::isnan(x)) m->settings.gyro_sensitivity = std::clamp(x, 0.25f, 4.0f);
}
