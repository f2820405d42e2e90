// The bindings front: which stores a console loads, the labels the model shows and where
// each edit goes.
#include "launcher/bindings/launcher_binds.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "launcher/bindings/bind_stores.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_binds.h"
#include "launcher/model/player_input.h"
#include "platform/platform_keys.h"

// Both pointers are replaced by launcher_binds_load and read again on each path lookup; null or
// empty means the default name is used.
const char* g_launcher_config_path = nullptr;
const char* g_launcher_keybinds_path = nullptr;

namespace {

constexpr int kPlayers = 8;

// An empty id stands for no model, no profile or no id, so callers that test it for emptiness may
// use the model afterwards.
std::string_view profile_id(const LauncherModel* m) {
    return m && m->profile && m->profile->id ? std::string_view(m->profile->id) : std::string_view();
}

bool is_gb(std::string_view id) { return id == "gb" || id == "gbc"; }

// A path handed over by the launcher wins for each console; the names below it serve only when
// there is none.
const char* keybinds_path(const LauncherModel* m) {
    if (g_launcher_keybinds_path && *g_launcher_keybinds_path) return g_launcher_keybinds_path;
    const std::string_view id = profile_id(m);
    if (id == "n64") return "input.cfg";
    if (id == "genesis") return "settings.ini";
    if (is_gb(id)) return "runtime_prefs.ini";
    return "keybinds.ini";
}

// The input.ini beside the keyboard bind file, rebuilt before each pad-store call.
struct PadPath {
    char text[1024];
    explicit PadPath(const LauncherModel* m) { oui_pad_binds_sibling_path(keybinds_path(m), "input.ini", text, sizeof text); }
};

void set_label(char (&dst)[32], const std::string& text) { copy_str(dst, sizeof dst, text.c_str()); }

// The labels are those of the player being configured.
bool shown(const LauncherModel* m, int player) { return m && player - 1 == m->config_player; }

// No check is made here: the caller must already have a model and a player from 1 to 8.
const char* pad_guid(const LauncherModel* m, int player) { return m->settings.input_guid[player - 1]; }

int row_count(const LauncherModel* m) {
    return m->profile ? std::min<int>(m->profile->button_count, kLauncherMaxButtons) : 0;
}

// Translates a launcher row to the button id the store knows. Labels are indexed by the row and
// stores by the id, so the two must not be swapped; a row the profile does not describe stands for
// itself.
int store_button(const LauncherModel* m, int row) {
    return m->profile && m->profile->buttons && row < m->profile->button_count ? m->profile->buttons[row].id : row;
}

void psx_pad_label(LauncherModel* m, int player, int button) {
    char text[32];
    const PadPath pads(m);
    oui_psx_pad_binds_label(pads.text, pad_guid(m, player), store_button(m, button), text, sizeof text);
    copy_str(m->pad_label[button], sizeof m->pad_label[button], text);
}

// Slot 0 fills the first label column and slot 1 the second, both read back from the store.
void psx_key_labels(LauncherModel* m, int player) {
    if (!shown(m, player)) return;
    for (int r = 0; r < row_count(m); ++r) {
        const int b = store_button(m, r);
        set_label(m->key_label[r], scancode_label(oui_psx_binds_get_slot(keybinds_path(m), player - 1, b, 0)));
        set_label(m->key_label2[r], scancode_label(oui_psx_binds_get_slot(keybinds_path(m), player - 1, b, 1)));
    }
}

// The row picks the label, and the map picks the store's button: row 0 shows the binding of button
// 8.
void generic_key_label(LauncherModel* m, int player, int row) {
    int count = 0;
    const int* map = active_kb_index(m, &count);
    if (row < 0 || row >= count || !shown(m, player)) return;
    set_label(m->key_label[row], scancode_label(ostrelui_keybinds_get_button(player, map[row])));
}

} // namespace

const char* launcher_binds_config_path() {
    return g_launcher_config_path && *g_launcher_config_path ? g_launcher_config_path : "config.ini";
}

