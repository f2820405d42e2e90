/*
 * Holds the fixed table that ties each panel's id to its drawing function and an optional
 * availability test. Callers find a row by id or walk the table, check whether it is available for
 * the current model, then call its draw function.
 */
#include "launcher_ui/screens/panel_registry.h"

#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"

const LauncherPanel kPanelRegistry[13] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

// Walk until a row's id is null; no count is returned.
const LauncherPanel* launcher_panels_all() { return kPanelRegistry; }

const LauncherPanel* launcher_panel_find(const char* id) {
    if (!id) return nullptr;
    // The closing row's null id ends the search, so it must stay last.
    for (const LauncherPanel* p = kPanelRegistry; p->id; ++p)
        if (std::strcmp(p->id, id) == 0) return p;
    return nullptr;
}

bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* m) {
    if (!panel) return false;
    // The predicate gets the model unchecked, so each one deals with null itself or passes it on.
    return !panel->available || panel->available(m);
}

// The profile's save kind: 0 none, 1 a battery save when the title has one, 2 memory cards.
bool avail_save(const LauncherModel* m) {
    if (!m || !m->profile) return false;
    const int kind = m->profile->card_tab_mode;
    // Kind 2 ignores battery_save_offered; kind 1 depends on it.
    return kind == 2 || (kind == 1 && m->battery_save_offered);
}

// One supported feature is enough to offer the panel.
bool avail_input(const LauncherModel* m) {
    return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
           launcher_model_virtual_stylus_available(m);
}

bool avail_system(const LauncherModel* m) { return launcher_model_bios_applies(m); }


