// The source-profile transfer rows: cycle counts worked by hand from the rows' rules (a
// start credit of 64 cycles, 128-cycle edges that add the cycles elapsed, per-word costs of
// 1, 8, 9 and 48 cycles, 7 per upload block and 10 or 15 per list node), the profile's exits,
// the model selection and the "SDB1" snapshot tail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/source/source_gpu_runtime.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/env_switches.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_ports.h"
#include "machine/dma/dma_source_model.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/step_boundary.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

constexpr uint32_t kDpcr = 0x1F8010F0, kDicr = 0x1F8010F4;
constexpr uint32_t madr(int ch) { return 0x1F801080u + 16u * ch; }
constexpr uint32_t bcr(int ch) { return madr(ch) + 4; }
constexpr uint32_t chcr(int ch) { return madr(ch) + 8; }
constexpr uint32_t kGpuUpload = 1, kGpuBoundedList = 2, kCd = 4, kOtc = 8, kSpu = 16;

struct Fake {
    std::vector<uint32_t> gp0, nodes, spu_in;
    int ll_ready = 1;
    uint32_t vram_words = 0x100000;
    std::vector<uint32_t> cd;
    size_t cd_pos = 0;
} g_fake;

class DmaSourceModelTest : public ::testing::Test {
  protected:
    CPUState ctx;
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        g_fake = Fake{};
        psx::DmaGpuPort gpu{};
        gpu.write_gp0 = [](uint32_t w) { g_fake.gp0.push_back(w); };
        gpu.set_gp0_linked_list_node = [](uint32_t a, uint32_t) { g_fake.nodes.push_back(a); };
        gpu.source_ll_ready = [] { return g_fake.ll_ready; };
        gpu.vram_upload_words = [] { return g_fake.vram_words; };
        psx::dma_attach_gpu(&gpu);
        psx::DmaCdromPort cd{};
        cd.ready = [] { return 1; };
        cd.read_word = [] { return g_fake.cd_pos < g_fake.cd.size() ? g_fake.cd[g_fake.cd_pos++] : 0u; };
        cd.sector_word_count = [] { return 512u; };
        psx::dma_attach_cdrom(&cd);
        psx::DmaSpuPort spu{};
        spu.write_word = [](uint32_t w) { g_fake.spu_in.push_back(w); };
        psx::dma_attach_spu(&spu);
        i_stat = 0;
        i_mask = 0;
    }
    void TearDown() override {
        psx::dma_attach_gpu(nullptr);
        psx::dma_attach_cdrom(nullptr);
        psx::dma_attach_spu(nullptr);
        psx::dma_select_models_for_tests(false, false);
    }
    static void select(uint32_t flags) {
        psx::dma_select_source_models_for_tests(false, flags);
        dma_write(kDpcr, 0x0FEDCBA9u);
    }
    static void start(int ch, uint32_t m, uint32_t b, uint32_t c) {
        dma_write(madr(ch), m);
        dma_write(bcr(ch), b);
        dma_write(chcr(ch), c);
    }
};

// A 512-word sector into RAM in sync mode 0 holds the CPU until it is in. Started at cycle
// 1000 with 64 cycles of credit, the row has 64 + (t - 1000) cycles by the edge t; the last
// word goes out once 511 x 9 = 4,599 are spent and credit is left, so t - 1000 >= 4,536:
// the first edge at or after 5,536 is 5,632. The record ends with MADR3 as written.
TEST_F(DmaSourceModelTest, ACdSectorCostsNineCyclesAWordAndHoldsTheCpuToTheEdgeItEnds) {
    select(kCd);
    for (uint32_t i = 0; i < 512; ++i) g_fake.cd.push_back(0xCD000000u + i);
    dma_write(kDicr, 0x00080000u);
    psx_cycle_count = 1000;
    start(3, 0x10000, 512, 0x11000000u);
    EXPECT_EQ(psx_get_cycle_count(), 5632u);
    EXPECT_EQ(g_fake.cd_pos, 512u);
    EXPECT_EQ(psx_read_word(0x10000), 0xCD000000u);
    EXPECT_EQ(psx_read_word(0x10000 + 511 * 4), 0xCD0001FFu);
    EXPECT_EQ(dma_read(chcr(3)) & 0x01000000u, 0u);
    EXPECT_EQ(dma_read(madr(3)), 0x10000u);
    EXPECT_EQ(dma_read(kDicr) & 0x08000000u, 0x08000000u) << "flag without the master bit";
    EXPECT_EQ(dma_source_transfer_active(), 0);
}

