// What a slow-path load costs the guest clock in each access-cost model, and which part
// of it the device sees before its register is read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter/timed_loads.h"
#include "machine/memory/bus.h"
#include "machine/memory/io_ports.h"

namespace {

constexpr uint32_t kSpu = 0x1F801C00u;
constexpr uint32_t kCdrom = 0x1F801800u;

// Cycle count when the register was read.
uint64_t g_read_at = 0;
uint32_t record_read(uint32_t) {
    g_read_at = psx_get_cycle_count();
    return 0;
}

class TimedLoads : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_spu_ = psx::io_port_at(kSpu);
        saved_cdrom_ = psx::io_port_at(kCdrom);
        psx::io_attach({"recording spu", 0x1F801C00u, 0x1F801FFFu, record_read, record_read, record_read, nullptr, nullptr, nullptr, nullptr});
        psx::io_attach({"recording cd-rom", 0x1F801800u, 0x1F80180Fu, record_read, record_read, record_read, nullptr, nullptr, nullptr, nullptr});
        psx_memory_reset();
        psx_cycles_reset_for_boot();
        psx_cpu_state_init(&ctx);
        unsetenv("PSX_MMIO_WAIT");
        unsetenv("PSX_LOAD_DELAY");
        psx::timed_loads_reread_switches_for_tests();
    }
    void TearDown() override {
        if (saved_spu_) psx::io_attach(*saved_spu_);
        if (saved_cdrom_) psx::io_attach(*saved_cdrom_);
        unsetenv("PSX_MMIO_WAIT");
        unsetenv("PSX_LOAD_DELAY");
        psx::timed_loads_reread_switches_for_tests();
    }

    CPUState ctx{};
    const psx::IoPort* saved_spu_ = nullptr;
    const psx::IoPort* saved_cdrom_ = nullptr;
};

enum Model { kDefault, kSource };

TEST_F(TimedLoads, SlowPathCostsInBothModels) {
    const struct {
        const char* name;
        Model model;
        const char* mmio_wait; // PSX_MMIO_WAIT, null when unset
        uint32_t addr, width;
        uint8_t pending; // target of the load before, 32 for none outstanding
        uint64_t before_read, total;
        uint32_t credit;
    } cases[] = {
        // base 1 + SPU wait 36 + tail 2, the tail charged once the SPU has answered
        {"default, SPU word", kDefault, nullptr, kSpu, 4, 3, 37, 39, 38},
        {"default, SPU word, wait states off", kDefault, "0", kSpu, 4, 3, 1, 3, 2},
        {"default, SPU word, wait states \"00\" still off", kDefault, "00", kSpu, 4, 3, 1, 3, 2},
        {"default, SPU half", kDefault, nullptr, kSpu, 2, 3, 17, 19, 18},
        {"default, CD-ROM byte: 6 per byte", kDefault, nullptr, kCdrom, 1, 3, 7, 9, 8},
        {"default, no load outstanding adds 2", kDefault, nullptr, kSpu, 4, 32, 39, 41, 38},
        // base 1 + (40 - 2) with the 2 after the read
        {"source, SPU word", kSource, nullptr, kSpu, 4, 3, 37, 39, 38},
        {"source, SPU word, wait states off", kSource, "0", kSpu, 4, 3, 1, 3, 2},
        // the source model reads the switch as a number: "00" is off there too, "x" is 0 as well
        {"source, SPU word, wait states \"x\"", kSource, "x", kSpu, 4, 3, 1, 3, 2},
        {"source, SPU word, no load outstanding", kSource, nullptr, kSpu, 4, 32, 39, 41, 38},
        // CD-ROM reads catch the devices up: everything but the last 2 after the read
        {"source, CD-ROM byte", kSource, nullptr, kCdrom, 1, 3, 1, 9, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.mmio_wait) setenv("PSX_MMIO_WAIT", c.mmio_wait, 1);
        ctx.ld_timing_target = c.pending;
        ctx.ld_timing_credit = 0;
        const uint64_t start = psx_get_cycle_count();
        g_read_at = 0;
        if (c.model == kDefault)
            c.width == 4   ? psx_cyc_load_word_slow(&ctx, c.addr, 5, 0)
            : c.width == 2 ? psx_cyc_load_half_slow(&ctx, c.addr, 5, 0)
                           : psx_cyc_load_byte(&ctx, c.addr, 5, 0);
        else
            source_bus_load(&ctx, c.addr, 5, 0, c.width, 0, 0);
        EXPECT_EQ(g_read_at - start, c.before_read);
        EXPECT_EQ(psx_get_cycle_count() - start, c.total);
        EXPECT_EQ(ctx.ld_timing_credit, c.credit);
        EXPECT_EQ(ctx.ld_timing_target, 5);
        TearDown();
    }
}

