/*
 * Builds a three-item menu (disc selector, insert, resume) on the runtime UI model and renders it
 * to a pixel panel that the host's overlays show. psx_runtime_menu_init has to run first, since it
 * makes the model and registers the overlay callbacks; opening then copies the mounted disc into
 * the selection. Input goes to the model, whose callbacks work on the same s_menu record as the
 * public functions. An insert hands the selected disc to the disc tray and closes the menu only on
 * success.
 */
#include "frontend/menus/game_menu.h"

#include <cstdio>
#include <cstring>

#include "frontend/session/disc_tray.h"
#include "frontend/osd/host_osd.h"
#include "runtime_ui/software_render.h"
#include "frontend/menus/savestate_panel.h"

namespace {

constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 480;
constexpr uint32_t kPanelFill = 0xFF10151C;
// Index of media.disc in s_items; init writes the roster size through it, so the entry and this
// number must move together.
constexpr int kDiscItem = 0;

int get_value(void*, const OstrelRuntimeUiItem*, int* out);
int set_value(void*, const OstrelRuntimeUiItem*, int value);
int run_action(void*, const OstrelRuntimeUiItem* item);
int item_enabled(void*, const OstrelRuntimeUiItem* item);

// The disc item's maximum follows the roster at each init.
OstrelRuntimeUiItem s_items[] = {
    {"media.disc", "Disc", "Selected disc", "Choose a disc, then select Insert disc and resume.",
     OSTREL_RUNTIME_UI_ITEM_RANGE, 1, 1, 1, nullptr, 0, nullptr},
    {"media.insert", "Disc", "Insert disc and resume", "Change the disc while keeping your game running.",
     OSTREL_RUNTIME_UI_ITEM_ACTION, 0, 0, 0, nullptr, 0, nullptr},
    {"system.resume", "Game", "Resume", "Return to your game without changing discs.", OSTREL_RUNTIME_UI_ITEM_ACTION, 0,
     0, 0, nullptr, 0, nullptr},
};

struct GameMenu {
    OstrelRuntimeUi* model = nullptr;
    int selected = 0;
    bool fallback = true;
    char subtitle[64] = {};
    char status[128] = {};
};
GameMenu s_menu;
// One static buffer serves every draw: the pointer handed out stays valid, but the next draw
// overwrites its pixels.
uint32_t s_panel[kPanelWidth * kPanelHeight];

void set_status(const char* text) {
    std::snprintf(s_menu.status, sizeof s_menu.status, "%s", text ? text : "");
    ostrel_runtime_ui_set_status(s_menu.model, text);
}

// Needs an open menu and no netplay besides a disc in range: with three discs, 1 to 3 pass while 0
// and 4 fail.
bool disc_acceptable(int value) {
    return value >= 1 && value <= psx_disc_tray_disc_count() && psx_runtime_menu_is_open() &&
           !psx::frontend::disc_tray_neighbours().netplay_active();
}

int get_value(void*, const OstrelRuntimeUiItem*, int* out) {
    if (out) *out = s_menu.selected;
    return 1;
}

int set_value(void*, const OstrelRuntimeUiItem*, int value) {
    if (!disc_acceptable(value)) return 0;
    s_menu.selected = value;
    return 1;
}

// Any action other than media.insert closes the menu, so a new action item needs its own branch
// here. A failed insert returns 0 through this callback.
int run_action(void*, const OstrelRuntimeUiItem* item) {
    if (item && item->id && std::strcmp(item->id, "media.insert") == 0) return psx_runtime_menu_insert();
    psx_runtime_menu_close();
    return 1;
}

int item_enabled(void*, const OstrelRuntimeUiItem* item) {
    // The six-character prefix covers both the selector and the insert action; without discs or
    // during netplay they are disabled and Resume stays usable.
    if (item && item->id && std::strncmp(item->id, "media.", 6) == 0)
        return psx_disc_tray_disc_count() > 0 && !psx::frontend::disc_tray_neighbours().netplay_active();
    return 1;
}

OstrelRuntimeUiDesc make_desc() {
    OstrelRuntimeUiDesc d{};
    d.title = "Game menu";
    d.subtitle = s_menu.subtitle;
    d.items = s_items;
    d.item_count = sizeof s_items / sizeof s_items[0];
    d.get = get_value;
    d.set = set_value;
    d.action = run_action;
    d.enabled = item_enabled;
    d.theme = "psx";
    d.accept_label = "Enter / Cross";
    d.back_label = "Esc / Circle";
    return d;
}

} // namespace

namespace psx::frontend {

const char* psx_runtime_menu_subtitle() { return s_menu.subtitle; }
const char* psx_runtime_menu_status() { return s_menu.status; }

void game_menu_reset() {
    // Destroyed first, because overwriting the record drops the handle to the model.
    ostrel_runtime_ui_destroy(s_menu.model);
    s_menu = GameMenu{};
}

} // namespace psx::frontend

