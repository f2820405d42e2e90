// Panels only some consoles list: the online identity (Nintendo DS), the Transfer Pak cards
// (Nintendo 64) and the solar sensor (Game Boy Advance), each with its availability test.
#pragma once

#include "runtime_ui/launcher_theme.h"

struct LauncherModel;

bool avail_identity(const LauncherModel* m);
bool avail_tpak(const LauncherModel* m);
bool avail_solar(const LauncherModel* m);

void panel_identity_draw(LauncherModel* m, const LauncherTheme* th);
void panel_tpak_draw(LauncherModel* m, const LauncherTheme* th);
void panel_solar_draw(LauncherModel* m, const LauncherTheme* th);

// One player's Transfer Pak card of the given width, and the body it shows while the pak
// is in.
void draw_pak_card(LauncherModel* m, const LauncherTheme* th, int player, float width);
void pak_body_transfer(LauncherModel* m, const LauncherTheme* th, int player);

// The rows these panels add to the panel registry: id, page, column, test and draw.
struct AccessoryPanelRow {
    const char* id;
    int page, column;
    bool (*avail)(const LauncherModel*);
    void (*draw)(LauncherModel*, const LauncherTheme*);
};
extern const AccessoryPanelRow kAccessoryPanels[3];
