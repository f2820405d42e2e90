/* In-game settings menu model: a plain record built from the owner's item table, with
 * sections, folder pages, navigation, value editing through the owner's callbacks, a status
 * line, a two-press confirmation, the backdrop settings and a toast.
 *
 * Every function takes the menu first; a null menu does nothing and answers 0 or null. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_RUNTIME_UI_H
#define VDZ_FRONTEND_RUNTIME_UI_RUNTIME_UI_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* OstrelRuntimeUiItemKind: how an item's value is edited and shown. Unknown kinds edit as Range. */
typedef uint32_t OstrelRuntimeUiItemKind;
enum {
    OSTREL_RUNTIME_UI_ITEM_TOGGLE = 0,
    OSTREL_RUNTIME_UI_ITEM_RANGE = 1,
    OSTREL_RUNTIME_UI_ITEM_CHOICE = 2,
    OSTREL_RUNTIME_UI_ITEM_ACTION = 3,
    OSTREL_RUNTIME_UI_ITEM_TEXT = 4,
};

/* OstrelRuntimeUiInput */
typedef uint32_t OstrelRuntimeUiInput;
enum {
    OSTREL_RUNTIME_UI_INPUT_MENU = 0,
    OSTREL_RUNTIME_UI_INPUT_BACK = 1,
    OSTREL_RUNTIME_UI_INPUT_UP = 2,
    OSTREL_RUNTIME_UI_INPUT_DOWN = 3,
    OSTREL_RUNTIME_UI_INPUT_LEFT = 4,
    OSTREL_RUNTIME_UI_INPUT_RIGHT = 5,
    OSTREL_RUNTIME_UI_INPUT_CONFIRM = 6,
};

/* desc.nav_flags */
#define OSTREL_RUNTIME_UI_NAV_SKIP_DISABLED 1u
/* desc.layout_flags */
#define OSTREL_RUNTIME_UI_LAYOUT_LARGE 1u

enum {
    OSTREL_RUNTIME_UI_MAX_FOLDER_DEPTH = 8,
    OSTREL_RUNTIME_UI_FOLDER_PATH_SIZE = 192,
    OSTREL_RUNTIME_UI_STATUS_SIZE = 48,
    OSTREL_RUNTIME_UI_TEXT_SIZE = 128,
    OSTREL_RUNTIME_UI_TOAST_TITLE_SIZE = 96,
    OSTREL_RUNTIME_UI_TOAST_BODY_SIZE = 320,
    OSTREL_RUNTIME_UI_ROW_TEXT_SIZE = 96,
    /* Frames a status stays up: owner texts and prompts, and the built-in "Saved" / "Done". */
    OSTREL_RUNTIME_UI_STATUS_FRAMES = 180,
    OSTREL_RUNTIME_UI_SAVED_FRAMES = 90,
};

/* One row of the menu; the table is the owner's and must outlive the menu. */
typedef struct OstrelRuntimeUiItem {
    const char* id;          /* stable key; null counts as "" when compared */
    const char* page;        /* "Section" or "Section/Folder/..."; null or "" is "Settings" */
    const char* label;       /* null shows as empty */
    const char* description; /* help line for the selected row */
    uint32_t kind;           /* OstrelRuntimeUiItemKind */
    int32_t min;
    int32_t max;
    int32_t step;
    const char* const* choices;
    size_t choice_count;
    const int* choice_values; /* optional; without it choice i has the value min + i */
} OstrelRuntimeUiItem;

typedef struct OstrelRuntimeUiDesc {
    const char* title;
    const char* subtitle; /* may point to a buffer the owner rewrites */
    const OstrelRuntimeUiItem* items;
    size_t item_count;
    void* user;
    int (*get)(void* user, const OstrelRuntimeUiItem* item, int* out);
    int (*set)(void* user, const OstrelRuntimeUiItem* item, int value);
    int (*action)(void* user, const OstrelRuntimeUiItem* item);
    int (*enabled)(void* user, const OstrelRuntimeUiItem* item);
    void (*changed)(void* user);
    void (*visibility)(void* user, int open);
    int (*get_text)(void* user, const OstrelRuntimeUiItem* item, char* buf, size_t cap);
    int (*set_text)(void* user, const OstrelRuntimeUiItem* item, const char* text);
    const char* theme;
    const char* accept_label;
    const char* back_label;
    uint32_t layout_flags;
    uint32_t nav_flags;
} OstrelRuntimeUiDesc;

typedef struct OstrelRuntimeUi {
    OstrelRuntimeUiDesc desc;
    char** sections;
    size_t section_count;
    size_t current_section;
    size_t selected_row;
    uint32_t open;
    uint32_t in_section;
    char folder_path[OSTREL_RUNTIME_UI_FOLDER_PATH_SIZE];
    size_t folder_depth;
    size_t folder_stack[OSTREL_RUNTIME_UI_MAX_FOLDER_DEPTH];
    uint32_t status_frames;
    float status_carry;
    char status_text[OSTREL_RUNTIME_UI_STATUS_SIZE];
    OstrelRuntimeUiItem* owned_items;
    const char** owned_view_labels;
    int* owned_view_values;
    const char** owned_prompts; /* confirmation prompt per item position, null for none */
    const OstrelRuntimeUiItem* pending_confirm;
    uint32_t text_editing;
    char text_buffer[OSTREL_RUNTIME_UI_TEXT_SIZE];
    float backdrop_dim;
    float backdrop_opacity;
    char toast_title[OSTREL_RUNTIME_UI_TOAST_TITLE_SIZE];
    char toast_body[OSTREL_RUNTIME_UI_TOAST_BODY_SIZE];
} OstrelRuntimeUi;

