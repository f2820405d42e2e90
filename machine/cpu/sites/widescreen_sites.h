/* The interpreter's side of the widescreen patches the code generator applies: which hook
 * decides at an instruction, the automatic-detection caches, and the backdrop value sites
 * found by tracing the code around them. The decisions themselves belong to the game
 * enhancements, which install their hooks here; a null hook leaves the console's result. */
#ifndef VDZ_MACHINE_CPU_WIDESCREEN_SITES_H
#define VDZ_MACHINE_CPU_WIDESCREEN_SITES_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxWidescreenHooks {
    /* Automatic culling detection. */
    int (*auto_cull_on)(void);
    int (*func_has_screen_cull)(const uint32_t* words, uint32_t count);
    int (*cull_bltz_at)(const uint32_t* words, uint32_t count, uint32_t index);
    /* Site lists (physical PC). */
    int (*is_cull_bltz_site)(uint32_t pc);
    int (*is_cull_screen_x_site)(uint32_t pc);
    int (*is_cull_branch_keep_site)(uint32_t pc);
    int (*is_cull_bgez_site)(uint32_t pc);
    int (*is_cull_clip_edge_x_load_site)(uint32_t pc);
    int (*is_backdrop_site)(uint32_t pc);
    /* Widened comparisons: non-zero when the branch is taken. */
    int (*cull_bltz)(int32_t value);
    int (*cull_bltz_hi)(int32_t value);
    int (*cull_bgez)(int32_t value);
    /* Loads and stores at their sites. */
    int32_t (*clip_edge_x)(int32_t value, int32_t width);
    int32_t (*clip_edge_width)(void);
    uint32_t (*backdrop_x)(uint32_t value);
    int32_t (*x_margin)(void);
    /* Final say on a branch decision at their own sites. */
    int (*masked_reject_site)(uint32_t pc, uint32_t word, uint32_t value, int taken);
    int (*nclip_branch)(uint32_t pc, uint32_t word, uint32_t value, int taken);
    /* Backdrop. */
    int (*backdrop_preload)(void);
    uint32_t (*backdrop_value)(uint32_t value, int is_second_kind, int32_t magnitude);
    void (*backdrop_ring_note)(uint32_t pc, uint32_t kind, int32_t magnitude, uint32_t old_value, uint32_t new_value,
                               int32_t index, uint32_t scratch_half, uint32_t byte, uint32_t s0, uint32_t s4);

    /* ALU, compare and load sites (ws_site_hooks_changed after installing any of these). */
    int (*is_cull_bias_site)(uint32_t pc);
    int (*is_cull_bias_lower_site)(uint32_t pc);
    int (*is_cull_slti_site)(uint32_t pc);
    int (*is_cull_slti_lower_site)(uint32_t pc);
    int (*is_cull_range_site)(uint32_t pc);
    int (*is_cull_negsub_site)(uint32_t pc);
    int (*is_cull_vxrange_site)(uint32_t pc);
    int (*is_cull_depth_site)(uint32_t pc);
    int (*is_cull_plane_nx_site)(uint32_t pc);
    int (*is_cull_xclip_load_site)(uint32_t pc);
    int (*is_local_viewport_width_site)(uint32_t pc);
    int (*is_signed_x_bound_site)(uint32_t pc, uint32_t word);
    int (*is_cull_w_imm)(int32_t imm);
    /* Site evaluators: non-zero when the site matched, the result in *out. */
    int (*angle_site)(uint32_t pc, uint32_t word, int32_t* out);
    int (*aspect_cone_site)(CPUState* ctx, uint32_t pc, uint32_t word, int32_t unwidened, int32_t* out);
    int (*cull_keep_site)(uint32_t pc, uint32_t word, int32_t unwidened, int32_t* out);
    int (*cull_scale_site)(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, int32_t* out);
    int (*cull_packed_x_site)(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, int32_t* out);
    /* The vertex register of the SXY group whose fold is at pc (0: none). */
    uint32_t (*sxy_cull_vertex_reg)(uint32_t pc, uint32_t word, uint32_t (*read_word)(uint32_t addr));
    /* Widened comparisons (non-zero: true) and bounds. */
    int (*cull_slti)(int32_t value, int32_t imm);
    int (*cull_slti_lower)(int32_t value, int32_t imm);
    int (*cull_sltiu)(int32_t value, int32_t bound);
    int (*cull_sltu_band)(int32_t value, int32_t bound);
    int (*cull_vxrange)(int32_t value, int32_t imm);
    int32_t (*cull_lui_hi)(int32_t imm);
    int32_t (*cull_sxy_and)(int32_t mask, int32_t packed_xy);
    int32_t (*screen_x_bound)(int32_t bound);
    int32_t (*player_x_bound)(int32_t value);
    int32_t (*depth_bound)(int32_t value);
    int32_t (*plane_nx)(int32_t value);
    int32_t (*xclip_bound)(int32_t value);
    int32_t (*local_viewport_width)(int32_t value);
    int32_t (*activation_margin)(void);
    /* The 2D background streaming sites: the result an instruction computed there, widened
     * (a compare site is given its operands a and b; compare is non-zero for SLT kinds). */
    uint32_t (*bg2d_site)(uint32_t pc, int compare, int32_t a, int32_t b, uint32_t result);
} PsxWidescreenHooks;

