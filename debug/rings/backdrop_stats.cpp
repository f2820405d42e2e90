/*
 * Defines the widescreen backdrop counters, zero until a renderer publishes values.
 */
#include "debug/rings/backdrop_stats.h"

extern "C" {
int32_t g_bdg_applied = 0;
int32_t g_bdg_prims = 0;
int32_t g_bdg_clearx = 0;
int32_t g_bdg_cur = 0;
int32_t g_bdg_base = 0;
int32_t g_bdg_w = 0;
int32_t g_bdg_off = 0;
}