// With the cycle-timed GPU model on, the write that starts the same sector does not hold the
// CPU; the next CPU step boundary does, one cycle at a time, until the edge where the row
// ends (5,632 as above). In front of a COP2 instruction the boundary does not wait.
TEST_F(DmaSourceModelTest, UnderTheCycleTimedGpuTheStepBoundaryHoldsTheCpuToTheSameEdge) {
    constexpr uint32_t kPc = 0x80020000u;
    for (const bool cop2 : {false, true}) {
        SCOPED_TRACE(cop2 ? "COP2 instruction" : "NOP");
        TearDown();
        SetUp();
        psx::source_gpu::reset_for_tests();
        psx::step_boundary_reset_for_tests();
        g_psx_cpu_step_boundary_cb = nullptr;
        source_gpu_runtime_init();
        select(kCd);
        for (uint32_t i = 0; i < 512; ++i) g_fake.cd.push_back(0xCD000000u + i);
        psx_host_write_word(kPc, cop2 ? 0x4A000030u : 0u); // RTPS, or a NOP
        psx_cycle_count = 1000;
        start(3, 0x10000, 512, 0x11000000u);
        EXPECT_EQ(psx_get_cycle_count(), 1000u) << "the write itself does not wait";
        EXPECT_EQ(dma_cpu_source_halted(), 1);
        cpu_boundary_inner(&ctx, kPc, psx_get_cycle_count());
        psx_cyc_batch_flush();
        if (cop2) {
            EXPECT_EQ(psx_get_cycle_count(), 1000u);
            EXPECT_EQ(dma_cpu_source_halted(), 1);
        } else {
            EXPECT_EQ(psx_get_cycle_count(), 5632u);
            EXPECT_EQ(dma_cpu_source_halted(), 0);
            EXPECT_EQ(g_fake.cd_pos, 512u);
        }
        psx::source_gpu::reset_for_tests();
    }
}

// Sync mode 1 uploads of 4 blocks of 16 words, started at 1000: the start's 64 cycles pay
// 7 + 16, 7 + 16 and 7 + 11 (43 words); the edge 1024 adds 24: 5 words end block 3, then
// 7 + 12 (60 words); a GPU service point at 1100 serves that cycle itself: 76 more cycles,
// the last 4 words. Meanwhile CPU reads wait BS - 1 = 15.
TEST_F(DmaSourceModelTest, UploadBlocksPayTheirStartAndMakeCpuReadsWait) {
    select(kGpuUpload | kSpu);
    for (uint32_t i = 0; i < 64; ++i) psx_write_word(0x4000 + 4 * i, 0x600D0000u + i);
    psx_cycle_count = 1000;
    start(2, 0x4000, 0x00040010u, 0x01000201u);
    EXPECT_EQ(g_fake.gp0.size(), 43u);
    EXPECT_EQ(g_dma_cpu_read_wait, 15u);
    EXPECT_EQ(dma_cpu_read_penalty, 15u);
    EXPECT_EQ(dma_source_transfer_active_mask(), 1u << 2);
    dma_source_gpu_service_at(1024);
    EXPECT_EQ(g_fake.gp0.size(), 60u);
    dma_source_gpu_service_at(1100);
    ASSERT_EQ(g_fake.gp0.size(), 64u);
    EXPECT_EQ(g_fake.gp0.back(), 0x600D003Fu);
    EXPECT_EQ(dma_read(chcr(2)) & 0x01000000u, 0u);
    EXPECT_EQ(g_dma_cpu_read_wait, 0u);

    // BS 1000 caps the wait at 200.
    start(2, 0x4000, 0x00011000u | 1000u, 0x01000201u);
    EXPECT_EQ(g_dma_cpu_read_wait, 200u);
}

