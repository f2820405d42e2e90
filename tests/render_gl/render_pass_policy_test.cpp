// What a pass may store where, by the console's memory map, and the VRAM journal.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render_gl/passes/render_transaction.h"

namespace {

// The device write takes no user pointer, so its last call is kept in a global. The count tells a
// call that passed only zeros from no call, and two calls from one.
struct IoCall {
    uint32_t addr = 0, value = 0, width = 0;
    int count = 0;
} g_io;
// The right-hand side is built before the assignment, so the old count is read before it is
// overwritten.
void record_io(uint32_t addr, uint32_t value, uint32_t width) { g_io = {addr, value, width, g_io.count + 1}; }

// Main RAM of the console, 2 MiB.
constexpr uint32_t kRam = 2u << 20;

// The top three address bits only choose cached or uncached access, so classes go by address &
// 0x1FFFFFFF: 0xBF801814 is GP1 just as 0x1F801814 is. KSEG2 has to be told apart before that
// mask, because 0xC0000000 would otherwise become RAM address 0. RAM repeats every 2 MiB below 8
// MiB, so 0xA0200000 lands at offset 0, while bit 23 lies beyond the mirrors.
TEST(RenderPassStores, ClassesFollowTheMemoryMap) {
    const struct {
        const char* name;
        // The value matters as well as the address: for GP1 the top byte is the command, and 04h
        // and 10h go through while the reset 00h is dropped. Width matters too, since the GPU
        // ports take whole words only.
        uint32_t addr, value, width;
        // -1 means the store was carried out, in memory or through the device write; other results
        // name the class under which it was dropped. DMA channels lie 16 bytes apart from
        // 0x1F801080, so 0x1F8010A0 is channel 2 and 0x1F8010E8 channel 6, the two that go
        // through.
        int result;
        int64_t ram_at;  // RAM offset the value must land at, -1 none
        int64_t pad_at;  // scratchpad offset, -1 none
        bool io;         // handed to the device write
    } cases[] = {
        {"RAM word", 0x80000010u, 0x11223344u, 4, -1, 0x10, -1, false},
        {"uncached mirror 2 MiB up lands at RAM's start", 0xA0200000u, 0x55667788u, 4, -1, 0, -1, false},
        {"cached mirror 2 MiB up", 0x80200004u, 0xCAFEu, 2, -1, 4, -1, false},
        {"address bit 23 set is no RAM", 0x80800000u, 1, 4, PSX_RT_DROP_OTHER, -1, -1, false},
        {"KSEG2", 0xC0000000u, 1, 4, PSX_RT_DROP_OTHER, -1, -1, false},
        {"BIOS ROM", 0xBFC00000u, 1, 4, PSX_RT_DROP_OTHER, -1, -1, false},
        {"scratchpad byte", 0x1F8003FFu, 0xAB, 1, -1, -1, 0x3FF, false},
        {"between scratchpad and I/O", 0x1F800400u, 1, 4, PSX_RT_DROP_OTHER, -1, -1, false},
        {"GP0 word", 0x1F801810u, 0xE1000000u, 4, -1, -1, -1, true},
        {"GP0 half-word", 0x1F801810u, 0, 2, PSX_RT_DROP_GPU, -1, -1, false},
        {"GP1(10h) word", 0x1F801814u, 0x10000007u, 4, -1, -1, -1, true},
        {"GP1(04h) word", 0xBF801814u, 0x04000001u, 4, -1, -1, -1, true},
        {"GP1(10h) half-word", 0x1F801814u, 0x10000007u, 2, PSX_RT_DROP_GPU, -1, -1, false},
        {"GP1(00h) reset", 0x1F801814u, 0, 4, PSX_RT_DROP_GPU, -1, -1, false},
        {"I_STAT", 0x1F801070u, 0, 4, -1, -1, -1, true},
        {"I_MASK", 0x1F801074u, 0, 2, -1, -1, -1, true},
        {"DPCR", 0x1F8010F0u, 0, 4, -1, -1, -1, true},
        {"DICR", 0x1F8010F4u, 0, 4, -1, -1, -1, true},
        {"DMA2 (GPU) MADR", 0x1F8010A0u, 0, 4, -1, -1, -1, true},
        {"DMA6 (OTC) CHCR", 0x1F8010E8u, 0, 4, -1, -1, -1, true},
        {"DMA0 (MDEC in)", 0x1F801080u, 0, 4, PSX_RT_DROP_DMA, -1, -1, false},
        {"DMA4 (SPU)", 0x1F8010C8u, 0, 4, PSX_RT_DROP_DMA, -1, -1, false},
        {"SPU main volume", 0x1F801D80u, 0x3FFF, 2, PSX_RT_DROP_SPU, -1, -1, false},
        {"SPU voice 0", 0x1F801C00u, 0, 2, PSX_RT_DROP_SPU, -1, -1, false},
        {"CD-ROM index", 0x1F801800u, 0, 1, PSX_RT_DROP_CD, -1, -1, false},
        {"CD-ROM register 3", 0x1F801803u, 0, 1, PSX_RT_DROP_CD, -1, -1, false},
        {"timer 0 mode", 0x1F801104u, 0, 4, PSX_RT_DROP_TIMER, -1, -1, false},
        {"timer 2 target", 0x1F801128u, 0, 4, PSX_RT_DROP_TIMER, -1, -1, false},
        {"past the timers", 0x1F801130u, 0, 4, PSX_RT_DROP_OTHER, -1, -1, false},
        {"serial port", 0x1F801040u, 0, 1, PSX_RT_DROP_OTHER, -1, -1, false},
        {"MDEC", 0x1F801820u, 0, 4, PSX_RT_DROP_OTHER, -1, -1, false},
        {"beyond the I/O window", 0x1F804000u, 0, 4, PSX_RT_DROP_OTHER, -1, -1, false},
    };
    // Allocated once for all cases and cleared before each, so a byte left by one case cannot pass
    // for a result of the next.
    std::vector<uint8_t> ram(kRam), pad(1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(ram.begin(), ram.end(), 0);
        std::fill(pad.begin(), pad.end(), 0);
        g_io = {};
        // The 0 before the device write says that the cache is not isolated.
        const RenderPassStoreContext t{ram.data(), kRam, pad.data(), 1024, 0, record_io};
        EXPECT_EQ(render_pass_store_to(&t, c.addr, c.value, c.width), c.result);
        if (c.ram_at >= 0) {
            uint32_t got = 0;
            // Copies just the stored width into a zeroed word, so a half-word store compares as
            // 0xCAFE with the upper half empty.
            std::memcpy(&got, &ram[static_cast<size_t>(c.ram_at)], c.width);
            EXPECT_EQ(got, c.value);
        } else {
            // Counting zeros over the whole RAM also finds a nonzero byte that was stored at an
            // unexpected offset.
            EXPECT_EQ(std::count(ram.begin(), ram.end(), 0), static_cast<long>(kRam)) << "RAM untouched";
        }
        if (c.pad_at >= 0) {
            EXPECT_EQ(pad[static_cast<size_t>(c.pad_at)], c.value & 0xFFu);
        }
        EXPECT_EQ(g_io.count, c.io ? 1 : 0);
        if (c.io) {
            // The device write gets the physical address, with the segment bits removed, so it
            // needs to know one form of each register.
            EXPECT_EQ(g_io.addr, c.addr & 0x1FFFFFFFu);
            EXPECT_EQ(g_io.value, c.value);
            EXPECT_EQ(g_io.width, c.width);
        }
        // The class alone, without performing anything, for device addresses.
        const uint32_t p = c.addr & 0x1FFFFFFFu;
        // The classifier takes physical addresses within the I/O window only. It must agree with
        // the store and must not touch the device, so that it can be asked beforehand.
        if (p >= 0x1F801000u && p < 0x1F804000u) {
            g_io = {};
            EXPECT_EQ(render_pass_mmio_class(p, c.value, c.width), c.result);
            EXPECT_EQ(g_io.count, 0);
        }
    }
}

// While the cache is isolated the console's stores go to the cache, not to memory or devices. The
// check therefore comes before the classes: even an SPU address, dropped above, returns -1 here,
// and nothing is written.
TEST(RenderPassStores, AnIsolatedCacheStoreIsNotThePassesBusiness) {
    std::vector<uint8_t> ram(kRam), pad(1024);
    g_io = {};
    const RenderPassStoreContext t{ram.data(), kRam, pad.data(), 1024, 1, record_io};
    EXPECT_EQ(render_pass_store_to(&t, 0x80000000u, 0xFFFFFFFFu, 4), -1);
    EXPECT_EQ(render_pass_store_to(&t, 0x1F801D80u, 1, 2), -1);
    EXPECT_EQ(ram[0], 0);
    EXPECT_EQ(g_io.count, 0);
}

// The VRAM is 1024 x 512 pixels of 16 bits, and rectangles are x, y, width, height.
constexpr int32_t kW = 1024, kH = 512;

// A write inside the pass's own rectangle or inside a journal entry needs no saving, since the old
// pixels are either the pass's to change or already kept. Any other write is journaled, or refused
// when journaling is off. Partial overlap is not enough: 150 + 100 reaches beyond the pass's edge
// at 164.
TEST(RenderPassVram, PolicyByPassRectangleAndJournal) {
    const int32_t rect[4] = {100, 100, 64, 64};
    // The policy decides by the entry's rectangle, so this entry has no saved pixels.
    RenderPassJournal journal{};
    journal.count = 1;
    journal.x[0] = 300;
    journal.y[0] = 0;
    journal.w[0] = 100;
    journal.h[0] = 100;
    const struct {
        const char* name;
        int32_t in[4];
        int journaling;
        int result;
        // The rectangle comes back cut to VRAM: from -4, -8 with 12 x 12 only 8 x 4 remain at 0,
        // 0. Beyond the right edge the width turns negative, 1024 - 1030 = -6, which counts as
        // empty and is allowed.
        int32_t out[4];
    } cases[] = {
        {"inside the pass", {100, 100, 64, 64}, 1, PSX_RT_VRAM_ALLOW, {100, 100, 64, 64}},
        {"empty", {5, 5, 0, 9}, 1, PSX_RT_VRAM_ALLOW, {5, 5, 0, 9}},
        {"outside, journaling off", {0, 0, 8, 8}, 0, PSX_RT_VRAM_REFUSE, {0, 0, 8, 8}},
        {"outside, journaling on", {0, 0, 8, 8}, 1, PSX_RT_VRAM_JOURNAL, {0, 0, 8, 8}},
        {"inside an entry", {310, 10, 20, 20}, 1, PSX_RT_VRAM_ALLOW, {310, 10, 20, 20}},
        {"clipped at the top left", {-4, -8, 12, 12}, 0, PSX_RT_VRAM_REFUSE, {0, 0, 8, 4}},
        {"clipped into the pass", {150, 150, 100, 100}, 1, PSX_RT_VRAM_JOURNAL, {150, 150, 100, 100}},
        {"clipped at the bottom right", {1000, 500, 100, 100}, 1, PSX_RT_VRAM_JOURNAL, {1000, 500, 24, 12}},
        {"clipped away", {1030, 0, 10, 10}, 0, PSX_RT_VRAM_ALLOW, {1030, 0, -6, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the policy writes the cut rectangle into its argument.
        int32_t w[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        EXPECT_EQ(render_pass_vram_policy(&journal, rect, kW, kH, c.journaling, w), c.result);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], c.out[i]) << i;
    }
}

// The journal has 64 entries. Spending the last one on a small block would leave the next write
// without a place to be saved, so the policy widens it to all of VRAM, after which later writes
// are covered.
TEST(RenderPassVram, TheLastJournalEntrySavesAllOfVram) {
    const int32_t rect[4] = {0, 0, 16, 16};
    std::vector<uint16_t> vram(static_cast<size_t>(kW) * kH);
    // Gives the pixels varied values, so a block restored to the wrong place shows up in the final
    // comparison.
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    const std::vector<uint16_t> original = vram;
    RenderPassJournal j{};
    for (int i = 0; i < 63; ++i) {
        // The blocks are 4 wide at steps of 8, so none lies in an earlier one and each takes an
        // entry of its own. They start at 32, outside the pass, and the last ends at 532.
        int32_t w[4] = {32 + 8 * i, 200, 4, 4};
        ASSERT_EQ(render_pass_vram_policy(&j, rect, kW, kH, 1, w), PSX_RT_VRAM_JOURNAL) << i;
        // The entry copies the old pixels, so it has to be added before the write below; the
        // result is the index of the entry.
        ASSERT_EQ(render_pass_journal_add(&j, vram.data(), kW, w[0], w[1], w[2], w[3]), i);
        vram[static_cast<size_t>(w[1]) * kW + w[0]] ^= 0xFFFF;
    }
    int32_t next[4] = {700, 400, 3, 3};
    ASSERT_EQ(render_pass_vram_policy(&j, rect, kW, kH, 1, next), PSX_RT_VRAM_JOURNAL);
    EXPECT_EQ(next[0], 0);
    EXPECT_EQ(next[1], 0);
    EXPECT_EQ(next[2], kW);
    EXPECT_EQ(next[3], kH);
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), kW, next[0], next[1], next[2], next[3]), 63);
    vram[400 * kW + 700] ^= 0x1234;
    // Every later write outside the pass is inside that entry: allowed, no new entry.
    int32_t later[4] = {900, 10, 50, 50};
    EXPECT_EQ(render_pass_vram_policy(&j, rect, kW, kH, 1, later), PSX_RT_VRAM_ALLOW);
    vram[10 * kW + 900] = 0;
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), kW, 0, 0, 1, 1), -1) << "full";
    // Entries have to be undone newest first. Entry 63 was saved after the first 63 blocks had
    // changed and so holds their flipped pixels; undone last, it would bring them back over the
    // restored ones.
    render_pass_journal_rollback(&j, vram.data(), kW);
    EXPECT_EQ(j.count, 0);
    EXPECT_TRUE(vram == original);
    // Freeing has to leave null pointers and zero capacities, so that the journal does not point
    // at released buffers.
    render_pass_journal_free(&j);
    EXPECT_EQ(j.pixels[0], nullptr);
    EXPECT_EQ(j.capacity[63], 0u);
}

// Zero width and negative height are both refused before an entry is counted; a negative size
// taken as unsigned would ask for an enormous copy.
TEST(RenderPassVram, JournalRefusesEmptyBlocks) {
    std::vector<uint16_t> vram(16);
    RenderPassJournal j{};
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 4, 0, 0, 0, 2), -1);
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 4, 0, 0, 2, -1), -1);
    EXPECT_EQ(j.count, 0);
}

} // namespace
