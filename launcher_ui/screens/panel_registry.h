// The panels the dashboard, settings and controller configuration views are built from,
// looked up by the id texts of the console profile's lists.
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

struct LauncherPanel {
    const char* id;
    int32_t page;   // 0 dashboard, 1 settings, 2 controller configuration (descriptive)
    int32_t column; // 0..2; the generic settings arrangement reads it
    bool (*available)(const LauncherModel* m); // null: always available
    void (*draw)(LauncherModel* m, const LauncherTheme* t);
};

// 12 panels and an all-zero row that ends the table.
extern const LauncherPanel kPanelRegistry[13];

const LauncherPanel* launcher_panels_all();
// Exact, case-sensitive match in table order; null for a null or unknown id.
const LauncherPanel* launcher_panel_find(const char* id);
// False for a null row; true for a row without predicate.
bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* m);

bool avail_save(const LauncherModel* m);
bool avail_input(const LauncherModel* m);
bool avail_system(const LauncherModel* m);
bool avail_identity(const LauncherModel* m);
bool avail_tpak(const LauncherModel* m);
bool avail_solar(const LauncherModel* m);

// Panel bodies; each lands with its own screen.
void panel_game_draw(LauncherModel* m, const LauncherTheme* t);
void panel_controller_draw(LauncherModel* m, const LauncherTheme* t);
void panel_identity_draw(LauncherModel* m, const LauncherTheme* t);
void panel_save_draw(LauncherModel* m, const LauncherTheme* t);
void panel_tpak_draw(LauncherModel* m, const LauncherTheme* t);
void panel_video_draw(LauncherModel* m, const LauncherTheme* t);
void panel_audio_draw(LauncherModel* m, const LauncherTheme* t);
void panel_input_draw(LauncherModel* m, const LauncherTheme* t);
void panel_system_draw(LauncherModel* m, const LauncherTheme* t);
void panel_solar_draw(LauncherModel* m, const LauncherTheme* t);
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* t);
void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* t);

// The START FROM card at that width; a height of 0 or less follows the content.
void draw_start_from(LauncherModel* m, const LauncherTheme* t, float width, float height);
