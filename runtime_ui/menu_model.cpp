// The settings menu's structure: sections, folder pages, navigation and input.
#include <cstdio>
#include <cstring>

#include "runtime_ui/menu_internal.h"
#include "runtime_ui/runtime_ui.h"
#include "runtime_ui/ui_alloc.h"

namespace psx::runtime_ui {

// Presents a flat item table as a tree of sections, folders and rows, and moves a cursor through
// it. Creation collects the distinct first path components as sections; the pages themselves are
// not stored, since page_walk derives their rows from current_section and folder_path on each
// request. A row number therefore has meaning only for the page being shown. While in_section is 0
// the cursor is current_section, otherwise it is selected_row. Input handling turns presses into
// these moves and leaves value changes to ostrel_runtime_ui_adjust_current.
const char* item_path(const OstrelRuntimeUiItem* item) {
    const char* page = item->page;
    return (page && *page) ? page : "Settings";
}

bool path_valid(const char* path) {
    if (!path || !*path || path[0] == '/') return false;
    for (const char* p = path; *p; ++p) {
        // Rejects both "Video//CRT" and "Video/". Later code relies on this: whatever follows a
        // slash in a valid path is a component of at least one character.
        if (*p == '/' && (p[1] == '/' || p[1] == '\0')) return false;
    }
    return true;
}

// `text` need not be terminated, which lets a folder name be copied straight out of the middle of
// an item's path. The copy may cut a multi-byte character, as it counts bytes.
void copy_cut_span(char* dst, size_t cap, const char* text, size_t length) {
    if (!dst || cap == 0) return;
    if (!text) length = 0;
    if (length > cap - 1) length = cap - 1;
    if (length) std::memcpy(dst, text, length);
    dst[length] = '\0';
}

void copy_cut(char* dst, size_t cap, const char* text) { copy_cut_span(dst, cap, text, text ? std::strlen(text) : 0); }

void page_base(const OstrelRuntimeUi* ui, char* out, size_t cap) {
    if (cap == 0) return;
    out[0] = '\0';
    // `out` stays empty when there is no such section, and page_walk takes an empty base as a page
    // without rows.
    if (ui->current_section >= ui->section_count) return;
    const char* section = ui->sections[ui->current_section];
    if (ui->folder_path[0])
        std::snprintf(out, cap, "%s/%s", section, ui->folder_path);
    else
        std::snprintf(out, cap, "%s", section);
}

namespace {

// Does `path` continue `base` with "/" and exactly the component `name`?
bool continues_with(const char* path, const char* base, size_t base_length, const char* name, size_t name_length) {
    // Equal over base_length characters means `path` is at least that long, so reading
    // path[base_length] stays inside the string.
    if (std::strncmp(path, base, base_length) != 0 || path[base_length] != '/') return false;
    const char* component = path + base_length + 1;
    if (std::strncmp(component, name, name_length) != 0) return false;
    // The name must end here as well: looking for "CRT", the component "CRT2" leaves '2' and does
    // not match, while "CRT/Mask" leaves '/' and does.
    char after = component[name_length];
    return after == '/' || after == '\0';
}

void clear_folder(OstrelRuntimeUi* ui) {
    ui->folder_path[0] = '\0';
    ui->folder_depth = 0;
}

bool row_selectable(const OstrelRuntimeUi* ui, size_t row) {
    PageRow r;
    if (!find_page_row(ui, row, &r)) return false;
    // A row without an item is a folder, and folders can always be selected.
    return !r.item || item_enabled_for(ui, r.item);
}

// With the skip flag set the cursor goes to the first enabled row; if there is none it stays on
// row 0, so a page of disabled items still has a cursor.
void select_first_row(OstrelRuntimeUi* ui) {
    ui->selected_row = 0;
    if (!(ui->desc.nav_flags & OSTREL_RUNTIME_UI_NAV_SKIP_DISABLED)) return;
    size_t count = page_walk(ui, kCountOnly, nullptr);
    for (size_t row = 0; row < count; ++row) {
        if (row_selectable(ui, row)) {
            ui->selected_row = row;
            return;
        }
    }
}

// Needs a count of at least 1, which both callers check first. With 3 rows, up from 0 gives 2 and
// down from 2 gives 0; a position already past the end is brought back into range the same way.
size_t wrap_step(size_t current, int direction, size_t count) {
    if (direction < 0) return (current == 0 || current >= count) ? count - 1 : current - 1;
    return current + 1 >= count ? 0 : current + 1;
}

void move_selection(OstrelRuntimeUi* ui, int direction) {
    if (!ui->in_section) {
        if (ui->section_count) ui->current_section = wrap_step(ui->current_section, direction, ui->section_count);
        return;
    }
    size_t count = page_walk(ui, kCountOnly, nullptr);
    if (count == 0) return;
    if (!(ui->desc.nav_flags & OSTREL_RUNTIME_UI_NAV_SKIP_DISABLED)) {
        ui->selected_row = wrap_step(ui->selected_row, direction, count);
        return;
    }
    size_t candidate = ui->selected_row;
    // At most one full turn, so a page with no selectable row ends the loop and leaves the
    // selection where it was.
    for (size_t tries = 0; tries < count; ++tries) {
        candidate = wrap_step(candidate, direction, count);
        if (row_selectable(ui, candidate)) {
            ui->selected_row = candidate;
            return;
        }
    }
}

void show_section_list(OstrelRuntimeUi* ui) {
    ui->in_section = 0;
    ui->selected_row = 0;
    clear_folder(ui);
}

} // namespace

// An item whose path equals the base is a row itself; a deeper path contributes the folder named
// by its next component, once. With base "Video" and the paths "Video", "Video/CRT", "Video",
// "Video/CRT/Mask", the rows are the first item, the folder CRT and the third item, so the count
// is 3. The folder pointer in `out` points into an item's path and is not terminated at
// folder_length.
size_t page_walk(const OstrelRuntimeUi* ui, size_t wanted, PageRow* out) {
    char base[256];
    page_base(ui, base, sizeof base);
    if (!base[0]) return 0;
    const size_t base_length = std::strlen(base);
    const OstrelRuntimeUiItem* items = ui->desc.items;
    size_t rows = 0;
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        const char* path = item_path(&items[i]);
        if (!path_valid(path) || std::strncmp(path, base, base_length) != 0) continue;
        const char next = path[base_length];
        if (next == '\0') {
            if (rows == wanted) {
                if (out) *out = PageRow{&items[i], nullptr, 0};
                return rows;
            }
            ++rows;
            continue;
        }
        if (next != '/') continue; // base "Video", path "Video2"
        const char* name = path + base_length + 1;
        const char* slash = std::strchr(name, '/');
        const size_t name_length = slash ? (size_t)(slash - name) : std::strlen(name);
        bool seen = false;
        // A folder is listed where its first item stands in the table. Looking back through the
        // earlier items avoids keeping a list of names, at the price of time quadratic in the item
        // count.
        for (size_t j = 0; j < i && !seen; ++j) {
            const char* earlier = item_path(&items[j]);
            seen = path_valid(earlier) && continues_with(earlier, base, base_length, name, name_length);
        }
        if (seen) continue;
        if (rows == wanted) {
            if (out) *out = PageRow{nullptr, name, name_length};
            return rows;
        }
        ++rows;
    }
    return rows;
}

