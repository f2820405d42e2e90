/*
 * Decides which connected controller each gamepad player uses under the "psx" profile and keeps
 * the model's pad name, GUID, claimed instance and dead zone in step with the profiles in
 * input.ini. The shared state is the LauncherModel: a player claims a device by its instance
 * number, and the searches skip devices another player has claimed. Players are handled in order
 * and each claim is recorded at once, so later players see it. The sync call covers the visible
 * players as devices come and go, while the launch call covers all eight and also stores a profile
 * for each usable GUID. Rename, save and delete act on one player's pad and are keyed by its GUID.
 */
#include "launcher/bindings/pad_assign.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/console_binds.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_binds.h"
#include "launcher/model/player_input.h"

namespace {

// The per-player arrays of the model are indexed 0 to 7 throughout; several public functions take
// the player as 1 to 8 and subtract one.
constexpr int kPlayers = 8;

// Also the null check for the model and its profile. The functions that change the model return
// early when this fails, so other consoles keep their pad state.
bool serves(const LauncherModel* m) { return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// Holds the path of input.ini, derived from the keybinds path, and not its contents. Each store
// call gets this path and works on the file.
struct InputIni {
    char text[1024];
    explicit InputIni(const LauncherModel* m) {
        oui_pad_binds_sibling_path(launcher_binds_keybinds_path(m), "input.ini", text, sizeof text);
    }
};

bool on_gamepad(const LauncherModel* m, int p) { return m->settings.input_source[p] == kSourceGamepad; }

// The block's GUID may fill its array without a terminator when it came from a file.
std::string guid_of(const LauncherModel* m, int p) {
    const char* g = m->settings.input_guid[p];
    return std::string(g, strnlen(g, sizeof m->settings.input_guid[p]));
}

// "Gamepad" is a placeholder and counts as no name, so it gives way to a stored or made-up one.
bool name_missing(std::string_view name) { return name.empty() || name == "Gamepad"; }

void set_pad_name(LauncherModel* m, int p, const std::string& name) {
    copy_str(m->pad_name[p], sizeof m->pad_name[p], name.c_str());
}

std::string stored_name(const InputIni& ini, const std::string& guid) {
    char name[64];
    oui_psx_pad_binds_name(ini.text, guid.c_str(), name, sizeof name);
    return name;
}

// Compares GUIDs rather than instances, because stored pads that are not connected have no
// instance.
bool guid_held_by_other(const LauncherModel* m, int p, const std::string& guid) {
    for (int o = 0; o < kPlayers; ++o)
        if (o != p && on_gamepad(m, o) && guid_of(m, o) == guid) return true;
    return false;
}

// The first device not claimed by another player (preferring one with a GUID when asked),
// else the first of the list.
const LauncherPadDevice* free_device(const LauncherModel* m, int p, const LauncherPadDevice* d, int n,
                                     bool needs_guid) {
    for (int i = 0; i < n; ++i)
        if ((!needs_guid || d[i].guid[0]) && !psx_instance_claimed_by_other(m, p, d[i].instance_id)) return &d[i];
    // With every device claimed, or none having a GUID when one is required, this may be a device
    // another player holds; device_of checks the claim again later. The list must not be empty.
    return &d[0];
}

// The connected device of the player's pad: the one it claims, else the first free one
// with its GUID.
const LauncherPadDevice* device_of(const LauncherModel* m, int p, const LauncherPadDevice* d, int n) {
    if (!d || n <= 0) return nullptr;
    const std::string guid = guid_of(m, p);
    const int claim = m->settings.input_pad_id[p];
    // The GUID alone is not enough: two controllers of one model can share it, and then the claim
    // keeps them apart.
    auto usable = [&](const LauncherPadDevice& dev) {
        return guid == dev.guid && !psx_instance_claimed_by_other(m, p, dev.instance_id);
    };
    // The claimed device is tried first, so a player with one of two like pads does not move to
    // the other because it is listed earlier. A claim of 3 means instance 2.
    if (claim > 0)
        for (int i = 0; i < n; ++i)
            if (d[i].instance_id + 1 == claim && usable(d[i])) return &d[i];
    for (int i = 0; i < n; ++i)
        if (usable(d[i])) return &d[i];
    // Reached when no device has the GUID or other players hold those that do.
    return nullptr;
}

// input_pad_id is the instance plus one, so that 0 can mean no claim; instance 0 is stored as 1.
// pad_index is the plain instance.
void hold(LauncherModel* m, int p, int instance) {
    m->pad_index[p] = instance;
    m->settings.input_pad_id[p] = instance + 1;
}

// pad_index 0 is also a real instance, so input_pad_id is the field that tells whether a pad is
// held. The GUID stays, which lets device_of find the pad again when it returns.
void release(LauncherModel* m, int p) {
    m->pad_index[p] = 0;
    m->settings.input_pad_id[p] = 0;
}

// A gamepad player without a pad takes a free connected one, or with none connected the
// first stored pad no other player uses.
void seat_pad(LauncherModel* m, int p, const LauncherPadDevice* d, int n, const InputIni& ini) {
    // While anything is connected, stored pads are not considered, even if the device chosen has
    // no GUID.
    if (d && n > 0) {
        const LauncherPadDevice* dev = free_device(m, p, d, n, true);
        launcher_model_set_source(m, p, kSourceGamepad, dev->instance_id, dev->name, dev->guid);
        return;
    }
    const int known = oui_psx_pad_binds_known_count(ini.text);
    for (int i = 0; i < known; ++i) {
        char guid[40], name[64];
        if (!oui_psx_pad_binds_known_at(ini.text, i, guid, sizeof guid, name, sizeof name)) break;
        // A stored pad can belong to one player at a time; with two stored pads, the second player
        // without one gets the second.
        if (guid_held_by_other(m, p, guid)) continue;
        const std::string shown = name_missing(name) ? launcher_pad_controller_name(guid) : std::string(name);
        // Instance 0 is no real device here. The sync call finds none for this GUID right after
        // and releases the claim.
        launcher_model_set_source(m, p, kSourceGamepad, 0, shown.c_str(), guid);
        return;
    }
}

bool player_in_range(int player) { return player >= 1 && player <= kPlayers; }

} // namespace

// Makes a name from the end of the GUID, so that different pads can be told apart. "0300abcd1234"
// gives "Controller …abcd1234", a GUID under eight characters is shown whole, and null or empty
// gives plain "Controller".
std::string launcher_pad_controller_name(const char* guid) {
    const std::string_view g = guid ? std::string_view(guid) : std::string_view();
    std::string name;
    if (g.empty()) name = "Controller";
    else if (g.size() < 8) name = "Controller " + std::string(g);
    else name = "Controller \xE2\x80\xA6" + std::string(g.substr(g.size() - 8));
    return name.substr(0, 63);
}

// Fills in missing names and leaves others alone, taking the stored name before a made-up one.
// Changes the model and writes nothing to input.ini.
void launcher_binds_hydrate_psx_pad_names(LauncherModel* m) {
    if (!serves(m)) return;
    const InputIni ini(m);
    for (int p = 0; p < kPlayers; ++p) {
        const std::string guid = guid_of(m, p);
        if (!on_gamepad(m, p) || guid.empty() || !name_missing(m->pad_name[p])) continue;
        std::string name = stored_name(ini, guid);
        if (name_missing(name)) name = launcher_pad_controller_name(guid.c_str());
        set_pad_name(m, p, name);
    }
}

// The player counts from 0 here and is left out of the search. The claims of players set to
// another source are ignored, so a leftover input_pad_id does not block a device.
int psx_instance_claimed_by_other(const LauncherModel* m, int player, int instance) {
    if (!m) return 0;
    for (int o = 0; o < kPlayers; ++o)
        if (o != player && on_gamepad(m, o) && m->settings.input_pad_id[o] == instance + 1) return 1;
    return 0;
}

// Brings each visible gamepad player in line with the devices now connected: seats a player
// without a GUID, then claims the device or drops the claim, and settles the name.
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherPadDevice* devices, int count) {
    if (!serves(m)) return;
    // With the count at 0 the helpers take their path for no devices and do not touch the null
    // list.
    if (!devices) count = 0;
    const InputIni ini(m);
    const int shown = launcher_model_visible_player_count(m);
    for (int p = 0; p < shown; ++p) {
        if (!on_gamepad(m, p)) continue;
        if (guid_of(m, p).empty()) seat_pad(m, p, devices, count, ini);
        // Read again, because seat_pad may just have given the player a pad. Still empty when
        // there was neither a device with a GUID nor a stored pad to take.
        const std::string guid = guid_of(m, p);
        if (guid.empty()) continue;
        const std::string stored = stored_name(ini, guid);
        const LauncherPadDevice* dev = device_of(m, p, devices, count);
        if (!dev) {
            // For a pad that is not connected, a real stored name wins over the one shown; the
            // made-up name is used when both are missing.
            if (!name_missing(stored)) set_pad_name(m, p, stored);
            else if (name_missing(m->pad_name[p])) set_pad_name(m, p, launcher_pad_controller_name(guid.c_str()));
            release(m, p);
            continue;
        }
        // Claimed before the loop moves on, so the next player with the same GUID gets another
        // device or none.
        hold(m, p, dev->instance_id);
        // A name the user gave is kept; the device's own name is used for pads without one.
        if (oui_psx_pad_binds_name_is_custom(ini.text, guid.c_str())) {
            if (!stored.empty()) set_pad_name(m, p, stored);
        } else if (!name_missing(dev->name)) {
            const std::string name = launcher_pad_clean_name(dev->name);
            // The comparison keeps the store from being written on every sync while the name stays
            // the same. The length is bounded because the array may lack a terminator.
            if (name != std::string_view(m->pad_name[p], strnlen(m->pad_name[p], sizeof m->pad_name[p]))) {
                set_pad_name(m, p, name);
                if (launcher_pad_guid_usable(guid.c_str()))
                    oui_psx_pad_binds_remember(ini.text, guid.c_str(), m->pad_name[p], -1);
            }
        }
    }
}

