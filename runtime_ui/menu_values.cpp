// The settings menu's values: editing through the owner's callbacks, confirmation, status,
// backdrop and toast.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime_ui/menu_internal.h"
#include "runtime_ui/runtime_ui.h"

namespace psx::runtime_ui {

// Reads, changes and displays item values through the callbacks in the menu's description, and
// keeps no copy of them. A change runs from ostrel_runtime_ui_adjust_current through next_choice
// or next_range to the set callback, and note_saved reports it only if the callback accepts.
// Confirmation prompts share one status line with other messages: pending_confirm names the
// waiting item and counts only while status_frames is non-zero. For that reason, code that
// replaces the status text also settles pending_confirm.
bool item_enabled_for(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item) {
    if (!item) return false;
    if (!ui || !ui->desc.enabled) return true;
    return ui->desc.enabled(ui->desc.user, item) != 0;
}

namespace {

bool read_value(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, int* out) {
    return ui->desc.get && ui->desc.get(ui->desc.user, item, out) != 0;
}

// Items are compared by id text and not by address, so another record with the same id counts as
// the same item.
bool same_id(const OstrelRuntimeUiItem* a, const OstrelRuntimeUiItem* b) {
    const char* x = a && a->id ? a->id : "";
    const char* y = b && b->id ? b->id : "";
    return std::strcmp(x, y) == 0;
}

void show_status(OstrelRuntimeUi* ui, const char* text, uint32_t frames) {
    copy_cut(ui->status_text, sizeof ui->status_text, text);
    // Empty or null text sets the frame count to 0, which also ends a waiting confirmation.
    ui->status_frames = ui->status_text[0] ? frames : 0;
    ui->status_carry = 0.0f;
}

void note_saved(OstrelRuntimeUi* ui) {
    show_status(ui, "Saved", OSTREL_RUNTIME_UI_SAVED_FRAMES);
    ui->pending_confirm = nullptr;
    if (ui->desc.changed) ui->desc.changed(ui->desc.user);
}

// The prompt the standard menu attached to this item, if any.
const char* owned_prompt(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item) {
    // Prompts are found by the item's index in the menu's own table, so an item pointer from
    // elsewhere has none.
    if (!ui->owned_prompts || item < ui->desc.items || item >= ui->desc.items + ui->desc.item_count) return nullptr;
    return ui->owned_prompts[item - ui->desc.items];
}

bool confirmation_pending_for(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item) {
    return ui->pending_confirm && ui->status_frames != 0 && same_id(ui->pending_confirm, item);
}

void run_action(OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item) {
    const char* prompt = owned_prompt(ui, item);
    if (prompt) {
        // The first press shows the prompt and stops. A second press on the same item while the
        // prompt is up falls through to the action; once the prompt has run out, the next press
        // starts over.
        if (!confirmation_pending_for(ui, item)) {
            show_status(ui, prompt, OSTREL_RUNTIME_UI_STATUS_FRAMES);
            ui->pending_confirm = item;
            return;
        }
        ui->pending_confirm = nullptr;
    }
    // On a zero result status and pending_confirm are left alone, so an action that calls
    // ostrel_runtime_ui_confirm itself and returns 0 keeps the prompt it has just set.
    if (ui->desc.action(ui->desc.user, item)) {
        show_status(ui, "Done", OSTREL_RUNTIME_UI_SAVED_FRAMES);
        ui->pending_confirm = nullptr;
    }
}

int clamp_to_int(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int)v; }

// Steps through the choices and wraps at both ends. With the values 10, 20, 40 a step of +1 from
// 40 computes (3 + 2 + 1) % 3 = 0 and gives 10. Without a value list and with min 1 and four
// choices, +1 from 4 gives (4 + 1 + 4 - 1) % 4 + 1 = 1. The sums use 64 bits so that extreme
// limits cannot overflow.
int next_choice(const OstrelRuntimeUiItem* item, int value, int step, bool* ok) {
    const int64_t n = item->choice_count ? (int64_t)item->choice_count : (int64_t)item->max - item->min + 1;
    *ok = n >= 1;
    if (!*ok) return value;
    if (item->choice_values) {
        // A current value missing from the list is treated as the first entry, so +1 moves to the
        // second.
        int64_t index = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (item->choice_values[i] == value) {
                index = i;
                break;
            }
        }
        return item->choice_values[(n + index + step) % n];
    }
    // C remainder: a value far below `min` can stay out of range, as the owner's set sees it.
    return clamp_to_int((((int64_t)value + step + n - item->min) % n) + item->min);
}