bool find_page_row(const OstrelRuntimeUi* ui, size_t row, PageRow* out) {
    // The walk answers the row count when the row is past the end, which can equal `row`.
    PageRow r;
    page_walk(ui, row, &r);
    // A filled row has either an item or a folder; with both null the walk ran out of rows, and
    // `out` is left as it was.
    if (!r.item && !r.folder) return false;
    *out = r;
    return true;
}

} // namespace psx::runtime_ui

using namespace psx::runtime_ui;

extern "C" {

OstrelRuntimeUi* ostrel_runtime_ui_create(const OstrelRuntimeUiDesc* desc) {
    if (!desc || !desc->items || desc->item_count == 0) return nullptr;
    auto* ui = static_cast<OstrelRuntimeUi*>(alloc_zeroed(1, sizeof(OstrelRuntimeUi)));
    if (!ui) return nullptr;
    // Copies the description but not what it points to, so the item table and its strings must
    // outlive the menu.
    ui->desc = *desc;
    ui->backdrop_dim = 150.0f / 255.0f;
    ui->backdrop_opacity = 1.0f;
    // One slot per item is enough, since an item adds at most one section.
    ui->sections = static_cast<char**>(alloc_zeroed(desc->item_count, sizeof(char*)));
    if (!ui->sections) {
        release(ui);
        return nullptr;
    }
    for (size_t i = 0; i < desc->item_count; ++i) {
        const char* path = item_path(&desc->items[i]);
        if (!path_valid(path)) continue;
        const char* slash = std::strchr(path, '/');
        const size_t length = slash ? (size_t)(slash - path) : std::strlen(path);
        bool known = false;
        for (size_t s = 0; s < ui->section_count && !known; ++s) {
            // The component inside `path` is not terminated, so lengths are compared first and
            // then the bytes; otherwise "Vid" could pass for "Video".
            known = std::strlen(ui->sections[s]) == length && std::memcmp(ui->sections[s], path, length) == 0;
        }
        if (known) continue;
        char* name = copy_text(path, length);
        if (!name) {
            // A menu missing a section would hide its items: fail whole instead.
            ostrel_runtime_ui_destroy(ui);
            return nullptr;
        }
        // Counted only once the name is stored, so a destroy after a failed copy releases exactly
        // the names that exist.
        ui->sections[ui->section_count++] = name;
    }
    return ui;
}

void ostrel_runtime_ui_destroy(OstrelRuntimeUi* ui) {
    if (!ui) return;
    // An open menu reports that it is hidden before anything is released, while the description is
    // still readable.
    if (ui->open && ui->desc.visibility) ui->desc.visibility(ui->desc.user, 0);
    if (ui->sections) {
        for (size_t s = 0; s < ui->section_count; ++s) release(ui->sections[s]);
        release(ui->sections);
    }
    release(ui->owned_items);
    release(ui->owned_view_labels);
    release(ui->owned_view_values);
    release(ui->owned_prompts);
    release(ui);
}

// Goes back to the section list even when already open, but reports visibility only on the change
// from closed to open. current_section is kept, so the cursor returns to the section last used.
void ostrel_runtime_ui_open(OstrelRuntimeUi* ui) {
    if (!ui) return;
    show_section_list(ui);
    if (!ui->open) {
        ui->open = 1;
        if (ui->desc.visibility) ui->desc.visibility(ui->desc.user, 1);
    }
}

void ostrel_runtime_ui_close(OstrelRuntimeUi* ui) {
    if (!ui) return;
    ui->text_editing = 0;
    // A waiting confirmation is dropped together with its prompt, so a press after reopening
    // cannot complete it. Other status texts stay.
    if (ui->pending_confirm) {
        ui->pending_confirm = nullptr;
        ui->status_text[0] = '\0';
        ui->status_frames = 0;
    }
    if (!ui->open) return;
    ui->open = 0;
    ui->in_section = 0;
    clear_folder(ui);
    if (ui->desc.visibility) ui->desc.visibility(ui->desc.user, 0);
}

int ostrel_runtime_ui_is_open(const OstrelRuntimeUi* ui) { return ui && ui->open ? 1 : 0; }

void ostrel_runtime_ui_enter_section(OstrelRuntimeUi* ui, size_t index) {
    if (!ui || index >= ui->section_count) return;
    ui->current_section = index;
    ui->in_section = 1;
    clear_folder(ui);
    select_first_row(ui);
}

// Matches the whole name, case included; an unknown name returns 0 without opening the menu.
int ostrel_runtime_ui_open_section(OstrelRuntimeUi* ui, const char* name) {
    if (!ui || !name) return 0;
    for (size_t s = 0; s < ui->section_count; ++s) {
        if (std::strcmp(ui->sections[s], name) != 0) continue;
        ostrel_runtime_ui_open(ui);
        ostrel_runtime_ui_enter_section(ui, s);
        return 1;
    }
    return 0;
}

void ostrel_runtime_ui_leave_section(OstrelRuntimeUi* ui) {
    if (ui) show_section_list(ui);
}

int ostrel_runtime_ui_enter_folder(OstrelRuntimeUi* ui, size_t row) {
    if (!ui || !ui->in_section) return 0;
    PageRow r;
    if (!find_page_row(ui, row, &r) || r.item) return 0;
    if (ui->folder_depth >= OSTREL_RUNTIME_UI_MAX_FOLDER_DEPTH) return 0;
    const size_t used = std::strlen(ui->folder_path);
    const size_t separator = used ? 1 : 0;
    // The -1 keeps room for the terminator. A folder that does not fit is refused before anything
    // is written, so path, depth and selection stay consistent.
    if (used + separator + r.folder_length > OSTREL_RUNTIME_UI_FOLDER_PATH_SIZE - 1) return 0;
    if (separator) ui->folder_path[used] = '/';
    std::memcpy(ui->folder_path + used + separator, r.folder, r.folder_length);
    ui->folder_path[used + separator + r.folder_length] = '\0';
    // Remembers the row of the folder in its parent page, so that leaving can put the cursor back
    // on it.
    ui->folder_stack[ui->folder_depth++] = row;
    select_first_row(ui);
    return 1;
}

int ostrel_runtime_ui_leave_folder(OstrelRuntimeUi* ui) {
    if (!ui || !ui->folder_path[0]) return 0;
    // Cuts the last component: "CRT/Mask" becomes "CRT", and a path without a slash becomes empty,
    // which is the section's own page.
    char* slash = std::strrchr(ui->folder_path, '/');
    if (slash)
        *slash = '\0';
    else
        ui->folder_path[0] = '\0';
    if (ui->folder_depth > 0)
        ui->selected_row = ui->folder_stack[--ui->folder_depth];
    else
        ui->selected_row = 0;
    return 1;
}

size_t ostrel_runtime_ui_page_entry_count(const OstrelRuntimeUi* ui) {
    return ui ? page_walk(ui, kCountOnly, nullptr) : 0;
}

// A null result has two meanings: a folder when `name` was filled in, or no such row when it is
// empty.
const OstrelRuntimeUiItem* ostrel_runtime_ui_page_entry(const OstrelRuntimeUi* ui, size_t row, char* name, size_t cap) {
    if (name && cap) name[0] = '\0';
    if (!ui) return nullptr;
    PageRow r;
    if (!find_page_row(ui, row, &r)) return nullptr;
    if (!r.item) copy_cut_span(name, cap, r.folder, r.folder_length);
    return r.item;
}

void ostrel_runtime_ui_page_title(const OstrelRuntimeUi* ui, char* buf, size_t cap) {
    if (!buf || cap == 0) return;
    buf[0] = '\0';
    if (!ui) return;
    char base[256];
    page_base(ui, base, sizeof base);
    size_t written = 0;
    // Stops while there is still room for a whole " > " and the terminator, so a separator is
    // never split. "Video/CRT" becomes "Video > CRT"; a cap of 4 or less gives an empty title.
    for (const char* p = base; *p && written + 4 < cap; ++p) {
        if (*p == '/') {
            std::memcpy(buf + written, " > ", 3);
            written += 3;
        } else {
            buf[written++] = *p;
        }
    }
    buf[written] = '\0';
}

size_t ostrel_runtime_ui_section_item_count(const OstrelRuntimeUi* ui, size_t section) {
    if (!ui || section >= ui->section_count) return 0;
    size_t count = 0;
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        const char* page = ui->desc.items[i].page;
        // Compares the full path, so items inside the section's folders are not counted.
        if (std::strcmp(page ? page : "", ui->sections[section]) == 0) ++count;
    }
    return count;
}