// The SPU row pays 48 cycles a word: the start sends two (64 -> 16 -> -32, the debt carries),
// the edge 128 adds 128 (-> 96): two more, down to 0.
TEST_F(DmaSourceModelTest, SpuWordsCostFortyEightCycles) {
    select(kGpuUpload | kSpu);
    psx_cycle_count = 0;
    start(4, 0x5000, 0x00010010u, 0x01000201u);
    EXPECT_EQ(g_fake.spu_in.size(), 2u);
    dma_source_gpu_service_at(128);
    EXPECT_EQ(g_fake.spu_in.size(), 4u);
}

// An ordering table of 4 entries from 0x100C down: each entry links to the one below and
// the last holds the end marker; 4 words fit in the start's credit.
TEST_F(DmaSourceModelTest, OrderingTableRowLinksEntriesDownward) {
    select(kOtc);
    dma_write(kDicr, 0x00400000u);
    psx_cycle_count = 1000;
    start(6, 0x100C, 4, 0x11000002u);
    EXPECT_EQ(psx_read_word(0x100C), 0x1008u);
    EXPECT_EQ(psx_read_word(0x1008), 0x1004u);
    EXPECT_EQ(psx_read_word(0x1004), 0x1000u);
    EXPECT_EQ(psx_read_word(0x1000), 0xFFFFFFu);
    EXPECT_EQ(dma_read(chcr(6)), 0x00000002u);
    EXPECT_EQ(dma_read(kDicr) & 0x40000000u, 0x40000000u);
}

// A start at 0x800000 or above ends on a bus error: DICR bit 15 and interrupt line 3.
TEST_F(DmaSourceModelTest, AnAddressAboveRamEndsOnABusError) {
    select(kOtc);
    start(6, 0x800000, 4, 0x11000002u);
    EXPECT_EQ(dma_read(kDicr) & 0x80008000u, 0x80008000u);
    EXPECT_EQ(i_stat & 8u, 8u);
    EXPECT_EQ(dma_read(chcr(6)) & 0x01000000u, 0u);
    EXPECT_EQ(dma_source_transfer_active(), 0);
}

// A bounded list: a node with one E1 word (15 + 1 cycles), then an empty end node (10).
TEST_F(DmaSourceModelTest, BoundedListSendsItsNodes) {
    select(kGpuBoundedList | kSpu);
    psx_write_word(0x2000, 0x01002100u);
    psx_write_word(0x2004, 0xE1000123u);
    psx_write_word(0x2100, 0x00FFFFFFu);
    start(2, 0x2000, 0, 0x01000401u);
    EXPECT_EQ(g_fake.gp0, std::vector<uint32_t>{0xE1000123u});
    EXPECT_EQ(g_fake.nodes, (std::vector<uint32_t>{0x2000u, 0x2100u}));
    EXPECT_EQ(dma_read(chcr(2)) & 0x01000000u, 0u);
}

using DmaSourceModelDeathTest = DmaSourceModelTest;

