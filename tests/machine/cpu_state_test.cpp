/*
 * Checks that a CPU context survives being written to its fixed-size byte section and read back,
 * and that the reader refuses bad sections. One helper fills a context with telling values, which
 * the tests write out and read into a second, freshly initialised context. That initialisation
 * must come first, because the bus function pointers do not travel in the section. A refused
 * section must return 0 and leave the target exactly as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "savestate/slots/savestate_services.h"

namespace {

// Register values carry their index, so a swapped or shifted register shows up in a comparison.
// The small load fields must stay within what the reader accepts: 32 passes for ld_last_target, 33
// is refused.
CPUState filled_state() {
    CPUState s;
    psx_cpu_state_init(&s);
    for (int i = 1; i < 32; ++i) s.gpr[i] = 0x01010101u * i;
    s.pc = 0x80012340;
    s.hi = 0xDEADBEEF;
    s.lo = 0xCAFEF00D;
    for (int i = 0; i < 32; ++i) {
        s.cop0[i] = 0xC0000000u + i;
        s.gte_data[i] = 0xD0000000u + i;
        s.gte_ctrl[i] = 0xE0000000u + i;
    }
    s.muldiv_ready_cycle = 0x1122334455667788ull;
    s.gte_ready_cycle = 0x99AABBCCDDEEFF00ull;
    for (int i = 0; i < 33; ++i) s.ld_credit[i] = (uint8_t)(i * 3);
    s.ld_credit_sel = 7;
    s.ld_last_target = 32;
    s.ld_timing_target = 5;
    s.ld_timing_credit = 5;
    s.load_delay_reg = 5;
    s.load_delay_value = 0x12345678;
    s.load_delay_stage = 1;
    return s;
}

TEST(CpuState, FreshContextHasNoOutstandingLoadAndTheBusInstalled) {
    CPUState s;
    // Dirty memory first, so a checked field that init forgets cannot pass by happening to be
    // zero.
    std::memset(&s, 0xAB, sizeof s);
    psx_cpu_state_init(&s);
    for (uint32_t r : s.gpr) EXPECT_EQ(r, 0u);
    EXPECT_EQ(s.ld_timing_target, 32);
    EXPECT_EQ(s.load_delay_reg, 0u);
    EXPECT_EQ(s.read_word, &psx_read_word);
    EXPECT_EQ(s.write_word, &psx_write_word);
    EXPECT_EQ(s.read_half, &psx_read_half);
    EXPECT_EQ(s.write_half, &psx_write_half);
    EXPECT_EQ(s.read_byte, &psx_read_byte);
    EXPECT_EQ(s.write_byte, &psx_write_byte);
}

TEST(CpuState, SectionRoundTripsEveryFieldButTheBus) {
    CPUState a = filled_state();
    uint8_t buf[PSX_CPU_SECTION_SIZE];
    psx_cpu_section_write(&a, buf);

    // Spot-check the documented little-endian offsets.
    EXPECT_EQ(buf[128], 0x40); // pc low byte
    // Offsets follow from the sizes before them: 32 registers of 4 bytes put pc at 128, and 524
    // plus two 8-byte counters plus 33 credit bytes gives 573.
    EXPECT_EQ(buf[524], 0x88); // muldiv_ready_cycle low byte
    EXPECT_EQ(buf[573], 7);    // ld_credit_sel
    EXPECT_EQ(buf[588], 1);    // load_delay_stage

    CPUState b;
    psx_cpu_state_init(&b);
    ASSERT_EQ(cpu_state_wire_read(&b, buf, sizeof buf), 1);
    // Compared in two ranges, before and after the bus function pointers, which the section does
    // not carry.
    EXPECT_EQ(std::memcmp(&a, &b, offsetof(CPUState, read_word)), 0);
    EXPECT_EQ(std::memcmp(&a.muldiv_ready_cycle, &b.muldiv_ready_cycle,
                          sizeof(CPUState) - offsetof(CPUState, muldiv_ready_cycle)),
              0);
    EXPECT_EQ(b.read_word, &psx_read_word);
}

struct BadSection {
    const char* name;
    size_t size;
    size_t offset; // byte to poke
    uint8_t value;
};

class CpuSectionRefusal : public ::testing::TestWithParam<BadSection> {};

TEST_P(CpuSectionRefusal, LeavesTheContextUntouched) {
    const auto& p = GetParam();
    CPUState a = filled_state();
    // Eight spare bytes let the 593-byte case name a size the buffer really holds. Offset 9999
    // lies past the end, so the length cases poke nothing.
    std::vector<uint8_t> buf(PSX_CPU_SECTION_SIZE + 8);
    psx_cpu_section_write(&a, buf.data());
    if (p.offset < buf.size()) buf[p.offset] = p.value;
    if (p.offset == 580) { // load_delay_reg 0 with stage 1
        buf[580] = 0;
        buf[588] = 1;
    }
    CPUState b;
    psx_cpu_state_init(&b);
    CPUState before = b;
    EXPECT_EQ(psx_cpu_section_read(&b, buf.data(), p.size), 0) << p.name;
    EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CpuSectionRefusal,
                         ::testing::Values(BadSection{"short", 591, 9999, 0}, BadSection{"long", 593, 9999, 0},
                                           BadSection{"credit_sel_33", 592, 573, 33},
                                           BadSection{"last_target_33", 592, 574, 33},
                                           BadSection{"timing_target_33", 592, 575, 33},
                                           BadSection{"delay_reg_32", 592, 580, 32}, BadSection{"stage_2", 592, 588, 2},
                                           BadSection{"stage_without_reg", 592, 580, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CpuState, RestoredPendingLoadIsKept) {
    CPUState a = filled_state();
    uint8_t buf[PSX_CPU_SECTION_SIZE];
    psx_cpu_section_write(&a, buf);
    CPUState b;
    psx_cpu_state_init(&b);
    ASSERT_EQ(psx_cpu_section_read(&b, buf, sizeof buf), 1);
    EXPECT_EQ(b.load_delay_reg, 5u);
    EXPECT_EQ(b.load_delay_value, 0x12345678u);
    EXPECT_EQ(b.load_delay_stage, 1u);
}

} // namespace
