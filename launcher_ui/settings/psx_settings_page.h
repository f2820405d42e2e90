// The PS1 profile's General and Display settings pages: the options of the built-in
// packages ("psx.runtime.settings" and the enhancement packages) laid out as settings rows
// in cards, the launcher's own display settings, and the Faithful / Best picture presets.
#pragma once

#include "launcher/launcher_c_api.h"

struct LauncherModel;
struct LauncherTheme;

struct PsxPresetRow {
    const char* package;
    const char* feature;
    const char* option;
    const char* faithful;
    const char* best;
};
extern const PsxPresetRow kPsxPreset[15];

// Page 0 General, 1 Display, anything else the hotkeys panel.
void draw_psx_settings_page(LauncherModel* m, const LauncherTheme* t, int page);

// Both presets can be applied: every option they set is there, enabled and accepts both values.
bool psx_preset_available(const LauncherModel* m);
// Best (true) or Faithful (false); stops at the first provider failure, which goes to mod_status.
void psx_apply_preset(LauncherModel* m, bool best);
// The preset the current values match: 0 Faithful, 1 Best, -1 Custom.
int psx_preset_shown(const LauncherModel* m);
// Columns of the General page at that width.
int psx_general_columns(const LauncherModel* m, float width);
// The General page's INPUT card shows when multitap, multitap analog or the virtual stylus
// is available, in every column count.
bool psx_input_card_shown(const LauncherModel* m);

const char* psx_option_group(const char* option_id);
bool psx_option_advanced(const char* option_id);

void psx_card_row(LauncherModel* m, const LauncherTheme* t, const char* id,
                  void (*left)(LauncherModel*, const LauncherTheme*),
                  void (*right)(LauncherModel*, const LauncherTheme*));
void psx_feature_card(LauncherModel* m, const LauncherTheme* t, const char* title, const char* package);
void psx_switch_row(LauncherModel* m, const LauncherTheme* t, const char* label,
                    const OstrelLauncherCModFeature* feature);
void psx_runtime_rows(LauncherModel* m, const char* feature, const char* group, bool advanced);
void psx_advanced_section(LauncherModel* m, const char* feature, const char* group);

void psx_display_card(LauncherModel* m, const LauncherTheme* t);
void psx_image_quality_card(LauncherModel* m, const LauncherTheme* t);
void psx_pgxp_card(LauncherModel* m, const LauncherTheme* t);
void psx_pgxp_cpu_card(LauncherModel* m, const LauncherTheme* t);
void psx_presentation_card(LauncherModel* m, const LauncherTheme* t);
void psx_crt_card(LauncherModel* m, const LauncherTheme* t);
