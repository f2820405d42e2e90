/* The guest CPU context shared by compiled game code, the interpreter and the
 * kernel services. Field order and widths are ABI: generated code reads and
 * writes the fields directly, so nothing here may move without the generator. */
#ifndef VDZ_MACHINE_CPU_CPU_STATE_H
#define VDZ_MACHINE_CPU_CPU_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum {
    PSX_COP0_BADVADDR = 8,
    PSX_COP0_SR = 12,
    PSX_COP0_CAUSE = 13,
    PSX_COP0_EPC = 14,
};

/* Scratch credit slot used when no register is involved. */
#define PSX_LD_CREDIT_SCRATCH 32u
#define PSX_CPU_SECTION_SIZE 592u

typedef struct CPUState {
    uint32_t gpr[32];
    uint32_t pc;
    uint32_t hi;
    uint32_t lo;
    uint32_t cop0[32];
    uint32_t gte_data[32];
    uint32_t gte_ctrl[32];
    uint32_t (*read_word)(uint32_t addr);
    void (*write_word)(uint32_t addr, uint32_t value);
    uint32_t (*read_half)(uint32_t addr);
    void (*write_half)(uint32_t addr, uint32_t value);
    uint32_t (*read_byte)(uint32_t addr);
    void (*write_byte)(uint32_t addr, uint32_t value);
    uint64_t muldiv_ready_cycle;
    uint64_t gte_ready_cycle;
    uint8_t ld_credit[33];
    uint8_t ld_credit_sel;
    uint8_t ld_last_target;
    uint8_t ld_timing_target;
    uint32_t ld_timing_credit;
    uint32_t load_delay_reg;
    uint32_t load_delay_value;
    uint32_t load_delay_stage;
} CPUState;

#if defined(__x86_64__) || defined(__aarch64__)
#ifdef __cplusplus
static_assert(sizeof(CPUState) == 648, "CPUState layout is ABI");
static_assert(offsetof(CPUState, pc) == 128, "CPUState layout is ABI");
static_assert(offsetof(CPUState, cop0) == 140, "CPUState layout is ABI");
static_assert(offsetof(CPUState, gte_data) == 268, "CPUState layout is ABI");
static_assert(offsetof(CPUState, gte_ctrl) == 396, "CPUState layout is ABI");
static_assert(offsetof(CPUState, read_word) == 528, "CPUState layout is ABI");
static_assert(offsetof(CPUState, write_byte) == 568, "CPUState layout is ABI");
static_assert(offsetof(CPUState, muldiv_ready_cycle) == 576, "CPUState layout is ABI");
static_assert(offsetof(CPUState, gte_ready_cycle) == 584, "CPUState layout is ABI");
static_assert(offsetof(CPUState, ld_credit) == 592, "CPUState layout is ABI");
static_assert(offsetof(CPUState, ld_credit_sel) == 625, "CPUState layout is ABI");
static_assert(offsetof(CPUState, ld_last_target) == 626, "CPUState layout is ABI");
static_assert(offsetof(CPUState, ld_timing_target) == 627, "CPUState layout is ABI");
static_assert(offsetof(CPUState, ld_timing_credit) == 628, "CPUState layout is ABI");
static_assert(offsetof(CPUState, load_delay_reg) == 632, "CPUState layout is ABI");
static_assert(offsetof(CPUState, load_delay_value) == 636, "CPUState layout is ABI");
static_assert(offsetof(CPUState, load_delay_stage) == 640, "CPUState layout is ABI");
#else
_Static_assert(sizeof(CPUState) == 648, "CPUState layout is ABI");
#endif
#endif

/* Start-of-run context: zeroed, no outstanding load credit, the bus installed. */
PSX_EXPORT void psx_cpu_state_init(CPUState* ctx);

/* The 592-byte little-endian save-state form (bus pointers are never saved). */
PSX_EXPORT void psx_cpu_section_write(const CPUState* ctx, uint8_t out[PSX_CPU_SECTION_SIZE]);
/* Checks then applies; returns 0 and leaves ctx untouched when the section is refused. */
PSX_EXPORT int psx_cpu_section_validate(const uint8_t* data, size_t size);
PSX_EXPORT int psx_cpu_section_read(CPUState* ctx, const uint8_t* data, size_t size);

PSX_END_DECLS

#endif
