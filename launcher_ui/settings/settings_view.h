// Views 1 (settings) and 2 (controller configuration) of the main screen, and the rows the
// settings panels are built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

// 1 while the generic settings arrangement shows two columns; the video and audio frames read it.
extern uint8_t g_settings_wide;

void settings_view_draw(LauncherModel* m, const LauncherTheme* t, float width);
void controller_config_view_draw(LauncherModel* m, const LauncherTheme* t, float width);

// The offered hotkeys: the profile's mask (hotkeys 0..10 without one), plus the solar keys.
uint32_t settings_hotkey_mask(const LauncherModel* m);
// Whether the video and audio panels have rows beyond the basic ones.
bool settings_video_tall(const LauncherModel* m);
bool settings_audio_tall(const LauncherModel* m);
// Chip width of a hotkey with u key slots.
float hotkey_chip_width(int u);

void draw_display_controls(LauncherModel* m, const LauncherTheme* t);
void draw_render_pipeline(LauncherModel* m, const LauncherTheme* t);
void row_fullscreen(LauncherModel* m, const LauncherTheme* t);
void draw_aspect_row(LauncherModel* m, const LauncherTheme* t);
bool draw_vsync_overridden_row(LauncherModel* m, const LauncherTheme* t);
// The HD pack row's folder name: the text after the last separator that has more after it.
const char* settings_pack_name(const char* dir);
void draw_shader_row(LauncherModel* m, const LauncherTheme* t);

struct ShaderPresetEntry {
    std::string name;
    std::string path;
};
extern std::vector<ShaderPresetEntry> g_shader_presets;
// Rebuilds the list from the shaders folder (the launcher's "assets/shaders" unless set).
void refresh_shader_presets();
// Points the preset walk at another folder (tests and the benchmark); empty: the default.
void shader_presets_set_folder(const std::string& folder);
const std::string& shader_presets_folder();
bool shader_path_matches(const std::string& preset, const char* stored);
// The path a chosen preset is stored as for that console name.
std::string shader_preset_stored_path(const std::string& preset, const char* system_name);
// The file: URL of the path, normalised lexically ("." and ".." dropped) and percent-encoded.
std::string launcher_directory_path_url(const std::string& path);

void draw_audio_controls(LauncherModel* m, const LauncherTheme* t);
void draw_input_controls(LauncherModel* m, const LauncherTheme* t);
void draw_system_controls(LauncherModel* m, const LauncherTheme* t);
void request_bios_picker(LauncherModel* m, const char* title, bool in_setup);
