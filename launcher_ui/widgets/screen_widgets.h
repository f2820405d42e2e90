// Widgets every launcher screen shares, standing in for what ImGui 1.86 lacks: the glowing
// call-to-action button, delayed tooltips over items (also disabled ones) and cards that
// size themselves to their content.
#pragma once

#include <imgui.h>

struct LauncherRgba;

// Tooltip delays in seconds.
inline constexpr float kTooltipDelay = 0.40f;
inline constexpr float kTooltipDelayShort = 0.15f;

ImU32 theme_u32(const LauncherRgba& c, float alpha_scale = 1.0f);
ImVec4 theme_vec4(const LauncherRgba& c);

// The footer's large button in the active theme's accent colours; true on the frame the
// enabled button is activated (click or navigation). A disabled one draws no glow and
// never counts as hovered.
bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool play_icon);
// Where neon_cta starts its label inside a content box of that width, from the box's left.
float neon_cta_label_x(float box_width, float label_width, bool play_icon);

// Shows text as a tooltip once the last item has been hovered for the delay; with
// on_disabled it also shows over a disabled item.
bool item_tooltip(const char* text, float delay = kTooltipDelay, bool on_disabled = false);
// The same, for a caller that draws the tooltip's contents itself between the two calls.
bool item_tooltip_begin(float delay = kTooltipDelay, bool on_disabled = false);
void item_tooltip_end();

// A bordered child with its own ID scope whose height follows its content as measured on
// the previous frame (the first frame uses min_height).
void card_begin(const char* id, float width, float min_height = 1.0f);
void card_end();
// A child named id whose height follows its content the same way (the first frame takes
// the room left); optionally bordered, optionally without a background of its own.
void auto_child_begin(const char* id, float width, bool border, bool transparent);
void auto_child_end();