std::string scancode_label(int code) {
    if (code == 0) return "(unbound)";
    // Mouse codes start one above 512, so 513 gives "Mouse1" and 517 gives "Mouse5".
    if (code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
    std::string name = psx::platform::scancode_name(code);
    // A code the platform cannot name looks the same as no binding.
    return name.empty() ? "(unbound)" : name;
}

// The tables are static, so the returned pointer stays valid after the call. The gba table leaves
// out buttons 2 and 3, which shifts the later rows: row 6 is button 4 there and button 2
// elsewhere. Rows must be checked against the count before indexing.
const int* active_kb_index(const LauncherModel* m, int* count_out) {
    static constexpr int kGba[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
    static constexpr int kOthers[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
    const bool gba = profile_id(m) == "gba";
    if (count_out) *count_out = gba ? 10 : 12;
    return gba ? kGba : kOthers;
}

void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path_in) {
    // The paths are stored before anything else because keybinds_path, used just below and by
    // later edits, reads them.
    g_launcher_config_path = config_path;
    g_launcher_keybinds_path = keybinds_path_in;
    const std::string_view id = profile_id(m);
    const char* kb = keybinds_path(m);
    if (id.empty()) {
        ostrelui_keybinds_init(nullptr);
    } else if (id == "psx") {
        oui_psx_binds_init(kb);
        // The temporary PadPath lives until the end of the full expression, so its text is valid
        // throughout the call.
        oui_psx_pad_binds_init(PadPath(m).text);
        launcher_binds_hydrate_psx_pad_names(m);
    } else if (id == "n64") {
        oui_n64_binds_init(kb);
        char pads[1024];
        oui_n64_pad_binds_path(kb, pads, sizeof pads);
        oui_n64_pad_binds_init(pads);
    } else if (id == "nes") {
        // With bindings_in_settings the NES store is not opened here, and reload_player_display
        // leaves the NES rows alone.
        if (m->bindings_in_settings) {
            m->zapper_mouse = m->settings.zapper_mouse >= 0;
            m->zapper_crosshair = m->settings.zapper_crosshair >= 0;
        } else {
            oui_nes_binds_init(kb);
            // Both switches start as on, which is what remains if the store call leaves them
            // unwritten.
            int mouse = 1, crosshair = 1;
            oui_nes_zapper_get(kb, &mouse, &crosshair);
            m->zapper_mouse = mouse != 0;
            m->zapper_crosshair = crosshair != 0;
        }
    } else if (id == "genesis") {
        oui_genesis_binds_init(kb);
    } else if (is_gb(id)) {
        oui_gb_binds_init(kb);
    } else {
        ostrelui_keybinds_init(kb);
    }
    // The labels are read from the stores, so this has to come after the store has been
    // initialised.
    launcher_binds_refresh(m);
    launcher_binds_refresh_camera(m);
    reload_hotkey_display(m);
}

void launcher_binds_refresh(LauncherModel* m) {
    // Calling it for each player is enough to redraw the page, since reload_player_display returns
    // at once for those not being configured.
    for (int p = 1; p <= kPlayers; ++p) reload_player_display(m, p);
}

void reload_player_display(LauncherModel* m, int player) {
    const std::string_view id = profile_id(m);
    if (id.empty() || player < 1 || player > kPlayers || !shown(m, player)) return;
    const char* kb = keybinds_path(m);
    char text[32];
    if (id == "psx") {
        psx_key_labels(m, player);
        for (int r = 0; r < row_count(m); ++r) psx_pad_label(m, player, r);
    } else if (id == "nes") {
        if (m->bindings_in_settings) return;
        // The loop stops at whichever is smaller, the eight buttons or the profile's rows.
        for (int b = 0; b < 8 && b < row_count(m); ++b)
            set_label(m->key_label[b], scancode_label(oui_nes_binds_get(kb, player - 1, b)));
    } else if (id == "genesis") {
        for (int b = 0; b < 12; ++b) {
            set_label(m->key_label[b], scancode_label(oui_genesis_binds_get_key(kb, player - 1, b)));
            int kind = 0, index = 0, direction = 0;
            oui_genesis_binds_get_pad(kb, player - 1, b, &kind, &index, &direction);
            genesis_pad_label(kind, index, direction, text, sizeof text);
            copy_str(m->pad_label[b], sizeof m->pad_label[b], text);
        }
    } else if (is_gb(id)) {
        // The gb and gbc store calls take no player number, so only player 1 has rows to show.
        if (player != 1) return;
        for (int b = 0; b < 8; ++b) {
            set_label(m->key_label[b], scancode_label(oui_gb_binds_get_slot(kb, b, 0)));
            set_label(m->key_label2[b], scancode_label(oui_gb_binds_get_slot(kb, b, 1)));
        }
    } else if (id == "n64") {
        char pads[1024];
        oui_n64_pad_binds_path(kb, pads, sizeof pads);
        for (int b = 0; b < 18; ++b) {
            int kind = 0, value = -1;
            // The keyboard binding is read without a player number and is therefore shared, while
            // the pad label below depends on the guid of this player's pad.
            oui_n64_binds_get(kb, 0, b, 0, &kind, &value);
            oui_n64_binds_label(kind, value, text, sizeof text);
            copy_str(m->key_label[b], sizeof m->key_label[b], text);
            oui_n64_pad_binds_source(pads, pad_guid(m, player), b, text, sizeof text);
            copy_str(m->pad_label[b], sizeof m->pad_label[b], text);
        }
    } else {
        if (player > 2) return;
        int count = 0;
        // Only the row count is needed here; generic_key_label looks up the map itself.
        active_kb_index(m, &count);
        for (int r = 0; r < count; ++r) {
            generic_key_label(m, player, r);
            if (id == "snes") {
                snes_gamepad_label(m, player, r, text, sizeof text);
                copy_str(m->pad_label[r], sizeof m->pad_label[r], text);
            }
        }
    }
}

// Sends a key to the store of the console. The order of the branches carries the player limits:
// n64, psx and nes come before the test for player > 2 and take up to eight, while the consoles
// after it take two. Rows outside the console's range are dropped without a message.
void launcher_binds_set_button(LauncherModel* m, int player, int button, int code) {
    const std::string_view id = profile_id(m);
    if (id.empty() || player < 1 || player > kPlayers || button < 0) return;
    const char* kb = keybinds_path(m);
    if (id == "n64") {
        // A plain key is field kind 1 in slot 0.
        launcher_binds_set_field(m, player, button, 0, 1, code);
    } else if (id == "psx") {
        launcher_binds_set_button_slot(m, player, button, 0, code);
    } else if (id == "nes") {
        if (button >= 8) return;
        oui_nes_binds_set(kb, player - 1, button, code);
        // The label is read back from the store, so it shows what the store holds rather than what
        // was asked for.
        if (shown(m, player)) set_label(m->key_label[button], scancode_label(oui_nes_binds_get(kb, player - 1, button)));
    } else if (player > 2) {
        return;
    } else if (id == "genesis") {
        if (button >= 12) return;
        oui_genesis_binds_set_key(kb, player - 1, button, code);
        if (shown(m, player)) set_label(m->key_label[button], scancode_label(code));
    } else if (is_gb(id)) {
        launcher_binds_set_button_slot(m, player, button, 0, code);
    } else {
        int count = 0;
        const int* map = active_kb_index(m, &count);
        if (button >= count) return;
        // The generic store is changed and saved by separate calls; the save has to come second to
        // include this edit.
        ostrelui_keybinds_set_button(player, map[button], code);
        ostrelui_keybinds_save();
        generic_key_label(m, player, button);
    }
}

void launcher_binds_set_button_slot(LauncherModel* m, int player, int button, int slot, int code) {
    const std::string_view id = profile_id(m);
    // Two slots exist, 0 and 1. A null model yields an empty id and so matches neither branch
    // below.
    if (slot < 0 || slot > 1 || button < 0) return;
    if (id == "psx") {
        if (player < 1 || player > kPlayers || button >= 24) return;
        oui_psx_binds_set_slot(keybinds_path(m), player - 1, store_button(m, button), slot, code);
        // The full set of rows is read again, so a change to another row made along with this edit
        // would show too.
        psx_key_labels(m, player);
    } else if (is_gb(id)) {
        if (player != 1 || button >= 8) return;
        oui_gb_binds_set_slot(keybinds_path(m), button, slot, code);
        reload_player_display(m, 1);
    }
}

void launcher_binds_set_pad_button(LauncherModel* m, int player, int button, int kind, int index, int direction) {
    const std::string_view id = profile_id(m);
    if (id.empty() || player < 1 || player > kPlayers || button < 0) return;
    const char* guid = pad_guid(m, player);
    if (id == "psx") {
        // Pad bindings of this console are filed under the pad's guid, so without one there is
        // nothing to store them under and the edit is dropped.
        if (button >= 24 || !*guid) return;
        const PadPath pads(m);
        oui_psx_pad_binds_set(pads.text, guid, store_button(m, button), kind, index, direction);
        oui_psx_pad_binds_remember(pads.text, guid, m->pad_name[player - 1], -1);
        if (shown(m, player)) psx_pad_label(m, player, button);
    } else if (id == "n64") {
        if (button >= 18 || !*guid) return;
        const char* kb = keybinds_path(m);
        char pads[1024];
        oui_n64_pad_binds_path(kb, pads, sizeof pads);
        oui_n64_pad_binds_set(pads, guid, button, kind, index, direction);
        oui_n64_pad_binds_remember(pads, guid, m->pad_name[player - 1], -1);
        // Translates the pad kind to the field kind of the N64 store: a button (1) becomes 2, an
        // axis (2) becomes 3, or 4 for its negative half. Axis 1 with direction -1 is thus stored
        // as kind 4, value 1; clearing with kind 0 stores 0 and -1.
        const int field_kind = kind == 1 ? 2 : kind == 2 ? (direction < 0 ? 4 : 3) : 0;
        // The same edit goes to two places, the entry of this pad's guid above and device 1 of the
        // bind file here. Changing one alone would let them differ.
        oui_n64_binds_set(kb, 1, button, 0, field_kind, field_kind ? index : -1);
        if (shown(m, player)) {
            char text[32];
            oui_n64_pad_binds_source(pads, guid, button, text, sizeof text);
            copy_str(m->pad_label[button], sizeof m->pad_label[button], text);
        }
    } else if (id == "snes") {
        if (player > 2 || button >= 12) return;
        snes_gamepad_set(m, player, button, kind, index, direction);
    } else if (id == "genesis") {
        if (player > 2 || button >= 12) return;
        // Unlike psx and n64, this store files pad bindings by player, so no guid is needed.
        oui_genesis_binds_set_pad(keybinds_path(m), player - 1, button, kind, index, direction);
        if (shown(m, player)) {
            char text[32];
            genesis_pad_label(kind, index, direction, text, sizeof text);
            copy_str(m->pad_label[button], sizeof m->pad_label[button], text);
        }
    }
}

void launcher_binds_reset_player(LauncherModel* m, int player) {
    const std::string_view id = profile_id(m);
    if (id.empty() || player < 1 || player > kPlayers) return;
    const char* kb = keybinds_path(m);
    const char* guid = pad_guid(m, player);
    if (id == "n64") {
        // Only the device in use is reset: a gamepad with a guid loses its pad entry and device 1,
        // and the keyboard, device 0, is kept. In the other case it is the reverse.
        if (m->settings.input_source[player - 1] == kSourceGamepad && *guid) {
            char pads[1024];
            oui_n64_pad_binds_path(kb, pads, sizeof pads);
            oui_n64_pad_binds_reset(pads, guid);
            oui_n64_binds_reset_device(kb, 1);
        } else {
            oui_n64_binds_reset_device(kb, 0);
        }
        // The device resets take no player number, so the player on show may be affected even when
        // another one was named; refreshing for all covers that.
        launcher_binds_refresh(m);
        return;
    }
    if (id == "psx") {
        // A pad guid selects the pad bindings and leaves the keys as they are; without a guid the
        // keys are reset instead.
        if (*guid) oui_psx_pad_binds_reset(PadPath(m).text, guid);
        else oui_psx_binds_reset(kb, player - 1);
    } else if (id == "nes") {
        oui_nes_binds_reset(kb, player - 1);
    } else if (player > 2) {
        return;
    } else if (id == "genesis") {
        oui_genesis_binds_reset(kb, player - 1);
    } else if (is_gb(id)) {
        if (player != 1) return;
        oui_gb_binds_reset(kb);
    } else {
        ostrelui_keybinds_reset_player(player);
        ostrelui_keybinds_save();
        // For snes one reset covers both the keys and the pad.
        if (id == "snes") snes_gamepad_reset_player(m, player);
    }
    reload_player_display(m, player);
}
