// The R3000A's delayed load, run by the full interpreter and by the predecoded one through
// the dirty-RAM dispatch. The expected values are worked out by hand from the console's
// documented pipeline: a loaded value is not visible to the next instruction, a second
// load to the same register in that slot replaces the first, and a write by the slot
// instruction wins over the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"

using namespace mips;

namespace {

constexpr uint32_t kCode = 0x80020000;
constexpr uint32_t kData = 0x80030000;
constexpr uint32_t kWord0 = 0x44332211, kWord1 = 0x88776655; // at kData, kData + 4
constexpr uint32_t kOldR5 = 0x99, kOldR6 = 0x66;
constexpr uint32_t kEpc = 0x5A5A5A5A;

struct Expect {
    uint32_t reg;
    uint32_t value;
};
struct MemExpect {
    uint32_t addr;
    uint32_t value;
};
struct Case {
    const char* name;
    std::vector<uint32_t> code; // jr ra; nop follows
    std::vector<Expect> regs;
    std::vector<MemExpect> mem = {};
};

const Case kCases[] = {
    {"a use in the load's delay slot reads the old value, the next one the loaded value",
     {lw(5, 0, 4), addu(6, 5, 0), addu(7, 5, 0)},
     {{5, kWord0}, {6, kOldR5}, {7, kWord0}}},
    {"a branch in the load's delay slot compares the old value",
     {addiu(10, 0, (int16_t)kOldR5), lw(5, 0, 4), beq(5, 10, 2), nop(), addiu(8, 0, 1), addiu(9, 0, 1)},
     {{5, kWord0}, {8, 0}, {9, 1}}},
    {"two loads in a row to one register: the first is dropped, the second lands a slot later",
     {lw(5, 0, 4), lw(5, 4, 4), addu(7, 5, 0), addu(8, 5, 0)},
     {{5, kWord1}, {7, kOldR5}, {8, kWord1}}},
    {"loads to two registers: the first lands as the second goes in flight",
     {lw(5, 0, 4), lw(6, 4, 4), addu(7, 5, 6), addu(8, 6, 0)},
     {{7, kWord0 + kOldR6}, {8, kWord1}}},
    {"a write in the load's delay slot wins over the load",
     {lw(5, 0, 4), addiu(5, 0, 7), addu(7, 5, 0)},
     {{5, 7}, {7, 7}}},
    {"a write after the delay slot reads the loaded value", {lw(5, 0, 4), nop(), addiu(5, 5, 1)}, {{5, kWord0 + 1}}},
    // LWR at kData + 1 keeps rt's top byte (0 of 0x99): 0x00443322 in flight; LWL at kData + 4
    // merges byte 0x55 over it, not over the old register.
    {"LWL merges with LWR's value in flight and lands a slot later",
     {lwr(5, 1, 4), lwl(5, 4, 4), addu(7, 5, 0), addu(8, 5, 0)},
     {{5, 0x55443322}, {7, kOldR5}, {8, 0x55443322}}},
    {"a store in the load's delay slot stores the old value",
     {lw(5, 0, 4), sw(5, 8, 4), sw(5, 12, 4)},
     {{5, kWord0}},
     {{kData + 8, kOldR5}, {kData + 12, kWord0}}},
    {"a load in a branch's delay slot is not visible at the branch target",
     {beq(0, 0, 2), lw(5, 0, 4), addiu(8, 0, 1), addu(6, 5, 0), addu(7, 5, 0)},
     {{5, kWord0}, {6, kOldR5}, {7, kWord0}, {8, 0}}},
    {"MFC0 of EPC is delayed like a load",
     {mfc0(5, 14), addu(6, 5, 0), addu(7, 5, 0)},
     {{5, kEpc}, {6, kOldR5}, {7, kEpc}}},
    {"MFC2 with COP2 usable is delayed like a load",
     {addiu(9, 0, 0x1234), mtc2(9, 1), nop(), mfc2(5, 1), addu(6, 5, 0), addu(7, 5, 0)},
     {{5, 0x1234}, {6, kOldR5}, {7, 0x1234}}},
};

class LoadDelay : public ::testing::Test {
  protected:
    void TearDown() override {
        psx::predecode_set_enabled(true);
        memory_set_sr_ptr(nullptr);
    }

    // Runs a case as a guest function called through the dispatch, decoded or not.
    void run_case(const Case& c, bool predecoded) {
        vdz_test::reset_machine(&ctx);
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
        psx::predecode_set_enabled(predecoded);
        psx_write_word(kData, kWord0);
        psx_write_word(kData + 4, kWord1);
        std::vector<uint32_t> code = c.code;
        code.push_back(jr(31));
        code.push_back(nop());
        uint32_t at = kCode;
        for (uint32_t w : code) {
            psx_write_word(at, w);
            at += 4;
        }
        dirty_ram_mark_executable_range(kCode, (uint32_t)code.size() * 4);
        ctx.gpr[4] = kData;
        ctx.gpr[5] = kOldR5;
        ctx.gpr[6] = kOldR6;
        ctx.cop0[PSX_COP0_SR] = 1u << 30; // COP2 usable, interrupts off
        ctx.cop0[PSX_COP0_EPC] = kEpc;
        ctx.gpr[31] = vdz_test::kGuestReturnAddress;
        const uint64_t fast_before = psx::predecode_stats().fast;
        ASSERT_EQ(dirty_ram_dispatch(&ctx, kCode, vdz_test::kGuestReturnAddress), 1);
        ASSERT_EQ(ctx.pc, vdz_test::kGuestReturnAddress);
        ASSERT_EQ(g_interp_abort.flag, 0);
        if (predecoded) {
            EXPECT_GT(psx::predecode_stats().fast, fast_before) << "the decoded path did not run";
        }
        for (const Expect& e : c.regs) EXPECT_EQ(ctx.gpr[e.reg], e.value) << "r" << e.reg;
        for (const MemExpect& m : c.mem) EXPECT_EQ(psx_read_word(m.addr), m.value) << std::hex << m.addr;
        EXPECT_EQ(ctx.gpr[0], 0u);
    }

    CPUState ctx;
};

TEST_F(LoadDelay, EachCaseAsTheConsoleRunsItFullAndPredecoded) {
    for (const Case& c : kCases) {
        for (bool predecoded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (predecoded ? " (predecoded)" : " (full interpreter)"));
            run_case(c, predecoded);
        }
    }
}

} // namespace
