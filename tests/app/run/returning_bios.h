// What the returning test BIOS leaves behind, for the tests that read its exit trace.
#pragma once

#include <cstdint>

namespace returning_bios {
inline constexpr uint64_t kFrames = 3;
// Set in the environment: the guest never returns (runs ended from outside).
inline constexpr const char* kNeverReturnEnv = "VDZ_GUEST_NEVER_RETURNS";
inline constexpr uint32_t kSp = 0x801FFF02u; // low bits set: the trace clears them
inline constexpr uint32_t kRa = 0x80012344u;
inline constexpr uint32_t kStackWords = 40;
inline constexpr uint32_t word(uint32_t i) { return 0xA5000000u | (i * 0x10101u); }
} // namespace returning_bios
