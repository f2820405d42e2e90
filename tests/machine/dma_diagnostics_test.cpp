/*
 * Checks the DMA controller's debug views (trace ring, CD load log, CD transfer history and state
 * snapshot) by driving its registers and comparing what was recorded. The fixture resets the
 * machine and puts a scripted word queue behind the CD port. Each test then programs a channel
 * address first, length second and control last, because the control write starts the transfer.
 * Running totals serve as ring indices, so some tests take a baseline first and check only the
 * growth.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/spu/spu.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

constexpr uint32_t kDicr = 0x1F8010F4;

struct Drive {
    std::vector<uint32_t> words;
    size_t pos = 0;
    uint32_t sector_words = 512;
} g_drive;

// Ready stays 1 until the queue is used up; a read past the end gives 0 and leaves the position
// alone.
const psx::CdromDmaPortHooks kCd = {
    [] { return g_drive.pos < g_drive.words.size() ? 1 : 0; },
    [] { return g_drive.pos < g_drive.words.size() ? g_drive.words[g_drive.pos++] : 0u; },
    [] { return g_drive.sector_words; }, [] { return (int32_t)40; }};

class DmaDiagnostics : public ::testing::Test {
  protected:
    CPUState ctx;
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        psx_irq_set_cause_ptr(nullptr);
        g_drive = Drive{};
        psx::cdrom_set_dma_port_hooks(&kCd);
        dma_init();
        // Bit 3 of each of the low seven hex digits is set, which enables channels 0 to 6; without
        // it a start would not run.
        dma_write(0x1F8010F0, 0x0FEDCBA9u);
        i_stat = 0;
    }
    void TearDown() override {
        // The controller is reset while the hooks are still in place, since a test may end with a
        // channel busy.
        dma_init();
        psx::cdrom_set_dma_port_hooks(nullptr);
    }
    // Appends words counting up from 0x100, runs channel 3 into RAM at 0x8000 and returns the
    // newest history record. The total minus one, masked, is its slot, which relies on a
    // power-of-two ring size. The reference points into the ring itself, so a later transfer can
    // overwrite it.
    static const CdDmaHistoryRecord& cd_transfer(uint32_t words, uint32_t bcr) {
        for (uint32_t i = 0; i < words; ++i) g_drive.words.push_back(0x100 + i);
        dma_write(0x1F8010B0, 0x8000);
        dma_write(0x1F8010B4, bcr);
        dma_write(0x1F8010B8, 0x11000000u);
        dma_advance(10000);
        const CdDmaHistoryRecord* ring = nullptr;
        const uint64_t n = dma_debug_get_cdrom_history(&ring);
        return ring[(n - 1) & (CD_DMA_HISTORY_SIZE - 1)];
    }
};

TEST_F(DmaDiagnostics, TraceRingWrapsAndCountsEverything) {
    dma_debug_clear_trace();
    // One write more than the ring holds: sequence numbers start at 0, so number 16384 lands on
    // slot 0 and number 1 is the oldest left.
    for (uint32_t i = 0; i < DMA_TRACE_RING_SIZE + 1; ++i) dma_write(kDicr, i & 0x7F);
    const DmaTraceRecord* ring = nullptr;
    EXPECT_EQ(dma_debug_get_trace(&ring), 16385u);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring[0].seq, 16384u);
    EXPECT_EQ(ring[1].seq, 1u);
    EXPECT_EQ(dma_debug_get_trace(nullptr), 16385u);
    dma_debug_clear_trace();
    EXPECT_EQ(dma_debug_get_trace(nullptr), 0u);
}

TEST_F(DmaDiagnostics, TraceRecordsStartsCompletionsAndDicrWrites) {
    dma_debug_clear_trace();
    // Only the upper half is written: bit 23 is the master enable and bit 22 enables channel 6.
    dma_write_masked(kDicr, 0x00C00000u, 0xFFFF0000u);
    dma_write(0x1F8010E0, 0x400);
    dma_write(0x1F8010E4, 5);
    // Channel 6 finishes inside this write, so start and completion are both recorded without any
    // advance.
    dma_write(0x1F8010E8, 0x11000002u);
    const DmaTraceRecord* ring = nullptr;
    ASSERT_EQ(dma_debug_get_trace(&ring), 3u);
    const DmaTraceRecord& w = ring[0];
    EXPECT_EQ(w.kind, (uint32_t)'W');
    EXPECT_EQ(w.channel, 0xFFFFFFFFu);
    EXPECT_EQ(w.address, 0x1F8010F4u);
    EXPECT_EQ(w.value, 0x00C00000u);
    EXPECT_EQ(w.mask, 0xFFFF0000u);
    EXPECT_EQ(w.dicr_after, 0x00C00000u);
    EXPECT_EQ(w.madr, 0u);
    const DmaTraceRecord& s = ring[1];
    EXPECT_EQ(s.kind, (uint32_t)'S');
    EXPECT_EQ(s.channel, 6u);
    EXPECT_EQ(s.arg, 5u);
    EXPECT_EQ(s.madr, 0x400u);
    const DmaTraceRecord& c = ring[2];
    EXPECT_EQ(c.kind, (uint32_t)'C');
    EXPECT_EQ(c.dicr_before, 0x00C00000u);
    EXPECT_EQ(c.dicr_after, 0xC0C00000u);
    EXPECT_EQ(c.istat_before & 8u, 0u);
    EXPECT_EQ(c.istat_after & 8u, 8u);
    EXPECT_EQ(c.chcr, 0x00000002u);
}

TEST_F(DmaDiagnostics, LoadLogKeepsTheLast65536Loads) {
    const uint32_t t0 = cd_dma_log_get_total();
    const uint32_t word = 0x1234;
    for (uint32_t i = 0; i < CD_DMA_LOG_SIZE + 1; ++i) ASSERT_TRUE(dma_host_cdrom_write(0x1000, &word, 4, (int32_t)i));
    EXPECT_EQ(cd_dma_log_get_total(), t0 + CD_DMA_LOG_SIZE + 1);
    uint32_t lba = 0, address = 0xAAAA, length = 0xBBBB;
    // The extra load reused this entry's slot, so the lookup reports it as gone through the LBA
    // alone.
    cd_dma_log_get_entry(t0, &lba, &address, &length);
    EXPECT_EQ(lba, 0xFFFFFFFFu);
    EXPECT_EQ(address, 0xAAAAu) << "nothing else is written";
    cd_dma_log_get_entry(t0 + 1, &lba, &address, &length);
    EXPECT_EQ(lba, 1u);
    EXPECT_EQ(address, 0x1000u);
    EXPECT_EQ(length, 4u);
    // This index equals the total, one past the newest entry, and is refused like an overwritten
    // one.
    cd_dma_log_get_entry(t0 + CD_DMA_LOG_SIZE + 1, &lba, &address, &length);
    EXPECT_EQ(lba, 0xFFFFFFFFu);
    // A negative LBA loads without a log entry.
    ASSERT_TRUE(dma_host_cdrom_write(0x1000, &word, 4, -1));
    EXPECT_EQ(cd_dma_log_get_total(), t0 + CD_DMA_LOG_SIZE + 1);
}

TEST_F(DmaDiagnostics, CdHistoryKeepsFirstAndLastWords) {
    struct Case {
        uint32_t words;
        uint32_t first_count, last_count, last_first_word;
    } cases[] = {{10, 10, 10, 0x100}, {20, 16, 16, 0x104}, {1, 1, 1, 0x100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        g_drive = Drive{};
        const CdDmaHistoryRecord& r = cd_transfer(c.words, 0x00010000u | c.words);
        EXPECT_EQ(r.words_requested, c.words);
        EXPECT_EQ(r.words_moved, c.words);
        EXPECT_EQ(r.first_count, c.first_count);
        EXPECT_EQ(r.last_count, c.last_count);
        EXPECT_EQ(r.first_words[0], 0x100u);
        EXPECT_EQ(r.last_words[0], c.last_first_word);
        EXPECT_EQ(r.last_words[c.last_count - 1], 0x100u + c.words - 1);
        EXPECT_EQ(r.start_address, 0x8000u);
        // The end address is one past the last word: 20 words end at 0x8050.
        EXPECT_EQ(r.end_address, 0x8000u + 4 * c.words);
        EXPECT_EQ(r.ended_at_once, 0);
    }
}

TEST_F(DmaDiagnostics, EmptyCdTransferEndsAtOnce) {
    // With BCR 0 and a sector of 0 words, neither source gives the transfer a length.
    g_drive.sector_words = 0;
    const uint64_t n0 = dma_debug_get_cdrom_history(nullptr);
    const CdDmaHistoryRecord& r = cd_transfer(0, 0);
    EXPECT_EQ(dma_debug_get_cdrom_history(nullptr), n0 + 1);
    EXPECT_EQ(r.ended_at_once, 1);
    EXPECT_EQ(dma_read(0x1F8010B8) & 0x01000000u, 0u);
}

TEST_F(DmaDiagnostics, StateViewShowsProgress) {
    EXPECT_EQ(dma_debug_get_state(nullptr), nullptr);
    dma_write(0x1F8010C0, 0x1000);
    dma_write(0x1F8010C4, 0x00010004u);
    dma_write(0x1F8010C8, 0x01000201u);
    dma_advance(10);
    DmaDebugState st;
    ASSERT_EQ(dma_debug_get_state(&st), &st);
    EXPECT_EQ(st.dpcr, 0x0FEDCBA9u);
    EXPECT_EQ(st.ch[4].busy, 1u);
    EXPECT_EQ(st.ch[4].progress_a, 4u);
    // One block of 4 words at 48 cycles each takes 192 cycles, and 10 have passed, so 182 remain.
    // The address has already moved by all 16 bytes, yet the channel stays busy until the time is
    // up.
    EXPECT_EQ(st.ch[4].progress_b, 4u * 48 - 10);
    EXPECT_EQ(st.ch[4].madr, 0x1010u);
    EXPECT_EQ(st.ch[6].busy, 0u);
}

} // namespace
