// Expected results of the assembly guest programs, whose behaviour has no
// portable C equivalent to run on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// muldiv_edges: case k leaves HI at extra output 2k and LO at 2k+1.
// Division by zero follows the console: DIV x/0 gives LO = -1 for x >= 0 and
// +1 for x < 0 with HI = x; DIVU x/0 gives LO = 0xFFFFFFFF, HI = x; and
// 0x80000000 / -1 gives LO = 0x80000000, HI = 0. Quotients truncate toward
// zero and the remainder takes the dividend's sign.
inline constexpr uint32_t kMuldivEdgesExpectedOut[] = {
    0x00000007u, 0xFFFFFFFFu, //  0 DIV  7 / 0
    0xFFFFFFF9u, 0x00000001u, //  1 DIV  -7 / 0
    0x00000000u, 0xFFFFFFFFu, //  2 DIV  0 / 0
    0x80000000u, 0x00000001u, //  3 DIV  0x80000000 / 0
    0x7FFFFFFFu, 0xFFFFFFFFu, //  4 DIV  0x7FFFFFFF / 0
    0x00000007u, 0xFFFFFFFFu, //  5 DIVU 7 / 0
    0x80000000u, 0xFFFFFFFFu, //  6 DIVU 0x80000000 / 0
    0xFFFFFFFFu, 0xFFFFFFFFu, //  7 DIVU 0xFFFFFFFF / 0
    0x00000000u, 0x80000000u, //  8 DIV  0x80000000 / -1
    0x80000000u, 0x00000000u, //  9 DIVU 0x80000000 / 0xFFFFFFFF
    0xFFFFFFFFu, 0xFFFFFFFDu, // 10 DIV  -7 / 2
    0x00000001u, 0xFFFFFFFDu, // 11 DIV  7 / -2
    0xFFFFFFFFu, 0x00000003u, // 12 DIV  -7 / -2
    0x00000001u, 0x7FFFFFFFu, // 13 DIVU 0xFFFFFFFF / 2
    0x40000000u, 0x00000000u, // 14 MULT  0x80000000 * 0x80000000
    0x3FFFFFFFu, 0x00000001u, // 15 MULT  0x7FFFFFFF * 0x7FFFFFFF
    0xC0000000u, 0x80000000u, // 16 MULT  0x80000000 * 0x7FFFFFFF
    0x00000000u, 0x00000001u, // 17 MULT  -1 * -1
    0x00000000u, 0x80000000u, // 18 MULT  -1 * 0x80000000
    0xFFFFFFFEu, 0x00000001u, // 19 MULTU 0xFFFFFFFF * 0xFFFFFFFF
    0x7FFFFFFFu, 0x80000000u, // 20 MULTU 0xFFFFFFFF * 0x80000000
    0x40000000u, 0x00000000u, // 21 MULTU 0x80000000 * 0x80000000
    0xF8CC93D6u, 0x242D2080u, // 22 MULT  0x12345678 * 0x9ABCDEF0
    0x12345678u, 0x9ABCDEF0u, // 23 MTHI / MTLO round trip
    0x00000000u, 0x06117228u, // 24 DIVU 0x12345678 / 3 across two loads
};
inline constexpr size_t kMuldivEdgesExpectedOutCount =
    sizeof kMuldivEdgesExpectedOut / sizeof kMuldivEdgesExpectedOut[0];

// The program's result: every stored word folded in order.
constexpr uint32_t vdz_guest_fold_rotl5(const uint32_t* words, size_t n) {
    uint32_t h = 0;
    for (size_t i = 0; i < n; ++i) h = ((h << 5) | (h >> 27)) ^ words[i];
    return h;
}
inline constexpr uint32_t kMuldivEdgesExpected =
    vdz_guest_fold_rotl5(kMuldivEdgesExpectedOut, kMuldivEdgesExpectedOutCount);

