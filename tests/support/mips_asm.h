// Encoders for the R3000A instructions tests write into guest RAM by hand.
#pragma once

#include <cstdint>

namespace mips {

// Opcode 0 with fn selecting the operation. Fields are not masked, so register numbers and sa must
// be 0 to 31 or they spill into their neighbours. For example addu(3, 1, 2) gives 0x00221821.
constexpr uint32_t r_type(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
}
// Only the immediate is masked, which keeps a negative one from overwriting the upper fields:
// addiu(8, 0, -1) gives 0x2408FFFF.
constexpr uint32_t i_type(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}

// The zero word is the same as sll(0, 0, 0), which writes nothing because register 0 is fixed at
// zero.
constexpr uint32_t nop() { return 0; }
constexpr uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return r_type(0, rt, rd, sa, 0x00); }
constexpr uint32_t srl(uint32_t rd, uint32_t rt, uint32_t sa) { return r_type(0, rt, rd, sa, 0x02); }
constexpr uint32_t sra(uint32_t rd, uint32_t rt, uint32_t sa) { return r_type(0, rt, rd, sa, 0x03); }
// The register holding the shift amount comes last, as in assembly, but is encoded in rs; the CPU
// uses its low five bits.
constexpr uint32_t sllv(uint32_t rd, uint32_t rt, uint32_t rs) { return r_type(rs, rt, rd, 0, 0x04); }
constexpr uint32_t srlv(uint32_t rd, uint32_t rt, uint32_t rs) { return r_type(rs, rt, rd, 0, 0x06); }
constexpr uint32_t srav(uint32_t rd, uint32_t rt, uint32_t rs) { return r_type(rs, rt, rd, 0, 0x07); }
// The instruction after any jump or branch, its delay slot, runs before the target does, so tests
// must place one there, often nop().
constexpr uint32_t jr(uint32_t rs) { return r_type(rs, 0, 0, 0, 0x08); }
// rd receives the return address, which is the instruction after the delay slot; 31 is the usual
// choice.
constexpr uint32_t jalr(uint32_t rd, uint32_t rs) { return r_type(rs, 0, rd, 0, 0x09); }
constexpr uint32_t syscall_() { return 0x0000000C; }
// The code sits above the six function bits, so break_(1) is 0x4D.
constexpr uint32_t break_(uint32_t code = 0) { return (code << 6) | 0x0D; }
constexpr uint32_t mfhi(uint32_t rd) { return r_type(0, 0, rd, 0, 0x10); }
constexpr uint32_t mflo(uint32_t rd) { return r_type(0, 0, rd, 0, 0x12); }
constexpr uint32_t mthi(uint32_t rs) { return r_type(rs, 0, 0, 0, 0x11); }
constexpr uint32_t mtlo(uint32_t rs) { return r_type(rs, 0, 0, 0, 0x13); }
// The 64-bit product goes to HI and LO, so there is no rd; mfhi and mflo fetch the halves.
constexpr uint32_t mult(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 0x18); }
constexpr uint32_t multu(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 0x19); }
// The quotient goes to LO and the remainder to HI.
constexpr uint32_t div(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 0x1A); }
constexpr uint32_t divu(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 0x1B); }
// Raises an exception on signed overflow, where addu wraps; sub and subu differ the same way.
constexpr uint32_t add(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x20); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x21); }
constexpr uint32_t sub(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x22); }
constexpr uint32_t subu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x23); }
// The underscore is needed because and, or and xor are reserved words in C++.
constexpr uint32_t and_(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x24); }
constexpr uint32_t or_(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x25); }
constexpr uint32_t xor_(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x26); }
constexpr uint32_t nor(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x27); }
constexpr uint32_t slt(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x2A); }
constexpr uint32_t sltu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x2B); }
// off counts instructions from the delay slot, not bytes from the branch: -1 branches to itself
// and 0 reaches the delay slot. The rt field selects the condition in this group.
constexpr uint32_t bltz(uint32_t rs, int16_t off) { return i_type(0x01, rs, 0x00, (uint16_t)off); }
constexpr uint32_t bgez(uint32_t rs, int16_t off) { return i_type(0x01, rs, 0x01, (uint16_t)off); }
constexpr uint32_t bltzal(uint32_t rs, int16_t off) { return i_type(0x01, rs, 0x10, (uint16_t)off); }
// Takes a byte address and keeps 26 bits of its word index; the top four bits come from the delay
// slot's address. jal(0x80010000) gives 0x0C004000.
constexpr uint32_t j(uint32_t target) { return (0x02u << 26) | ((target >> 2) & 0x3FFFFFF); }
constexpr uint32_t jal(uint32_t target) { return (0x03u << 26) | ((target >> 2) & 0x3FFFFFF); }
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int16_t off) { return i_type(0x04, rs, rt, (uint16_t)off); }
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int16_t off) { return i_type(0x05, rs, rt, (uint16_t)off); }
// The destination rt is the first argument, although rs precedes it in the word.
constexpr uint32_t addi(uint32_t rt, uint32_t rs, int16_t imm) { return i_type(0x08, rs, rt, (uint16_t)imm); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int16_t imm) { return i_type(0x09, rs, rt, (uint16_t)imm); }
constexpr uint32_t slti(uint32_t rt, uint32_t rs, int16_t imm) { return i_type(0x0A, rs, rt, (uint16_t)imm); }
// The immediate is sign-extended and then compared as unsigned, so -1 stands for 0xFFFFFFFF.
constexpr uint32_t sltiu(uint32_t rt, uint32_t rs, int16_t imm) { return i_type(0x0B, rs, rt, (uint16_t)imm); }
// The logical immediates are zero-extended by the CPU, hence the unsigned parameter.
constexpr uint32_t andi(uint32_t rt, uint32_t rs, uint16_t imm) { return i_type(0x0C, rs, rt, imm); }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint16_t imm) { return i_type(0x0D, rs, rt, imm); }
constexpr uint32_t xori(uint32_t rt, uint32_t rs, uint16_t imm) { return i_type(0x0E, rs, rt, imm); }
// A low half added later as a signed value needs the upper half raised by one when its bit 15 is
// set: 0x80018000 is lui 0x8002 plus -0x8000.
constexpr uint32_t lui(uint32_t rt, uint16_t imm) { return i_type(0x0F, 0, rt, imm); }
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd) { return (0x10u << 26) | (rt << 16) | (rd << 11); }
// Here rt is the source and rd the coprocessor register, so the first argument is read, not
// written.
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) { return (0x10u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t cfc0(uint32_t rt, uint32_t rd) { return (0x10u << 26) | (2u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t mfc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (rt << 16) | (rd << 11); }
constexpr uint32_t mtc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
// Restores the earlier mode and interrupt bits but does not jump, so it usually sits in the delay
// slot of a jr.
constexpr uint32_t rfe() { return 0x42000010; }
// Arguments follow the assembly form rt, off(base). On the R3000A a loaded value is not available
// to the very next instruction.
constexpr uint32_t lb(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x20, base, rt, (uint16_t)off); }
constexpr uint32_t lh(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x21, base, rt, (uint16_t)off); }
// Pairs with lwr for unaligned words; in little-endian order lwr takes the address and lwl the
// address plus 3.
constexpr uint32_t lwl(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x22, base, rt, (uint16_t)off); }
constexpr uint32_t lw(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x23, base, rt, (uint16_t)off); }
constexpr uint32_t lbu(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x24, base, rt, (uint16_t)off); }
constexpr uint32_t lhu(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x25, base, rt, (uint16_t)off); }
constexpr uint32_t lwr(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x26, base, rt, (uint16_t)off); }
// For stores rt is the value written to memory.
constexpr uint32_t sb(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x28, base, rt, (uint16_t)off); }
constexpr uint32_t sh(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x29, base, rt, (uint16_t)off); }
constexpr uint32_t swl(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x2A, base, rt, (uint16_t)off); }
constexpr uint32_t sw(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x2B, base, rt, (uint16_t)off); }
constexpr uint32_t swr(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x2E, base, rt, (uint16_t)off); }

} // namespace mips
