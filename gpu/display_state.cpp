#include "gpu/display_state.h"

// Until the display registers are modelled no field is ever hidden, so drawing skips no rows.
namespace {
int (*s_skipped_row_hook)(void) = nullptr;
} // namespace

void psx::gpu_set_raster_skipped_row_hook(int (*hook)(void)) { s_skipped_row_hook = hook; }

extern "C" int gpu_raster_skipped_row(void) { return s_skipped_row_hook ? s_skipped_row_hook() : -1; }