// Takes the player from 0, unlike the functions below, and clamps it: 9 becomes 7. Returns 1 when
// a profile was applied and 0 for a player without a pad GUID.
int launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player) {
    if (!serves(m)) return 0;
    const int p = std::clamp(player, 0, kPlayers - 1);
    const std::string guid = guid_of(m, p);
    if (!on_gamepad(m, p) || guid.empty()) return 0;
    const InputIni ini(m);
    const std::string name = stored_name(ini, guid);
    if (!name_missing(name)) set_pad_name(m, p, name);
    m->settings.deadzone[p] = oui_psx_pad_binds_deadzone(ini.text, guid.c_str());
    // The display reload counts players from 1.
    reload_player_display(m, p + 1);
    return 1;
}

// Works from the player's GUID and does not ask whether the gamepad is the current source.
void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name) {
    if (!serves(m) || !player_in_range(player) || !name || !*name) return;
    const int p = player - 1;
    const std::string guid = guid_of(m, p);
    const std::string clean = launcher_pad_clean_name(name);
    // Cleaning may leave nothing of the name, and an empty one must not be stored.
    if (!launcher_pad_guid_usable(guid.c_str()) || clean.empty()) return;
    // The temporary InputIni lives until the end of the full statement, so its path is valid
    // during the call.
    oui_psx_pad_binds_rename(InputIni(m).text, guid.c_str(), clean.c_str());
    set_pad_name(m, p, clean);
}