// Stops at the limits instead of wrapping, and a step below 1 counts as 1. From 95 with step 10
// and max 100, the 64-bit sum 105 is cut to 100.
int next_range(const OstrelRuntimeUiItem* item, int value, int direction) {
    const int64_t step = item->step < 1 ? 1 : item->step;
    int64_t v = direction < 0 ? (int64_t)value - step : (int64_t)value + step;
    if (v < item->min) v = item->min;
    if (v > item->max) v = item->max;
    return (int)v;
}

} // namespace

void item_value(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, char* out, size_t cap) {
    if (!out || cap == 0) return;
    if (item->kind == OSTREL_RUNTIME_UI_ITEM_ACTION) {
        copy_cut(out, cap, ">");
        return;
    }
    int v = 0;
    if (!read_value(ui, item, &v)) {
        // Shown when there is no get callback or it reports failure.
        copy_cut(out, cap, "?");
        return;
    }
    if (item->kind == OSTREL_RUNTIME_UI_ITEM_TOGGLE) {
        copy_cut(out, cap, v ? "On" : "Off");
        return;
    }
    if (item->kind == OSTREL_RUNTIME_UI_ITEM_CHOICE && item->choices && item->choice_count) {
        const char* label = nullptr;
        bool found = false;
        if (item->choice_values) {
            for (size_t i = 0; i < item->choice_count && !found; ++i) {
                // With a value list, the label is the one at the position of the first matching
                // value.
                if (item->choice_values[i] == v) {
                    label = item->choices[i];
                    found = true;
                }
            }
        } else if (v >= item->min && (uint64_t)((int64_t)v - item->min) < item->choice_count) {
            label = item->choices[(int64_t)v - item->min];
            found = true;
        }
        // A value outside the choices shows "?", while a valid choice with a null label shows
        // nothing.
        copy_cut(out, cap, found ? (label ? label : "") : "?");
        return;
    }
    std::snprintf(out, cap, "%d", v);
}

} // namespace psx::runtime_ui

using namespace psx::runtime_ui;

