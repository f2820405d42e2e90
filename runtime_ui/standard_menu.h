/* Ready-made settings menu: flag bits pick built-in items with fixed ids, pages, labels,
 * kinds, ranges and help texts; the caller's own items follow. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_STANDARD_MENU_H
#define VDZ_FRONTEND_RUNTIME_UI_STANDARD_MENU_H

#include <stddef.h>
#include <stdint.h>

#include "runtime_ui/runtime_ui.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* item_flags bits. */
#define OSTREL_RUNTIME_UI_STD_FULLSCREEN (1ull << 0)
#define OSTREL_RUNTIME_UI_STD_WINDOW_SCALE (1ull << 1)
#define OSTREL_RUNTIME_UI_STD_VIEW_MODE (1ull << 2)
#define OSTREL_RUNTIME_UI_STD_WIDESCREEN_HUD (1ull << 3)
#define OSTREL_RUNTIME_UI_STD_INTEGER_SCALE (1ull << 4)
#define OSTREL_RUNTIME_UI_STD_LINEAR_FILTER (1ull << 5)
#define OSTREL_RUNTIME_UI_STD_TEXTURE_FILTER (1ull << 6)
#define OSTREL_RUNTIME_UI_STD_RESOLUTION_SCALE (1ull << 7)
#define OSTREL_RUNTIME_UI_STD_COLOR_CORRECTION (1ull << 8)
#define OSTREL_RUNTIME_UI_STD_LCD_GHOSTING (1ull << 9)
#define OSTREL_RUNTIME_UI_STD_AUDIO_ENABLED (1ull << 10)
#define OSTREL_RUNTIME_UI_STD_VOLUME (1ull << 11)
#define OSTREL_RUNTIME_UI_STD_RESUME (1ull << 12)
#define OSTREL_RUNTIME_UI_STD_SAVE_STATE (1ull << 13)
#define OSTREL_RUNTIME_UI_STD_LOAD_STATE (1ull << 14)
#define OSTREL_RUNTIME_UI_STD_RESET (1ull << 15)
#define OSTREL_RUNTIME_UI_STD_FMV_FILTER (1ull << 16)
#define OSTREL_RUNTIME_UI_STD_RETURN_TO_LAUNCHER (1ull << 17)
#define OSTREL_RUNTIME_UI_STD_QUIT (1ull << 18)
#define OSTREL_RUNTIME_UI_STD_MENU_LOOK (1ull << 19) /* "Game dimming" and "Menu opacity" */
#define OSTREL_RUNTIME_UI_STD_PAUSE_IN_MENU (1ull << 20)
#define OSTREL_RUNTIME_UI_STD_STATE_SLOT (1ull << 21)

/* view_modes bits ("Native" is always offered). */
#define OSTREL_RUNTIME_UI_VIEW_FIXED (1u << 1)
#define OSTREL_RUNTIME_UI_VIEW_ADAPTIVE (1u << 2)

typedef struct OstrelRuntimeUiStandardDesc {
    OstrelRuntimeUiDesc desc; /* its items and item_count are ignored */
    uint64_t item_flags;
    uint32_t view_modes;
    const char* view_label_native;   /* null: "Native" */
    const char* view_label_fixed;    /* null: "16:9 fixed" */
    const char* view_label_adaptive; /* null: "Adaptive" */
    int32_t window_scale_max;        /* below 1: 8 */
    int32_t resolution_scale_max;    /* below 1: 8 */
    const OstrelRuntimeUiItem* extra_items;
    size_t extra_count;
    int32_t state_slots; /* below 1: 10 */
} OstrelRuntimeUiStandardDesc;

/* Null for a null request, an empty selection or a failed allocation (nothing stays allocated). */
PSX_EXPORT OstrelRuntimeUi* ostrel_runtime_ui_create_standard(const OstrelRuntimeUiStandardDesc* request);

PSX_END_DECLS

#endif