TEST_F(DmaSourceModelDeathTest, ProfileViolationsExitWithTwo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            select(kGpuBoundedList);
            psx_write_word(0x2000, 0x01FFFFFFu);
            psx_write_word(0x2004, 0x28000000u);
            start(2, 0x2000, 0, 0x01000401u);
        },
        ::testing::ExitedWithCode(2), "\\[dma-model\\] source GPU linked list: command outside the bounded profile");
    EXPECT_EXIT(
        {
            select(kGpuBoundedList);
            g_fake.ll_ready = -1;
            start(2, 0x2000, 0, 0x01000401u);
        },
        ::testing::ExitedWithCode(2), "source GPU linked list: GPU state outside the profile");
    EXPECT_EXIT(
        {
            select(kGpuBoundedList);
            start(2, 0x2000, 0, 0x01000400u);
        },
        ::testing::ExitedWithCode(2), "source GPU linked list: direction to RAM");
    EXPECT_EXIT(
        {
            select(kGpuUpload);
            g_fake.vram_words = 63;
            start(2, 0x4000, 0x00040010u, 0x01000201u);
        },
        ::testing::ExitedWithCode(2), "source GPU upload: the GPU is not expecting this many VRAM words");
    EXPECT_EXIT(
        {
            select(kCd);
            start(3, 0x4000, 0x10, 0x01000400u);
        },
        ::testing::ExitedWithCode(2), "source DMA: SyncMode 2/3 outside channel 2");
}

