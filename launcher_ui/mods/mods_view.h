// View 4 of the main screen: the ROM PATCH block, packages that failed to load, and the mod
// catalogue as the Features page or the Installed packages page. Every change goes to the
// mod provider at once; PLAY commits it.
#pragma once

#include <vector>

#include "launcher/launcher_c_api.h"

struct LauncherModel;
struct LauncherTheme;

void mods_view_draw(LauncherModel* m, const LauncherTheme* t, float width);
// The Features page.
void draw_mod_features(LauncherModel* m, const LauncherTheme* t);
// The Installed packages page.
void draw_mod_packages(LauncherModel* m, const LauncherTheme* t);
void draw_rom_patch(LauncherModel* m, const LauncherTheme* t);
// The open-by-default header listing the packages the provider could not load, when any.
void draw_mod_load_failures(OstrelLauncherCModProvider* p, const LauncherTheme* t);
// The provider's error text into mod_status, or "The mod operation failed.".
void mod_note_error(LauncherModel* m);
// Refreshes the BIOS status after a mod change, for consoles whose BIOS a mod can change.
void mod_refresh_bios(LauncherModel* m);
void draw_mod_feature_diagnostics(const OstrelLauncherCModProvider* p, const LauncherTheme* t,
                                  const OstrelLauncherCModFeature* feature);
// One of the seven packages the settings page presents: never listed nor switched off here.
bool mod_builtin_package(const char* package_id);
// "Disable all": switches off every listed enabled feature, switching the ones already off
// back on in reverse order when one fails. True when all succeeded.
bool mod_disable_all_features(LauncherModel* m);
// The Features page's rows this frame: provider indices of the listed features the search
// keeps, in list order; settles the selected feature. listed gets the listed count.
std::vector<int> mod_feature_rows(LauncherModel* m, int* listed);
// The Installed packages page's rows: indices of the listed packages the search keeps;
// settles the selected package (one hidden only by the search stays selected).
std::vector<int> mod_package_rows(LauncherModel* m);
// The removal the packages page confirms: the selection moves up one unless it is first.
void mod_remove_package(LauncherModel* m, const OstrelLauncherCModPackage* package);
