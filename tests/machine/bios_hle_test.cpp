/*
 * Drives the high-level versions of the PS1 kernel's event calls, the boot skip and the ring that
 * records calls, through the same hook the compiled BIOS uses. The fixture resets the machine,
 * places an event table in guest RAM and turns both features on; a test then fires the hook and
 * reads back the result register, guest memory, the cycle count or the ring. Anchors, hook, cycle
 * scale and the game-started flag are process-wide, so SetUp sets them and TearDown puts them
 * back. The planning test at the end needs no machine, as it only maps requests to decisions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codegen/bios/bios_registry.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/bios_hle.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"

namespace {

constexpr uint32_t kTable = 0x80100000u;
constexpr uint32_t kDeliverRet = 0x80000F40u;
// A physical address, without segment bits; the boot skip test reaches it both in this form and as
// 0x80030000.
constexpr uint32_t kShell = 0x00030000u;
constexpr uint32_t kHandler = 0x80002000u;
// The low half, 0x3000, is below 0x8000, so the signed offset of lw and sw stays positive and lui
// can load the high half unchanged.
constexpr uint32_t kMarker = 0x80003000u;
// Not word aligned and not the address of code here: it serves only to be recognised when $ra or a
// ring entry is read back.
constexpr uint32_t kCallerRa = 0x80040123u;
constexpr uint32_t kClass = 0xF0000003u;
constexpr uint32_t kSpec = 0x0004u;

// Function numbers in the B0 table. 0x0A is left out because the hook does not take it; a test
// below shows that it is only recorded.
enum : uint32_t { kDeliver = 7, kOpen = 8, kClose = 9, kTest = 0x0B, kEnable = 0x0C, kDisable = 0x0D };

class BiosHleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        psx::bios_hle_ring_reset_for_tests();
        fntrace_restore_game_started(0);
        psx_guest_cycle_scale_set(1);
        // The anchors must be in place before psx_bios_hle_configure, which leaves a feature off
        // when its anchor is 0.
        psx_bios_image.deliver_event_ret = kDeliverRet;
        psx_bios_image.shell_entry_phys = kShell;
        psx_bios_hle_configure(1, 1);
        set_table(kTable, 4 * 28);
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr); // it points into this fixture's context
        psx_guest_cycle_scale_set(1);
        fntrace_restore_game_started(0);
        psx_bios_image.deliver_event_ret = 0;
        psx_bios_image.shell_entry_phys = 0;
        psx_bios_hle_configure(0, 0);
    }

    // The kernel keeps the event table's address at 0x120 and its size in bytes, not in blocks, at
    // 0x124; both are written through the uncached mirror of RAM.
    void set_table(uint32_t addr, uint32_t size) {
        psx_write_word(0xA0000120u, addr);
        psx_write_word(0xA0000124u, size);
    }
    // Address of a field in a 28-byte block: class at 0, status at 4, spec at 8, mode at 12,
    // handler at 16. For evcb(2, 4) that is 0x80100000 + 56 + 4 = 0x8010003C. The base is kTable
    // even when set_table was given another address.
    static uint32_t evcb(uint32_t i, uint32_t field) { return kTable + 28 * i + field; }
    // Status is 0 for a free block, 0x1000 for disabled, 0x2000 for enabled and 0x4000 for ready.
    static void put_evcb(uint32_t i, uint32_t cls, uint32_t status, uint32_t spec, uint32_t mode, uint32_t handler) {
        psx_write_word(evcb(i, 0), cls);
        psx_write_word(evcb(i, 4), status);
        psx_write_word(evcb(i, 8), spec);
        psx_write_word(evcb(i, 12), mode);
        psx_write_word(evcb(i, 16), handler);
    }

    // One table call the way the compiled BIOS makes it; handled tells whether the hook took it.
    uint32_t call(uint32_t site, uint32_t fn, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0,
                  int* handled = nullptr) {
        // The kernel's calling convention: the function number in $t1, the arguments in $a0 to $a3
        // and the return address in $ra.
        ctx.gpr[9] = fn;
        ctx.gpr[4] = a0;
        ctx.gpr[5] = a1;
        ctx.gpr[6] = a2;
        ctx.gpr[7] = a3;
        ctx.gpr[31] = kCallerRa;
        // A marker in $v0: if it is still there afterwards, the hook has written no result.
        ctx.gpr[2] = 0xCCCCCCCCu;
        // With both features off there is no hook at all, which counts as a call left to the BIOS.
        const int h = g_psx_bios_hle_hook ? g_psx_bios_hle_hook(&ctx, site) : 0;
        if (handled) *handled = h;
        return ctx.gpr[2];
    }
    uint64_t cost_of(uint32_t fn, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0,
                     uint32_t* result = nullptr) {
        // Cycles still held in the batch are flushed first, so that they are not charged to the
        // call being measured.
        psx_cyc_batch_flush();
        const uint64_t before = psx_get_cycle_count();
        const uint32_t r = call(0xB0, fn, a0, a1, a2, a3);
        if (result) *result = r;
        return psx_get_cycle_count() - before;
    }

    CPUState ctx;
};

TEST_F(BiosHleTest, OpenEventTakesTheFirstFreeBlockOrReportsAFullTable) {
    struct Case {
        uint32_t entries;
        uint32_t first_free; // == entries: none
    } cases[] = {{1, 1}, {4, 4}, {16, 16}, {4, 0}, {4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, first free " << c.first_free);
        set_table(kTable, c.entries * 28);
        // Blocks before first_free are in use and those from it on are free, so taking any but the
        // lowest free block would show in the handle.
        for (uint32_t i = 0; i < c.entries; ++i) put_evcb(i, 0, i < c.first_free ? 0x2000 : 0, 0, 0, 0);
        uint32_t result = 0;
        const uint64_t cost = cost_of(kOpen, kClass, kSpec, 0x2000, 0, &result);
        if (c.first_free == c.entries) {
            // A full table costs a scan of every block: 16 entries give 6 * 16 + 40 = 136 cycles.
            EXPECT_EQ(result, 0xFFFFFFFFu);
            EXPECT_EQ(cost, 6u * c.entries + 40);
        } else {
            // The handle is 0xF1000000 with the block's index in the low bits. The scan stops at
            // the block it takes, so index 2 costs 6 * 3 + 40 = 58 cycles.
            EXPECT_EQ(result, 0xF1000000u | c.first_free);
            EXPECT_EQ(cost, 6u * (c.first_free + 1) + 40);
            EXPECT_EQ(psx_read_word(evcb(c.first_free, 0)), kClass);
            EXPECT_EQ(psx_read_word(evcb(c.first_free, 4)), 0x1000u) << "opened disabled";
            EXPECT_EQ(psx_read_word(evcb(c.first_free, 8)), kSpec);
            EXPECT_EQ(psx_read_word(evcb(c.first_free, 12)), 0x2000u);
        }
    }
}

TEST_F(BiosHleTest, DeliverEventCallsHandlersAndMarksTheOthersReady) {
    // Handler: *kMarker += 1; return.
    const uint32_t code[] = {mips::lui(8, kMarker >> 16),
                             mips::lw(9, kMarker & 0xFFFF, 8),
                             mips::nop(),
                             mips::addiu(9, 9, 1),
                             mips::sw(9, kMarker & 0xFFFF, 8),
                             mips::jr(31),
                             mips::nop()};
    for (size_t i = 0; i < sizeof code / sizeof code[0]; ++i) psx_write_word(kHandler + 4 * (uint32_t)i, code[i]);
    // The handler consists of words just written to RAM, so its range is marked executable before
    // the delivery calls it.
    dirty_ram_mark_executable_range(kHandler, sizeof code);
    psx_write_word(kMarker, 0);

    put_evcb(0, kClass, 0x2000, kSpec, 0x1000, kHandler); // handler mode
    put_evcb(1, kClass, 0x2000, kSpec, 0x2000, 0);        // mark mode
    put_evcb(2, kClass, 0x1000, kSpec, 0x2000, 0);        // disabled: left alone
    put_evcb(3, kClass, 0x2000, kSpec + 1, 0x2000, 0);    // other spec: left alone

    uint32_t result = 1;
    const uint64_t cost = cost_of(kDeliver, kClass, kSpec, 0, 0, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(psx_read_word(kMarker), 1u) << "the handler ran once";
    // A lower bound only: four blocks at 12 cycles plus 36 make 84, and the handler's own
    // instructions come on top.
    EXPECT_GE(cost, 12u * 4 + 36);
    EXPECT_EQ(ctx.gpr[31], kCallerRa) << "the caller's return address survives the handler";
    EXPECT_EQ(psx_read_word(evcb(0, 4)), 0x2000u);
    EXPECT_EQ(psx_read_word(evcb(1, 4)), 0x4000u);
    EXPECT_EQ(psx_read_word(evcb(2, 4)), 0x1000u);
    EXPECT_EQ(psx_read_word(evcb(3, 4)), 0x2000u);

    // Block 1 was marked ready by the delivery. The first TestEvent returns 1 and sets it back to
    // enabled, so the second finds nothing.
    EXPECT_EQ(call(0xB0, kTest, 0xF1000001u), 1u);
    EXPECT_EQ(call(0xB0, kTest, 0xF1000001u), 0u) << "TestEvent consumes the ready state";
    EXPECT_EQ(psx_read_word(evcb(1, 4)), 0x2000u);
}

TEST_F(BiosHleTest, SimpleEventFunctionsSetStatusAndCost) {
    struct Case {
        const char* name;
        uint32_t fn;
        uint32_t status_before;
        uint32_t status_after;
        uint32_t result;
        uint32_t cost;
    } cases[] = {
        {"CloseEvent", kClose, 0x2000, 0, 1, 36},
        {"TestEvent ready", kTest, 0x4000, 0x2000, 1, 40},
        {"TestEvent not ready", kTest, 0x2000, 0x2000, 0, 40},
        {"EnableEvent", kEnable, 0x1000, 0x2000, 1, 40},
        {"EnableEvent on a free block", kEnable, 0, 0, 1, 40},
        {"DisableEvent", kDisable, 0x4000, 0x1000, 1, 40},
        {"DisableEvent on a free block", kDisable, 0, 0, 1, 40},
    };
    // Enabling or disabling a free block still returns 1 but leaves its status at 0, so a closed
    // event cannot come back to life through a stale handle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_evcb(2, kClass, c.status_before, kSpec, 0x2000, 0);
        uint32_t result = 0;
        EXPECT_EQ(cost_of(c.fn, 0xF1000002u, 0, 0, 0, &result), c.cost);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(psx_read_word(evcb(2, 4)), c.status_after);
    }
}

TEST_F(BiosHleTest, CostsGoThroughTheGuestCycleScale) {
    // All four blocks are in use, which makes the scan run to the end and fixes the unscaled cost
    // at 64.
    for (uint32_t i = 0; i < 4; ++i) put_evcb(i, 0, 0x2000, 0, 0, 0);
    psx_guest_cycle_scale_set(2);
    EXPECT_EQ(cost_of(kOpen), 32u); // (6 * 4 + 40) / 2
}

// A table must have a non-zero address and room for one block, hence 27 bytes fail and 28 pass.
// The upper limit is 4096 blocks: 0x1C000 / 28 = 4096, so 27 spare bytes are still accepted, while
// 28 would make a 4097th block.
TEST_F(BiosHleTest, UnusableTablesLeaveEveryCallToTheBios) {
    struct Case {
        uint32_t address;
        uint32_t size;
        bool handled;
    } cases[] = {
        {kTable, 27, false}, {kTable, 0x1C000 + 28, false}, {0, 4 * 28, false},
        {kTable, 28, true},  {kTable, 0x1C000 + 27, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " size " << c.size);
        set_table(c.address, c.size);
        put_evcb(0, kClass, 0x1000, kSpec, 0x2000, 0);
        int handled = -1;
        const uint32_t v0 = call(0xB0, kEnable, 0xF1000000u, 0, 0, 0, &handled);
        EXPECT_EQ(handled, c.handled ? 1 : 0);
        EXPECT_EQ(v0, c.handled ? 1u : 0xCCCCCCCCu) << "a call left to the BIOS keeps its registers";
        const PsxHleRingEntry* e = psx_hle_ring_entry(psx_hle_ring_seq() - 1); // repeats fold
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, c.handled ? PSX_HLE_KIND_HANDLED : PSX_HLE_KIND_PASSED);
        EXPECT_EQ(e->site, 0xB0u);
    }
}

TEST_F(BiosHleTest, OtherTablesAndFunctionsAreOnlyRecorded) {
    struct Case {
        uint32_t site;
        uint32_t fn;
    } cases[] = {{0xA0, 0x3F}, {0xC0, 0x07}, {0xB0, 0x0A}, {0xB0, 0x3D}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.site << ":" << c.fn);
        int handled = -1;
        // The sequence number before a call is the index the next new entry will get. The cases
        // differ in site or function, so none folds into an earlier entry.
        const uint64_t seq = psx_hle_ring_seq();
        call(c.site, c.fn, 1, 2, 3, 4, &handled);
        EXPECT_EQ(handled, 0);
        const PsxHleRingEntry* e = psx_hle_ring_entry(seq);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->site, c.site);
        EXPECT_EQ(e->function, c.fn);
        EXPECT_EQ(e->kind, PSX_HLE_KIND_PASSED);
        EXPECT_EQ(e->a[3], 4u);
        EXPECT_EQ(e->ra, kCallerRa);
    }
}

TEST_F(BiosHleTest, BootSkipFiresOnceAndNeverAfterTheGameStarted) {
    int handled = -1;
    // The address carries segment bits, yet it matches the physical anchor, and the ring stores
    // the physical form.
    EXPECT_EQ(call(0x80000000u | kShell, 0, 0, 0, 0, 0, &handled), 0u);
    EXPECT_EQ(handled, 1);
    const PsxHleRingEntry* e = psx_hle_ring_entry(psx_hle_ring_seq() - 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, PSX_HLE_KIND_BOOT_SKIP);
    EXPECT_EQ(e->site, kShell);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 1);

    call(kShell, 0, 0, 0, 0, 0, &handled);
    EXPECT_EQ(handled, 0) << "at most once per configuration";

    // Configuring again re-arms the skip, so the refusal that follows comes from the started game
    // and not from the earlier use.
    psx_bios_hle_configure(1, 1);
    fntrace_restore_game_started(1);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 0);
    call(kShell, 0, 0, 0, 0, 0, &handled);
    EXPECT_EQ(handled, 0) << "the game's own code is running";
    call(kShell + 4, 0, 0, 0, 0, 0, &handled);
    EXPECT_EQ(handled, 0);
}

TEST_F(BiosHleTest, RepeatedCallsFoldIntoOneRingEntry) {
    const uint64_t start = psx_hle_ring_seq();
    for (int i = 0; i < 5; ++i) {
        psx_advance_cycles(10);
        call(0xA0, 0x44, 1, 2, 3, 4);
    }
    // Five equal calls 10 cycles apart make one entry; from the first to the last are four steps,
    // hence the 40 cycles below.
    ASSERT_EQ(psx_hle_ring_seq(), start + 1);
    const PsxHleRingEntry* e = psx_hle_ring_entry(start);
    EXPECT_EQ(e->repeat, 5u);
    EXPECT_EQ(e->last_cycle - e->first_cycle, 40u);

    call(0xA0, 0x44, 1, 2, 3, 5); // one register differs
    EXPECT_EQ(psx_hle_ring_seq(), start + 2);
    call(0xA0, 0x44, 1, 2, 3, 4); // within the last eight: folds into the older entry
    EXPECT_EQ(psx_hle_ring_seq(), start + 2);
    EXPECT_EQ(e->repeat, 6u);

    // Six new entries follow the two already there, which makes e the eighth newest. Folding
    // raises its count but does not move it forward, so one more new entry puts it out of reach.
    for (uint32_t k = 0; k < 6; ++k) call(0xC0, k);
    call(0xA0, 0x44, 1, 2, 3, 4); // the eighth newest still folds
    EXPECT_EQ(psx_hle_ring_seq(), start + 8);
    EXPECT_EQ(e->repeat, 7u);
    call(0xC0, 6);
    call(0xA0, 0x44, 1, 2, 3, 4); // the ninth newest is out of reach
    EXPECT_EQ(psx_hle_ring_seq(), start + 10);

    // The sequence number names the entry still to be written, so looking it up gives null.
    EXPECT_EQ(psx_hle_ring_entry(psx_hle_ring_seq()), nullptr);
}

TEST_F(BiosHleTest, RingKeepsTheLast16384Entries) {
    // Each call has its own function number, so none folds. With 16394 entries in 16384 places,
    // entries 0 to 9 are overwritten and 10 is the oldest left.
    for (uint32_t k = 0; k < PSX_HLE_RING_SIZE + 10; ++k) call(0xC0, k);
    const uint64_t n = psx_hle_ring_seq();
    EXPECT_EQ(n, PSX_HLE_RING_SIZE + 10u);
    EXPECT_EQ(psx_hle_ring_entry(9), nullptr) << "overwritten";
    const PsxHleRingEntry* e = psx_hle_ring_entry(10);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->function, 10u);
    EXPECT_EQ(psx_hle_ring_entry(n - 1)->function, PSX_HLE_RING_SIZE + 9u);
}

TEST_F(BiosHleTest, FeaturesNeedTheirImageAnchors) {
    struct Case {
        uint32_t deliver_ret, shell;
        int events, skip;
        int want_events, want_skip;
        const char* name;
    } cases[] = {
        {kDeliverRet, kShell, 1, 1, 1, 1, "HLE (LLE fallback)"},
        {0, kShell, 1, 1, 0, 1, "LLE (ravedailed BIOS)"},
        {kDeliverRet, 0, 1, 1, 1, 0, "HLE (LLE fallback)"},
        {kDeliverRet, kShell, 0, 0, 0, 0, "LLE (ravedailed BIOS)"},
    };
    for (const Case& c : cases) {
        // Each row sets the anchors and then configures again, since the configure call is what
        // applies them. The backend name follows the events alone: with only the skip on it still
        // reads LLE, although the hook is installed.
        psx_bios_image.deliver_event_ret = c.deliver_ret;
        psx_bios_image.shell_entry_phys = c.shell;
        psx_bios_hle_configure(c.events, c.skip);
        EXPECT_EQ(psx_bios_hle_enabled(), c.want_events);
        EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), c.want_skip);
        EXPECT_EQ(g_psx_bios_hle_hook != nullptr, c.want_events || c.want_skip);
        EXPECT_STREQ(psx_bios_hle_backend_name(), c.name);
    }
}

// The skip is wanted when it is required, or when events are requested and the intro is not kept.
// A feature counts as unavailable only if it was wanted and its anchor is absent; a skip that is
// not allowed is simply off.
TEST(BiosHlePlan, DecidesFromRequestsAndAnchors) {
    struct Case {
        PsxBiosHlePlanInput in; // events, keep intro, skip required, DeliverEvent anchor, shell anchor, allowed
        PsxBiosHlePlan want;    // events on, skip on, events unavailable, skip unavailable
    } cases[] = {
        {{1, 0, 0, 1, 1, 1}, {1, 1, 0, 0}}, {{1, 1, 0, 1, 1, 1}, {1, 0, 0, 0}}, // keep the intro
        {{1, 1, 1, 1, 1, 1}, {1, 1, 0, 0}},                                     // ... unless the skip is required
        {{1, 0, 0, 0, 0, 1}, {0, 0, 1, 1}}, {{1, 0, 0, 1, 1, 0}, {1, 0, 0, 0}}, // skip not allowed
        {{0, 0, 1, 0, 1, 1}, {0, 1, 0, 0}}, {{0, 0, 1, 1, 0, 1}, {0, 0, 0, 1}}, {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starting from 9, a value no row expects, shows that the plan writes all four fields,
        // zeros included.
        PsxBiosHlePlan out{9, 9, 9, 9};
        psx_bios_hle_plan(&c.in, &out);
        SCOPED_TRACE(testing::Message() << c.in.events_requested << c.in.keep_intro << c.in.skip_required
                                        << c.in.has_deliver_event_anchor << c.in.has_shell_anchor
                                        << c.in.boot_skip_allowed);
        EXPECT_EQ(out.events_on, c.want.events_on);
        EXPECT_EQ(out.skip_on, c.want.skip_on);
        EXPECT_EQ(out.events_unavailable, c.want.events_unavailable);
        EXPECT_EQ(out.skip_unavailable, c.want.skip_unavailable);
    }
}

} // namespace