extern "C" {

int ostrel_runtime_ui_item_enabled(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item) {
    return item_enabled_for(ui, item) ? 1 : 0;
}

int ostrel_runtime_ui_current_value(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, int* out) {
    if (!ui || !item || !out) return 0;
    return read_value(ui, item, out) ? 1 : 0;
}

// Acts on the selected row. `activate` marks the confirm button as opposed to left and right:
// folders, text and actions respond only to it and ignore repeats, while choices and ranges step
// for either and keep stepping while held.
void ostrel_runtime_ui_adjust_current(OstrelRuntimeUi* ui, int direction, int activate, int repeat) {
    if (!ui || !ui->in_section) return;
    PageRow row;
    if (!find_page_row(ui, ui->selected_row, &row)) return;
    if (!row.item) {
        if (activate && !repeat) ostrel_runtime_ui_enter_folder(ui, ui->selected_row);
        return;
    }
    const OstrelRuntimeUiItem* item = row.item;
    if (!item_enabled_for(ui, item)) return;
    switch (item->kind) {
        case OSTREL_RUNTIME_UI_ITEM_TEXT:
            if (!activate || repeat) return;
            ui->text_buffer[0] = '\0';
            // Editing starts from the current text, or from an empty buffer when the callback
            // reports failure.
            if (ui->desc.get_text && !ui->desc.get_text(ui->desc.user, item, ui->text_buffer, sizeof ui->text_buffer))
                ui->text_buffer[0] = '\0';
            ui->text_buffer[sizeof ui->text_buffer - 1] = '\0';
            ui->text_editing = 1;
            return;
        case OSTREL_RUNTIME_UI_ITEM_ACTION:
            if (activate && !repeat && ui->desc.action) run_action(ui, item);
            return;
        default: break;
    }
    if (!ui->desc.set) return;
    int v = 0;
    if (!read_value(ui, item, &v)) return;
    int next = v;
    if (item->kind == OSTREL_RUNTIME_UI_ITEM_TOGGLE) {
        // A held button would otherwise flip the toggle back and forth.
        if (repeat) return;
        next = v == 0 ? 1 : 0;
    } else if (item->kind == OSTREL_RUNTIME_UI_ITEM_CHOICE) {
        bool ok = false;
        next = next_choice(item, v, direction < 0 ? -1 : +1, &ok);
        if (!ok) return;
    } else {
        next = next_range(item, v, direction);
    }
    // At the end of a range or with a single choice nothing changes, so set is not called and no
    // "Saved" appears.
    if (next == v) return;
    if (ui->desc.set(ui->desc.user, item, next)) note_saved(ui);
}

// Meant to be called on each press: the first call shows the prompt and returns 0, and a second
// call for the same id while the prompt is up returns 1 and uses up the confirmation.
int ostrel_runtime_ui_confirm(OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, const char* prompt) {
    if (!ui) return 0;
    if (confirmation_pending_for(ui, item)) {
        ui->pending_confirm = nullptr;
        return 1;
    }
    show_status(ui, prompt ? prompt : "Press again to confirm", OSTREL_RUNTIME_UI_STATUS_FRAMES);
    ui->pending_confirm = item;
    return 0;
}

void ostrel_runtime_ui_current_text(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, char* buf, size_t cap) {
    if (!buf || cap == 0) return;
    buf[0] = '\0';
    if (ui && item && ui->desc.get_text && !ui->desc.get_text(ui->desc.user, item, buf, cap)) buf[0] = '\0';
    buf[cap - 1] = '\0';
}

int ostrel_runtime_ui_commit_text(OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, const char* text) {
    if (!ui || !item || !ui->desc.set_text) return 0;
    // The callback receives an empty string in place of null; if it refuses, nothing is reported
    // as saved.
    if (!ui->desc.set_text(ui->desc.user, item, text ? text : "")) return 0;
    note_saved(ui);
    return 1;
}

int ostrel_runtime_ui_wants_text_input(const OstrelRuntimeUi* ui) { return ui && ui->open && ui->text_editing ? 1 : 0; }

void ostrel_runtime_ui_set_status(OstrelRuntimeUi* ui, const char* text) {
    if (!ui) return;
    show_status(ui, text, OSTREL_RUNTIME_UI_STATUS_FRAMES);
    // The new text has replaced any prompt, so the next press must ask again.
    ui->pending_confirm = nullptr;
}

void ostrel_runtime_ui_set_backdrop(OstrelRuntimeUi* ui, float dim, float opacity) {
    if (!ui) return;
    // Written so that NaN lands on 0.
    ui->backdrop_dim = dim > 0.0f ? (dim < 1.0f ? dim : 1.0f) : 0.0f;
    ui->backdrop_opacity = opacity > 0.0f ? (opacity < 1.0f ? opacity : 1.0f) : 0.0f;
}

// Null counts as empty, and passing both texts empty hides the toast.
void ostrel_runtime_ui_set_toast(OstrelRuntimeUi* ui, const char* title, const char* body) {
    if (!ui) return;
    copy_cut(ui->toast_title, sizeof ui->toast_title, title);
    copy_cut(ui->toast_body, sizeof ui->toast_body, body);
}

int ostrel_runtime_ui_toast_visible(const OstrelRuntimeUi* ui) {
    return ui && (ui->toast_title[0] || ui->toast_body[0]) ? 1 : 0;
}

} // extern "C"
