/*
 * Exercises the emulated machine's memory bus through its public calls: guest and host loads and
 * stores, peeks, BIOS loading, memory control snapshots and the guest's text output. The machine
 * lives in process-wide globals, so the fixture rebuilds a known state before a test, and tests
 * that turn on a switch, watch range or probe turn it off again themselves. Most tests store
 * through one path and read back through another address, width or peek, then compare counters and
 * page bitmaps with values taken just before. The store tests cover two paths: the full bus store,
 * and psx_write_plain, which either makes the whole store and returns 1 or does nothing and
 * returns 0. The address sweep checks the bus against a small model of the memory map written out
 * here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/clock/store_gate.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/data_shards.h"
#include "machine/memory/memory_switches.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/guest_tty.h"
#include "machine/memory/io_dispatch.h"
#include "machine/memory/mod_arenas.h"
#include "support/temp_dir.h"

namespace {

// Gives a test a machine with the default RAM size, freshly reset memory and mod arenas, no status
// register attached, cache control at zero and a ROM with known contents.
// StoreFiltersDropOnlyTheirStores also calls SetUp directly, once per case, so it has to stay
// repeatable within one test.
class BusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A RAM size is first requested and then applied, so a test that asked for 8 MB is undone
        // by these two calls together. They come before the memory reset, so the reset already
        // runs with the default size.
        psx_ram_reset_size_request();
        psx_ram_apply_size_request();
        psx_memory_reset();
        psx_mod_memory_reset_session();
        g_psx_sr_ptr = nullptr;
        g_psx_cache_control = 0;
        std::vector<uint8_t> rom(PSX_BIOS_SIZE);
        // The factor 7 is odd, so 256 neighbouring bytes are all different and a load from a
        // slightly wrong offset shows. The word at 0x100 is made of 3, 10, 17, 24, which reads as
        // 0x18110A03.
        for (size_t i = 0; i < rom.size(); ++i) rom[i] = (uint8_t)(i * 7 + 3);
        ASSERT_TRUE(psx::memory_load_bios_bytes(rom.data(), rom.size()));
    }
    // Tests point g_psx_sr_ptr at a local variable, so it must be cleared before anything else
    // uses the bus. The RAM size goes back to the default in the same two steps as in SetUp.
    void TearDown() override {
        g_psx_sr_ptr = nullptr;
        psx_ram_reset_size_request();
        psx_ram_apply_size_request();
    }
};

TEST_F(BusTest, RamMirrorsAcrossSegmentsWith2MB) {
    // With 2 MB the physical address 0x200000 wraps to 0.
    psx_write_word(0x80200000, 0xCAFEBABE); // lands on offset 0
    for (uint32_t a : {0xA0000000u, 0x00600000u, 0x80000000u, 0x00000000u, 0x80400000u})
        EXPECT_EQ(psx_read_word(a), 0xCAFEBABEu) << std::hex << a;
    // Checked in the backing array itself, so a bus that was wrong in the same way for loads and
    // stores would still be caught. The lowest byte comes first, so byte 0 of 0xCAFEBABE is 0xBE.
    EXPECT_EQ(memory_get_ram_ptr()[0], 0xBE);
}

TEST_F(BusTest, EightMegabytesHasNoMirror) {
    // The call only files the request; the mask and the active flag are looked at after it has
    // been applied.
    psx_mod_set_main_ram_8mb(1);
    psx_ram_apply_size_request();
    EXPECT_EQ(g_psx_ram_mask, 0x7FFFFFu);
    EXPECT_TRUE(psx_ram_8mb_active());
    // The same store as in the 2 MB test now has its own place at offset 0x200000, so word 0 keeps
    // the zero left by the reset.
    psx_write_word(0x80200000, 0x11223344);
    EXPECT_EQ(psx_read_word(0x80000000), 0u);
    EXPECT_EQ(psx_read_word(0xA0200000), 0x11223344u);
}

TEST_F(BusTest, WidthsAreLittleEndianAndZeroExtended) {
    // In memory the bytes are BB AA 99 88. The half store below turns the upper two into 34 12 and
    // the byte store turns the first into FF, which leaves FF AA 34 12, or 0x1234AAFF.
    psx_write_word(0x80001000, 0x8899AABB);
    EXPECT_EQ(psx_read_byte(0x80001000), 0xBBu);
    EXPECT_EQ(psx_read_byte(0x80001003), 0x88u);
    EXPECT_EQ(psx_read_half(0x80001002), 0x8899u);
    psx_write_half(0x80001002, 0xFFFF1234); // upper bits of the value are ignored
    psx_write_byte(0x80001000, 0x1FF);
    EXPECT_EQ(psx_read_word(0x80001000), 0x1234AAFFu);
}

TEST_F(BusTest, RegionDecode) {
    struct Case {
        const char* what;
        uint32_t addr;
        uint32_t expect;
    };
    // Expansion region 1 reads all ones while no mod arena is allocated.
    const Case reads[] = {
        {"exp1 word", 0x1F000000, 0xFFFFFFFFu},
        {"exp1 kseg1", 0xBF000004, 0xFFFFFFFFu},
        {"rom word", 0xBFC00100, psx_peek_word_untraced(0x1FC00100)},
        {"kseg2", 0xC0000000, 0},
        {"unmapped", 0x1FA00000, 0},
    };
    // Word loads run through the table; the half and byte loads after it show that the all-ones
    // answer is cut to the width of the load and not sign-extended to 32 bits.
    for (const auto& c : reads) EXPECT_EQ(psx_read_word(c.addr), c.expect) << c.what;
    EXPECT_EQ(psx_read_half(0x1F000000), 0xFFFFu);
    EXPECT_EQ(psx_read_byte(0x1F000000), 0xFFu);
    // The table took its ROM value from the bus's own peek, which could share an error with the
    // load. Here the same word is compared with the bytes of the ROM image.
    const uint8_t* rom = memory_get_bios_ptr();
    uint32_t rom_word;
    std::memcpy(&rom_word, rom + 0x100, 4);
    EXPECT_EQ(psx_read_word(0xBFC00100), rom_word);

    psx_write_word(0x1FC00100, 0); // ROM writes are dropped
    EXPECT_EQ(psx_read_word(0xBFC00100), rom_word);

    // Stored through the low segment and read through the 0x80000000 one. The last load lies
    // exactly 0x400 further on: a scratchpad that wrapped every 1 KB would give 0x5A5A5A5A there
    // instead of 0.
    psx_write_word(0x1F800010, 0x5A5A5A5A); // scratchpad
    EXPECT_EQ(psx_read_word(0x9F800010), 0x5A5A5A5Au);
    EXPECT_EQ(psx_read_word(0x1F800410), 0u); // past the 1 KB
}

TEST_F(BusTest, CacheControlWordAndKseg2) {
    // The counters run on from earlier tests, so only their increase is checked. It is one for
    // each direction although two stores and two loads are made: the word accesses reach the
    // register and are not counted as ignored.
    uint64_t writes = g_kseg2_ignored_writes, reads = g_kseg2_ignored_reads;
    psx_write_word(0xFFFE0130, 0x1E988);
    EXPECT_EQ(g_psx_cache_control, 0x1E988u);
    EXPECT_EQ(psx_read_word(0xFFFE0130), 0x1E988u);
    psx_write_half(0xFFFE0130, 0); // narrow accesses are plain kseg2
    EXPECT_EQ(g_psx_cache_control, 0x1E988u);
    EXPECT_EQ(g_kseg2_ignored_writes, writes + 1);
    EXPECT_EQ(psx_read_half(0xFFFE0130), 0u);
    EXPECT_EQ(g_kseg2_ignored_reads, reads + 1);
}

TEST_F(BusTest, ModArenaIsMappedOnlyWhereAllocated) {
    // The arena starts at the address of expansion region 1, here in its 0x80000000 segment form.
    // Sixteen bytes cover offsets 0 to 0xF, so 0x1F00000C is the last word inside and 0x1F000010
    // the first one outside.
    ASSERT_EQ(psx_mod_memory_alloc(16, 0), 0x9F000000u);
    EXPECT_EQ(psx_read_word(0x1F000000), 0u); // the arena, zeroed
    psx_write_word(0x9F000004, 0xA1B2C3D4);
    EXPECT_EQ(psx_read_word(0x1F000004), 0xA1B2C3D4u);
    EXPECT_EQ(psx_read_word(0x1F00000C), 0u);
    EXPECT_EQ(psx_read_word(0x1F000010), 0xFFFFFFFFu); // past the allocation: expansion region

    // This second arena begins at physical 0x800000, directly above the 8 MB that RAM and its
    // mirrors take up, so it can't collide with a RAM alias.
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(8, 4), 0x80800000u);
    psx_write_word(0x80800004, 0x77);
    EXPECT_EQ(psx_read_word(0x00800004), 0x77u);
    EXPECT_EQ(psx_read_word(0x80800008), 0u); // unallocated: plain unmapped
}

TEST_F(BusTest, IsolatedCacheStoresNeverReachRam) {
    // Bit 16 of the status register isolates the cache. The bus follows the pointer at the time of
    // the store, so the variable has to live until TearDown clears the pointer.
    uint32_t sr = 0x10000;
    g_psx_sr_ptr = &sr;
    // With cache control still zero the store has no visible target: both RAM and the scratchpad
    // stay zero.
    psx_write_word(0x80001000, 0xDEADBEEF);
    EXPECT_EQ(psx_peek_word_untraced(0x80001000), 0u);
    EXPECT_EQ(psx_read_word(0x1F800000), 0u);
    g_psx_cache_control = 0x80; // scratchpad enabled, no code cache
    // The same store now ends up in the scratchpad. 0x80001000 is a multiple of 1 KB, so the word
    // is found at scratchpad offset 0, while RAM still holds zero.
    psx_write_word(0x80001000, 0xDEADBEEF);
    EXPECT_EQ(psx_peek_word_untraced(0x80001000), 0u);
    EXPECT_EQ(psx_read_word(0x1F800000), 0xDEADBEEFu);
    psx_host_write_word(0x80001000, 0x1234); // host stores ignore the isolation
    EXPECT_EQ(psx_peek_word_untraced(0x80001000), 0x1234u);
}

TEST_F(BusTest, PeekIsSideEffectFree) {
    psx_write_word(0x80000010, 0xABCD);
    // Starts at 1 so that a refused peek can be seen to leave the output alone; a zero would look
    // the same as a value read from empty memory.
    uint32_t v = 1;
    uint64_t io = g_mmio_access_count;
    EXPECT_EQ(psx_peek_word(0x1F801070, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(g_mmio_access_count, io);
    EXPECT_EQ(psx_peek_word(0x80000012, &v), 0); // unaligned
    EXPECT_EQ(psx_peek_word(0x80000010, &v), 1);
    EXPECT_EQ(v, 0xABCDu);
    // The last word of the 2 MB. Without an output pointer this peek still reports whether the
    // address can be read, while the instruction peek below answers 0 when it is given none.
    EXPECT_EQ(psx_peek_word(0x801FFFFC, nullptr), 1);
    EXPECT_EQ(psx_peek_word(0xC0000000, &v), 0);
    EXPECT_EQ(memory_peek_instruction_word(0x80000010, &v), 1);
    EXPECT_EQ(memory_peek_instruction_word(0x80000010, nullptr), 0);
    EXPECT_EQ(memory_peek_instruction_word(0x1F801070, &v), 0);
}

// The shadow mirrors the lowest 16 bytes of RAM; offsets 4 and 15 are checked, the latter being
// its last byte.
TEST_F(BusTest, LowRamShadowFollowsStoresUntilGameEntry) {
    psx_write_word(0x80000004, 0x01020304);
    psx_write_byte(0x8000000F, 0x99);
    EXPECT_EQ(g_psx_low_ram_shadow[4], 0x04);
    EXPECT_EQ(g_psx_low_ram_shadow[15], 0x99);
    // Game entry keeps a copy of the 16 bytes and empties the live shadow, hence 0x04 in the copy
    // and 0 in the shadow right after it.
    memory_note_game_entry();
    uint8_t at_entry[16];
    ASSERT_EQ(memory_low_ram_at_entry(at_entry), 1);
    EXPECT_EQ(at_entry[4], 0x04);
    EXPECT_EQ(g_psx_low_ram_shadow[4], 0);
    // The switch chooses which bytes memory_low_ram_view hands out: with it on byte 4 reads 0,
    // with it off 0x04. It is left off at the end.
    memory_set_low_ram_view_old(1);
    EXPECT_EQ(memory_low_ram_view()[4], 0);
    memory_set_low_ram_view_old(0);
    EXPECT_EQ(memory_low_ram_view()[4], 0x04);
}

TEST_F(BusTest, KernelAreaStoresMarkDirtyPagesOnce) {
    // The generation is read after this reset, so that only the stores below can account for a
    // difference.
    dirty_ram_reset_for_boot();
    uint32_t gen = g_dirty_ram_code_gen;
    // Pages are 4 KB, so 0x3004 lies in page 3 and sets bit 3 of the first bitmap word. 0x10000
    // would be page 16 in the same word, so the last check would notice if that store were marked
    // as well.
    psx_write_word(0x80003004, 1);
    EXPECT_EQ(dirty_ram_get_bitmap_word(0), 1u << 3);
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
    psx_write_word(0x80003008, 1); // same page: no new generation
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
    psx_write_word(0x80010000, 1); // outside the kernel area
    EXPECT_EQ(dirty_ram_get_bitmap_word(0), 1u << 3);
}

// Ordinary RAM stores and the ones a page or an observer makes special: every one is
// counted and lands, and each special one still has its effect.
TEST_F(BusTest, EveryRamStoreCountsAndLandsWithItsPageAndObserverEffects) {
    // One row per kind of store. At most one condition is switched on in a row, so a failure
    // points at the effect of that condition alone.
    struct Case {
        const char* name;
        uint32_t addr;
        bool interpreted_page; // the interpreter has run code in the page
        bool watched_page;     // a mapped library covers the page
        bool track_last_store;
        int host; // made by the host
    };
    const Case cases[] = {
        {"plain", 0x80123454u, false, false, false, 0},
        {"kseg1_mirror", 0xA0123454u, false, false, false, 0},
        {"interpreted_code_page", 0x80123454u, true, false, false, 0},
        {"watched_page", 0x80123454u, false, true, false, 0},
        {"last_store_tracked", 0x80123454u, false, false, true, 0},
        {"by_the_host", 0x80123454u, false, false, false, 1},
    };
    constexpr uint32_t kPage = 0x123;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psx_memory_reset();
        overlay_watch_clear_range(0x80000000u, 0x200000u);
        // The page bitmap has one bit per 4 KB page and the pc bitmap one bit per word. Page 0x123
        // is bit 3 of byte 0x24; word 0x123454 has index 0x48D15, which is bit 5 of byte 0x91A2.
        if (c.interpreted_page) {
            g_dirty_ram_exec_page_bitmap[kPage >> 3] |= uint8_t(1u << (kPage & 7));
            g_dirty_ram_exec_pc_bitmap[(0x123454u >> 2) >> 3] |= uint8_t(1u << ((0x123454u >> 2) & 7));
        }
        if (c.watched_page) overlay_watch_set_range(0x80123000u, 0x1000u);
        // Read after the range is set, so that whatever setting it does to the generation is not
        // mistaken for the effect of a store.
        const uint32_t gen = overlay_watch_page_gen(kPage);
        g_psx_track_last_store = c.track_last_store ? 1u : 0u;
        g_guest_last_store_addr = 0;
        const uint64_t count = g_guest_store_count;

        // Only the word can come from the host; the half and the byte are guest stores in each
        // case. The count must still rise by three, so a host store is counted like the others.
        if (c.host)
            psx_host_write_word(c.addr, 0xCAFEF00Du);
        else
            psx_write_word(c.addr, 0xCAFEF00Du);
        // The half fills the low two bytes of the next word and the byte lands on its third:
        // 0xBEEF plus 0x5A shifted up by 16 gives 0x005ABEEF, with the top byte still zero from
        // the reset.
        psx_write_half(c.addr + 4, 0xBEEFu);
        psx_write_byte(c.addr + 6, 0x5Au);

        EXPECT_EQ(g_guest_store_count, count + 3);
        EXPECT_EQ(psx_read_word(0x80123454u), 0xCAFEF00Du);
        EXPECT_EQ(psx_read_word(0x80123458u), 0x005ABEEFu);
        // A store into interpreted code makes the interpreter decide the page again.
        EXPECT_EQ(g_dirty_ram_exec_page_bitmap[kPage >> 3] & (1u << (kPage & 7)), 0u);
        EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[(0x123454u >> 2) >> 3], 0u);
        // Stores into a watched page move its generation, one per store.
        EXPECT_EQ(overlay_watch_page_gen(kPage), gen + (c.watched_page ? 3u : 0u));
        // The last-store tracker sees the last store (a byte store leaves no word behind).
        EXPECT_EQ(g_guest_last_store_addr, c.track_last_store ? 0xFFFFFFFFu : 0u);
        // The tracker and the watch range are global and would otherwise act on the next case or
        // test.
        g_psx_track_last_store = 0;
        overlay_watch_clear_range(0x80000000u, 0x200000u);
    }
}

// Compiled bytes are the ranges' words, not their pages or lines: a store beside them on
// the same page and line keeps the page generation (no candidate there checks its bytes
// again), a store that reaches one of their bytes moves it.
TEST_F(BusTest, OnlyStoresIntoCompiledWordsMoveTheirPageGeneration) {
    constexpr uint32_t kPage = 0x123;
    const struct {
        const char* name;
        uint32_t addr, width;
        bool moves;
    } cases[] = {
        {"word just past the range, same line", 0x80123140u, 4, false},
        {"word just before the range, same line", 0x801230FCu, 4, false},
        {"elsewhere in the page", 0x80123800u, 4, false},
        {"first halfword of the range", 0x80123100u, 2, true},
        {"last byte of the range", 0x8012313Fu, 1, true},
        {"byte just past it", 0x80123140u, 1, false},
        {"a range word through kuseg", 0x00123120u, 4, true},
        {"a range word through kseg1", 0xA0123120u, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psx_memory_reset();
        overlay_watch_clear_range(0x80000000u, 0x200000u);
        // The range runs from 0x80123100 through 0x8012313F. The word at 0x801230FC ends one byte
        // before it and 0x80123140 is the first byte after it, so the cases sit right at both
        // borders.
        overlay_watch_set_range(0x80123100u, 0x40u);
        const uint32_t gen = overlay_watch_page_gen(kPage);
        // One store per case, so the generation may move by exactly one, or not at all. The narrow
        // widths matter because a store that covers just part of a compiled word must count as
        // reaching it.
        if (c.width == 4)
            psx_write_word(c.addr, 0x12345678u);
        else if (c.width == 2)
            psx_write_half(c.addr, 0x1234u);
        else
            psx_write_byte(c.addr, 0x12u);
        EXPECT_EQ(overlay_watch_page_gen(kPage), gen + (c.moves ? 1u : 0u));
        overlay_watch_clear_range(0x80000000u, 0x200000u);
    }
}

// The plain store is made only where the full store would do nothing but write RAM (and
// forget the interpreter's marks of its page); anywhere else nothing at all is done, so that
// the caller's full store is the only one.
// A store into a page of interpreted code takes every executed-code mark of that page, in
// each width and by either store path, and leaves the pages on both sides as they were.
TEST_F(BusTest, AStoreIntoInterpretedCodeTakesEveryMarkOfItsPageAndNoOther) {
    constexpr uint32_t kPage = 0x123;
    for (uint32_t width : {1u, 2u, 4u}) {
        for (bool plain : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (plain ? " plain" : " bus"));
            psx_memory_reset();
            overlay_watch_clear_range(0x80000000u, 0x200000u);
            // A page has 1024 words, so its marks fill 128 bytes of the pc bitmap. All marks of
            // page 0x123 and of both neighbours are set, so clearing too little and clearing too
            // much both show.
            std::memset(g_dirty_ram_exec_pc_bitmap + (kPage - 1) * 128, 0xFF, 3 * 128);
            // The three page bits can be set with one shifted 7 because they share a byte: 0x122 &
            // 7 is 2, so bits 2 to 4 of byte 0x24. Another kPage keeps this working only if its
            // neighbours fall into the same byte.
            g_dirty_ram_exec_page_bitmap[kPage >> 3] |= uint8_t(7u << ((kPage - 1) & 7)); // pages 0x122..0x124
            // The last word of the page, 0x80123FFC. It is the word next to the following page and
            // the farthest from the start of its own, so clearing that began at the stored word
            // would miss nearly all marks.
            const uint32_t at = 0x80000000u | (kPage << 12) | 0xFFC;
            // Executed-code marks don't stop a plain store, so this one must report 1 and has to
            // clear the marks itself.
            if (plain)
                ASSERT_EQ(psx_write_plain(at, 0x11u, width), 1);
            else if (width == 4)
                psx_write_word(at, 0x11u);
            else if (width == 2)
                psx_write_half(at, 0x11u);
            else
                psx_write_byte(at, 0x11u);
            for (uint32_t i = 0; i < 128; ++i) {
                EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[kPage * 128 + i], 0u) << "byte " << i;
                EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[(kPage - 1) * 128 + i], 0xFFu) << "page before, byte " << i;
                EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[(kPage + 1) * 128 + i], 0xFFu) << "page after, byte " << i;
            }
            // Shifted down by 2, the three page bits read 101 in binary, which is 5: both
            // neighbours are still marked and the middle page is not.
            EXPECT_EQ((g_dirty_ram_exec_page_bitmap[kPage >> 3] >> ((kPage - 1) & 7)) & 7u, 5u)
                << "only the stored page's own mark goes";
            // The neighbours' marks survive the store by design, so they are removed by hand here.
            std::memset(g_dirty_ram_exec_pc_bitmap + (kPage - 1) * 128, 0, 3 * 128);
            g_dirty_ram_exec_page_bitmap[kPage >> 3] = 0;
        }
    }
}

TEST_F(BusTest, PlainStoresAreMadeOnlyWhereAStoreWouldOnlyWriteRam) {
    // Names the one condition put in place before a case's store; kNone leaves the outcome to
    // address, value and width alone.
    enum Setup { kNone, kWatchedPage, kCodeBeside, kCodeAtTheWord, kStoreProbe, kIsolatedCache, kTrackLastStore, kHostStore };
    struct Case {
        const char* name;
        uint32_t addr, value, width;
        Setup setup;
        bool made;
    };
    // Besides addresses outside RAM, some RAM stores are refused with no setup at all. The value
    // 0x2000 is the one the card event block filter looks for, so it goes to the full store at
    // this unrelated address too, and a store at 0x80008000 lies in the kernel area, where stores
    // mark dirty pages.
    const Case cases[] = {
        {"ram_word", 0x80123454u, 0xCAFEF00Du, 4, kNone, true},
        {"kuseg_half", 0x00123456u, 0xBEEFu, 2, kNone, true},
        {"kseg1_byte", 0xA0123455u, 0x5Au, 1, kNone, true},
        {"interrupt_mask", 0x1F801074u, 0x40u, 4, kNone, false},
        {"scratchpad", 0x1F800010u, 0x11223344u, 4, kNone, false},
        {"cache_control", PSX_CACHE_CONTROL_ADDR, 0x804u, 4, kNone, false},
        {"filtered_value", 0x80123454u, 0x2000u, 4, kNone, false},
        {"watched_page", 0x80123454u, 0xCAFEF00Du, 4, kWatchedPage, false},
        // a library's range 0x123400..0x12343F, or one whose last word is 0x123454
        {"beside_code_in_its_page_and_line", 0x80123454u, 0xCAFEF00Du, 4, kCodeBeside, true},
        {"byte_beside_code", 0x80123457u, 0x5Au, 1, kCodeBeside, true},
        {"into_a_code_word", 0x80123454u, 0xCAFEF00Du, 4, kCodeAtTheWord, false},
        {"byte_into_a_code_word", 0x80123456u, 0x5Au, 1, kCodeAtTheWord, false},
        {"kernel_area", 0x80008000u, 0xCAFEF00Du, 4, kNone, false},
        {"store_probe", 0x80123454u, 0xCAFEF00Du, 4, kStoreProbe, false},
        {"isolated_cache", 0x80123454u, 0xCAFEF00Du, 4, kIsolatedCache, false},
        {"last_store_tracked", 0x80123454u, 0xCAFEF00Du, 4, kTrackLastStore, false},
        {"inside_a_host_store", 0x80123454u, 0xCAFEF00Du, 4, kHostStore, false},
    };
    constexpr uint32_t kPage = 0x123;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psx_memory_reset();
        overlay_watch_clear_range(0x80000000u, 0x200000u);
        // The page is marked as interpreted in each case, so one bit tells both outcomes apart: a
        // store that was made clears it, a refused one must leave it.
        g_dirty_ram_exec_page_bitmap[kPage >> 3] |= uint8_t(1u << (kPage & 7));
        uint32_t sr = 0x10000u;
        if (c.setup == kWatchedPage) overlay_watch_set_range(0x80123000u, 0x1000u);
        // The length decides the case. 0x40 bytes end at 0x12343F, before the stored word; the
        // 0x58 bytes below end at 0x123457, so that 0x123454 is the range's last word.
        if (c.setup == kCodeBeside) overlay_watch_set_range(0x80123400u, 0x40u);
        if (c.setup == kCodeAtTheWord) overlay_watch_set_range(0x80123400u, 0x58u);
        // Set as their owners set them (the debug probes and the idle-skip tracker sit above
        // this program): the global and its bit of the plain-store gate.
        if (c.setup == kStoreProbe) {
            g_psx_store_probes = 1;
            psx_store_gate_set(PSX_STORE_GATE_STORE_PROBES, 1);
        }
        if (c.setup == kIsolatedCache) g_psx_sr_ptr = &sr;
        if (c.setup == kTrackLastStore) {
            g_psx_track_last_store = 1;
            psx_store_gate_set(PSX_STORE_GATE_LAST_STORE, 1);
        }
        if (c.setup == kHostStore) {
            ++g_host_store_depth;
            psx_store_gate_set(PSX_STORE_GATE_HOST_STORE, 1);
        }
        // Taken before the store, as a refused store must leave the interrupt mask and cache
        // control as they were.
        const uint32_t imask = psx_read_word(0x1F801074u), cache_control = g_psx_cache_control;
        const uint64_t count = g_guest_store_count;

        const int made = psx_write_plain(c.addr, c.value, c.width);

        // All conditions are lifted before the checks, because the checks read through the bus and
        // an isolated cache or a probe could affect them. Zeroing g_psx_plain_store_block drops
        // whichever gate bit the case had set.
        if (c.setup == kHostStore) --g_host_store_depth;
        g_psx_store_probes = 0;
        g_psx_sr_ptr = nullptr;
        g_psx_track_last_store = 0;
        g_psx_plain_store_block = 0;
        overlay_watch_clear_range(0x80000000u, 0x200000u);
        EXPECT_EQ(made, c.made ? 1 : 0);
        EXPECT_EQ(g_guest_store_count, count + (c.made ? 1u : 0u));
        // Dropping the segment bits gives the physical address, and cases outside RAM skip the
        // content check.
        const uint32_t p = c.addr & 0x1FFFFFFFu;
        if (p < PSX_RAM_CAPACITY) {
            // Finds the stored bytes within their word. The byte at 0xA0123455 has lane 8 and mask
            // 0xFF00, so 0x5A is expected as 0x5A00. Width 4 is handled apart because shifting a
            // 32-bit value by 32 is undefined.
            const uint32_t lane = (p & 3) * 8, mask = (c.width == 4 ? ~0u : (1u << (c.width * 8)) - 1) << lane;
            EXPECT_EQ(psx_read_word(0x80000000u | (p & ~3u)) & mask, c.made ? (c.value << lane) & mask : 0u);
            // A store into interpreted code makes the interpreter decide the page again.
            EXPECT_EQ((g_dirty_ram_exec_page_bitmap[kPage >> 3] >> (kPage & 7)) & 1, c.made ? 0 : 1);
        }
        // These hold for refused device stores as well: psx_write_plain must not write the
        // register and then ask for the full store, or the store would take place twice.
        EXPECT_EQ(psx_read_word(0x1F801074u), imask);
        EXPECT_EQ(psx_read_word(0x1F800010u), 0u);
        EXPECT_EQ(g_psx_cache_control, cache_control);
    }
}

// Each observer of stores, turned on by its own switch, stops plain stores (nothing is
// written, the caller makes the full store) and, turned off, lets them through again; a
// host store or a DMA transfer leaves them allowed once it is over.
TEST_F(BusTest, EachStoreObserverStopsPlainStoresWhileItIsOn) {
    constexpr uint32_t kAddr = 0x80123454u;
    // Serves the data shard case, which enters a function at 0x80010000. By the MIPS convention
    // register 29 is the stack pointer and register 31 the return address.
    CPUState ctx{};
    ctx.gpr[29] = 0x801FFF00u;
    ctx.gpr[31] = 0x80010010u;
    PsxCycleClockSave save{};
    uint32_t sr = 0;
    struct Case {
        const char* name;
        // Most of these lambdas capture the test's locals by reference, so the table can't outlive
        // them. A failed ASSERT inside one leaves just the lambda, and the case goes on.
        std::function<void()> on, off;
    };
    const Case cases[] = {
        {"render_pass", [&] { ASSERT_EQ(psx_cycle_freeze_begin(&save, 1u << 20, nullptr), 1); },
         [&] { psx_cycle_freeze_end(&save); }},
        {"lockstep_record", psx::lockstep::record_start, psx::lockstep::record_stop},
        {"lockstep_replay", psx::lockstep::replay_start, psx::lockstep::replay_stop},
        {"data_shard_recording",
         [&] {
             // Recording starts only on entering a function with shards enabled; a return of 0
             // together with g_ds_recording at 1 shows that it did. The off step returns from the
             // function before it disables shards, so the recording is ended first.
             ds_set_enabled(1);
             ASSERT_EQ(psx_datashard_enter(&ctx, 0x80010000u), 0);
             ASSERT_EQ(g_ds_recording, 1);
         },
         [&] {
             psx_datashard_ret(&ctx);
             ds_set_enabled(0);
         }},
        {"watched_page", [] { overlay_watch_set_range(0x80123000u, 0x1000u); },
         [] { overlay_watch_clear_range(0x80000000u, 0x200000u); }},
        {"isolated_cache",
         [&] {
             // The off step clears the bit but leaves the pointer attached, so plain stores must
             // be let through again on the value of the register, not on the pointer being null.
             sr = 0x10000u;
             g_psx_sr_ptr = &sr;
         },
         [&] { sr = 0; }},
        {"after_a_host_store", [] {}, [] { psx_host_write_word(0x80100000u, 1u); }},
    };
    // Read past the bus's observers: a lockstep replay would answer a guest read itself.
    const auto word = [] { return psx_peek_word_untraced(kAddr); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psx_memory_reset();
        overlay_watch_clear_range(0x80000000u, 0x200000u);
        // A name starting with "after_" marks a condition that comes and goes within off(), so
        // there is no time in between at which a store should be refused.
        const bool momentary = std::strncmp(c.name, "after_", 6) == 0;
        // Shows that plain stores are allowed before the switch is turned on; otherwise a refusal
        // further down could come from something an earlier case left behind.
        ASSERT_EQ(psx_write_plain(kAddr, 0x11111111u, 4), 1);
        c.on();
        if (!momentary) {
            EXPECT_EQ(psx_write_plain(kAddr, 0x22222222u, 4), 0);
            EXPECT_EQ(psx_write_plain(kAddr + 4, 0x3333u, 2), 0);
            EXPECT_EQ(word(), 0x11111111u);
        }
        c.off();
        // The gate must be completely empty, so an observer that leaves its bit behind is caught
        // here, even before the store below is tried.
        EXPECT_EQ(g_psx_plain_store_block, 0u);
        EXPECT_EQ(psx_write_plain(kAddr, 0x44444444u, 4), 1);
        EXPECT_EQ(word(), 0x44444444u);
    }
    // sr is a local of this test, so the pointer goes before the variable does.
    g_psx_sr_ptr = nullptr;
    psx::lockstep::reset_for_tests();
}

TEST_F(BusTest, TextImageStoresMarkOnlyChangedPages) {
    // Static, so the bytes stay valid after the test body ends. They are cleared by hand because a
    // second run in the same process would find the 0x42 of the first.
    static uint8_t image[0x3000];
    std::memset(image, 0, sizeof image);
    image[0x1004] = 0x42;
    // The image covers 0x10000 to 0x12FFF, pages 0x10 to 0x12. Image offset 0x1004 is therefore
    // RAM address 0x80011004, where the matching 0x42 is stored below.
    dirty_ram_register_text_image(0x10000, image, sizeof image);
    psx_write_word(0x80010000, 0);    // same bytes as the image
    psx_write_byte(0x80011004, 0x42); // same
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 0u);
    // The image has zeros at offset 0x2000, so 7 is a real change, and it marks page 0x12 while
    // the two pages stored with equal bytes stay unmarked.
    psx_write_half(0x80012000, 7); // differs: page 0x12
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 1u << 0x12);
}

// The console's memory map, as documented, for the edge sweep below: what a word store
// followed by loads of each width gives at an address.
enum class Region { Ram, Scratchpad, Rom, ModArena, GpuDmaArena, Expansion1, IoMemoryControl, Io, CacheControl, None };

// The order of the tests matters: the mod arena is cut out of the expansion region and the memory
// control words out of the I/O block, so the smaller area is asked for first. With arena_bytes at
// 0 both arenas vanish.
Region region_of(uint32_t a, uint32_t arena_bytes) {
    // Decided on the full address. After the segment bits are masked off, 0xFFFE0130 would become
    // 0x1FFE0130 and look like an ordinary unmapped address.
    if (a >= 0xC0000000u) return (a & ~3u) == 0xFFFE0130u ? Region::CacheControl : Region::None;
    const uint32_t p = a & 0x1FFFFFFFu;
    if (p < 0x800000u) return Region::Ram; // 2 MB mirrored four times
    if (p < 0x800000u + arena_bytes) return Region::GpuDmaArena;
    if (p >= 0x1F000000u && p < 0x1F000000u + arena_bytes) return Region::ModArena;
    if (p >= 0x1F000000u && p < 0x1F800000u) return Region::Expansion1;
    if (p >= 0x1F800000u && p < 0x1F800400u) return Region::Scratchpad;
    if (p >= 0x1F801000u && p < 0x1F801040u) return Region::IoMemoryControl;
    if (p >= 0x1F801000u && p <= 0x1F803FFFu) return Region::Io;
    if (p >= 0x1FC00000u && p < 0x1FC80000u) return Region::Rom;
    return Region::None;
}

// The test ROM's bytes (see SetUp): byte i is i * 7 + 3.
uint32_t rom_word(uint32_t offset) {
    uint32_t w = 0;
    // The cast keeps the low 8 bits of the pattern, as the ROM's bytes do. At offset 0x24 the
    // bytes are 255, then 262 cut to 6, then 13 and 20, which gives 0x140D06FF.
    for (uint32_t i = 0; i < 4; ++i) w |= (uint32_t)(uint8_t)((offset + i) * 7 + 3) << (8 * i);
    return w;
}

// Every address a guest can form stays inside the bus's own arrays, and each answers as
// its region of the map does. Accesses are aligned to their width, as the processor's
// address check leaves them.
TEST_F(BusTest, EdgeAddressSweepIsSafe) {
    constexpr uint32_t kArena = 4096;
    // Both arenas get the size that is passed to region_of below; the model is right only as long
    // as the two agree.
    psx_mod_memory_alloc(kArena, 4);
    psx_mod_gpu_dma_memory_alloc(kArena, 4);
    std::vector<uint32_t> edges;
    const uint32_t bases[] = {0x00000000, 0x001FFFFC, 0x00200000, 0x007FFFFC, 0x00800000, 0x00800FFC,
                              0x00801000, 0x00FFFFFC, 0x1F000000, 0x1F000FFC, 0x1F001000, 0x1F7FFFFC,
                              0x1F800000, 0x1F8003FC, 0x1F800400, 0x1F801000, 0x1F801FFC, 0x1F802000,
                              0x1F803FFC, 0x1FC00000, 0x1FC7FFFC, 0x1FC80000, 0x1FFFFFFC};
    // Combines each base with five segment prefixes and steps up to four bytes to both sides. The
    // sums may cross into another segment or wrap: 0 minus 4 is 0xFFFFFFFC, and 0xBFFFFFFC plus 4
    // is 0xC0000000. region_of therefore judges the final address, not the base.
    for (uint32_t seg : {0x00000000u, 0x80000000u, 0xA0000000u, 0x20000000u, 0x60000000u})
        for (uint32_t b : bases)
            for (int d = -4; d <= 4; ++d) edges.push_back((seg | b) + (uint32_t)d);
    for (uint32_t a : {0xBFFFFFFFu, 0xC0000000u, 0xFFFE0130u, 0xFFFFFFFCu, 0xFFFFFFFFu}) edges.push_back(a);
    for (uint32_t a : edges) {
        SCOPED_TRACE(testing::Message() << std::hex << a);
        // The bus gets the address as it is, while the expected values come from the aligned one.
        // For 0x801FFFFF the word is at 0x801FFFFC and holds 0xA51FFFFC, the half load gives
        // 0xA51F and the byte load 0xA5.
        const uint32_t word_at = a & ~3u, half_at = a & ~1u;
        // The value carries the low 24 bits of its own address, so a store that lands in the wrong
        // place is seen when the word is read back.
        const uint32_t stored = 0xA5000000u | (word_at & 0xFFFFFFu);
        const Region region = region_of(a, kArena);
        psx_write_word(a, stored);
        const uint32_t word = psx_read_word(a), half = psx_read_half(a), byte = psx_read_byte(a);
        // The peeks are made to run them at each edge address. Their result is not compared, as a
        // refused peek may leave the variable unset.
        uint32_t peeked;
        psx_peek_word(a, &peeked);
        memory_peek_instruction_word(a, &peeked);
        switch (region) {
            case Region::Ram:
            case Region::Scratchpad:
            case Region::ModArena:
            case Region::GpuDmaArena:
            case Region::IoMemoryControl:
                EXPECT_EQ(word, stored);
                EXPECT_EQ(half, (stored >> (8 * (half_at & 2))) & 0xFFFFu);
                EXPECT_EQ(byte, (stored >> (8 * (a & 3))) & 0xFFu);
                break;
            case Region::Rom: {
                // The ROM is 512 KB, so the mask 0x7FFFF turns the address into an offset in it.
                // The expected word comes from the pattern, not from the value just stored.
                const uint32_t rom = rom_word(word_at & 0x7FFFFu); // ROM stores are dropped
                EXPECT_EQ(word, rom);
                EXPECT_EQ(half, (rom >> (8 * (half_at & 2))) & 0xFFFFu);
                EXPECT_EQ(byte, (rom >> (8 * (a & 3))) & 0xFFu);
                break;
            }
            case Region::Expansion1: // nothing attached: all ones
                EXPECT_EQ(word, 0xFFFFFFFFu);
                EXPECT_EQ(half, 0xFFFFu);
                EXPECT_EQ(byte, 0xFFu);
                break;
            case Region::CacheControl: // a word register; narrower accesses are plain kseg2
                EXPECT_EQ(word, stored);
                EXPECT_EQ(half, 0u);
                EXPECT_EQ(byte, 0u);
                break;
            case Region::None:
                EXPECT_EQ(word, 0u);
                EXPECT_EQ(half, 0u);
                EXPECT_EQ(byte, 0u);
                break;
            // What a device register gives back after a store depends on the device, so the model
            // makes no claim about it.
            case Region::Io: break; // the devices' own registers
        }
    }
    // Every segment and mirror reaches the same 2 MB: RAM word 0 holds what the last store
    // to any of its aliases put there.
    uint32_t last_at_zero = 0;
    for (uint32_t a : edges)
        if (region_of(a, kArena) == Region::Ram && ((a & 0x1FFFFFFCu) & 0x1FFFFFu) == 0)
            last_at_zero = 0xA5000000u | ((a & ~3u) & 0xFFFFFFu);
    EXPECT_EQ(psx_read_word(0x80000000), last_at_zero);
    EXPECT_EQ(psx_read_word(0x00600000), last_at_zero);
}

// Word stores a retail BIOS or the hosted game makes that the runtime handles itself.
TEST_F(BusTest, StoreFiltersDropOnlyTheirStores) {
    enum Relocated { kNone, kCopied, kChanged }; // the store's code in RAM vs ROM
    // Each dropped row is followed by rows that change one thing or little more, to show that the
    // filter needs it. In the low-memory rows pc and rom lie a fixed distance apart: 0xF00 and
    // 0x1CE4 plus 0xBFC0FB00 give 0xBFC10A00 and 0xBFC117E4.
    const struct {
        const char* name;
        bool started, scph1001, evcb;
        uint32_t pc, rom; // g_debug_last_store_pc; rom: where its code comes from
        Relocated relocated;
        uint32_t addr, value;
        int width;
        bool dropped;
    } cases[] = {
        {"low vector word from relocated BIOS code", true, true, false, 0x00000F00u, 0xBFC10A00u, kCopied, 0x80000004u,
         1, 4, true},
        {"same before the game started", false, true, false, 0x00000F00u, 0xBFC10A00u, kCopied, 0x80000004u, 1, 4,
         false},
        {"same under another BIOS", true, false, false, 0x00000F00u, 0xBFC10A00u, kCopied, 0x80000004u, 1, 4, false},
        {"same when the code in RAM is not the ROM's", true, true, false, 0x00000F00u, 0xBFC10A00u, kChanged,
         0x80000004u, 1, 4, false},
        {"past the low 16 bytes", true, true, false, 0x00000F00u, 0xBFC10A00u, kCopied, 0x80000010u, 1, 4, false},
        {"half store", true, true, false, 0x00000F00u, 0xBFC10A00u, kCopied, 0x80000004u, 1, 2, false},
        {"word 0 from a listed game store", true, false, false, 0x80012434u, 0, kNone, 0x80000000u, 1, 4, true},
        {"word 0 from the BIOS ROM", true, false, false, 0xBFC0D634u, 0, kNone, 0x80000000u, 1, 4, true},
        {"word 0 from an unlisted store", true, false, false, 0x80012438u, 0, kNone, 0x80000000u, 1, 4, false},
        {"word 4 from a listed store", true, false, false, 0x80012434u, 0, kNone, 0x80000004u, 1, 4, false},
        {"word 0 from relocated kernel code", true, true, false, 0x80059C50u, 0xBFC41C50u, kCopied, 0x80000000u, 1, 4,
         true},
        {"card event block, protection on", true, true, true, 0x00001CE4u, 0xBFC117E4u, kCopied, 0x80040004u, 0x2000, 4,
         true},
        {"card event block, protection off", true, true, false, 0x00001CE4u, 0xBFC117E4u, kCopied, 0x80040004u, 0x2000,
         4, false},
        {"card event block, another value", true, true, true, 0x00001CE4u, 0xBFC117E4u, kCopied, 0x80040004u, 0x2001, 4,
         false},
        {"card event block, another store", true, true, true, 0x00001CE8u, 0xBFC117E8u, kCopied, 0x80040004u, 0x2000, 4,
         false},
    };
    const uint32_t saved_crc = psx_bios_image.crc32;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh machine for each case, so that words stored by one case can't serve as the old
        // value of the next.
        SetUp();
        // Set after SetUp, so that loading the test ROM can't replace it. The checksum is how a
        // case passes for one BIOS or another, since the ROM bytes stay the same.
        psx_bios_image.crc32 = c.scph1001 ? PSX_SCPH1001_CRC32 : 0x12345678u;
        if (c.evcb) setenv("PSX_KILN_CARD_EVCB_PROTECT", "1", 1);
        // Follows the change of the environment variable, here and again after the store, so that
        // the switch does not go on with an earlier answer.
        psx::switches::kEvcbProtect.reset();
        if (c.relocated != kNone) {
            // Puts the ROM's own word at the storing pc in RAM, so the code there counts as
            // relocated BIOS code. Flipping one bit is enough to make it something else.
            uint32_t code = psx_read_word(c.rom);
            if (c.relocated == kChanged) code ^= 1;
            psx_write_word(c.pc, code);
        }
        // An event block the way the card code leaves it around the word it rewrites.
        psx_write_word(0x80040000u, 0xF0000011u);
        psx_write_word(0x80040004u, 0x4000u);
        psx_write_word(0x80040008u, 0x200u);
        psx_write_word(0x8004000Cu, 0x2000u);
        // What a dropped store must leave in place: 0x4000 for the event block word at 0x80040004,
        // and zero or the relocated setup's contents elsewhere.
        const uint32_t before = psx_read_word(c.addr);
        // Only now do the filters get their conditions. Set any earlier, they could drop the
        // stores that prepare the case.
        fntrace_restore_game_started(c.started ? 1 : 0);
        g_debug_last_store_pc = c.pc;
        if (c.width == 4)
            psx_write_word(c.addr, c.value);
        else
            psx_write_half(c.addr, c.value);
        fntrace_restore_game_started(0);
        g_debug_last_store_pc = 0;
        unsetenv("PSX_KILN_CARD_EVCB_PROTECT");
        psx::switches::kEvcbProtect.reset();
        // A half store replaces just the low 16 bits here, so the comparison is limited to them.
        const uint32_t mask = c.width == 4 ? 0xFFFFFFFFu : 0xFFFFu;
        EXPECT_EQ(psx_read_word(c.addr) & mask, (c.dropped ? before : c.value) & mask);
    }
    // The checksum is global and would otherwise tell later tests that another BIOS is loaded.
    psx_bios_image.crc32 = saved_crc;
}

TEST_F(BusTest, MemoryControlSectionRoundTrip) {
    for (int i = 0; i < 16; ++i) g_psx_mem_ctrl[i] = 0x100u + i;
    g_psx_ram_size_reg = 0xB88;
    g_psx_cache_control = 0x1E988;
    uint8_t buf[72];
    // Sixteen control words, the RAM size register and the cache control word, four bytes each,
    // make 18 * 4 = 72.
    ASSERT_EQ(memory_control_snapshot_bytes(), 72u);
    memory_control_snapshot_write(buf);
    // A null buffer is accepted and must not disturb the live registers.
    memory_control_snapshot_write(nullptr);
    std::memset(g_psx_mem_ctrl, 0, sizeof g_psx_mem_ctrl);
    g_psx_ram_size_reg = 0;
    g_psx_cache_control = 0;
    // One byte short is refused as a whole: the RAM size register keeps its zero and is not filled
    // from the part that is there.
    EXPECT_EQ(memory_control_snapshot_read(buf, 71), 0);
    EXPECT_EQ(g_psx_ram_size_reg, 0u);
    ASSERT_EQ(memory_control_snapshot_read(buf, 72), 1);
    EXPECT_EQ(g_psx_mem_ctrl[15], 0x10Fu);
    EXPECT_EQ(g_psx_ram_size_reg, 0xB88u);
    EXPECT_EQ(g_psx_cache_control, 0x1E988u);
}

// Runs without the fixture, as it uses nothing but the text output, which it resets itself.
TEST(GuestTty, LongLinesWrapAt256AndTheRingKeepsTheTail) {
    psx_guest_tty_reset();
    testing::internal::CaptureStderr();
    std::string line(300, 'x');
    // The Y is character 257, the first one that no longer fits, so it must open the second line.
    // 300 characters less 257 leave the 43 that follow it.
    line[256] = 'Y';
    for (char c : line) psx_guest_tty_putchar(c);
    // The carriage return does not appear in the printed line, but the ring keeps it, which is why
    // the total is 300 + 2 = 302.
    psx_guest_tty_putchar('\r');
    psx_guest_tty_putchar('\n');
    std::string err = testing::internal::GetCapturedStderr();
    std::string first = "tty: " + std::string(256, 'x') + "\n";
    std::string second = "tty: Y" + std::string(43, 'x') + "\n";
    EXPECT_EQ(err, first + second);

    char buf[8];
    uint64_t total = 0;
    // A buffer smaller than the text gets the newest bytes: six x, the carriage return and the
    // line feed. Without a buffer the call returns how many bytes it could give, here 302, fewer
    // than the 1000 asked for.
    EXPECT_EQ(psx_guest_tty_snapshot(buf, sizeof buf, &total), 8u);
    EXPECT_EQ(total, 302u);
    EXPECT_EQ(std::string(buf, 6), "xxxxxx");
    EXPECT_EQ(buf[6], '\r');
    EXPECT_EQ(psx_guest_tty_snapshot(nullptr, 1000, nullptr), 302u);
}

using MemoryInitDeathTest = BusTest;

// EXPECT_EXIT runs memory_init in a child process, so its exit ends neither the test program nor
// this process's machine. The expected text is a regular expression, so .* can stand for the
// temporary directory.
TEST_F(MemoryInitDeathTest, BadBiosFilesStopWithStatusOne) {
    vdz_test::TempDir dir;
    auto missing = (dir / "missing.bin").string();
    EXPECT_EXIT(memory_init(missing.c_str()), ::testing::ExitedWithCode(1), "FATAL: cannot open BIOS file: " + missing);
    auto small = dir / "small.bin";
    vdz_test::write_file(small, std::string(1000, 'a'));
    EXPECT_EXIT(memory_init(small.c_str()), ::testing::ExitedWithCode(1),
                "FATAL: BIOS file .*small.bin is 1000 bytes \\(expected 524288\\)");
    auto big = dir / "big.bin";
    // One byte too many is refused just like a file that is far too short: the size must match
    // exactly.
    vdz_test::write_file(big, std::string(PSX_BIOS_SIZE + 1, 'a'));
    EXPECT_EXIT(memory_init(big.c_str()), ::testing::ExitedWithCode(1),
                "FATAL: BIOS file .*big.bin is 524289 bytes \\(expected 524288\\)");
}

TEST_F(BusTest, MemoryInitLoadsTheBiosAndClearsRam) {
    vdz_test::TempDir dir;
    std::string rom(PSX_BIOS_SIZE, '\0');
    // The checksum expected below equals the number of words, 524288 / 4 = 131072, which is what
    // adding up the words gives when each is 1.
    for (size_t i = 0; i < rom.size(); i += 4) rom[i] = 1; // every word 1
    vdz_test::write_file(dir / "bios.bin", rom);
    // Makes RAM dirty first; without it the zero read after memory_init would prove nothing.
    psx_write_word(0x80001000, 5);
    memory_init((dir / "bios.bin").c_str());
    EXPECT_EQ(psx_read_word(0x80001000), 0u);
    EXPECT_EQ(memory_get_bios_checksum(), PSX_BIOS_SIZE / 4);
    EXPECT_EQ(psx_read_word(0xBFC7FFFC), 1u);
}

// The whole RAM array, all 8 MiB whatever the size in use, is zero after a second start and
// after a machine reset (both give dirty pages back rather than writing them).
TEST_F(BusTest, MemoryInitAndResetClearEveryByteOfTheRamArray) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "bios.bin", std::string(PSX_BIOS_SIZE, '\x11'));
    const std::string bios = (dir / "bios.bin").string();
    struct Case {
        const char* name;
        // Both ways of clearing share one signature; the machine reset ignores the path because it
        // loads no ROM.
        void (*clear)(const std::string&);
    };
    const Case cases[] = {
        {"memory_init", [](const std::string& b) { memory_init(b.c_str()); }},
        {"psx_memory_reset", [](const std::string&) { psx_memory_reset(); }},
    };
    // The first start, so that the memory_init case below is a second start on memory that is
    // already in use.
    memory_init(bios.c_str());
    uint8_t* ram = memory_get_ram_ptr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fills the array directly, because with 2 MB in use the bus maps each RAM address into
        // the first 2 MB and could not reach the rest.
        std::memset(ram, 0xA5, PSX_RAM_CAPACITY);
        psx_write_word(0x1F800000, 0xDEADBEEF); // scratchpad
        c.clear(bios);
        // The array must stay where it is: the loop below and the next case go on using the
        // pointer taken before the clear.
        ASSERT_EQ(memory_get_ram_ptr(), ram);
        // Counts the bytes that are not zero and checks once, so a failure gives one number and
        // not millions of messages.
        size_t nonzero = 0;
        for (size_t i = 0; i < PSX_RAM_CAPACITY; ++i) nonzero += ram[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        EXPECT_EQ(psx_read_word(0x801FFFFC), 0u);
        EXPECT_EQ(psx_read_word(0x1F800000), 0u);
        EXPECT_EQ(psx_read_word(0xBFC00000), 0x11111111u);
        // The pages given back take stores again.
        psx_write_word(0x80100000, 0x01020304);
        EXPECT_EQ(psx_read_word(0x80100000), 0x01020304u);
    }
}

} // namespace
