/* What each R3000A instruction computes from its operands: the register results, the
 * overflow tests of the trapping forms, HI/LO of the multiply and divide, the loads' and
 * stores' merges, and where a branch goes. The interpreter's step, the predecoded step and
 * the decoded runs all take their results from here, so that the three cannot drift apart;
 * what happens around a result (traps, charges, the load delay, site hooks) stays theirs.
 * Every function is forced inline: with the operation known at its use it is the bare
 * expression, as it was written out in each path before. */
#ifndef VDZ_MACHINE_CPU_INSTRUCTION_RESULTS_H
#define VDZ_MACHINE_CPU_INSTRUCTION_RESULTS_H

#include <stdint.h>

#define VDZ_INSN_RESULT [[gnu::always_inline]] inline constexpr

namespace psx::r3000 {

// Shifts: t by the instruction's shift field (0..31) or by the low five bits of s.
VDZ_INSN_RESULT uint32_t alu_sll(uint32_t t, uint32_t sa) { return t << sa; }
VDZ_INSN_RESULT uint32_t alu_srl(uint32_t t, uint32_t sa) { return t >> sa; }
VDZ_INSN_RESULT uint32_t alu_sra(uint32_t t, uint32_t sa) { return (uint32_t)((int32_t)t >> sa); }
VDZ_INSN_RESULT uint32_t alu_sllv(uint32_t t, uint32_t s) { return t << (s & 31); }
VDZ_INSN_RESULT uint32_t alu_srlv(uint32_t t, uint32_t s) { return t >> (s & 31); }
VDZ_INSN_RESULT uint32_t alu_srav(uint32_t t, uint32_t s) { return (uint32_t)((int32_t)t >> (s & 31)); }

// Register arithmetic, s = rs and t = rt. ADD and SUB give their result only when the
// overflow test below is false; otherwise they trap.
VDZ_INSN_RESULT uint32_t alu_add(uint32_t s, uint32_t t) { return s + t; }
VDZ_INSN_RESULT uint32_t alu_addu(uint32_t s, uint32_t t) { return s + t; }
VDZ_INSN_RESULT uint32_t alu_sub(uint32_t s, uint32_t t) { return s - t; }
VDZ_INSN_RESULT uint32_t alu_subu(uint32_t s, uint32_t t) { return s - t; }
VDZ_INSN_RESULT uint32_t alu_and(uint32_t s, uint32_t t) { return s & t; }
VDZ_INSN_RESULT uint32_t alu_or(uint32_t s, uint32_t t) { return s | t; }
VDZ_INSN_RESULT uint32_t alu_xor(uint32_t s, uint32_t t) { return s ^ t; }
VDZ_INSN_RESULT uint32_t alu_nor(uint32_t s, uint32_t t) { return ~(s | t); }
VDZ_INSN_RESULT uint32_t alu_slt(uint32_t s, uint32_t t) { return (int32_t)s < (int32_t)t ? 1u : 0u; }
VDZ_INSN_RESULT uint32_t alu_sltu(uint32_t s, uint32_t t) { return s < t ? 1u : 0u; }

// Signed overflow of ADD/ADDI (operands of one sign, result of the other) and of SUB.
VDZ_INSN_RESULT bool add_overflows(uint32_t s, uint32_t t) {
    const uint32_t r = s + t;
    return ((s ^ r) & (t ^ r)) >> 31;
}
VDZ_INSN_RESULT bool sub_overflows(uint32_t s, uint32_t t) {
    const uint32_t r = s - t;
    return ((s ^ t) & (s ^ r)) >> 31;
}

// The immediate forms' 16-bit field: sign-extended (arithmetic, compares, loads, stores,
// branch offsets) or zero-extended (the logical forms).
VDZ_INSN_RESULT uint32_t imm_signed(uint32_t w) { return (uint32_t)(int32_t)(int16_t)(w & 0xFFFF); }
VDZ_INSN_RESULT uint32_t imm_unsigned(uint32_t w) { return w & 0xFFFF; }

// Immediate arithmetic, imm already extended as the form extends it. ADDI as ADD.
VDZ_INSN_RESULT uint32_t alu_addi(uint32_t s, uint32_t imm) { return s + imm; }
VDZ_INSN_RESULT uint32_t alu_addiu(uint32_t s, uint32_t imm) { return s + imm; }
VDZ_INSN_RESULT uint32_t alu_slti(uint32_t s, uint32_t imm) { return (int32_t)s < (int32_t)imm ? 1u : 0u; }
VDZ_INSN_RESULT uint32_t alu_sltiu(uint32_t s, uint32_t imm) { return s < imm ? 1u : 0u; }
VDZ_INSN_RESULT uint32_t alu_andi(uint32_t s, uint32_t imm) { return s & imm; }
VDZ_INSN_RESULT uint32_t alu_ori(uint32_t s, uint32_t imm) { return s | imm; }
VDZ_INSN_RESULT uint32_t alu_xori(uint32_t s, uint32_t imm) { return s ^ imm; }
VDZ_INSN_RESULT uint32_t alu_lui(uint32_t uimm) { return uimm << 16; }

// MULT/MULTU/DIV/DIVU into HI and LO. Division by zero and 0x80000000 / -1 give the
// R3000A's fixed results; nothing traps.
struct HiLo {
    uint32_t hi, lo;
};
VDZ_INSN_RESULT HiLo muldiv_mult(uint32_t s, uint32_t t) {
    const int64_t p = (int64_t)(int32_t)s * (int64_t)(int32_t)t;
    return {(uint32_t)((uint64_t)p >> 32), (uint32_t)p};
}
VDZ_INSN_RESULT HiLo muldiv_multu(uint32_t s, uint32_t t) {
    const uint64_t p = (uint64_t)s * t;
    return {(uint32_t)(p >> 32), (uint32_t)p};
}
VDZ_INSN_RESULT HiLo muldiv_div(uint32_t s, uint32_t t) {
    const int32_t n = (int32_t)s, q = (int32_t)t;
    if (q == 0) return {s, n < 0 ? 1u : 0xFFFFFFFFu};
    if (s == 0x80000000u && q == -1) return {0, 0x80000000u};
    return {(uint32_t)(n % q), (uint32_t)(n / q)};
}
VDZ_INSN_RESULT HiLo muldiv_divu(uint32_t s, uint32_t t) {
    if (t == 0) return {s, 0xFFFFFFFFu};
    return {s % t, s / t};
}

// A load's or store's address: the base register plus the sign-extended offset.
VDZ_INSN_RESULT uint32_t effective_address(uint32_t base, uint32_t offset) { return base + offset; }

// Loaded bytes and halves as LB and LH extend them (LBU and LHU keep them as read).
VDZ_INSN_RESULT uint32_t load_lb(uint32_t v) { return (uint32_t)(int32_t)(int8_t)v; }
VDZ_INSN_RESULT uint32_t load_lh(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }

// The unaligned pairs: mem the aligned word, reg the register, n the address's low two bits.
VDZ_INSN_RESULT uint32_t lwl_merge(uint32_t mem, uint32_t reg, uint32_t n) {
    const uint32_t shift = 8 * (3 - n);
    return n == 3 ? mem : (mem << shift) | (reg & ((1u << shift) - 1));
}
VDZ_INSN_RESULT uint32_t lwr_merge(uint32_t mem, uint32_t reg, uint32_t n) {
    const uint32_t shift = 8 * n;
    return n == 0 ? mem : (mem >> shift) | (reg & ~(0xFFFFFFFFu >> shift));
}
VDZ_INSN_RESULT uint32_t swl_merge(uint32_t mem, uint32_t reg, uint32_t n) {
    const uint32_t shift = 8 * (3 - n);
    return n == 3 ? reg : (reg >> shift) | (mem & ~(0xFFFFFFFFu >> shift));
}
VDZ_INSN_RESULT uint32_t swr_merge(uint32_t mem, uint32_t reg, uint32_t n) {
    const uint32_t shift = 8 * n;
    return n == 0 ? reg : (reg << shift) | (mem & ((1u << shift) - 1));
}

// Whether a conditional branch is taken (BLTZAL and BGEZAL as BLTZ and BGEZ).
VDZ_INSN_RESULT bool branch_beq(uint32_t s, uint32_t t) { return s == t; }
VDZ_INSN_RESULT bool branch_bne(uint32_t s, uint32_t t) { return s != t; }
VDZ_INSN_RESULT bool branch_blez(uint32_t s) { return (int32_t)s <= 0; }
VDZ_INSN_RESULT bool branch_bgtz(uint32_t s) { return (int32_t)s > 0; }
VDZ_INSN_RESULT bool branch_bltz(uint32_t s) { return (int32_t)s < 0; }
VDZ_INSN_RESULT bool branch_bgez(uint32_t s) { return (int32_t)s >= 0; }

// Targets, from the branch's or jump's own pc: a branch's offset field in words past its
// delay slot; J/JAL's 26-bit field within the delay slot's 256 MB region.
VDZ_INSN_RESULT uint32_t branch_offset(uint32_t w) { return imm_signed(w) << 2; }
VDZ_INSN_RESULT uint32_t jump_field(uint32_t w) { return (w & 0x3FFFFFFu) << 2; }
VDZ_INSN_RESULT uint32_t branch_target(uint32_t pc, uint32_t offset) { return pc + 4 + offset; }
VDZ_INSN_RESULT uint32_t jump_target(uint32_t pc, uint32_t field) { return ((pc + 4) & 0xF0000000u) | field; }
// What JAL, JALR and the linking branches leave in their link register.
VDZ_INSN_RESULT uint32_t link_address(uint32_t pc) { return pc + 8; }

} // namespace psx::r3000

#undef VDZ_INSN_RESULT

#endif