const OstrelRuntimeUiItem* ostrel_runtime_ui_section_item(const OstrelRuntimeUi* ui, size_t section, size_t n) {
    if (!ui || section >= ui->section_count) return nullptr;
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        const char* page = ui->desc.items[i].page;
        if (std::strcmp(page ? page : "", ui->sections[section]) != 0) continue;
        if (n-- == 0) return &ui->desc.items[i];
    }
    return nullptr;
}

size_t ostrel_runtime_ui_view_row_count(const OstrelRuntimeUi* ui) {
    if (!ui) return 0;
    return ui->in_section ? page_walk(ui, kCountOnly, nullptr) : ui->section_count;
}

size_t ostrel_runtime_ui_view_selected_row(const OstrelRuntimeUi* ui) {
    if (!ui) return 0;
    return ui->in_section ? ui->selected_row : ui->current_section;
}

int ostrel_runtime_ui_view_row(const OstrelRuntimeUi* ui, size_t index, OstrelRuntimeUiRow* row) {
    if (!ui || !row) return 0;
    if (!ui->in_section) {
        if (index >= ui->section_count) return 0;
        *row = OstrelRuntimeUiRow{};
        // Sections and folders leave row->item null and the value empty, so only item rows carry
        // an item pointer.
        row->enabled = 1;
        copy_cut(row->label, sizeof row->label, ui->sections[index]);
        return 1;
    }
    PageRow r;
    if (!find_page_row(ui, index, &r)) return 0;
    *row = OstrelRuntimeUiRow{};
    row->enabled = 1;
    if (!r.item) {
        copy_cut_span(row->label, sizeof row->label, r.folder, r.folder_length);
        return 1;
    }
    row->item = r.item;
    copy_cut(row->label, sizeof row->label, r.item->label);
    row->enabled = item_enabled_for(ui, r.item) ? 1 : 0;
    if (r.item->kind == OSTREL_RUNTIME_UI_ITEM_TEXT) {
        if (ui->desc.get_text && !ui->desc.get_text(ui->desc.user, r.item, row->value, sizeof row->value))
            row->value[0] = '\0';
        // The callback may fill the whole buffer, so the last byte is forced to the terminator.
        row->value[sizeof row->value - 1] = '\0';
    } else {
        item_value(ui, r.item, row->value, sizeof row->value);
    }
    return 1;
}

