// The ready-made settings menu. The ids are the contract with the owner's callbacks.
#include "runtime_ui/standard_menu.h"

#include <cstring>

#include "runtime_ui/ui_alloc.h"

using namespace psx::runtime_ui;

namespace {

// Builds a menu's item array from a table of built-in rows, filtered by the request's flag bits,
// copies the caller's items in behind them and passes the result to ostrel_runtime_ui_create. The
// arrays are sized from the flags before any row is written, so the count, the table and the
// conditions for the prompt and view arrays have to agree. Until the menu exists the arrays are
// held by a local Owned; a failure frees them, and success hands the pointers to the menu's owned
// fields.
constexpr int kBitMenuLook = 19;
constexpr int kBitViewMode = 2;

// An entry's position is its value, since the rows using these lists have min 0 and no
// choice_values: Borderless is 1. Reordering would change what the owner's callbacks receive, and
// a new entry also needs the row's max and choice_count raised.
const char* const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char* const kTextureFilterChoices[] = {"Nearest", "Linear"};
const char* const kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// A new source needs its own case in upper_bound; without one the row's max is used.
enum class Bound { Fixed, WindowScale, ResolutionScale, StateSlots };

// Table order is menu order, whatever the bit numbers: bit 21 comes between 12 and 13.
struct BuiltIn {
    // Not unique: both rows with bit 19 are added by the one flag.
    int bit;
    const char* id;
    const char* page;
    const char* label;
    OstrelRuntimeUiItemKind kind;
    int32_t min, max, step;
    Bound upper; // where `max` comes from for ranges bounded by the request
    // Also null for the view mode, whose list is built for each menu.
    const char* const* choices;
    size_t choice_count;
    // Stored in an array that is allocated only when bit 17 or 18 is set, so a prompt on a row
    // with another bit needs that condition widened too.
    const char* prompt; // confirmed actions
    const char* description;
};

constexpr OstrelRuntimeUiItemKind kToggle = OSTREL_RUNTIME_UI_ITEM_TOGGLE;
constexpr OstrelRuntimeUiItemKind kRange = OSTREL_RUNTIME_UI_ITEM_RANGE;
constexpr OstrelRuntimeUiItemKind kChoice = OSTREL_RUNTIME_UI_ITEM_CHOICE;
constexpr OstrelRuntimeUiItemKind kAction = OSTREL_RUNTIME_UI_ITEM_ACTION;

// In the order the items are added; the view mode's choices come from the request.
const BuiltIn kBuiltIns[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", kChoice, 0, 2, 1, Bound::Fixed, kFullscreenChoices, 3, nullptr,
     "Choose windowed or fullscreen output."},
    {1, "display.window_scale", "Display", "Window scale", kRange, 1, 8, 1, Bound::WindowScale, nullptr, 0, nullptr,
     "Resize the window in native-size steps."},
    {2, "display.view_mode", "Display", "View mode", kChoice, 0, 2, 1, Bound::Fixed, nullptr, 0, nullptr,
     "Native, fixed widescreen, or live window aspect."},
    {3, "display.widescreen_hud", "Display", "Edge HUD", kToggle, 0, 1, 1, Bound::Fixed, nullptr, 0, nullptr,
     "Anchor status groups to widescreen edges."},
    {19, "display.menu_dim", "Display", "Game dimming", kRange, 0, 100, 10, Bound::Fixed, nullptr, 0, nullptr,
     "How dark the game gets behind a menu."},
    {19, "display.menu_opacity", "Display", "Menu opacity", kRange, 0, 100, 10, Bound::Fixed, nullptr, 0, nullptr,
     "How solid the menus' backgrounds are."},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", kToggle, 0, 1, 1, Bound::Fixed, nullptr, 0, nullptr,
     "Snap output to whole native-pixel multiples."},
    {5, "graphics.linear_filter", "Graphics", "Linear filter", kToggle, 0, 1, 1, Bound::Fixed, nullptr, 0, nullptr,
     "Smooth the final game image."},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", kChoice, 0, 1, 1, Bound::Fixed,
     kTextureFilterChoices, 2, nullptr, "Choose nearest or linear sampling."},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", kChoice, 0, 3, 1, Bound::Fixed, kFmvFilterChoices, 4,
     nullptr, "Choose how full-motion video is scaled up."},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", kRange, 1, 8, 1, Bound::ResolutionScale, nullptr,
     0, nullptr, "Set the internal rendering resolution."},
    {8, "graphics.color_correction", "Graphics", "Color correction", kToggle, 0, 1, 1, Bound::Fixed, nullptr, 0,
     nullptr, "Use display-aware handheld color correction."},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", kToggle, 0, 1, 1, Bound::Fixed, nullptr, 0, nullptr,
     "Simulate the original LCD response."},
    {10, "audio.enabled", "Audio", "Audio", kToggle, 0, 1, 1, Bound::Fixed, nullptr, 0, nullptr,
     "Enable or mute game audio output."},
    {11, "audio.volume", "Audio", "Volume", kRange, 0, 100, 5, Bound::Fixed, nullptr, 0, nullptr,
     "Set the in-game mixer volume."},
    {12, "system.resume", "System", "Resume game", kAction, 0, 0, 0, Bound::Fixed, nullptr, 0, nullptr,
     "Close settings and return to the game."},
    {21, "system.state_slot", "System", "State slot", kRange, 1, 10, 1, Bound::StateSlots, nullptr, 0, nullptr,
     "The slot Save state and Load state use."},
    {13, "system.save_state", "System", "Save state", kAction, 0, 0, 0, Bound::Fixed, nullptr, 0, nullptr,
     "Save the current state."},
    {14, "system.load_state", "System", "Load state", kAction, 0, 0, 0, Bound::Fixed, nullptr, 0, nullptr,
     "Load the current state slot."},
    {20, "system.pause_in_menu", "System", "Pause in menu", kToggle, 0, 1, 1, Bound::Fixed, nullptr, 0, nullptr,
     "Hold the game while a menu is open."},
    {15, "system.reset", "System", "Reset game", kAction, 0, 0, 0, Bound::Fixed, nullptr, 0, nullptr,
     "Reset the emulated machine."},
    {17, "system.return_to_launcher", "System", "Return to launcher", kAction, 0, 0, 0, Bound::Fixed, nullptr, 0,
     "Press again for the launcher", "Close the game, open the launcher. Press twice."},
    {18, "system.quit", "System", "Quit game", kAction, 0, 0, 0, Bound::Fixed, nullptr, 0, "Press again to quit",
     "Close the game. Press twice."},
};