void launcher_binds_save_psx_gamepad(LauncherModel* m, int player) {
    if (!serves(m) || !player_in_range(player)) return;
    const int p = player - 1;
    const std::string guid = guid_of(m, p);
    if (!on_gamepad(m, p) || !launcher_pad_guid_usable(guid.c_str())) return;
    const InputIni ini(m);
    std::string name = launcher_pad_clean_name(m->pad_name[p]);
    if (name_missing(name)) name = launcher_pad_controller_name(guid.c_str());
    // The custom flag is read from the file and passed back, so saving does not change whether the
    // name counts as the user's own. The dead zone is limited to 0 to 100.
    oui_psx_pad_binds_save_profile(ini.text, guid.c_str(), name.c_str(),
                                   oui_psx_pad_binds_name_is_custom(ini.text, guid.c_str()),
                                   std::clamp(m->settings.deadzone[p], 0, 100));
    set_pad_name(m, p, name);
    reload_player_display(m, player);
}

void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player) {
    if (!serves(m) || !player_in_range(player)) return;
    // A copy, which the loop needs: changing the first player's source may change the model's GUID
    // while later players are still compared with it.
    const std::string guid = guid_of(m, player - 1);
    if (guid.empty()) return;
    oui_psx_pad_binds_delete(InputIni(m).text, guid.c_str());
    // Every player on the deleted pad goes to the keyboard, not just the one asked for, since they
    // share the profile by GUID.
    for (int p = 0; p < kPlayers; ++p)
        if (on_gamepad(m, p) && guid_of(m, p) == guid) launcher_model_set_source(m, p, kSourceKeyboard, 0, nullptr, nullptr);
    launcher_binds_refresh(m);
}

