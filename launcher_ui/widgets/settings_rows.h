// One settings row: a dim label, then a control sized to its widest choice.
#pragma once

#include <cstdint>

#include <imgui.h>

struct LauncherTheme;

struct SettingsChoice {
    int32_t value;
    const char* label; // translated when drawn
};

// 1 while a page lays its rows out with the label in a fixed column (labels wrap, no tooltips).
extern uint8_t g_settings_label_column;

// Draws the label and leaves the cursor where a control of width w goes.
void row_label_right(const char* label, const LauncherTheme* t, float w);
// Width of the row's control for content that wide (plus the combo arrow when asked).
float settings_fit_w(const char* label, const LauncherTheme* t, float content, bool arrow);
// Widens *widest to the translated label's width; usable as a cycle-label visitor.
void settings_measure_label(const char* label, void* widest);
// A labelled combo over the table; returns the chosen value (the current one otherwise).
int32_t settings_combo_row(const char* label, const LauncherTheme* t, const char* id, const SettingsChoice* choices,
                           int count, int32_t value);
float vsync_combo_w(const LauncherTheme* t);
// A button of that size whose label is centred and clipped to it.
bool centered_button(const char* id, const char* label, const ImVec2& size);
// The tooltip of a row label (untranslated), or null.
const char* settings_row_tooltip(const char* label);
