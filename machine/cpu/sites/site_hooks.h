/* Instruction sites the code generator patched: draw-distance clamps and mod-selectable
 * immediates. The interpreter applies the same patches at the same instructions. */
#ifndef VDZ_MACHINE_CPU_SITE_HOOKS_H
#define VDZ_MACHINE_CPU_SITE_HOOKS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_DRAW_DISTANCE_MAX_SITES 256
#define PSX_MOD_IMMEDIATE_MAX_SITES 4096
#define PSX_MOD_IMMEDIATE_SLOTS 64

typedef struct PsxDrawDistanceClampSite {
    uint32_t address;
    uint32_t expected_word;
    uint32_t reg;
    int32_t maximum;
} PsxDrawDistanceClampSite;

typedef struct PsxModImmediateSite {
    uint32_t address;
    uint32_t expected_word;
    uint32_t slot;
    uint32_t value_count;
    uint16_t values[16];
} PsxModImmediateSite;

PSX_EXPORT extern int g_psx_draw_distance_clamp;
PSX_EXPORT extern int g_psx_draw_distance_clamp_live;
PSX_EXPORT extern int g_psx_mod_immediate_live;

PSX_EXPORT void psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite* rows, int n);
PSX_EXPORT int psx_draw_distance_clamp_site_count(void);
PSX_EXPORT const PsxDrawDistanceClampSite* psx_draw_distance_clamp_find(uint32_t pc, uint32_t word);
PSX_EXPORT int psx_mod_set_draw_distance_clamp(int on);
PSX_EXPORT int psx_mod_draw_distance_clamp_enabled(void);

PSX_EXPORT void psx_mod_immediate_set_sites(const PsxModImmediateSite* rows, int n);
PSX_EXPORT int psx_mod_immediate_site_count(void);
PSX_EXPORT uint32_t psx_mod_immediate_select(uint32_t slot);
PSX_EXPORT uint32_t psx_mod_immediate_selector(uint32_t slot);
PSX_EXPORT int psx_mod_set_immediate_selector(uint32_t slot, uint32_t value);
PSX_EXPORT void psx_mod_immediate_reset(void);
PSX_EXPORT void psx_mod_immediate_begin_session(int forbid);
PSX_EXPORT void psx_mod_immediate_begin_activation(void);
PSX_EXPORT void psx_mod_immediate_end_activation(void);
PSX_EXPORT int psx_mod_immediate_session_valid(void);
/* The instruction word with the selected immediate put in, or unchanged. */
PSX_EXPORT uint32_t psx_mod_immediate_patch(uint32_t pc, uint32_t word);

/* Game-text queries of the compiled-code callback table; this build answers "no". */
PSX_EXPORT int psx_game_address_in_text(uint32_t addr);
PSX_EXPORT int psx_game_text_native_ok(uint32_t addr);
PSX_EXPORT int psx_game_text_native_ok_full(uint32_t addr);
PSX_EXPORT int psx_game_source_page_crc32(uint32_t* out1, uint32_t* out2, uint32_t* out3);

PSX_END_DECLS

#endif
