/* Shared pieces of the settings menu model: page paths, the page walk and value texts. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_MENU_INTERNAL_H
#define VDZ_FRONTEND_RUNTIME_UI_MENU_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "runtime_ui/runtime_ui.h"

namespace psx::runtime_ui {

constexpr size_t kCountOnly = (size_t)-1;

/* The item's page path, "Settings" for a null or empty one. */
const char* item_path(const OstrelRuntimeUiItem* item);
/* No leading "/", no empty component. */
bool path_valid(const char* path);

/* One row of the current page: an item, or a folder named by a span of an item's path. */
struct PageRow {
    const OstrelRuntimeUiItem* item = nullptr;
    const char* folder = nullptr;
    size_t folder_length = 0;
};

/* Walks the current page in table order. For row `wanted` fills `out` and returns `wanted`;
 * otherwise (or with kCountOnly) returns the number of rows. */
size_t page_walk(const OstrelRuntimeUi* ui, size_t wanted, PageRow* out);
/* Row `row` of the current page; false past the last row. */
bool find_page_row(const OstrelRuntimeUi* ui, size_t row, PageRow* out);

/* Copies at most cap - 1 bytes of `text` (null as empty) and terminates; nothing for cap 0. */
void copy_cut(char* dst, size_t cap, const char* text);
void copy_cut_span(char* dst, size_t cap, const char* text, size_t length);

/* The value text of a row (96 bytes): ">", "On"/"Off", a choice label, "%d" or "?". */
void item_value(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, char* out, size_t cap);
bool item_enabled_for(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item);

/* "Section" or "Section/Folder/..." of the shown page into `out`. */
void page_base(const OstrelRuntimeUi* ui, char* out, size_t cap);

} // namespace psx::runtime_ui

#endif
