/* The geometry coprocessor (COP2). Its 64 registers live in CPUState so that
 * compiled code, the interpreter and save states share one copy; commands unpack
 * them into a GTEState, run, and pack them back in canonical form. */
#ifndef VDZ_MACHINE_GTE_GTE_H
#define VDZ_MACHINE_GTE_GTE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Runs one command (low 25 bits of the COP2 word) and opens the busy window. */
PSX_EXPORT void gte_execute(CPUState* ctx, uint32_t command);
/* The same for callers that account for GTE time themselves. */
PSX_EXPORT void psx_hle_gte_execute(CPUState* ctx, uint32_t command);

/* MFC2/SWC2 and CFC2 read through these; MTC2/LWC2 and CTC2 write through them. */
PSX_EXPORT uint32_t gte_read_data(CPUState* ctx, unsigned reg);
PSX_EXPORT uint32_t gte_read_ctrl(CPUState* ctx, unsigned reg);
PSX_EXPORT void gte_write_data(CPUState* ctx, unsigned reg, uint32_t value);
PSX_EXPORT void gte_write_ctrl(CPUState* ctx, unsigned reg, uint32_t value);

/* For whoever wrote the words directly (state loads): canonical form, and every
 * precise shadow forgotten. */
PSX_EXPORT void gte_canonicalize_cpu_state(CPUState* ctx);

/* Brackets a re-run of guest code whose side effects must not leak (shadow replay).
 * begin returns 0 when a bracket is already open. */
PSX_EXPORT int gte_replay_side_effects_begin(void);
PSX_EXPORT void gte_replay_side_effects_end(void);

/* Installed by projection capture; may rewrite RT/TR (control words 0-7) for one
 * RTPS/RTPT. A non-zero return puts the old words back after the command. */
PSX_EXPORT extern int (*g_psx_projection_command)(CPUState* ctx, uint32_t command);

PSX_END_DECLS

#ifdef __cplusplus
namespace VAVAdadiz::GTE {

/* The unpacked register file; filled and emptied around every command. */
struct GTEState {
    int16_t v[3][3];
    uint32_t sxy[4];
    uint16_t sz[4];
    uint32_t rgbc;
    uint32_t rgb[4];
    int16_t rt[9];
    int32_t tr[3];
    int16_t llm[9];
    int32_t bk[3];
    int16_t lcm[9];
    int32_t fc[3];
    int32_t ofx, ofy;
    uint16_t h;
    int16_t dqa;
    int32_t dqb;
    int16_t zsf3, zsf4;
    int16_t ir[4];
    int32_t mac[4];
    uint16_t otz;
    int32_t lzcs, lzcr;
    uint32_t flag;
};

enum : uint32_t {
    kFlagErrorMask = 0x7F87E000u,
    kFlagWritableMask = 0x7FFFF000u,
};

/* Cycles minus one per command, indexed by funct. */
inline constexpr uint8_t PSX_GTE_LAT_M1[64] = {
    14, 14, 0, 0,  0,  0, 7,  0, 0, 0, 0,  0,  5,  0, 0,  0,  // 0x00
    7,  7,  7, 18, 12, 0, 43, 0, 0, 0, 7,  16, 10, 0, 13, 0,  // 0x10
    29, 0,  0, 0,  0,  0, 0,  0, 4, 7, 16, 0,  0,  4, 4,  0,  // 0x20
    22, 0,  0, 0,  0,  0, 0,  0, 0, 0, 0,  0,  0,  4, 4,  38, // 0x30
};

/* Packed 5:5:5 colour of IR1..IR3 (what IRGB and ORGB read back). */
uint32_t gte_pack_irgb(int16_t ir1, int16_t ir2, int16_t ir3);
/* Leading-bit count of LZCS: 32 for 0 and -1, else 1..31. */
int32_t gte_count_leading(int32_t lzcs);

/* Register moves on an unpacked file (the same rules as the CPUState functions). */
void gte_mtc2(GTEState* s, uint8_t reg, uint32_t value);
uint32_t gte_mfc2(GTEState* s, uint8_t reg);
void gte_ctc2(GTEState* s, uint8_t reg, uint32_t value);
uint32_t gte_cfc2(GTEState* s, uint8_t reg);

void gte_unpack(const CPUState* ctx, GTEState* s);
void gte_pack(const GTEState* s, CPUState* ctx);

/* One function per command; each starts from FLAG = 0. */
void gte_rtps(GTEState* s, uint32_t command);
void gte_rtpt(GTEState* s, uint32_t command);
void gte_nclip(GTEState* s, uint32_t command);
void gte_op(GTEState* s, uint32_t command);
void gte_dpcs(GTEState* s, uint32_t command);
void gte_intpl(GTEState* s, uint32_t command);
void gte_mvmva(GTEState* s, uint32_t command);
void gte_ncds(GTEState* s, uint32_t command);
void gte_cdp(GTEState* s, uint32_t command);
void gte_ncdt(GTEState* s, uint32_t command);
void gte_nccs(GTEState* s, uint32_t command);
void gte_cc(GTEState* s, uint32_t command);
void gte_ncs(GTEState* s, uint32_t command);
void gte_nct(GTEState* s, uint32_t command);
void gte_sqr(GTEState* s, uint32_t command);
void gte_dpcl(GTEState* s, uint32_t command);
void gte_dpct(GTEState* s, uint32_t command);
void gte_avsz3(GTEState* s, uint32_t command);
void gte_avsz4(GTEState* s, uint32_t command);
void gte_gpf(GTEState* s, uint32_t command);
void gte_gpl(GTEState* s, uint32_t command);
void gte_ncct(GTEState* s, uint32_t command);

/* Runs the command numbered by funct; false when there is none. */
bool gte_dispatch(GTEState* s, uint32_t command);

/* The divider's H * 0x10000 / SZ3 (0x1FFFF with *overflow set when H >= 2 * SZ3). */
uint32_t gte_unr_divide(uint32_t h, uint32_t sz3, bool* overflow);

bool gte_replay_side_effects_active();

} // namespace VAVAdadiz::GTE

namespace psx {
/* Services of neighbours the GTE calls into; the integration wires them, and an
 * unset entry is skipped. */
struct GteHooks {
    /* Widescreen: a projection of 1 (RTPS) or 3 (RTPT) vertices begins. */
    void (*ws_note_project)(int vertices);
    /* Widescreen: one projected screen position. */
    void (*ws_note_sxy)(int16_t sx, int16_t sy);
};
extern GteHooks g_gte_hooks;
} // namespace psx
#endif

#endif