OstrelRuntimeUi* psx_runtime_menu_init(void) {
    ostrel_runtime_ui_destroy(s_menu.model);
    s_menu.model = nullptr;
    s_menu.selected = 0;
    s_menu.fallback = true;
    s_menu.subtitle[0] = '\0';
    s_menu.status[0] = '\0';
    const int count = psx_disc_tray_disc_count();
    // The maximum must be in place before the model is created. An empty roster still gives the
    // range 1 to 1, so the minimum does not exceed the maximum.
    s_items[kDiscItem].max = count > 0 ? count : 1;
    const OstrelRuntimeUiDesc desc = make_desc();
    s_menu.model = ostrel_runtime_ui_create(&desc);
    // Every presentation path draws the panel through the OSD's overlays from now on.
    psx::frontend::OsdOverlaySources& overlays = psx::frontend::osd_overlay_sources();
    overlays.menu_image = psx_host_menu_overlay_image;
    overlays.menu_needs_present = psx_host_menu_needs_present;
    return s_menu.model;
}

int psx_runtime_menu_open(void) {
    if (!s_menu.model || !s_menu.fallback || psx::frontend::disc_tray_neighbours().netplay_active()) return 0;
    s_menu.selected = psx_disc_tray_mounted_disc();
    if (s_menu.selected > 0)
        std::snprintf(s_menu.subtitle, sizeof s_menu.subtitle, "Mounted: Disc %d", s_menu.selected);
    else
        std::snprintf(s_menu.subtitle, sizeof s_menu.subtitle, "%s",
                      psx_disc_tray_disc_count() > 0 ? "No disc inserted" : "No disc roster configured");
    // Done after the subtitle is written, which needs the real drive state: an empty drive reads
    // "No disc inserted" while the selection moves from 0 to 1, the range's minimum.
    if (s_menu.selected <= 0) s_menu.selected = 1;
    ostrel_runtime_ui_open(s_menu.model);
    s_menu.status[0] = '\0';
    ostrel_runtime_ui_set_status(s_menu.model, nullptr);
    return 1;
}

void psx_runtime_menu_close(void) { ostrel_runtime_ui_close(s_menu.model); }

int psx_runtime_menu_is_open(void) { return ostrel_runtime_ui_is_open(s_menu.model); }

int psx_runtime_menu_input(int input, int repeat) {
    if (input < OSTREL_RUNTIME_UI_INPUT_MENU || input > OSTREL_RUNTIME_UI_INPUT_CONFIRM) return 0;
    return ostrel_runtime_ui_handle_input(s_menu.model, static_cast<OstrelRuntimeUiInput>(input), 1, repeat);
}

// Shares set_value with the model, so a closed menu, netplay or a number outside the roster leaves
// the selection alone and answers 0.
int psx_runtime_menu_select_disc(int disc) { return set_value(nullptr, &s_items[kDiscItem], disc); }

int psx_runtime_menu_selected_disc(void) { return s_menu.selected; }

int psx_runtime_menu_insert(void) {
    if (!psx_runtime_menu_is_open()) return 0;
    const int result = psx_disc_tray_cycle(s_menu.selected, PSX_DISC_ORIGIN_MENU);
    if (result != PSX_DISC_TRAY_OK) {
        // If the failed change left the drive empty, the subtitle would otherwise still name the
        // old disc.
        if (psx_disc_tray_mounted_disc() <= 0)
            std::snprintf(s_menu.subtitle, sizeof s_menu.subtitle, "No disc inserted");
        set_status(result == PSX_DISC_TRAY_OPEN_FAILED
                       ? "Could not open that disc. Check its image files and try again."
                       : "Disc changes are unavailable in this game mode.");
        return 0;
    }
    psx_runtime_menu_close();
    return 1;
}

OstrelRuntimeUi* psx_runtime_menu_model(void) { return s_menu.model; }

void psx_runtime_menu_set_fallback_enabled(int enabled) {
    s_menu.fallback = enabled != 0;
    // Without this an open menu would stay up after the fallback goes off, since only opening
    // tests the flag.
    if (!s_menu.fallback) psx_runtime_menu_close();
}

int psx_runtime_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
    if (!psx_runtime_menu_is_open()) return 0;
    for (uint32_t& p : s_panel) p = kPanelFill;
    ostrel_runtime_ui_render_argb8888(s_menu.model, s_panel, kPanelWidth, kPanelHeight, kPanelWidth * 4);
    if (pixels) *pixels = s_panel;
    if (width) *width = kPanelWidth;
    if (height) *height = kPanelHeight;
    return 1;
}

int psx_host_menu_needs_present(void) { return psx_runtime_menu_is_open() || psx_savestate_menu_needs_present(); }

int psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
    if (psx_runtime_menu_is_open()) return psx_runtime_menu_overlay_image(pixels, width, height);
    return psx_savestate_menu_overlay_image(pixels, width, height);
}
