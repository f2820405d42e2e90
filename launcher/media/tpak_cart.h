// What the host's inspection says about a Transfer Pak cartridge. The host fills the
// record as tab-separated texts: title, save owner, id and the cartridge kind (1 red,
// 2 blue, 3 yellow, 4 green); missing fields read as empty and kind 0.
#pragma once

struct LauncherModel;

struct LauncherPakCart {
    char title[64];
    char owner[64];
    char id[32];
    int kind; // 0: none, not inspected or unknown
};

// The player's cartridge info; all empty without a cartridge or an inspection.
LauncherPakCart launcher_model_tpak_cart(const LauncherModel* m, int player);
