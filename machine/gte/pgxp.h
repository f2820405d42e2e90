/* Precise geometry (PGXP): beside every guest word and register that may hold a screen
 * vertex, the sub-pixel position the GTE computed before truncation, carried along as the
 * game moves the word through registers, memory and the GTE. A shadow is trusted only
 * while its integer word is unchanged and its generation is the live one. The GPU's
 * questions are in pgxp_queries.h. */
#ifndef VDZ_MACHINE_GTE_PGXP_H
#define VDZ_MACHINE_GTE_PGXP_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Shadow flag bits. */
#define PGXP_X_VALID 0x01u
#define PGXP_Y_VALID 0x02u
#define PGXP_Z_VALID 0x04u
#define PGXP_PROJECTION 0x08u
#define PGXP_X_TOLERANT 0x10u /* precise x may lie in (integer - 1, integer + 2) */
#define PGXP_Y_TOLERANT 0x20u
#define PGXP_UNCLAMPED 0x40u

/* The shadow of one word or register. */
typedef struct PGXPValue {
    int32_t x; /* 16.16 */
    int32_t y; /* 16.16 */
    uint16_t z;
    uint16_t flags;
    uint32_t value;      /* the integer word this shadow belongs to */
    uint32_t generation; /* stale unless equal to the live generation */
    float projection[4]; /* homogeneous px, py, pz, ph */
} PGXPValue;

/* A word's shadow as native code captures and restores it. */
typedef struct PGXPWordShadow {
    uint32_t address;
    uint32_t value;
    uint32_t generation;
    uint32_t live;
    int32_t x, y;
    uint16_t z;
    uint16_t flags;
    float projection[4];
} PGXPWordShadow;

/* Non-zero while tracking runs (enabled and not suppressed); compiled code tests it before
 * calling a CPU hook. */
PSX_EXPORT extern int32_t g_pgxp_active;

/* CPU hooks, called after the instruction took effect. */
PSX_EXPORT void psx_pgxp_load(CPUState* ctx, uint32_t instr, uint32_t addr, uint32_t value);
PSX_EXPORT void psx_pgxp_store(CPUState* ctx, uint32_t instr, uint32_t addr, uint32_t value);
/* a: rs (the shifted register for shifts); b: rt (the amount for shifts). */
PSX_EXPORT void psx_pgxp_alu(CPUState* ctx, uint32_t instr, uint32_t result, uint32_t a, uint32_t b);
PSX_EXPORT void psx_pgxp_muldiv(CPUState* ctx, uint32_t instr, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b);
PSX_EXPORT void psx_pgxp_cop2(CPUState* ctx, uint32_t instr, uint32_t value, uint32_t addr);

/* The hook table of slot 43, in that order. */
typedef void (*PgxpLoadFn)(CPUState*, uint32_t, uint32_t, uint32_t);
typedef void (*PgxpStoreFn)(CPUState*, uint32_t, uint32_t, uint32_t);
typedef void (*PgxpAluFn)(CPUState*, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*PgxpMuldivFn)(CPUState*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*PgxpCop2Fn)(CPUState*, uint32_t, uint32_t, uint32_t);
typedef struct PgxpHookTable {
    PgxpLoadFn load;
    PgxpStoreFn store;
    PgxpAluFn alu;
    PgxpMuldivFn muldiv;
    PgxpCop2Fn cop2;
} PgxpHookTable;
PSX_EXPORT extern const PgxpHookTable g_pgxp_hook_table;

/* A raw write (DMA, host store) makes the word's shadow stale. */
PSX_EXPORT void pgxp_invalidate_word(uint32_t addr);
/* Makes every shadow stale at once. */
PSX_EXPORT void pgxp_invalidate_all(void);
/* Nested pause of all tracking (speculation, replays). */
PSX_EXPORT void pgxp_suppress_begin(void);
PSX_EXPORT void pgxp_suppress_end(void);

/* GTE side. */
PSX_EXPORT void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
PSX_EXPORT void pgxp_gte_push_sxy(int32_t x, int32_t y, uint16_t z, uint32_t sxy);
PSX_EXPORT void pgxp_gte_set_projection(float px, float py, float pz, float ph);
PSX_EXPORT void pgxp_gte_mark_unclamped(float depth);
PSX_EXPORT void pgxp_gte_op_end(uint32_t funct);

