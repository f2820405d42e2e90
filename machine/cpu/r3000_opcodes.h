// Instruction fields of the R3000A the interpreter decodes.
#pragma once

#include <cstdint>

namespace psx::r3000 {

// Primary opcode, bits 31..26.
enum Op : uint32_t {
    kSpecial = 0x00,
    kRegimm = 0x01,
    kJ = 0x02,
    kJal = 0x03,
    kBeq = 0x04,
    kBne = 0x05,
    kBlez = 0x06,
    kBgtz = 0x07,
    kAddi = 0x08,
    kAddiu = 0x09,
    kSlti = 0x0A,
    kSltiu = 0x0B,
    kAndi = 0x0C,
    kOri = 0x0D,
    kXori = 0x0E,
    kLui = 0x0F,
    kCop0 = 0x10,
    kCop2 = 0x12,
    kLb = 0x20,
    kLh = 0x21,
    kLwl = 0x22,
    kLw = 0x23,
    kLbu = 0x24,
    kLhu = 0x25,
    kLwr = 0x26,
    kSb = 0x28,
    kSh = 0x29,
    kSwl = 0x2A,
    kSw = 0x2B,
    kSwr = 0x2E,
    kLwc2 = 0x32,
    kSwc2 = 0x3A,
};

// SPECIAL function field, bits 5..0.
enum Funct : uint32_t {
    kSll = 0x00,
    kSrl = 0x02,
    kSra = 0x03,
    kSllv = 0x04,
    kSrlv = 0x06,
    kSrav = 0x07,
    kJr = 0x08,
    kJalr = 0x09,
    kSyscall = 0x0C,
    kBreak = 0x0D,
    kMfhi = 0x10,
    kMthi = 0x11,
    kMflo = 0x12,
    kMtlo = 0x13,
    kMult = 0x18,
    kMultu = 0x19,
    kDiv = 0x1A,
    kDivu = 0x1B,
    kAdd = 0x20,
    kAddu = 0x21,
    kSub = 0x22,
    kSubu = 0x23,
    kAnd = 0x24,
    kOr = 0x25,
    kXor = 0x26,
    kNor = 0x27,
    kSlt = 0x2A,
    kSltu = 0x2B,
};

// REGIMM branch kinds, in the rt field.
enum Regimm : uint32_t {
    kBltz = 0x00,
    kBgez = 0x01,
    kBltzal = 0x10,
    kBgezal = 0x11,
};

// Coprocessor operations, in the rs field (kCopCommand: bit 25 set, a command follows).
enum CopRs : uint32_t {
    kMfc = 0x00,
    kCfc = 0x02,
    kMtc = 0x04,
    kCtc = 0x06,
    kCopCommand = 0x10,
};
// COP0 command: return from exception.
constexpr uint32_t kRfe = 0x10;

// Exception codes (Cause bits 6..2) the interpreter raises itself.
enum ExcCode : uint32_t {
    kExcLoadAddress = 4,  // AdEL: misaligned load or jump target
    kExcStoreAddress = 5, // AdES: misaligned store
};

} // namespace psx::r3000