/* A row as renderers see it; item is null for a section or a folder. */
typedef struct OstrelRuntimeUiRow {
    const OstrelRuntimeUiItem* item;
    char label[OSTREL_RUNTIME_UI_ROW_TEXT_SIZE];
    char value[OSTREL_RUNTIME_UI_ROW_TEXT_SIZE];
    int32_t enabled;
} OstrelRuntimeUiRow;

/* Life cycle. */
PSX_EXPORT OstrelRuntimeUi* ostrel_runtime_ui_create(const OstrelRuntimeUiDesc* desc);
PSX_EXPORT void ostrel_runtime_ui_destroy(OstrelRuntimeUi* ui);
PSX_EXPORT void ostrel_runtime_ui_open(OstrelRuntimeUi* ui);
PSX_EXPORT void ostrel_runtime_ui_close(OstrelRuntimeUi* ui);
PSX_EXPORT int ostrel_runtime_ui_is_open(const OstrelRuntimeUi* ui);

/* Sections and pages. */
PSX_EXPORT void ostrel_runtime_ui_enter_section(OstrelRuntimeUi* ui, size_t index);
PSX_EXPORT int ostrel_runtime_ui_open_section(OstrelRuntimeUi* ui, const char* name);
PSX_EXPORT void ostrel_runtime_ui_leave_section(OstrelRuntimeUi* ui);
PSX_EXPORT int ostrel_runtime_ui_enter_folder(OstrelRuntimeUi* ui, size_t row);
PSX_EXPORT int ostrel_runtime_ui_leave_folder(OstrelRuntimeUi* ui);
PSX_EXPORT size_t ostrel_runtime_ui_page_entry_count(const OstrelRuntimeUi* ui);
PSX_EXPORT const OstrelRuntimeUiItem* ostrel_runtime_ui_page_entry(const OstrelRuntimeUi* ui, size_t row, char* name,
                                                                   size_t cap);
PSX_EXPORT void ostrel_runtime_ui_page_title(const OstrelRuntimeUi* ui, char* buf, size_t cap);
PSX_EXPORT size_t ostrel_runtime_ui_section_item_count(const OstrelRuntimeUi* ui, size_t section);
PSX_EXPORT const OstrelRuntimeUiItem* ostrel_runtime_ui_section_item(const OstrelRuntimeUi* ui, size_t section,
                                                                     size_t n);

/* Views for renderers: the section list or the current page. */
PSX_EXPORT size_t ostrel_runtime_ui_view_row_count(const OstrelRuntimeUi* ui);
PSX_EXPORT size_t ostrel_runtime_ui_view_selected_row(const OstrelRuntimeUi* ui);
PSX_EXPORT int ostrel_runtime_ui_view_row(const OstrelRuntimeUi* ui, size_t index, OstrelRuntimeUiRow* row);

/* Values and actions. */
PSX_EXPORT int ostrel_runtime_ui_item_enabled(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item);
PSX_EXPORT int ostrel_runtime_ui_current_value(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, int* out);
PSX_EXPORT void ostrel_runtime_ui_adjust_current(OstrelRuntimeUi* ui, int direction, int activate, int repeat);
PSX_EXPORT int ostrel_runtime_ui_confirm(OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, const char* prompt);
PSX_EXPORT void ostrel_runtime_ui_current_text(const OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, char* buf,
                                               size_t cap);
PSX_EXPORT int ostrel_runtime_ui_commit_text(OstrelRuntimeUi* ui, const OstrelRuntimeUiItem* item, const char* text);
PSX_EXPORT int ostrel_runtime_ui_wants_text_input(const OstrelRuntimeUi* ui);

/* Status, backdrop and toast. */
PSX_EXPORT void ostrel_runtime_ui_set_status(OstrelRuntimeUi* ui, const char* text);
PSX_EXPORT void ostrel_runtime_ui_set_backdrop(OstrelRuntimeUi* ui, float dim, float opacity);
PSX_EXPORT void ostrel_runtime_ui_set_toast(OstrelRuntimeUi* ui, const char* title, const char* body);
PSX_EXPORT int ostrel_runtime_ui_toast_visible(const OstrelRuntimeUi* ui);

/* Input: 1 when used (every input while open, and the opening Menu press). */
PSX_EXPORT int ostrel_runtime_ui_handle_input(OstrelRuntimeUi* ui, OstrelRuntimeUiInput input, int pressed, int repeat);

PSX_END_DECLS

#endif