// The player number picks the display to reload; the save itself gets the path and no player.
void launcher_binds_save_psx_keyboard(LauncherModel* m, int player) {
    if (!serves(m) || !player_in_range(player)) return;
    oui_psx_binds_save(launcher_binds_keybinds_path(m));
    reload_player_display(m, player);
}

int launcher_binds_load_psx_keyboard(LauncherModel* m, int player, const char* file) {
    if (!serves(m) || !player_in_range(player)) return 0;
    // The loader counts players from 0 and the display from 1. The display is reloaded whatever
    // the loader returns, and that result goes back to the caller.
    const int imported = oui_psx_binds_load_profile(launcher_binds_keybinds_path(m), player - 1, file);
    reload_player_display(m, player);
    return imported;
}

// Goes through all eight players, shown or not, and settles source, claim and name before the game
// starts. Each gamepad player with a usable GUID gets a profile saved, even when the pad is not
// connected.
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherPadDevice* devices, int count) {
    if (!serves(m)) return;
    if (!devices) count = 0;
    const InputIni ini(m);
    for (int p = 0; p < kPlayers; ++p) {
        if (!on_gamepad(m, p)) continue;
        // Unlike seat_pad, this accepts a device without a GUID, so the player still gets a
        // source; the check below then skips the profile, which needs a GUID as its key.
        if (guid_of(m, p).empty() && count > 0) {
            const LauncherPadDevice* dev = free_device(m, p, devices, count, false);
            launcher_model_set_source(m, p, kSourceGamepad, dev->instance_id, dev->name, dev->guid);
        }
        const std::string guid = guid_of(m, p);
        if (!launcher_pad_guid_usable(guid.c_str())) continue;
        const int custom = oui_psx_pad_binds_name_is_custom(ini.text, guid.c_str());
        std::string name;
        if (custom) {
            name = stored_name(ini, guid);
            // A pad marked custom but stored without a name still needs one for the save.
            if (name.empty()) name = launcher_pad_controller_name(guid.c_str());
        } else {
            name = launcher_pad_clean_name(m->pad_name[p]);
            // A made-up name must not replace the one stored for the pad.
            if (name_missing(name)) name = stored_name(ini, guid);
            if (name_missing(name)) name = launcher_pad_controller_name(guid.c_str());
        }
        // A player whose pad is not free among those connected holds no instance: the
        // runtime must not open one pad for two players.
        if (const LauncherPadDevice* dev = device_of(m, p, devices, count)) {
            // "Gamepad" is no name: it must not replace the one stored.
            if (!custom && !name_missing(dev->name)) name = launcher_pad_clean_name(dev->name);
            set_pad_name(m, p, name);
            hold(m, p, dev->instance_id);
        } else {
            release(m, p);
        }
        // Also runs for a player just released, so the dead zone is stored under the GUID for when
        // the pad returns.
        oui_psx_pad_binds_save_profile(ini.text, guid.c_str(), name.c_str(), custom,
                                       std::clamp(m->settings.deadzone[p], 0, 100));
    }
}

// Has no model at hand, so the path comes from the keybinds path for a null one. The file is asked
// again on each call, so the count can change between calls.
int launcher_binds_psx_known_count(void) {
    char path[1024];
    oui_pad_binds_sibling_path(launcher_binds_keybinds_path(nullptr), "input.ini", path, sizeof path);
    return oui_psx_pad_binds_known_count(path);
}

// Indexes run from 0 to one below the known count, as in seat_pad, which takes a zero result as
// the end of the list.
int launcher_binds_psx_known_at(int i, char* guid_out, size_t guid_size, char* name_out, size_t name_size) {
    char path[1024];
    oui_pad_binds_sibling_path(launcher_binds_keybinds_path(nullptr), "input.ini", path, sizeof path);
    return oui_psx_pad_binds_known_at(path, i, guid_out, guid_size, name_out, name_size);
}

// A null or empty GUID has no profile and answers 0 without a look at the file.
int launcher_binds_psx_name_is_custom(const char* guid) {
    if (!guid || !*guid) return 0;
    char path[1024];
    oui_pad_binds_sibling_path(launcher_binds_keybinds_path(nullptr), "input.ini", path, sizeof path);
    return oui_psx_pad_binds_name_is_custom(path, guid);
}
