// The dashboard's save panel: the two memory-card slots the runtime inserts (tabs, the wide
// row or the stacked slot, the block strip and the Browse / New buttons), the Quick Mods
// cell of the grid layout, and the battery-save row of other consoles.
#pragma once

#include <cstddef>
#include <vector>

#include "launcher/launcher_c_api.h"

struct LauncherModel;
struct LauncherTheme;

// One stacked card slot (card 0 or 1): picture, "Enabled", name, used blocks, strip, buttons.
void draw_memcard_slot(LauncherModel* m, const LauncherTheme* t, int card);
// 15 blocks from the cursor; block i lit when bit i of used_mask is set.
void memcard_block_strip(const LauncherTheme* t, int used_mask);
// "Browse" (an existing image into the slot) and "New" (a formatted image created there).
void memcard_browse_new(LauncherModel* m, const LauncherTheme* t, int card, float w, float h);

// Used blocks among the directory's 15.
int memcard_used_count(int used_mask);
// The slot's name: the path's last component, else "Memory Card N"; at most 39 characters.
void memcard_card_name(const char* path, int card, char* out, size_t size);

struct QuickModEntry {
    int index; // the provider's feature index
    OstrelLauncherCModFeature feature;
};
// The features the Quick Mods cell lists this frame, in list order.
std::vector<QuickModEntry> quick_mods_entries(const LauncherModel* m);
// The cell's content: caption and the switchable rows.
void draw_quick_mods(LauncherModel* m, const LauncherTheme* t);