int ostrel_runtime_ui_handle_input(OstrelRuntimeUi* ui, OstrelRuntimeUiInput input, int pressed, int repeat) {
    if (!ui) return 0;
    if (!ui->open) {
        // Only a fresh press opens the menu. Holding the button after closing sends repeats, which
        // are ignored here and so cannot open it again.
        if (input != OSTREL_RUNTIME_UI_INPUT_MENU || !pressed || repeat) return 0;
        ostrel_runtime_ui_open(ui);
        return 1;
    }
    // An open menu reports every event as handled, releases included, even when nothing changes.
    if (!pressed) return 1;
    switch (input) {
        case OSTREL_RUNTIME_UI_INPUT_MENU:
            if (!repeat) ostrel_runtime_ui_close(ui);
            break;
        case OSTREL_RUNTIME_UI_INPUT_BACK:
            if (repeat) break;
            if (!ui->in_section)
                ostrel_runtime_ui_close(ui);
            else if (!ostrel_runtime_ui_leave_folder(ui))
                show_section_list(ui);
            break;
        case OSTREL_RUNTIME_UI_INPUT_UP: move_selection(ui, -1); break;
        case OSTREL_RUNTIME_UI_INPUT_DOWN: move_selection(ui, +1); break;
        case OSTREL_RUNTIME_UI_INPUT_LEFT:
        case OSTREL_RUNTIME_UI_INPUT_RIGHT:
            if (ui->in_section)
                ostrel_runtime_ui_adjust_current(ui, input == OSTREL_RUNTIME_UI_INPUT_LEFT ? -1 : +1, 0, repeat);
            break;
        case OSTREL_RUNTIME_UI_INPUT_CONFIRM:
            if (ui->in_section)
                ostrel_runtime_ui_adjust_current(ui, +1, 1, repeat);
            else if (!repeat && ui->current_section < ui->section_count)
                ostrel_runtime_ui_enter_section(ui, ui->current_section);
            break;
        default: break;
    }
    return 1;
}

} // extern "C"