// dma_init reads the model names; each needs an input route, and a wrong name stops too.
TEST_F(DmaSourceModelDeathTest, SelectionNeedsAKnownNameAndARoute) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* var;
        const char* value;
        bool route;
        const char* message;
    } refused[] = {
        {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-vram-upload", false, "invalid source GPU model or missing route"},
        {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2", true, "invalid source GPU model or missing route"},
        {"PSX_CD_DMA_MODEL", "octoshock-2.2.3", true, "invalid source CD model or missing route"},
        {"PSX_INPUT_ROUTE_DMA_MODEL", "octoshock-2.2.2-otc", false, "invalid source OTC model or missing route"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.var);
        EXPECT_EXIT(
            {
                if (c.route) setenv("PSX_INPUT_ROUTE_FILE", "x.route", 1);
                setenv(c.var, c.value, 1);
                psx::dma_select_models_for_tests(false, false);
            },
            ::testing::ExitedWithCode(2), std::string("\\[dma-model\\] ") + c.message);
    }
    struct Accepted {
        const char* var;
        const char* value;
        uint32_t flags;
    } accepted[] = {
        {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-vram-upload", 0x11},
        {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-linked-list", 0x12},
        {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 0x13},
        {"PSX_CD_DMA_MODEL", "octoshock-2.2.2", 0x04},
        {"PSX_INPUT_ROUTE_DMA_MODEL", "octoshock-2.2.2-otc", 0x08},
    };
    setenv("PSX_INPUT_ROUTE_FILE", "x.route", 1);
    for (const Accepted& a : accepted) {
        SCOPED_TRACE(a.value);
        setenv(a.var, a.value, 1);
        psx::dma_select_models_for_tests(false, false);
        EXPECT_EQ(dsm_flags(), a.flags);
        EXPECT_EQ(dma_get_dpcr(), 0u) << "any model resets DPCR to 0";
        EXPECT_EQ(dma_src_active(), 1);
        unsetenv(a.var);
    }
    unsetenv("PSX_INPUT_ROUTE_FILE");
    psx::dma_select_models_for_tests(false, false);
    EXPECT_EQ(dsm_flags(), 0u);
    EXPECT_EQ(dma_get_dpcr(), 0x07654321u);
}

// Clearing the start bit stops a running row at once: the rest of the current block goes
// out within 2,048 cycles, then no completion follows. A CD block of 256 words: the start
// moves 8 (64 -> -8); the stop has budget for 228 more (227 x 9 = 2,043, one more at 5).
TEST_F(DmaSourceModelTest, ClearingTheStartBitStopsTheRowWithoutCompletion) {
    select(kCd);
    for (uint32_t i = 0; i < 512; ++i) g_fake.cd.push_back(i);
    dma_write(kDicr, 0x00880000u);
    start(3, 0x10000, 0x00020100u, 0x01000200u);
    ASSERT_EQ(g_fake.cd_pos, 8u);
    dma_write(chcr(3), 0x00000200u);
    EXPECT_EQ(g_fake.cd_pos, 236u);
    EXPECT_EQ(dma_source_transfer_active(), 0);
    EXPECT_EQ(dma_read(kDicr) & 0x88000000u, 0u) << "no flag, no interrupt";
    EXPECT_EQ(i_stat & 8u, 0u);
}

TEST_F(DmaSourceModelTest, PerturbFlipsBitZeroOfANamedField) {
    select(kCd);
    for (uint32_t i = 0; i < 600; ++i) g_fake.cd.push_back(i);
    start(3, 0x10000, 0x00020100u, 0x01000200u); // 2 blocks of 256, no CPU hold
    std::vector<uint8_t> before(dma_src_wire_bytes()), after(dma_src_wire_bytes());
    dma_src_wire_write(before.data());
    EXPECT_EQ(dma_src_perturb("cd.credit"), 1);
    dma_src_wire_write(after.data());
    // cd is row 3: credit is its seventh 32-bit field, at 3 x 40 + 4 + 24.
    constexpr size_t kCdCredit = 3 * 40 + 28;
    EXPECT_EQ(after[kCdCredit], before[kCdCredit] ^ 1u);
    after[kCdCredit] ^= 1u;
    EXPECT_EQ(before, after) << "nothing else changed";
    EXPECT_EQ(dma_src_perturb("cd.colour"), 0);
    EXPECT_EQ(dma_src_perturb("gpu.credit"), 0);
    EXPECT_EQ(dma_src_perturb("wait.live"), 1);
    EXPECT_EQ(dma_src_perturb("mdec.clock"), 1);
}

// Mid-transfer, the "SDB1" tail carries the rows: restoring it and running on moves the same
// words as the run that was saved.
TEST_F(DmaSourceModelTest, SnapshotTailRestoresTheRowsMidTransfer) {
    select(kCd);
    for (uint32_t i = 0; i < 1024; ++i) g_fake.cd.push_back(0x5A000000u + i);
    psx_cycle_count = 1000;
    start(3, 0x10000, 0x00020100u, 0x01000200u);
    std::vector<uint8_t> saved(dma_snapshot_bytes());
    ASSERT_EQ(saved.size(), 271u + 308u);
    dma_snapshot_write(saved.data());
    EXPECT_EQ(std::memcmp(saved.data() + 271, "SDB1", 4), 0);
    EXPECT_EQ(saved[275], kCd);
    std::vector<uint8_t> wire(dma_src_wire_bytes());
    dma_src_wire_write(wire.data());
    EXPECT_EQ(std::memcmp(saved.data() + 271 + 12, wire.data(), wire.size()), 0);

    const size_t pos = g_fake.cd_pos;
    psx_cycle_count = 2000;
    dma_source_gpu_service_at(2000);
    const size_t run_on = g_fake.cd_pos - pos;
    ASSERT_TRUE(dma_snapshot_read(saved.data(), uint32_t(saved.size())));
    g_fake.cd_pos = pos;
    dma_source_gpu_service_at(2000);
    EXPECT_EQ(g_fake.cd_pos - pos, run_on);

    struct Bad {
        const char* what;
        size_t offset;
        uint8_t value;
    } bad[] = {{"tag", 271, 'X'},
               {"model flags", 275, kCd | kOtc},
               {"RAM size", 271 + 8, 0x01},
               {"flag byte above 1", 271 + 12 + 3 * 40, 2},
               {"wait above 200", 271 + 12 + 280, 201}};
    for (const Bad& b : bad) {
        std::vector<uint8_t> t = saved;
        t[b.offset] = b.value;
        EXPECT_FALSE(dma_snapshot_validate(t.data(), uint32_t(t.size()))) << b.what;
    }
    EXPECT_EQ(dma_src_wire_read(wire.data(), wire.size() - 1), 0);
}

} // namespace