TEST_F(TimedLoads, RamAndScratchpadInTheDefaultModel) {
    const struct {
        const char* name;
        uint32_t addr;
        uint64_t total;
        uint32_t credit;
    } cases[] = {
        {"RAM word: base 1 plus 7", 0x80001000u, 8, 5},
        {"scratchpad: the base cycle only", 0x1F800010u, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const uint64_t start = psx_get_cycle_count();
        psx_cyc_load_word_slow(&ctx, c.addr, 7, 0);
        EXPECT_EQ(psx_get_cycle_count() - start, c.total);
        EXPECT_EQ(ctx.ld_timing_credit, c.credit);
        EXPECT_EQ(ctx.ld_timing_target, 7);
    }
}

// Byte loads from RAM are the runtime's in compiled code and the interpreter alike: the
// base cycle, 3 wait cycles and the tail of 2 (plus 2 with no load outstanding), whatever
// state the clock's batch is in, at every address that reaches RAM.
TEST_F(TimedLoads, RamByteLoadsInEveryClockState) {
    enum Batch { kClosed, kOpen, kAtItsLimit };
    const struct {
        const char* name;
        uint32_t addr;
        Batch batch;
        uint8_t pending;      // target of the load before, 32 for none outstanding
        uint8_t base_credit;  // credit of the selected slot, which absorbs the base cycle
        uint64_t total;
    } cases[] = {
        {"kseg0, no batch open", 0x80001000u, kClosed, 32, 0, 8},
        {"kseg0, batch open", 0x80001000u, kOpen, 32, 0, 8},
        {"kseg0, batch at its limit", 0x80001000u, kAtItsLimit, 32, 0, 8},
        {"a load outstanding: no extra 2", 0x80001000u, kOpen, 3, 0, 6},
        {"base cycle absorbed by a credit", 0x80001000u, kOpen, 32, 1, 7},
        {"base absorbed, batch closed", 0x80001000u, kClosed, 3, 2, 5},
        {"kseg1", 0xA0001000u, kOpen, 32, 0, 8},
        {"kuseg", 0x00001000u, kOpen, 32, 0, 8},
        {"2 MB mirror", 0x80201000u, kOpen, 32, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_psx_ram[0x1000] = 0xA5;
        psx_next_service_cycle = psx_cycle_count + (c.batch == kAtItsLimit ? 4 : 1000);
        if (c.batch != kClosed) psx_cyc_batched_charge(2);
        ctx.ld_timing_target = c.pending;
        ctx.ld_credit_sel = 4;
        ctx.ld_credit[4] = c.base_credit;
        const uint64_t start = psx_get_cycle_count();
        EXPECT_EQ(psx_cyc_load_byte(&ctx, c.addr, 5, 0) & 0xFFu, 0xA5u);
        EXPECT_EQ(psx_get_cycle_count() - start, c.total);
        EXPECT_EQ(ctx.ld_timing_credit, 5u);
        EXPECT_EQ(ctx.ld_timing_target, 5);
        EXPECT_EQ(ctx.ld_credit_sel, 0);
        TearDown();
    }
}

TEST_F(TimedLoads, LoadTimingOffChargesNothing) {
    setenv("PSX_LOAD_DELAY", "0", 1);
    psx::timed_loads_reread_switches_for_tests();
    const uint64_t start = psx_get_cycle_count();
    psx_cyc_load_word_slow(&ctx, kSpu, 5, 0);
    psx_cyc_load_byte(&ctx, 0x80001000u, 5, 0);
    source_bus_load(&ctx, kSpu, 5, 0, 4, 0, 0);
    EXPECT_EQ(psx_get_cycle_count() - start, 0u);
}

TEST_F(TimedLoads, APendingCreditForTheSameRegisterGoesToEntryZero) {
    ctx.ld_timing_target = 9;
    ctx.ld_timing_credit = 4;
    psx_cyc_load_word_slow(&ctx, 0x80001000u, 9, 0);
    EXPECT_EQ(ctx.ld_credit[0], 0u); // committed there, then spent by the read's own clear
    EXPECT_EQ(ctx.ld_last_target, 0);
    ctx.ld_timing_target = 9;
    ctx.ld_timing_credit = 4;
    psx_cyc_load_word_slow(&ctx, 0x80001000u, 6, 0);
    EXPECT_EQ(ctx.ld_last_target, 9);
}

} // namespace
