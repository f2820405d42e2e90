/*
 * Sets up a CPU state and converts it to and from a fixed-size byte section. Writer and reader
 * walk the same offsets with explicit little-endian accesses, so the bytes depend on neither host
 * byte order nor struct layout; a change to one must be mirrored in the other. The reader runs the
 * validator before it stores anything. The memory callbacks are not part of the section, so only
 * psx_cpu_state_init sets them.
 */
#include "machine/cpu/cpu_state.h"

#include <cstring>

#include "machine/memory/bus.h"
#include "machine/memory/le_bytes.h"

namespace {

// The general registers fill the first 128 bytes. Three words and three banks of 32 words follow:
// 128 + 12 + 3 * 128 = 524, where the next field starts.
constexpr size_t kOffWords = 128; // pc, hi, lo, cop0, gte_data, gte_ctrl
constexpr size_t kOffMuldiv = 524;
constexpr size_t kOffGte = 532;
// Takes 33 bytes, up to 573.
constexpr size_t kOffCredit = 540;
constexpr size_t kOffSel = 573;
constexpr size_t kOffLast = 574;
constexpr size_t kOffTiming = 575;
constexpr size_t kOffTimingCredit = 576;
constexpr size_t kOffDelayReg = 580;
constexpr size_t kOffDelayValue = 584;
constexpr size_t kOffDelayStage = 588;

} // namespace

extern "C" {

void psx_cpu_state_init(CPUState* ctx) {
    // Must come first, as it would wipe the callbacks and the nonzero timing target set below.
    std::memset(ctx, 0, sizeof *ctx);
    ctx->ld_timing_target = PSX_LD_CREDIT_SCRATCH;
    ctx->read_word = psx_read_word;
    ctx->write_word = psx_write_word;
    ctx->read_half = psx_read_half;
    ctx->write_half = psx_write_half;
    ctx->read_byte = psx_read_byte;
    ctx->write_byte = psx_write_byte;
}

void psx_cpu_section_write(const CPUState* ctx, uint8_t out[PSX_CPU_SECTION_SIZE]) {
    // The fields run without a gap up to byte 592; clearing first gives any bytes beyond them a
    // fixed value.
    std::memset(out, 0, PSX_CPU_SECTION_SIZE);
    for (int i = 0; i < 32; ++i) psx::le::put32(out + 4 * i, ctx->gpr[i]);
    // w steps through the word block: 12 bytes for pc, hi and lo, then 128 for each bank.
    uint8_t* w = out + kOffWords;
    psx::le::put32(w, ctx->pc);
    psx::le::put32(w + 4, ctx->hi);
    psx::le::put32(w + 8, ctx->lo);
    w += 12;
    for (int i = 0; i < 32; ++i) psx::le::put32(w + 4 * i, ctx->cop0[i]);
    w += 128;
    for (int i = 0; i < 32; ++i) psx::le::put32(w + 4 * i, ctx->gte_data[i]);
    w += 128;
    for (int i = 0; i < 32; ++i) psx::le::put32(w + 4 * i, ctx->gte_ctrl[i]);
    psx::le::put64(out + kOffMuldiv, ctx->muldiv_ready_cycle);
    psx::le::put64(out + kOffGte, ctx->gte_ready_cycle);
    std::memcpy(out + kOffCredit, ctx->ld_credit, 33);
    out[kOffSel] = ctx->ld_credit_sel;
    out[kOffLast] = ctx->ld_last_target;
    out[kOffTiming] = ctx->ld_timing_target;
    psx::le::put32(out + kOffTimingCredit, ctx->ld_timing_credit);
    psx::le::put32(out + kOffDelayReg, ctx->load_delay_reg);
    psx::le::put32(out + kOffDelayValue, ctx->load_delay_value);
    psx::le::put32(out + kOffDelayStage, ctx->load_delay_stage);
}

int psx_cpu_section_validate(const uint8_t* data, size_t size) {
    if (!data || size != PSX_CPU_SECTION_SIZE) return 0;
    // These three may be 32 as well as a register number, matching the 33 credit bytes with
    // indices 0 to 32.
    if (data[kOffSel] > 32 || data[kOffLast] > 32 || data[kOffTiming] > 32) return 0;
    uint32_t reg = psx::le::get32(data + kOffDelayReg);
    uint32_t stage = psx::le::get32(data + kOffDelayStage);
    // The delayed load must name a register from 0 to 31, and its stage is 0 or 1.
    if (reg >= 32 || stage >= 2) return 0;
    // Register 0 is constant on this CPU, so a load in progress cannot target it; with stage 0 the
    // register may be 0.
    if (stage != 0 && reg == 0) return 0;
    return 1;
}

int psx_cpu_section_read(CPUState* ctx, const uint8_t* data, size_t size) {
    // Checked before the first store, so a rejected section leaves ctx unchanged.
    if (!psx_cpu_section_validate(data, size)) return 0;
    for (int i = 0; i < 32; ++i) ctx->gpr[i] = psx::le::get32(data + 4 * i);
    const uint8_t* w = data + kOffWords;
    ctx->pc = psx::le::get32(w);
    ctx->hi = psx::le::get32(w + 4);
    ctx->lo = psx::le::get32(w + 8);
    w += 12;
    for (int i = 0; i < 32; ++i) ctx->cop0[i] = psx::le::get32(w + 4 * i);
    w += 128;
    for (int i = 0; i < 32; ++i) ctx->gte_data[i] = psx::le::get32(w + 4 * i);
    w += 128;
    for (int i = 0; i < 32; ++i) ctx->gte_ctrl[i] = psx::le::get32(w + 4 * i);
    ctx->muldiv_ready_cycle = psx::le::get64(data + kOffMuldiv);
    ctx->gte_ready_cycle = psx::le::get64(data + kOffGte);
    std::memcpy(ctx->ld_credit, data + kOffCredit, 33);
    ctx->ld_credit_sel = data[kOffSel];
    ctx->ld_last_target = data[kOffLast];
    ctx->ld_timing_target = data[kOffTiming];
    ctx->ld_timing_credit = psx::le::get32(data + kOffTimingCredit);
    ctx->load_delay_reg = psx::le::get32(data + kOffDelayReg);
    ctx->load_delay_value = psx::le::get32(data + kOffDelayValue);
    ctx->load_delay_stage = psx::le::get32(data + kOffDelayStage);
    // Register 0 always reads as zero on MIPS, but the validator does not look at its saved word,
    // so whatever was loaded is overwritten here.
    ctx->gpr[0] = 0;
    return 1;
}

} // extern "C"