// store_runs: its cases' values in the order the program runs them, folded like muldiv_edges.
inline constexpr uint32_t kStoreRunsExpectedOut[] = {
    0x1111u, 0x2222u, // 1: patch_a's, the run reaching the line after it
    0x4444u, 0x3333u, // 2: patch_b's, the run starting in the line before
    0x6666u, 0x7777u, // 3: patch_c's, the stores reaching the lines on either side
    0x0888u, 0x0999u, // 4: patch_d's, the base moving from the line before into it
    0x11223344u,      // 5: the word at -64
    0x44443344u,      //    -60: a halfword and two bytes
    0x11223344u,      //    -4
    0x00003344u,      //    0: a halfword into zeros
    0x11223344u,      //    +60
    0x0777u,          // 6: the copied function
    0x5555u,          //    the one written beside it afterwards
    0x5A5A1234u,      // 7: the RAM word the ROM store left alone
    0x600DF00Du,      //    the word stored through the uncached mirror
    0x1357u,          // 8: the run's first word
    0x2000u,          //    the filtered value, stored
    0x1357u,          //    the word after it
};
inline constexpr size_t kStoreRunsExpectedOutCount = sizeof kStoreRunsExpectedOut / sizeof kStoreRunsExpectedOut[0];
inline constexpr uint32_t kStoreRunsExpected = vdz_guest_fold_rotl5(kStoreRunsExpectedOut, kStoreRunsExpectedOutCount);

// branches: the sum of the marks that the correct paths add.
//   blocks 1-24 (BEQ/BNE/BLEZ/BGTZ/BLTZ/BGEZ), delay slots: 1+2+...+24 = 300;
//     fall-throughs of the not-taken ones (2 5 10 11 14 15 16 19 20 23 24,
//     sum 159): 159 << 8 = 40704
//   25-28 (BLTZAL/BGEZAL): delay slots 106, fall-throughs of 26 and 28:
//     54 << 8 = 13824, two taken calls of sub_a: 2 * 0x1000 = 8192
//   29 JAL: 29 + 0x2000; 30 J: 30; 31 JR: 31; 32 JALR: 32 + 0x2000;
//     33 JALR into $t8: 33 + 0x4000
//   34, 35 loads in delay slots: 0x00050000 + 0x00600000
//   36: 36; 37 five loop passes: 5 * 1000
//   38 four loop passes, the last three adding the word loaded in the pass before: 3 * 0x00050000
//   39 four loop passes, each adding 39 and the word it loads: 4 * 39 + 4 * 0x00050000
//   40 three loop passes: 3 * 40
//   41 three loop passes, each adding 41, the last two the word loaded in the pass before:
//     3 * 41 + 2 * 0x00050000
// Total 0x00938C6C. Extra output 0 holds that sum, extra 1 the fault
// count (0); the result is the sum XOR the fault count rotated by 16.
inline constexpr uint32_t kBranchesExpected = 300 + (159u << 8) + 106 + (54u << 8) + 2 * 0x1000 + 29 + 0x2000 + 30 +
                                              31 + 32 + 0x2000 + 33 + 0x4000 + 0x00050000 + 0x00600000 + 36 + 5 * 1000 +
                                              3 * 0x00050000 + 4 * 39 + 4 * 0x00050000 + 3 * 40 +
                                              3 * 41 + 2 * 0x00050000;
static_assert(kBranchesExpected == 0x00938C6Cu);
inline constexpr uint32_t kBranchesExpectedOut[] = {kBranchesExpected, 0};
inline constexpr size_t kBranchesExpectedOutCount = 2;

// exceptions: three system calls through the guest vector (3 entries), then
// EnterCriticalSection twice with interrupts on (returns 1, then 0).
inline constexpr uint32_t kExceptionsExpectedOut[] = {3, 0x401};
inline constexpr size_t kExceptionsExpectedOutCount = 2;
inline constexpr uint32_t kExceptionsExpected = 3 * 100 + 1 * 10 + 0;

// timer_irq: root counter 2 interrupts the main loop three times.
inline constexpr uint32_t kTimerIrqExpectedOut[] = {3};
inline constexpr size_t kTimerIrqExpectedOutCount = 1;
inline constexpr uint32_t kTimerIrqExpected = 3;

// vblank_wait: the main loop polls until the VBlank handler has counted eight.
inline constexpr uint32_t kVblankWaitExpected = 8;

struct GuestExpectedOut {
    std::string_view name;
    const uint32_t* words;
    size_t count;
};

inline constexpr GuestExpectedOut kGuestExpectedOuts[] = {
    {"muldiv_edges", kMuldivEdgesExpectedOut, kMuldivEdgesExpectedOutCount},
    {"branches", kBranchesExpectedOut, kBranchesExpectedOutCount},
    {"exceptions", kExceptionsExpectedOut, kExceptionsExpectedOutCount},
    {"timer_irq", kTimerIrqExpectedOut, kTimerIrqExpectedOutCount},
    {"store_runs", kStoreRunsExpectedOut, kStoreRunsExpectedOutCount},
};