bool has_bit(uint64_t flags, int bit) { return (flags >> bit) & 1u; }

// For rows bounded by the request the table's max is not read; the fallbacks 8, 8 and 10 are
// repeated here and have to be changed here. A window_scale_max of 4 gives 4, while 0 gives 8.
int32_t upper_bound(const OstrelRuntimeUiStandardDesc* request, const BuiltIn& b) {
    switch (b.upper) {
        case Bound::WindowScale: return request->window_scale_max >= 1 ? request->window_scale_max : 8;
        case Bound::ResolutionScale: return request->resolution_scale_max >= 1 ? request->resolution_scale_max : 8;
        case Bound::StateSlots: return request->state_slots >= 1 ? request->state_slots : 10;
        case Bound::Fixed: break;
    }
    return b.max;
}

// There is no destructor: each failing path has to call free_all itself, and on success the
// pointers are simply passed on.
struct Owned {
    OstrelRuntimeUiItem* items = nullptr;
    const char** view_labels = nullptr;
    int* view_values = nullptr;
    const char** prompts = nullptr;

    // Arrays not allocated yet are passed as null, so release has to accept null.
    void free_all() {
        release(items);
        release(view_labels);
        release(view_values);
        release(prompts);
    }
};

} // namespace

extern "C" OstrelRuntimeUi* ostrel_runtime_ui_create_standard(const OstrelRuntimeUiStandardDesc* request) {
    if (!request) return nullptr;
    const uint64_t flags = request->item_flags;
    // One slot per set bit, plus the second row of bit 19: bits 0 and 19 give 2 + 1 = 3. Bits that
    // match no row are counted as well, so this is an upper limit; the exact number is in added at
    // the end.
    const size_t built_in_count = (size_t)__builtin_popcountll(flags) + (has_bit(flags, kBitMenuLook) ? 1 : 0);
    // Checked by subtraction, because the sum itself could wrap and yield an array too small for
    // the copy below.
    if (request->extra_count > SIZE_MAX - built_in_count) return nullptr;
    const size_t count = built_in_count + request->extra_count;
    if (count == 0) return nullptr;

    Owned owned;
    owned.items = static_cast<OstrelRuntimeUiItem*>(alloc_zeroed(count, sizeof(OstrelRuntimeUiItem)));
    bool ok = owned.items != nullptr;
    if (ok && (has_bit(flags, 17) || has_bit(flags, 18))) {
        // As long as the item array, because a prompt belongs to an item position. Entries left at
        // zero, including those of the caller's items, mean no confirmation.
        owned.prompts = static_cast<const char**>(alloc_zeroed(count, sizeof(const char*)));
        ok = owned.prompts != nullptr;
    }
    size_t view_count = 0;
    if (ok && has_bit(flags, kBitViewMode)) {
        const uint32_t modes = request->view_modes;
        // Has to equal the number of entries written below, which test the same two mode bits.
        view_count =
            1 + ((modes & OSTREL_RUNTIME_UI_VIEW_FIXED) ? 1 : 0) + ((modes & OSTREL_RUNTIME_UI_VIEW_ADAPTIVE) ? 1 : 0);
        owned.view_labels = static_cast<const char**>(alloc_zeroed(view_count, sizeof(const char*)));
        owned.view_values = static_cast<int*>(alloc_zeroed(view_count, sizeof(int)));
        ok = owned.view_labels && owned.view_values;
        if (ok) {
            size_t n = 0;
            // Only the pointer is kept, so a label from the request has to live as long as the
            // menu.
            owned.view_labels[n] = request->view_label_native ? request->view_label_native : "Native";
            owned.view_values[n++] = 0;
            if (modes & OSTREL_RUNTIME_UI_VIEW_FIXED) {
                owned.view_labels[n] = request->view_label_fixed ? request->view_label_fixed : "16:9 fixed";
                owned.view_values[n++] = 1;
            }
            if (modes & OSTREL_RUNTIME_UI_VIEW_ADAPTIVE) {
                owned.view_labels[n] = request->view_label_adaptive ? request->view_label_adaptive : "Adaptive";
                // The value belongs to the mode, not to the position. With Adaptive offered but
                // not Fixed, the labels are Native and Adaptive and the values 0 and 2; counting
                // up from min would have made Adaptive 1.
                owned.view_values[n++] = 2;
            }
        }
    }
    if (!ok) {
        owned.free_all();
        return nullptr;
    }

    // Both the next free slot and, after the last step, the number of items in use.
    size_t added = 0;
    for (const BuiltIn& b : kBuiltIns) {
        if (!has_bit(flags, b.bit)) continue;
        OstrelRuntimeUiItem& item = owned.items[added];
        item.id = b.id;
        item.page = b.page;
        item.label = b.label;
        item.description = b.description;
        item.kind = b.kind;
        item.min = b.min;
        item.max = upper_bound(request, b);
        item.step = b.step;
        item.choices = b.choices;
        item.choice_count = b.choice_count;
        // The arrays differ from menu to menu, so they replace the table's null list here.
        if (b.bit == kBitViewMode) {
            item.choices = owned.view_labels;
            item.choice_count = view_count;
            item.choice_values = owned.view_values;
        }
        // Has to come before the increment, while added is still this item's position.
        if (b.prompt) owned.prompts[added] = b.prompt;
        ++added;
    }
    // A count without an array adds nothing; its reserved slots stay outside item_count.
    if (request->extra_items && request->extra_count) {
        // Copies the records but not what they point to: the caller may drop the array, while its
        // strings and choice lists have to outlive the menu.
        std::memcpy(owned.items + added, request->extra_items, request->extra_count * sizeof(OstrelRuntimeUiItem));
        added += request->extra_count;
    }

    // A copy, so that the item fields can be replaced without changing the caller's request.
    OstrelRuntimeUiDesc desc = request->desc;
    desc.items = owned.items;
    desc.item_count = added;
    OstrelRuntimeUi* ui = ostrel_runtime_ui_create(&desc);
    if (!ui) {
        // Without a menu the arrays still belong to this function.
        owned.free_all();
        return nullptr;
    }
    // From here the arrays belong to the menu and must not be freed in this function. The items
    // are the very table passed to create, so they have to stay in place while the menu is in use.
    ui->owned_items = owned.items;
    ui->owned_view_labels = owned.view_labels;
    ui->owned_view_values = owned.view_values;
    ui->owned_prompts = owned.prompts;
    return ui;
}