PSX_EXPORT extern PsxWidescreenHooks g_psx_ws_hooks;
/* Set by the backdrop value site: the widened value came from the interpreter. */
PSX_EXPORT extern uint32_t g_ws_bd_from_interp;
/* The backdrop window the value site derives from the guest's table. */
PSX_EXPORT extern uint32_t g_ws_backdrop_lo, g_ws_backdrop_hi;

/* Non-zero while any ALU, compare or load site hook is installed. */
PSX_EXPORT extern uint32_t g_ws_alu_sites_live;
/* Re-derives g_ws_alu_sites_live from the installed hooks. */
PSX_EXPORT void ws_site_hooks_changed(void);
/* Whether a site hook installed now may change this instruction's result (the predecoded
 * path runs it through the full interpreter then). */
PSX_EXPORT int ws_word_has_site_hooks(uint32_t word);

/* The result of the instruction at pc given its console result `plain`, with the site
 * that matches it applied; rs and rt are the operand registers' values. */
PSX_EXPORT uint32_t ws_addi_site(uint32_t pc, uint32_t word, uint32_t plain);
PSX_EXPORT uint32_t ws_slti_site(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t rs, uint32_t plain);
PSX_EXPORT uint32_t ws_sltiu_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t plain);
PSX_EXPORT uint32_t ws_ori_site(uint32_t pc, uint32_t word, uint32_t plain);
PSX_EXPORT uint32_t ws_lui_site(uint32_t pc, uint32_t word, uint32_t plain);
PSX_EXPORT uint32_t ws_subu_site(uint32_t pc, uint32_t word, uint32_t rt, uint32_t plain);
PSX_EXPORT uint32_t ws_and_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain);
PSX_EXPORT uint32_t ws_slt_site(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain);
PSX_EXPORT uint32_t ws_sltu_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain);
/* A word LW loaded at pc: local viewport width, clip plane nx, x clip, then clip edge. */
PSX_EXPORT uint32_t ws_lw_site(uint32_t pc, uint32_t value);

/* The rules after a branch's own test, in this order. */
enum { kWsKeep = 1, kWsMaskedReject = 2, kWsNclip = 4, kWsAllRules = 7 };
/* The branch decision taken through the rules named (keep site, masked reject, NCLIP). */
PSX_EXPORT int ws_branch_rules(uint32_t pc, uint32_t word, uint32_t value, int taken, unsigned rules);
/* BLTZ: whether it is taken, with every widescreen rule applied in order. */
PSX_EXPORT int dirty_ram_bltz_taken(uint32_t pc, uint32_t word, uint32_t value);
/* BGEZ: its cull site's widened test or the plain one, then every rule. */
PSX_EXPORT int dirty_ram_bgez_taken(uint32_t pc, uint32_t word, uint32_t value);
/* A taken branch at a keep site is not taken while the view is widened. */
PSX_EXPORT int ws_branch_keep(uint32_t pc, int taken);
/* A loaded value at a clip-edge-x load site through the clip-edge transform, else as loaded. */
PSX_EXPORT uint32_t ws_clip_edge_load(uint32_t pc, uint32_t value);
/* The half word an SH stores at a backdrop-x site, else value. */
PSX_EXPORT uint32_t ws_backdrop_store_half(uint32_t pc, uint32_t value);
/* Whether the function around pc has screen culling (cached per PC, generation and word). */
PSX_EXPORT int ws_cull_site(uint32_t pc);
/* Whether the BLTZ at pc is a cull test (cached likewise). */
PSX_EXPORT int ws_cull_bltz_site(uint32_t pc);
/* The backdrop site at pc: kind 0 (none), 1 (smaller edge) or 2 (larger), and its magnitude. */
PSX_EXPORT uint32_t ws_backdrop_site_kind(uint32_t pc, int32_t* magnitude);
/* Applies a backdrop value site to ADDU, OR, ADDI or ADDIU; 1 when it wrote the result. */
PSX_EXPORT int ws_backdrop_value_site(CPUState* ctx, uint32_t pc, uint32_t word);
/* The RAM word at addr for addr <= 0x7FFFFF, else 0xFFFFFFFF. */
PSX_EXPORT uint32_t sxy_fold_word(uint32_t addr);

/* Tracers over a code window (words[0] at physical address base), walking back from the word
 * before index down to lower: the constant a register holds, or whether it holds the camera
 * x read from the scratchpad. */
PSX_EXPORT int psx_ws_bd_constant(const uint32_t* words, uint32_t base, int index, int lower, uint32_t reg, int depth,
                                  uint32_t* value);
PSX_EXPORT int psx_ws_bd_camera(const uint32_t* words, uint32_t base, int index, int lower, uint32_t reg, int depth);

PSX_END_DECLS

#endif