/* Inputs and results of one MVMVA. */
typedef struct PGXPMvmvaRecord {
    uint32_t mx, v, cv, shift;
    int32_t matrix[9];
    int32_t vector[3];
    int64_t translation[3]; /* already multiplied by 0x1000 */
    int32_t mac[3];
    int32_t ir[3];
    uint32_t flag;
} PGXPMvmvaRecord;
PSX_EXPORT void pgxp_gte_mvmva(const PGXPMvmvaRecord* rec);

/* Precise projection of sums the GTE accumulated: 0 none, 1 unsaturated, 2 saturated but
 * preserved. x and y are 16.16 screen positions. */
PSX_EXPORT int pgxp_project_precise(int64_t sum1, int64_t sum2, int64_t sum3, int32_t shift, int32_t ir1, int32_t ir2,
                                    uint32_t sz3, uint32_t h, int32_t ofx, int32_t ofy, int64_t ratio_num,
                                    int64_t ratio_den, int32_t* x, int32_t* y);
/* Whether a precise projection stays close enough to the SXY word it became. */
PSX_EXPORT int pgxp_ppp_accept(int32_t x, int32_t y, uint32_t sxy);
/* 0 accept, 1 truncation reject, 2 tolerance reject. */
PSX_EXPORT int pgxp_accept(int32_t x, int32_t y, int32_t sx, int32_t sy, uint32_t word, uint32_t flags);
PSX_EXPORT int pgxp_gte_nclip_precise(uint32_t sxy0, uint32_t sxy1, uint32_t sxy2, int64_t* cross);
PSX_EXPORT int pgxp_get_gte_sxy(int index, int32_t* x, int32_t* y);
PSX_EXPORT int pgxp_get_gte_sxy_checked(int index, uint32_t value, int check, int32_t* x, int32_t* y);
PSX_EXPORT int pgxp_get_gte_projection(int index, uint32_t value, float out[4]);
PSX_EXPORT void pgxp_store_gte_reg(uint32_t addr, uint32_t reg);
PSX_EXPORT int pgxp_store_flagged_gte_sxy(uint32_t addr, uint32_t reg, uint32_t gte_value, uint32_t stored);
PSX_EXPORT int pgxp_load_precise_word(uint32_t addr, uint32_t value, int32_t* x, int32_t* y, uint16_t* z);

/* Settings (booleans normalised to 0/1). pgxp_set_enabled and pgxp_set_projection_tracking
 * are declared with the GPU's queries. */
PSX_EXPORT int pgxp_enabled(void);
PSX_EXPORT int pgxp_active(void);
PSX_EXPORT void pgxp_set_cpu_mode(int on);
PSX_EXPORT int pgxp_cpu_mode(void);
PSX_EXPORT void pgxp_set_tolerance(float tolerance);
PSX_EXPORT float pgxp_tolerance(void);
PSX_EXPORT void pgxp_set_position_fallback(int on);
PSX_EXPORT int pgxp_position_fallback(void);
PSX_EXPORT void pgxp_set_preserve_projection(int on);
PSX_EXPORT int pgxp_preserve_projection(void);
PSX_EXPORT void pgxp_set_culling(int on);
PSX_EXPORT int pgxp_culling(void);
PSX_EXPORT void pgxp_mod_request(int requested, int cpu_mode, int culling);
PSX_EXPORT int pgxp_mod_requested(int* cpu_mode, int* culling);
PSX_EXPORT int pgxp_mod_request_take(int* cpu_mode, int* culling);
PSX_EXPORT void psx_pgxp_session_reset(void);

/* Start-up's settings record for session arming. */
typedef struct PgxpSessionSettings {
    int32_t geometry_correction;
    int32_t perspective_texturing;
    int32_t cpu_mode;
    float tolerance;
    int32_t position_fallback;
    int32_t tolerance_given;
    int32_t fallback_given;
    int32_t preserve_projection;
    int32_t restricted;
    int32_t netplay;
    int32_t geometry_given;
    int32_t texturing_given;
} PgxpSessionSettings;
/* What the decision was made from. Environment values: -1 unset. */
typedef struct PgxpSessionDecision {
    int32_t geometry_setting, texturing_setting, cpu_mode_setting;
    int32_t env_geometry, env_texturing, env_cpu_mode, env_culling;
    int32_t mod_requested, mod_cpu_mode, mod_culling;
    int32_t restricted, netplay;
    int32_t geometry_given, texturing_given;
} PgxpSessionDecision;
/* Applies the session's PGXP choices; the four decisions come back as bits
 * (1 geometry, 2 texturing, 4 CPU mode, 8 culling). */
