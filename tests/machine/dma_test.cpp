/*
 * Drives the DMA controller through its registers and checks what reaches RAM, the devices, DICR
 * and I_STAT. The devices are port hooks over the shared g_dev record: a test loads input there or
 * reads back what a transfer delivered. Tests program MADR, BCR and then CHCR through start();
 * some transfers finish inside that last write, others need dma_advance() to pass guest cycles.
 * Distance queries are compared with the cycles at which completions appear. Later tests select
 * the reference models, attach MDEC ports and put snapshots through round trips and refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/spu/spu.h"
#include "gpu/gpu.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_ports.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/io_dispatch.h"
#include "machine/seams/render.h"
#include "support/fatal_trap.h"
#include "support/test_bios_backend.h"

namespace {

// DICR bits 16-22 enable the interrupts of channels 0-6, bit 23 is the master enable, bits 24-30
// hold the completion flags and bit 31 is the combined result. DPCR holds one 4-bit field per
// channel.
constexpr uint32_t kDpcr = 0x1F8010F0, kDicr = 0x1F8010F4;
// The reset value 0x07654321 with bit 3 of each channel's nibble set: 1|8 = 9 up to 7|8 = F. The
// priorities stay as they were and the seven channels become enabled.
constexpr uint32_t kAllEnabled = 0x0FEDCBA9u;
// Register blocks are 16 bytes apart: channel 6 has MADR at 0x1F8010E0, BCR at 0x1F8010E4 and CHCR
// at 0x1F8010E8.
constexpr uint32_t madr(int ch) { return 0x1F801080u + 16u * ch; }
constexpr uint32_t bcr(int ch) { return madr(ch) + 4; }
constexpr uint32_t chcr(int ch) { return madr(ch) + 8; }

// Device doubles: what the DMA hands the SPU and GPU, and what they hand back.
struct Devices {
    // Words received, in order of arrival, so a test can check both count and sequence.
    std::vector<uint32_t> spu_in, gp0;
    // Counters serve as sources: successive reads give 0x5000, 0x5001 and so on, which makes a
    // skipped or repeated word visible in RAM.
    uint32_t spu_out_next = 0x5000, gpuread_next = 0x9000;
    bool gpu_space = true;
    std::vector<uint32_t> cd_words;
    size_t cd_pos = 0;
    int32_t cd_lba = 1234;
} g_dev;

// The lambdas capture nothing, so the state they work on has to sit in the global g_dev and not in
// the fixture.
const psx::SpuDmaPortHooks kSpu = {[](uint32_t w) { g_dev.spu_in.push_back(w); }, [] { return g_dev.spu_out_next++; }};
// The third hook reports queue space from gpu_space, which lets a test stall a RAM-to-GPU transfer
// and resume it.
const psx::GpuDmaPortHooks kGpu = {[](uint32_t w) { g_dev.gp0.push_back(w); }, [] { return g_dev.gpuread_next++; },
                                   [] { return g_dev.gpu_space ? 1 : 0; }, [] { return 0xFFFFFFFFu; }, nullptr};
// Data counts as ready until cd_pos reaches the end of cd_words; a read past the end gives 0 and
// leaves cd_pos alone.
const psx::CdromDmaPortHooks kCd = {
    [] { return g_dev.cd_pos < g_dev.cd_words.size() ? 1 : 0; },
    [] { return g_dev.cd_pos < g_dev.cd_words.size() ? g_dev.cd_words[g_dev.cd_pos++] : 0u; }, [] { return 512u; },
    [] { return g_dev.cd_lba; }};

// Gives a test fresh device doubles, the default models and seven enabled channels, then detaches
// the SPU, GPU and CD-ROM hooks so that later suites do not reach g_dev.
class DmaTest : public ::testing::Test {
  protected:
    CPUState ctx;
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        // ctx is a member and dies with the test object, so no cause pointer into it may outlive
        // the test.
        psx_irq_set_cause_ptr(nullptr);
        g_dev = Devices{};
        psx::spu_set_dma_port_hooks(&kSpu);
        psx::gpu_set_dma_port_hooks(&kGpu);
        psx::cdrom_set_dma_port_hooks(&kCd);
        reset();
        i_mask = 0;
    }
    // Reset leaves every channel disabled, as on the console; the tests turn them all on.
    static void reset() {
        // Model selection comes before the DPCR write because it leaves the channels disabled.
        // g_dev is untouched here, so a test that calls reset() per case has to rewind its own
        // source counters, as GpuReadIntoRam does.
        psx::dma_select_models_for_tests(false, false);
        dma_write(kDpcr, kAllEnabled);
        i_stat = 0;
    }
    void TearDown() override {
        // Stops the controller while the hooks are still installed, so no channel is left running
        // against a detached device.
        dma_init();
        psx::spu_set_dma_port_hooks(nullptr);
        psx::gpu_set_dma_port_hooks(nullptr);
        psx::cdrom_set_dma_port_hooks(nullptr);
        // Cleared here and not in the test that sets it, so that a failed check there cannot leave
        // it set.
        g_psx_render_pass_active = 0;
    }
    static uint32_t ram(uint32_t a) { return psx_read_word(a); }
    // CHCR goes last because its write starts the transfer from the MADR and BCR already stored.
    // In block mode BCR holds the block count in its upper half and the words per block in its
    // lower half: 0x00030002 is 3 x 2 = 6 words.
    static void start(int ch, uint32_t m, uint32_t b, uint32_t c) {
        dma_write(madr(ch), m);
        dma_write(bcr(ch), b);
        dma_write(chcr(ch), c);
    }
};

TEST_F(DmaTest, ResetState) {
    dma_init();
    EXPECT_EQ(dma_read(kDpcr), 0x07654321u);
    EXPECT_EQ(dma_read(kDicr), 0u);
    for (int ch = 0; ch < 7; ++ch) EXPECT_EQ(dma_read(chcr(ch)), 0u) << ch;
    // All ones stands for no current channel.
    EXPECT_EQ(g_dma_cur_ch, 0xFFFFFFFFu);
    EXPECT_EQ(g_dma_exec_depth, 0u);
    // Any model selected starts with every channel disabled.
    psx::dma_select_models_for_tests(true, false);
    EXPECT_EQ(dma_read(kDpcr), 0u);
}

// Sets up a stored DICR value, optionally with channel 6's flag pending, then makes one masked
// write and checks the read-back and I_STAT bit 3. For example, 0x7F00807F on a clear register
// keeps bits 0-6 and the force bit 15, leaves the flags at 0 and gains bit 31, so it reads
// 0x8000807F. An interrupt is raised when bit 31 goes from 0 to 1, not while it stays 1.
TEST_F(DmaTest, DicrWritesAcknowledgeFlagsAndRaiseOnTheRisingEdge) {
    struct Case {
        const char* what;
        uint32_t stored;
        bool otc_flag;
        uint32_t value, mask, read_after;
        bool raises;
    } cases[] = {
        {"plain bits stored, flags not writable", 0, false, 0x7F00807Fu, 0xFFFFFFFFu, 0x8000807Fu, true},
        {"writing 1 to a flag clears it", 0, true, 0x40000000u, 0xFFFFFFFFu, 0, false},
        {"writing 0 to a flag keeps it", 0, true, 0, 0xFFFFFFFFu, 0x40000000u, false},
        {"master enable with a flag left raises", 0, true, 0x00800000u, 0xFFFFFFFFu, 0xC0800000u, true},
        {"force bit shows in bit 31", 0, false, 0x8000u, 0xFFFFu, 0x80008000u, true},
        {"force bit already set raises nothing", 0x8000u, false, 0x8000u, 0xFFFFu, 0x80008000u, false},
        {"lane mask keeps the other half", 0x00FF0000u, false, 0, 0xFFFFu, 0x00FF0000u, false},
        {"bits 7-14 are not stored", 0, false, 0x7F80u, 0xFFFFFFFFu, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        if (c.otc_flag) {
            // Bits 23 and 22: a flag is recorded only while both master and channel enable are
            // set, so a short ordering-table clear on channel 6 leaves bit 30 pending.
            dma_write(kDicr, 0x00C00000u);
            start(6, 0x100, 1, 0x11000002u);
            dma_write(kDicr, 0); // drops the enables, keeps the flag
        }
        dma_write(kDicr, c.stored);
        // The setup writes can raise the interrupt themselves, so I_STAT is cleared after them and
        // just before the write under test.
        i_stat = 0;
        dma_write_masked(kDicr, c.value, c.mask);
        EXPECT_EQ(dma_read(kDicr), c.read_after);
        EXPECT_EQ((i_stat >> 3) & 1u, c.raises ? 1u : 0u);
    }
}

// Completion has to clear CHCR's start and trigger bits in all four cases, but sets flag 30, bit
// 31 and I_STAT bit 3 only with bits 22 and 23 both set. 0x00BF0000 has the master and the other
// six channels enabled, which must not help channel 6.
TEST_F(DmaTest, CompletionFlagNeedsChannelEnableAndMasterEnable) {
    struct Case {
        uint32_t dicr;
        bool flag;
    } cases[] = {{0x00C00000u, true}, {0x00400000u, false}, {0x00800000u, false}, {0x00BF0000u, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dicr);
        reset();
        dma_write(kDicr, c.dicr);
        start(6, 0x100, 1, 0x11000002u);
        EXPECT_EQ(dma_read(chcr(6)) & 0x11000000u, 0u);
        EXPECT_EQ((dma_read(kDicr) >> 30) & 1u, c.flag ? 1u : 0u);
        EXPECT_EQ(dma_read(kDicr) >> 31, c.flag ? 1u : 0u);
        EXPECT_EQ((i_stat >> 3) & 1u, c.flag ? 1u : 0u);
    }
}

// The clear writes a linked list downwards: 0x100 points to 0xFC, 0xFC to 0xF8, and the third and
// last entry holds the end mark 0xFFFFFF. 0xF4 stays 0, which shows that the count is exact.
TEST_F(DmaTest, OrderingTableClear) {
    start(6, 0x100, 3, 0x11000002u);
    EXPECT_EQ(ram(0x100), 0xFCu);
    EXPECT_EQ(ram(0xFC), 0xF8u);
    EXPECT_EQ(ram(0xF8), 0xFFFFFFu);
    EXPECT_EQ(ram(0xF4), 0u);
    EXPECT_EQ(dma_read(madr(6)), 0x100u); // MADR is not moved
    EXPECT_EQ(dma_read(chcr(6)), 0x00000002u);
}

TEST_F(DmaTest, GuestAddressesAndCountsStayInsideRam) {
    // Whatever the registers say, every word lands inside the RAM array (and wraps there).
    start(6, 0xFFFFFFFFu, 0, 0x11000002u); // 65,536 entries walking down from the very top
    // A count of 0 means 65,536 here, and the start address is cut to the top word of RAM, whose
    // entry links to the word below it.
    EXPECT_EQ(ram(g_psx_ram_size - 4), (g_psx_ram_size - 8) & 0xFFFFFCu);
    start(6, 0x00000008u, 4, 0x11000002u); // runs below address 0 and wraps to the top
    // The entries land at 8, 4, 0 and the top word. The link stored at 0 is the 24-bit address
    // 0xFFFFFC, so links are not reduced to the RAM size although the stores are.
    EXPECT_EQ(ram(0), 0xFFFFFCu & (0u - 4u));
    EXPECT_EQ(ram(g_psx_ram_size - 4), 0xFFFFFFu);
    // SPU and PIO at the last word step past the end and wrap to 0.
    start(4, 0x7FFFFFFCu, 0x00010004u, 0x01000201u);
    EXPECT_EQ(g_dev.spu_in.size(), 4u);
    // Four words go through 0x1FFFFC, 0, 4 and 8, so MADR ends at 12 and not at a value past the
    // end of RAM.
    EXPECT_EQ(dma_read(madr(4)), 12u);
    start(5, 0xFFFFFFFCu, 2, 0x01000000u);
    // The second word lands at 0 and replaces the link the ordering-table clear left there, so
    // reading 0 shows that the store took place.
    EXPECT_EQ(ram(0), 0u);
    EXPECT_EQ(dma_read(madr(5)), 4u);
}

TEST_F(DmaTest, DisabledChannelStaysStartedAndMovesNothing) {
    // 8 << 24 is bit 27, the enable bit in channel 6's nibble.
    dma_write(kDpcr, kAllEnabled & ~(8u << 24)); // OTC off
    psx_write_word(0x200, 0x12345678u);
    start(6, 0x200, 2, 0x11000002u);
    EXPECT_EQ(ram(0x200), 0x12345678u);
    EXPECT_EQ(dma_read(chcr(6)) & 0x01000000u, 0x01000000u);
    EXPECT_EQ(dma_channels_busy_mask(), 1u << 6);
    dma_write(kDpcr, kAllEnabled);
    EXPECT_EQ(ram(0x200), 0x12345678u) << "enabling the channel alone starts nothing";
    // Writing CHCR again with the start bit set is what makes the waiting transfer run, now that
    // DPCR allows it.
    dma_write(chcr(6), 0x11000002u);
    EXPECT_EQ(ram(0x200), 0x1FCu);
}

// The 16 words reach the SPU inside the CHCR write; what takes time is the completion, at 16 x 48
// = 768 cycles. Code that waits on the start bit or the interrupt must therefore see the channel
// busy at 767 and finished at 768.
TEST_F(DmaTest, SpuWriteCompletesAfterFortyEightCyclesPerWord) {
    for (uint32_t i = 0; i < 16; ++i) psx_write_word(0x1000 + 4 * i, 0x100 + i);
    dma_write(kDicr, 0x00900000u); // SPU completion enabled, master on
    start(4, 0x1000, 0x00010010u, 0x01000201u);
    ASSERT_EQ(g_dev.spu_in.size(), 16u);
    EXPECT_EQ(g_dev.spu_in[15], 0x10Fu);
    EXPECT_EQ(dma_read(madr(4)), 0x1040u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 768u);
    // The argument is an I_MASK value: with bit 3 clear no DMA interrupt can come, and the
    // distance reads as all ones.
    EXPECT_EQ(dma_cycles_to_irq(0x8), 768u);
    EXPECT_EQ(dma_cycles_to_irq(0x0), 0xFFFFFFFFu);
    dma_advance(767);
    EXPECT_EQ(dma_read(chcr(4)) & 0x01000000u, 0x01000000u);
    EXPECT_EQ(i_stat & 8u, 0u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    dma_advance(1);
    EXPECT_EQ(dma_read(chcr(4)) & 0x01000000u, 0u);
    // Bit 28 is channel 4's flag (24 + 4) and bit 31 follows from flag and master.
    EXPECT_EQ(dma_read(kDicr), 0x80900000u | (1u << 28));
    EXPECT_EQ(i_stat & 8u, 8u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

// CHCR bit 0 clear moves data towards RAM. With the render-pass flag set, the start bit is already
// clear when start() returns, with no dma_advance() in between.
TEST_F(DmaTest, SpuReadStoresWordsAndRenderPassCompletesAtOnce) {
    g_psx_render_pass_active = 1;
    start(4, 0x2000, 0x00010003u, 0x01000200u);
    EXPECT_EQ(ram(0x2000), 0x5000u);
    EXPECT_EQ(ram(0x2008), 0x5002u);
    EXPECT_EQ(dma_read(chcr(4)) & 0x01000000u, 0u);
}

// Two words take 2 x 48 = 96 cycles. The plain distance reports that completion whatever DICR
// says; the deliverable one also asks for the channel's enable and master bits, so it reads all
// ones until 0x00900000 is written.
TEST_F(DmaTest, DeliverableIrqDistanceNeedsTheChannelsInterruptEnabled) {
    start(4, 0x1000, 0x00010002u, 0x01000201u);
    EXPECT_EQ(dma_cycles_to_irq(0x8), 96u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(0x8), 0xFFFFFFFFu);
    dma_write(kDicr, 0x00900000u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(0x8), 96u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(0x0), 0xFFFFFFFFu);
}

// Channel 3 has its interrupt enabled (bits 19 and 23), so a completion would show. Direction bit
// 0 asks for RAM to CD-ROM: start and trigger are cleared, and neither the flag nor I_STAT
// changes.
TEST_F(DmaTest, CdromFromRamStopsWithoutFlagOrIrq) {
    dma_write(kDicr, 0x00880000u);
    start(3, 0x1000, 0x00010001u, 0x11000201u);
    EXPECT_EQ(dma_read(chcr(3)), 0x00000201u);
    EXPECT_EQ(dma_read(kDicr), 0x00880000u);
    EXPECT_EQ(i_stat, 0u);
}

// Words are in RAM as soon as start() returns, while the start bit stays set for one cycle per
// word, 6 for 3 blocks of 2. A zero block size or count moves nothing and ends at once, unlike the
// ordering-table clear, where 0 means 65,536.
TEST_F(DmaTest, GpuReadIntoRam) {
    struct Case {
        uint32_t bcr;
        uint32_t words;
    } cases[] = {{0x00030002u, 6}, {0x00000000u, 0}, {0x00010000u, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bcr);
        reset();
        g_dev.gpuread_next = 0x9000;
        // A sentinel just past the expected end shows a transfer that runs one word too far; with
        // zero words it sits at the start address itself.
        psx_write_word(0x3000 + 4 * c.words, 0xDEADBEEFu);
        start(2, 0x3000, c.bcr, 0x01000200u);
        for (uint32_t i = 0; i < c.words; ++i) EXPECT_EQ(ram(0x3000 + 4 * i), 0x9000u + i);
        EXPECT_EQ(ram(0x3000 + 4 * c.words), 0xDEADBEEFu);
        EXPECT_EQ(dma_read(madr(2)), 0x3000u + 4 * c.words);
        EXPECT_EQ(dma_read(chcr(2)) & 0x01000000u, c.words ? 0x01000000u : 0u);
        dma_advance(c.words ? c.words : 1);
        EXPECT_EQ(dma_read(chcr(2)) & 0x01000000u, 0u);
    }
}

// Nothing moves in the CHCR write; words leave RAM as cycles pass and the GPU reports space. The
// second word comes from address 0, because 0x1FFFFC + 4 wraps, and MADR ends at 4.
TEST_F(DmaTest, GpuBlockWriteIsPacedByTheQueueAndWrapsAtTwoMegabytes) {
    psx_write_word(0x1FFFFC, 0xA1);
    psx_write_word(0x0, 0xA2);
    start(2, 0x1FFFFC, 0x00010002u, 0x01000201u);
    EXPECT_TRUE(g_dev.gp0.empty());
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    g_dev.gpu_space = false;
    dma_advance(10);
    EXPECT_TRUE(g_dev.gp0.empty());
    g_dev.gpu_space = true;
    // The ten stalled cycles give no backlog: one cycle with space moves one word.
    dma_advance(1);
    EXPECT_EQ(g_dev.gp0, (std::vector<uint32_t>{0xA1}));
    dma_advance(5);
    EXPECT_EQ(g_dev.gp0, (std::vector<uint32_t>{0xA1, 0xA2}));
    EXPECT_EQ(dma_read(madr(2)), 4u);
    EXPECT_EQ(dma_read(chcr(2)) & 0x01000000u, 0u);
}

// Two blocks of 32 words move as two batches, each after 32 cycles. MADR stays at 0x4000 through
// cycle 31, then jumps by 32 x 4 = 0x80 to 0x4080, and the second batch ends the transfer at
// 0x4100.
TEST_F(DmaTest, MdecInputMovesInBatchesOfThirtyTwo) {
    dma_write(kDicr, 0x00810000u);
    start(0, 0x4000, 0x00020020u, 0x01000201u); // 64 words into the decoder
    EXPECT_EQ(dma_cycles_to_internal_event(), 32u);
    dma_advance(31);
    EXPECT_EQ(dma_read(madr(0)), 0x4000u);
    dma_advance(1);
    EXPECT_EQ(dma_read(madr(0)), 0x4080u);
    dma_advance(31);
    EXPECT_EQ(dma_read(chcr(0)) & 0x01000000u, 0x01000000u);
    dma_advance(1);
    EXPECT_EQ(dma_read(madr(0)), 0x4100u);
    EXPECT_EQ(dma_read(chcr(0)) & 0x01000000u, 0u);
    // Bit 31 and channel 0's flag, bit 24, above the enables.
    EXPECT_EQ(dma_read(kDicr) >> 24, 0x81u);
}

// Channel 0 is started towards RAM and channel 1 from RAM, the reverse of their use. Each ends one
// cycle later with MADR unmoved, so a guest polling the start bit does not hang.
TEST_F(DmaTest, MdecChannelsInTheWrongDirectionEndAtOnce) {
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch);
        reset();
        start(ch, 0x4000, 0x00010010u, ch == 0 ? 0x01000200u : 0x01000201u);
        EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
        dma_advance(1);
        EXPECT_EQ(dma_read(chcr(ch)) & 0x01000000u, 0u);
        EXPECT_EQ(dma_read(madr(ch)), 0x4000u);
    }
}

TEST_F(DmaTest, CancelClearsWithoutCompletion) {
    dma_write(kDicr, 0x00900000u);
    start(4, 0x1000, 0x00010010u, 0x01000201u);
    // The same CHCR value without bit 24 cancels the transfer; the completion due at cycle 768
    // must not appear in the 10,000 cycles that follow.
    dma_write(chcr(4), 0x00000201u);
    dma_advance(10000);
    EXPECT_EQ(dma_read(kDicr), 0x00900000u);
    EXPECT_EQ(i_stat, 0u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

// BCR 0x10000100 asks for 0x1000 blocks of 0x100 words, 0x100000 in total. The message has to
// carry the registers, and the depth counter must be back at 0 even though the transfer ended in
// the trap.
TEST_F(DmaTest, InsaneLengthsAreFatal) {
    const std::string reason = vdz_test::fatal_reason_of([] { start(4, 0, 0x10000100u, 0x01000201u); });
    EXPECT_EQ(reason, "DMA ch4 insane transfer length 0x100000 words (MADR=0x00000000 BCR=0x10000100 CHCR=0x01000201)");
    EXPECT_EQ(g_dma_exec_depth, 0u);
}

TEST_F(DmaTest, CdromTransferIsPacedAndLogged) {
    for (uint32_t i = 0; i < 10; ++i) g_dev.cd_words.push_back(0xC0DE0000u + i);
    // The total so far is also the index of the next entry, so it later fetches the one this
    // transfer adds.
    const uint32_t log0 = cd_dma_log_get_total();
    dma_write(kDicr, 0x00880000u);
    start(3, 0x80004000u, 0x0001000Au, 0x11000000u);
    EXPECT_TRUE(dma_cdrom_transfer_active());
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    // One word per cycle: after 4 cycles 0x400C holds the fourth word and 0x4010 is still empty.
    dma_advance(4);
    EXPECT_EQ(ram(0x400C), 0xC0DE0003u);
    EXPECT_EQ(ram(0x4010), 0u);
    dma_advance(100);
    EXPECT_EQ(ram(0x4024), 0xC0DE0009u);
    EXPECT_FALSE(dma_cdrom_transfer_active());
    EXPECT_EQ(dma_read(madr(3)), 0x4028u);
    EXPECT_EQ(dma_read(kDicr) >> 24, 0x88u);
    EXPECT_EQ(i_stat, 8u);
    ASSERT_EQ(cd_dma_log_get_total(), log0 + 1);
    uint32_t lba = 0, addr = 0, len = 0;
    cd_dma_log_get_entry(log0, &lba, &addr, &len);
    EXPECT_EQ(lba, 1234u);
    // The log holds the physical start address without the 0x80000000 segment, and the length in
    // bytes: 10 words are 40.
    EXPECT_EQ(addr, 0x4000u);
    EXPECT_EQ(len, 40u);
}

// The four words arrive at 0x1C0000 as in other CD-ROM transfers, but the log total stays as it
// was.
TEST_F(DmaTest, CdromIntoTheKernelWindowIsNotLogged) {
    g_dev.cd_words.assign(4, 7);
    const uint32_t log0 = cd_dma_log_get_total();
    start(3, 0x1C0000, 0x00010004u, 0x11000000u);
    dma_advance(10);
    EXPECT_EQ(ram(0x1C000C), 7u);
    EXPECT_EQ(cd_dma_log_get_total(), log0);
}

// The length is in bytes and both it and the address must be multiples of 4. The end may touch but
// not pass the RAM size: 0x1FFFF0 + 16 = 0x200000 is accepted, 0x1FFFF8 + 16 is not. A null
// pointer is accepted when there is nothing to copy.
TEST_F(DmaTest, HostCdromWriteChecksItsArguments) {
    const uint32_t data[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        uint32_t address, length;
        bool null_data;
        bool ok;
    } cases[] = {
        {"misaligned address", 0x1002, 8, false, false},
        {"misaligned length", 0x1000, 6, false, false},
        {"null data", 0x1000, 8, true, false},
        {"empty", 0x1000, 0, true, true},
        {"past the end of RAM", 0x1FFFF8, 16, false, false},
        {"last words of RAM", 0x1FFFF0, 16, false, true},
        {"kseg address", 0x80001000u, 16, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        psx_write_word(0x1000, 0);
        EXPECT_EQ(dma_host_cdrom_write(c.address, c.null_data ? nullptr : data, c.length, 77) != 0, c.ok);
    }
    // The kseg case is the accepted one that covers this word, so 4 here shows that 0x80001000
    // reached physical 0x1000.
    EXPECT_EQ(ram(0x100C), 4u);
    EXPECT_EQ(ram(0x1FFFFC), 4u);
    EXPECT_EQ(dma_read(bcr(3)), 0u) << "no register changes";
    EXPECT_EQ(g_dma_cur_ch, 0xFFFFFFFFu);
    EXPECT_EQ(g_dma_exec_depth, 0u);
}

// Every transfer into RAM advances the write generations of exactly the pages it wrote,
// as a CPU store does, so compiled code checked against the old bytes is checked again;
// transfers out of RAM leave them. The CD-ROM's pages are also marked as loaded code.
TEST_F(DmaTest, TransfersIntoRamAdvanceTheGenerationsOfThePagesTheyWrote) {
    g_dev.cd_words.assign(10, 0x24020001u);
    psx::DmaMdecPort mdec{};
    mdec.out_ready = [] { return 1; };
    mdec.out_word = [] { return 0xAB00u; };
    psx::dma_attach_mdec(&mdec);
    struct Case {
        const char* what;
        int ch;
        uint32_t madr, bcr, chcr;
        // The 4 KiB pages the transfer must touch, worked out from address, count and direction.
        // For example, CD-ROM at 0x29FF0 puts 4 words in page 0x29 and 6 in page 0x2A, ending at
        // 0x2A014.
        std::vector<uint32_t> pages;
    } cases[] = {
        {"ordering table down across a page", 6, 0x23004, 3, 0x11000002u, {0x22, 0x23}},
        {"ordering table wrapping below 0", 6, 0x8, 4, 0x11000002u, {0, 0x1FF}},
        {"GPUREAD across a page", 2, 0x24FF8, 0x00020002u, 0x01000200u, {0x24, 0x25}},
        {"SPU to RAM stepping down", 4, 0x26004, 0x00010003u, 0x01000202u, {0x25, 0x26}},
        {"PIO to RAM", 5, 0x27FFC, 2, 0x01000000u, {0x27, 0x28}},
        {"CD-ROM", 3, 0x29FF0, 10, 0x11000000u, {0x29, 0x2A}},
        {"MDEC out", 1, 0x2B000, 0x00010020u, 0x01000200u, {0x2B}},
        {"SPU from RAM", 4, 0x2C000, 0x00010004u, 0x01000201u, {}},
    };
    const uint32_t page_count = g_psx_ram_size >> 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> before(page_count);
        for (uint32_t p = 0; p < page_count; ++p) before[p] = overlay_watch_page_gen(p);
        start(c.ch, c.madr, c.bcr, c.chcr);
        // Bounded, so a channel that does not finish fails the assertion below and does not hang
        // the test.
        for (int i = 0; i < 100 && (dma_channels_busy_mask() & (1u << c.ch)); ++i) dma_advance(1024);
        ASSERT_EQ(dma_channels_busy_mask() & (1u << c.ch), 0u);
        for (uint32_t p = 0; p < page_count; ++p) {
            const bool written = std::find(c.pages.begin(), c.pages.end(), p) != c.pages.end();
            if (written)
                EXPECT_NE(overlay_watch_page_gen(p), before[p]) << "page " << p;
            else
                EXPECT_EQ(overlay_watch_page_gen(p), before[p]) << "page " << p;
        }
    }
    EXPECT_EQ(ram(0x2A014), 0x24020001u);
    EXPECT_TRUE(dirty_ram_is_dirty(0x29FF0) && dirty_ram_is_dirty(0x2A014));
    EXPECT_EQ(ram(0x2B07C), 0xAB00u);
}

// Under the MDEC reference model channel 0 runs at 128-cycle edges out of a credit of
// cycles: the start gives 64 (64 words at 1 cycle each), and a sync-mode-0 block holds the
// CPU edge by edge. Started at cycle 1000 with 100 words: 64 at once, 24 at the edge 1024,
// the last 12 at the edge 1152, where the CPU goes on.
TEST_F(DmaTest, MdecReferenceRowsSpendCreditAtEdges) {
    // The port's lambda captures nothing and so needs static storage; it is cleared because a
    // repeated run would find the old words.
    static std::vector<uint32_t> taken;
    taken.clear();
    psx::DmaMdecPort mdec{};
    mdec.in_ready = [] { return 1; };
    mdec.in_word = [](uint32_t w) { taken.push_back(w); };
    psx::dma_attach_mdec(&mdec);
    psx::dma_select_models_for_tests(true, false);
    // Needed again because selecting the model has just disabled the channels.
    dma_write(kDpcr, kAllEnabled);
    dma_write(kDicr, 0x00010000u); // channel 0's flag enabled, no master bit
    for (uint32_t i = 0; i < 100; ++i) psx_write_word(0x3000 + 4 * i, 0xC0DE0000u + i);
    psx_cycle_count = 1000;
    start(0, 0x3000, 100, 0x01000001u);
    // The CHCR write itself moved the guest clock: 64 words on the starting credit, 1024 - 1000 =
    // 24 at the first edge, and 12 that need only part of the next 128 cycles but still end at
    // edge 1152.
    EXPECT_EQ(psx_cycle_count, 1152u);
    ASSERT_EQ(taken.size(), 100u);
    EXPECT_EQ(taken.front(), 0xC0DE0000u);
    EXPECT_EQ(taken.back(), 0xC0DE0063u);
    EXPECT_EQ(dma_read(chcr(0)) & 0x01000000u, 0u);
    EXPECT_EQ(dma_read(kDicr) & 0x01000000u, 0x01000000u) << "flag set without the master bit";

    // A snapshot carries the rows and the model clock; a wrong tag is refused.
    std::vector<uint8_t> buf(dma_snapshot_bytes());
    dma_snapshot_write(buf.data());
    EXPECT_TRUE(dma_snapshot_validate(buf.data(), uint32_t(buf.size())));
    // The base part fills bytes 0-270, so byte 271 is the first of the model's own section, where
    // its tag starts.
    buf[271] = 'X';
    EXPECT_FALSE(dma_snapshot_validate(buf.data(), uint32_t(buf.size())));
    // The port is a local variable, so it is detached before it goes out of scope.
    psx::dma_attach_mdec(nullptr);
    psx::dma_select_models_for_tests(false, false);
}

// Under the MDEC reference model the device service comes at every 128-cycle edge, with a
// transfer or without: the model's clock runs on them. A row waiting for the MDEC bounds the
// interrupt distances by the next edge while its channel's DICR enable and master bits are
// set, so no idle skip passes the interrupt its completion raises.
TEST_F(DmaTest, UnderTheMdecReferenceModelTheNextEdgeBoundsTheDistances) {
    psx::DmaMdecPort mdec{};
    // A decoder that is not ready keeps the row waiting, so its start bit stays set while the
    // distances are read.
    mdec.in_ready = [] { return 0; };
    psx::dma_attach_mdec(&mdec);
    psx_cycle_count = 1000;
    psx::dma_select_models_for_tests(true, false);
    dma_write(kDpcr, kAllEnabled);
    EXPECT_EQ(dma_cycles_to_internal_event(), 24u) << "the edge at 1024";
    EXPECT_EQ(dma_cycles_to_irq(8), 0xFFFFFFFFu) << "no transfer";
    start(0, 0x3000, 16, 0x01000001u);
    ASSERT_NE(dma_read(chcr(0)) & 0x01000000u, 0u) << "the row waits: the MDEC asks for nothing";
    psx_cycle_count = 1100;
    struct Case {
        uint32_t dicr, distance;
    } cases[] = {{0x00810000u, 52u}, {0x00010000u, 0xFFFFFFFFu}, {0x00820000u, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dicr);
        dma_write(kDicr, c.dicr);
        EXPECT_EQ(dma_cycles_to_irq(8), c.distance) << "the edge at 1152";
        EXPECT_EQ(dma_cycles_to_deliverable_irq(8), c.distance);
        EXPECT_EQ(dma_cycles_to_irq(0), 0xFFFFFFFFu) << "I_MASK bit 3 clear";
    }
    psx::dma_attach_mdec(nullptr);
    psx::dma_select_models_for_tests(false, false);
}

// Unused offsets read 0 and move the open-bus counters, and so does 0x1F801082, which lies inside
// a register. A channel's fourth word also reads 0 and ignores writes, but is left out of the
// counts.
TEST_F(DmaTest, OpenBusOffsetsOnlyCount) {
    const uint64_t r0 = g_io_openbus_reads, w0 = g_io_openbus_writes;
    EXPECT_EQ(dma_read(0x1F8010F8), 0u);
    EXPECT_EQ(dma_read(0x1F801082), 0u);
    dma_write(0x1F8010FC, 1);
    EXPECT_EQ(g_io_openbus_reads, r0 + 2);
    EXPECT_EQ(g_io_openbus_writes, w0 + 1);
    dma_write(0x1F80108C, 0xFFFFFFFFu); // the fourth word of a channel: ignored, not counted
    EXPECT_EQ(dma_read(0x1F80108C), 0u);
    EXPECT_EQ(g_io_openbus_writes, w0 + 1);
}

// Narrow writes must change only their own bytes. The halfword at DICR + 2 sets bits 23 and 18,
// and the two CHCR bytes are written apart: 0x02 first, then 0x11 in the top byte, which starts
// the transfer with the low byte intact.
TEST_F(DmaTest, RegistersThroughTheBus) {
    psx_write_half(0x1F8010F6, 0x0084); // DICR high half: master + enable ch2
    EXPECT_EQ(dma_read(kDicr), 0x00840000u);
    psx_write_byte(0x1F8010E8, 0x02);
    psx_write_word(0x1F8010E0, 0x80000010u);
    psx_write_word(0x1F8010E4, 4);
    psx_write_byte(0x1F8010EB, 0x11); // CHCR top byte: start + trigger
    // Four entries go from 0x10 down to 4: the first links to 0xC, the last holds the end mark.
    EXPECT_EQ(psx_read_word(0x10), 0xCu);
    EXPECT_EQ(psx_read_word(0x4), 0xFFFFFFu);
    EXPECT_EQ(psx_read_word(0x1F8010E8), 0x00000002u);
}

// The base is 271 bytes; the MDEC model adds 56 and the source model 308, so both give 271 + 56 +
// 308 = 635. A buffer must match the selected models exactly: one byte less is refused, and so is
// a base snapshot while a model is on.
TEST_F(DmaTest, SnapshotSizesFollowTheModels) {
    struct Case {
        bool mdec, source;
        uint32_t bytes;
    } cases[] = {{false, false, 271}, {true, false, 327}, {false, true, 579}, {true, true, 635}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        psx::dma_select_models_for_tests(c.mdec, c.source);
        ASSERT_EQ(dma_snapshot_bytes(), c.bytes);
        std::vector<uint8_t> buf(c.bytes, 0xEE);
        dma_snapshot_write(buf.data());
        EXPECT_TRUE(dma_snapshot_validate(buf.data(), c.bytes));
        EXPECT_FALSE(dma_snapshot_validate(buf.data(), c.bytes - 1));
        EXPECT_TRUE(dma_snapshot_read(buf.data(), c.bytes));
    }
    psx::dma_select_models_for_tests(true, false);
    std::vector<uint8_t> base(271);
    psx::dma_select_models_for_tests(false, false);
    dma_snapshot_write(base.data());
    psx::dma_select_models_for_tests(true, false);
    EXPECT_FALSE(dma_snapshot_validate(base.data(), 271)) << "327 expected with the MDEC reference model";
    psx::dma_select_models_for_tests(false, false);
}

// Saves at cycle 100 of 768, lets the transfer finish and loads the snapshot. Writing it out again
// must give identical bytes, and the completion must again be 768 - 100 = 668 cycles away.
TEST_F(DmaTest, SnapshotRoundTripsMidTransfer) {
    dma_write(kDicr, 0x00900000u);
    start(4, 0x1000, 0x00010010u, 0x01000201u);
    dma_advance(100);
    std::vector<uint8_t> a(dma_snapshot_bytes());
    dma_snapshot_write(a.data());
    EXPECT_EQ(a[84], 0xA9u); // DPCR little-endian at its offset
    dma_advance(668);
    ASSERT_EQ(dma_read(chcr(4)) & 0x01000000u, 0u);
    ASSERT_TRUE(dma_snapshot_read(a.data(), (uint32_t)a.size()));
    std::vector<uint8_t> b(a.size());
    dma_snapshot_write(b.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(dma_cycles_to_internal_event(), 668u);
    dma_advance(668);
    EXPECT_EQ(dma_read(chcr(4)) & 0x01000000u, 0u);
}

// Changes one byte of a valid snapshot per case, so that byte alone accounts for the refusal. The
// countdown case is a contradiction between fields: a count of 1 while the walker's phase is idle.
TEST_F(DmaTest, SnapshotFieldChecksWithAModelSelected) {
    psx::dma_select_models_for_tests(false, true);
    std::vector<uint8_t> good(dma_snapshot_bytes());
    dma_snapshot_write(good.data());
    struct Case {
        const char* what;
        uint32_t offset;
        uint8_t value;
    } cases[] = {
        {"async flag above 1", 92, 2},    {"walker phase above 3", 165, 4},
        {"pending flag above 1", 208, 2}, {"walker countdown in idle phase", 164 + 24, 1},
        {"tail tag", 271, 'X'},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        EXPECT_FALSE(dma_snapshot_read(bad.data(), (uint32_t)bad.size())) << c.what;
    }
    // The untouched copy must still load after the refusals.
    EXPECT_TRUE(dma_snapshot_read(good.data(), (uint32_t)good.size()));
    psx::dma_select_models_for_tests(false, false);
}

} // namespace