PSX_EXPORT int psx_pgxp_session_arm(const PgxpSessionSettings* settings, PgxpSessionDecision* out);

/* Checkpoints (nested; the outermost acts) and word shadows for native code. */
PSX_EXPORT void pgxp_checkpoint_begin(void);
PSX_EXPORT void pgxp_checkpoint_rollback(void);
PSX_EXPORT int pgxp_capture_word_shadow(uint32_t addr, uint32_t value, PGXPWordShadow* out);
PSX_EXPORT int pgxp_restore_word_shadow(uint32_t addr, uint32_t value, const PGXPWordShadow* shadow);
PSX_EXPORT int pgxp_restore_relocated_word_shadow(uint32_t addr, uint32_t value, const PGXPWordShadow* shadow);

/* Diagnostics. */
#define PGXP_STAT_COUNT 27
PSX_EXPORT void pgxp_get_stats(uint64_t out[PGXP_STAT_COUNT]);

typedef struct PgxpStoreRecord {
    uint64_t sequence;
    uint32_t frame;
    uint32_t pc;
    uint32_t address;
    uint32_t value;
    uint8_t opcode;
    uint8_t source_reg;
    uint8_t source_live;
    uint8_t reserved;
    uint16_t source_flags;
    uint16_t dest_flags;
    int32_t dest_x, dest_y;
} PgxpStoreRecord;

typedef struct PgxpWordMissRecord {
    uint64_t sequence;
    uint32_t address;
    uint32_t value;
    uint32_t shadow_value;
    uint8_t shadow_flags;
    uint8_t live;
    uint8_t reason; /* 1 untracked, 2 mismatch, 3 partial, 4 no_z */
    uint8_t reserved;
} PgxpWordMissRecord;

/* Triangle ring: 80-byte records the GPU fills; PGXP writes the sequence (bytes 0-7) and
 * marks an open checkpoint (byte 17). */
typedef struct PgxpTriangleRecord {
    uint64_t sequence;
    uint32_t frame;
    uint32_t packet;
    uint8_t found_mask;
    uint8_t checkpoint_open;
    uint16_t word_indices; /* vertex i's word in the packet at bits 4i..4i+3 */
    uint32_t command;
    struct {
        uint32_t word;
        int32_t precise_x, precise_y;
        int16_t x, y;
    } v[3];
    uint16_t depth[3];
    uint16_t reserved2;
} PgxpTriangleRecord;

PSX_EXPORT uint64_t pgxp_tri_ring(const PgxpTriangleRecord** base, uint32_t* capacity);
PSX_EXPORT uint64_t pgxp_store_ring(const PgxpStoreRecord** base, uint32_t* capacity);
PSX_EXPORT uint64_t pgxp_word_miss_ring(const PgxpWordMissRecord** base, uint32_t* capacity);
PSX_EXPORT void pgxp_set_trace_sources(const uint32_t* pc, const uint32_t* frame);
/* space 0 memory (key: address), 1 GPR 0..33, 2 GTE data 0..31. */
PSX_EXPORT int pgxp_debug_shadow(int space, uint32_t key, int* live, uint32_t* value, uint32_t* flags, int32_t* x,
                                 int32_t* y, uint16_t* z);

/* Test hooks. */
PSX_EXPORT void pgxp_test_seed_gte_sxy(int index, uint32_t value, int32_t x, int32_t y, uint16_t z, int live);
PSX_EXPORT int pgxp_test_get_gte_sxy(int index, int32_t* x, int32_t* y, uint16_t* z, uint32_t* flags);
PSX_EXPORT uint32_t pgxp_test_generation(void);
PSX_EXPORT void pgxp_test_set_generation(uint32_t generation);
PSX_EXPORT int pgxp_test_suppress_depth(void);
PSX_EXPORT int pgxp_test_active(void);
/* psx_pgxp_alu's rules in full, without its shortcut for the plain results. */
PSX_EXPORT void pgxp_test_alu_rules(uint32_t instr, uint32_t result, uint32_t a, uint32_t b);

/* What PGXP needs of the bus (implemented in memory/): the RAM mirror mask and the
 * allocated part of the GPU-DMA arena. */
PSX_EXPORT extern uint32_t g_psx_ram_mask;
PSX_EXPORT int psx_mod_gpu_dma_memory_contains(uint32_t addr, uint32_t len);

PSX_END_DECLS

#endif
