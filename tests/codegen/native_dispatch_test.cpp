/*
 * Checks when the overlay loader runs compiled code for a guest address and when it leaves it to
 * the interpreter. A test places guest words in RAM, publishes a library with its manifest and
 * dispatches an entry; 1 means a native run, and miss(reason) counts refusals by cause. The guest
 * body leaves r8 alone while the library counts in it, so gpr[8] shows which of the two ran.
 * gpr[9] tells the builds apart, 1 for VDZ_SHARD_FIXTURE and 2 for VDZ_SHARD_FIXTURE_PAIR. Loader,
 * RAM and environment belong to the process, so tests reset them and put changed globals back.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "codegen/loader/overlay_loader.h"
#include "loader_fixture.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "support/child_process.h"

using namespace loader_test;

namespace {

// One library with three entries, each over the same three guest words, so all three records carry
// the same CRC. init() does not load it yet; the first dispatch does, and several tests rely on
// that.
class NativeDispatchTest : public LoaderTest {
  protected:
    void SetUp() override {
        LoaderTest::SetUp();
        publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000001", record(kLeaf) + record(kSelfMod) + record(kBadEntry));
        place_guest_body(kLeaf);
        place_guest_body(kSelfMod);
        place_guest_body(kBadEntry);
        init();
    }
};

TEST_F(NativeDispatchTest, GuestFunctionRunsNativelyUnderTheCallProtocol) {
    const uint64_t cycles = psx_cycle_count;
    g_exec_phase = 1;
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1) << overlay_loader_last_msg();
    EXPECT_EQ(ctx.gpr[8], 1u);
    EXPECT_EQ(ctx.gpr[2], 0x600Du);
    EXPECT_EQ(overlay_loader_loaded_libraries(), 1); // loaded lazily on the first miss
    EXPECT_GE(psx_cycle_count - cycles, 12u);        // the library's pending cycles were flushed
    EXPECT_EQ(g_exec_phase, 1);
    EXPECT_EQ(g_overlay_flush_pending_cycles, nullptr);
    EXPECT_EQ(overlay_loader_native_inprogress(), 0u);

    EXPECT_EQ(overlay_loader_call_native(&ctx, kLeaf), 1);
    EXPECT_EQ(ctx.gpr[8], 2u);
    uint64_t native = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &native, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    EXPECT_EQ(native, 2u);
}

TEST_F(NativeDispatchTest, OverwrittenCodeMissesUntilItsBytesReturn) {
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    const uint32_t original = psx_read_byte(kLeaf + 1);
    // RAM is little-endian, so byte 1 of 0x24020001 is the high byte of the immediate: 0x00
    // becomes 0xFF and the word 0x2402FF01. addiu sign-extends 0xFF01, which is why the
    // interpreter later leaves 0xFFFFFF01 in v0.
    psx_write_byte(kLeaf + 1, original ^ 0xFF);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
    EXPECT_EQ(miss(2), 1u); // candidates exist, none matches RAM
    EXPECT_EQ(ctx.gpr[8], 1u);
    // A repeated miss with nothing changed comes from the miss cache.
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
    EXPECT_EQ(miss(0), 1u);
    // The dirty-RAM dispatcher falls back to interpreting the bytes now in RAM.
    psx::dirty_ram_dispatch_reset_for_tests();
    // ra matches the address passed as the third argument, which is where the jr ra of the patched
    // code arrives. The result of 1 stands for an interpreted run here, since r8 does not move.
    ctx.gpr[31] = 0x80100400u;
    EXPECT_EQ(dirty_ram_dispatch(&ctx, kLeaf, 0x80100400u), 1);
    EXPECT_EQ(ctx.gpr[2], 0xFFFFFF01u); // addiu v0, zero, 0xFF01 as patched
    EXPECT_EQ(ctx.gpr[8], 1u);

    psx_write_byte(kLeaf + 1, original);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    EXPECT_EQ(ctx.gpr[8], 2u);
}

TEST_F(NativeDispatchTest, SelfWritingCandidateIsBlacklisted) {
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kSelfMod), 1);
    EXPECT_EQ(ctx.gpr[8], 1u);
    EXPECT_STREQ(overlay_loader_last_msg(), "blacklist self-mod entry 0x00100100 (write 0x00100108)");
    // The store wrote the word already there: the bytes still match, the verdict stays.
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kSelfMod), 0);
    EXPECT_EQ(ctx.gpr[8], 1u);
    int32_t blacklisted = 0;
    overlay_loader_get_reload_debug(nullptr, &blacklisted, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(blacklisted, 1);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1); // its neighbours are unaffected
}

// Compiled code learns of a write over a running function through the self-modification
// word and asks whether it hit words of its own; the text there is then the interpreter's,
// where the compiled code leaves for it.
TEST_F(NativeDispatchTest, AWriteOverARunningFunctionIsToldToCompiledCodeAndLeavesItsTextToTheInterpreter) {
    const uint32_t before = g_overlay_selfmod_gen;
    EXPECT_EQ(overlay_loader_native_owns_text(kSelfMod + 8), 1);
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kSelfMod), 1); // it writes the word at +8
    EXPECT_EQ(g_overlay_selfmod_gen, before + 1);
    // Each list holds address and length pairs, and the last argument counts pairs, not words. The
    // write covers +8 to +11: own spans +0 to +11 and is hit, beside ends at +7 and is not, and
    // two is hit through its second pair.
    const uint32_t own[] = {kSelfMod, 12}, beside[] = {kSelfMod, 8}, two[] = {kLeaf, 4, kSelfMod + 8, 4};
    EXPECT_EQ(overlay_selfmod_overlaps(before, own, 1), 1);
    EXPECT_EQ(overlay_selfmod_overlaps(before, beside, 1), 0) << "the write is beside these words";
    EXPECT_EQ(overlay_selfmod_overlaps(before, two, 2), 1);
    EXPECT_EQ(overlay_selfmod_overlaps(before + 1, own, 1), 0) << "nothing written since";
    EXPECT_EQ(overlay_selfmod_overlaps(before - 16, beside, 1), 1) << "writes no longer kept count as hits";
    EXPECT_EQ(overlay_loader_native_owns_text(kSelfMod + 8), 0);
    EXPECT_EQ(overlay_loader_native_owns_text(kLeaf), 1);
    // A write over no running function tells compiled code nothing.
    psx_write_word(kSelfMod + 8, psx_read_word(kSelfMod + 8) ^ 1u);
    EXPECT_EQ(g_overlay_selfmod_gen, before + 1);
}

// 0x80100000 | 0x20000000 is 0xA0100000, which masks to the same physical 0x00100000. The bytes in
// RAM match too, so just the segment tells the two addresses apart.
TEST_F(NativeDispatchTest, Kseg1PcDoesNotRunKseg0Code) {
    // Before and after the kseg0 shard is loaded.
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf | 0x20000000u), 0);
    EXPECT_EQ(miss(1), 1u);
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf | 0x20000000u), 0);
    EXPECT_EQ(overlay_loader_call_native(&ctx, kLeaf | 0x20000000u), 0);
    EXPECT_EQ(ctx.gpr[8], 1u);
}

// Each row sets up one obstacle, and the loop undoes all three switches after the dispatch, so the
// rows do not affect each other. Counts are compared with the value before, because three rows
// share reason 5. The bad-entry row comes last, and its address and value are what the statistics
// are then expected to hold.
TEST_F(NativeDispatchTest, RefusalsCountTheirReasons) {
    struct {
        const char* name;
        void (*arrange)();
        uint32_t pc;
        int reason;
    } cases[] = {
        {"native execution off", [] { overlay_loader_set_native_exec(0); }, kLeaf, 5},
        {"native block list", [] { overlay_loader_native_block_add(kLeaf); }, kLeaf, 5},
        {"tier hold", [] { overlay_loader_tier_hold(0); }, kLeaf, 5},
        {"unserved segment", [] {}, 0xC0100000u, 3},
        {"bad entry reported", [] {}, kBadEntry, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const uint64_t before = miss(c.reason);
        EXPECT_EQ(overlay_loader_dispatch(&ctx, c.pc), 0);
        EXPECT_EQ(miss(c.reason), before + 1);
        overlay_loader_tier_release(0);
        overlay_loader_set_native_exec(1);
        overlay_loader_native_block_clear();
    }
    uint32_t addr = 0, value = 0;
    uint64_t count = 0;
    overlay_loader_bad_entry_stats(&addr, &value, &count);
    EXPECT_EQ(addr, kBadEntry);
    EXPECT_EQ(value, 0xDEADu);
}

// Holds 0 and 1 overlap and count as one interval; native execution comes back when the second is
// released. set_native_exec(1) during the hold does not switch it on and is counted as a blocked
// flag change, and the dispatch after it as a blocked dispatch.
TEST_F(NativeDispatchTest, TierHoldPinsTheNativeSetUntilTheLastRelease) {
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    ASSERT_EQ(overlay_loader_tier_hold(0), 1);
    ASSERT_EQ(overlay_loader_tier_hold(1), 1);
    overlay_loader_set_native_exec(1);
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
    overlay_loader_tier_release(0);
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
    EXPECT_EQ(overlay_loads_allowed(), 0);
    overlay_loader_tier_release(1);
    EXPECT_EQ(overlay_loader_get_native_exec(), 1);

    OverlayTierWitness w;
    overlay_loader_tier_witness(&w);
    EXPECT_EQ(w.intervals, 1u);
    EXPECT_EQ(w.blocked_flag_changes, 1u);
    EXPECT_EQ(w.dispatch_checks, 1u);
    EXPECT_EQ(w.blocked_dispatches, 1u);
    EXPECT_EQ(w.violations, 0u); // nothing that was pinned changed
    char json[2048];
    ASSERT_GT(overlay_loader_tier_witness_json(json, sizeof json), 0);
    EXPECT_EQ(std::string(json).rfind("{\"schema\":\"overlay-tier-witness-v1\",\"source\":\"\"", 0), 0u);
    EXPECT_EQ(overlay_loader_tier_witness_json(json, 16), 0);
    EXPECT_STREQ(json, "");
}

TEST_F(NativeDispatchTest, DirtyRamDispatcherHandsCoveredCodeToNative) {
    psx::dirty_ram_dispatch_reset_for_tests();
    ctx.gpr[31] = 0x80100400u;
    EXPECT_EQ(dirty_ram_dispatch(&ctx, kLeaf, 0x80100400u), 1);
    EXPECT_EQ(ctx.gpr[8], 1u);
}

// Compiled code writes RAM itself only on pages whose bit is clear: a loaded library's pages
// are marked, so a store into compiled code from compiled code still reaches the page
// bookkeeping, as a DMA write does; the new bytes miss and the old ones run native again.
TEST_F(NativeDispatchTest, CodePagesTakeTheBusForStoresFromCodeAndDma) {
    auto watched = [](uint32_t addr) {
        // One bit per 4 KB page, 32 pages to a word. kLeaf masks to 0x100000, which is page 0x100
        // and so bit 0 of word 8.
        const uint32_t page = (addr & 0x1FFFFFu) >> 12;
        return (g_dirty_ram_store_watch[page >> 5] >> (page & 31) & 1u) != 0;
    };
    // Compiled code's own stores look at 128-byte lines: of a library's page only the lines
    // its ranges cover take the bus.
    auto line_watched = [](uint32_t addr) {
        const uint32_t p = addr & 0x1FFFFFu;
        return (g_dirty_ram_store_watch_lines[p >> 12] >> ((p >> 7) & 31u) & 1u) != 0;
    };
    EXPECT_TRUE(watched(0x80000100u)) << "the kernel area always takes the bus";
    EXPECT_TRUE(line_watched(0x80000100u) && line_watched(0x8000FF80u));
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1); // loads the shard
    EXPECT_TRUE(watched(kLeaf));
    EXPECT_FALSE(watched(0x801F0000u)) << "a page without code is written inline";
    EXPECT_TRUE(line_watched(kLeaf) && line_watched(kSelfMod));
    EXPECT_FALSE(line_watched(0x801F0000u));
    EXPECT_TRUE(watched(kLeaf + 0x800u));
    EXPECT_FALSE(line_watched(kLeaf + 0x800u)) << "data beside the code is written inline by compiled code";
    struct Writer {
        const char* name;
        uint32_t* depth;
    };
    uint32_t cpu_depth = 0;
    // The first writer raises a local counter and so stores with g_dma_exec_depth untouched; the
    // second raises g_dma_exec_depth around each store. Either way the new word must make the
    // candidate miss, and the old word must bring it back.
    for (const Writer& w : {Writer{"compiled code", &cpu_depth}, Writer{"dma", &g_dma_exec_depth}}) {
        SCOPED_TRACE(w.name);
        const uint32_t original = psx_read_word(kLeaf), stale = static_cast<uint32_t>(miss(2));
        ++*w.depth;
        psx_write_word(kLeaf, 0x24020002u); // addiu v0, zero, 2
        --*w.depth;
        EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
        EXPECT_EQ(miss(2), stale + 1u);
        ++*w.depth;
        psx_write_word(kLeaf, original);
        --*w.depth;
        EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    }
}

TEST_F(NativeDispatchTest, RangeModeRunsACandidateForAPcInsideItsBody) {
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1); // loads the shard
    // In the normal mode an address inside the body is no entry and is refused, even with the
    // library loaded. With g_psx_zad_mode at 1, kLeaf + 4 reaches the function that covers it,
    // whose counter goes to 2. The mode is a global and is set back at the end.
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf + 8), 0);
    g_psx_zad_mode = 1;
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf + 4), 1);
    EXPECT_EQ(ctx.gpr[8], 2u);
    g_psx_zad_mode = 0;
}

TEST_F(NativeDispatchTest, RestoreForcesAFreshCrc) {
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    uint64_t before = 0, after = 0;
    overlay_loader_get_reload_debug(nullptr, nullptr, nullptr, nullptr, nullptr, &before, nullptr, nullptr);
    overlay_loader_resync_validation_after_restore();
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    overlay_loader_get_reload_debug(nullptr, nullptr, nullptr, nullptr, nullptr, &after, nullptr, nullptr);
    EXPECT_EQ(after, before + 1);
}

// RAM replaced from the host side leaves no candidate trusted on the generations it was
// validated at: the new bytes run interpreted, the old bytes once back run native again.
TEST_F(NativeDispatchTest, HostReplacedRamIsCheckedBeforeCompiledCodeRunsAgain) {
    // addiu v0, zero, 2; jr ra; nop
    const uint32_t other[] = {0x24020002u, 0x03E00008u, 0x00000000u};
    // memcpy goes straight to the RAM array, past psx_write_word, so the bus does not see the
    // change. It is left to the calls made by each case to have the code checked again.
    auto place_other = [&] { std::memcpy(g_psx_ram + (kLeaf & 0x1FFFFFu), other, sizeof other); };
    const struct {
        const char* name;
        void (*replace)(const std::function<void()>& copy);
    } cases[] = {
        {"machine reset",
         [](const std::function<void()>& copy) {
             // Both resets come before the copy, since clearing RAM afterwards would wipe the new
             // bytes. In the executable and state load cases the copy comes first and the notice
             // follows it.
             psx_memory_reset();
             dirty_ram_reset_for_boot();
             copy();
         }},
        {"cleared memory",
         [](const std::function<void()>& copy) {
             psx_memory_reset();
             copy();
         }},
        {"executable load",
         [](const std::function<void()>& copy) {
             copy();
             dirty_ram_note_host_block(kLeaf, 12);
         }},
        {"state load",
         [](const std::function<void()>& copy) {
             copy();
             overlay_watch_invalidate_after_ram_restore();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psx::overlay_loader_reset_for_tests();
        place_guest_body(kLeaf);
        init();
        ctx.gpr[8] = 0;
        ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
        ASSERT_EQ(ctx.gpr[8], 1u);
        c.replace(place_other);
        EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0) << "the old compiled code ran over new bytes";
        EXPECT_EQ(ctx.gpr[8], 1u);
        c.replace([] { place_guest_body(kLeaf); });
        EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
        EXPECT_EQ(ctx.gpr[8], 2u);
    }
}

// The fixture's code taken as part of the static image: the overlay floor moved above it
// and a text image whose bytes differ from the code, so the page counts as modified text.
class StaticTextDispatchTest : public LoaderTest {
  protected:
    void SetUp() override {
        LoaderTest::SetUp();
        // kLeaf is at physical 0x100000, so a floor of 0x101000 puts its whole 4 KB page below the
        // overlay region. The text image for that page is all zeros and the first two guest words
        // are not, which makes the page differ from it.
        g_overlay_region_floor = 0x101000u;
        publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000001", record(kLeaf));
        text_image.assign(0x1000, 0);
        dirty_ram_register_text_image(0x100000u, text_image.data(), (uint32_t)text_image.size());
        // The words go through psx_write_word, not place_guest_body, so that the page bookkeeping
        // notices them. The assertion below confirms this for page 0x100, bit 0 of word 8, before
        // a test relies on it.
        for (size_t i = 0; i < guest_body().size(); ++i) psx_write_word(kLeaf + 4 * i, guest_body()[i]);
        ASSERT_NE(dirty_ram_text_modified_bitmap_word(0x100 >> 5) & (1u << (0x100 & 31)), 0u);
    }
    void TearDown() override {
        // The floor is a global that SetUp moved, so later tests depend on its being put back
        // here. Removing a variable that is not set has no effect, so the unsetenv below suits
        // both tests of this class.
        g_overlay_region_floor = 0x98000u;
        dirty_ram_reset_for_boot();
        unsetenv("PSX_OVERLAY_MODTEXT_LOAD_LIMIT");
        LoaderTest::TearDown();
    }
    std::vector<uint8_t> text_image;
};

TEST_F(StaticTextDispatchTest, PageWhoseCodeWasTakenOutTooOftenIsSaturated) {
    init();
    const uint32_t first = psx_read_word(kLeaf);
    // Each round: the code runs natively, then a store changes it and the next dispatch
    // takes the candidate out; the 32nd time saturates the page.
    for (int round = 0; round < 32; ++round) {
        // Each round needs both dispatches: the first puts the candidate back to use, the second
        // finds the changed word and takes it out. Even the last round's refusal is not yet
        // counted under reason 9; that starts with the dispatch after the loop, although the right
        // word is back by then.
        psx_write_word(kLeaf, first);
        ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1) << "round " << round;
        psx_write_word(kLeaf, first ^ 0x1u);
        ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
        EXPECT_EQ(miss(9), 0u);
    }
    psx_write_word(kLeaf, first); // the right bytes again: the page stays with the interpreter
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
    EXPECT_EQ(miss(9), 1u);
}

TEST_F(StaticTextDispatchTest, ModifiedTextStopsLoadingAtItsLimit) {
    setenv("PSX_OVERLAY_MODTEXT_LOAD_LIMIT", "1", 1);
    init();
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1); // loaded for the modified page
    EXPECT_EQ(miss(10), 0u);
    // Changing a byte makes the loaded candidate miss. The limit of one load is already used up,
    // so the refusal is counted under reason 10 and not under 1 or 2.
    psx_write_byte(kLeaf + 1, psx_read_byte(kLeaf + 1) ^ 0xFF);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
    EXPECT_EQ(miss(10), 1u);
    EXPECT_EQ(miss(1) + miss(2), 0u);
}

// Deferral takes both the variable and entry through overlay_loader_call_native; a plain dispatch
// with the variable set still takes the ordinary path. In each row exactly one of the two counters
// goes up.
TEST_F(NativeDispatchTest, InterruptChecksFromNestedUnitsAreDeferredWhenAsked) {
    struct {
        const char* name;
        const char* env;
        bool through_call;
        int deferred, none_pending;
    } cases[] = {
        {"dispatch, default", nullptr, false, 0, 1},
        {"call unit, default", nullptr, true, 0, 1},
        {"call unit, deferral on", "1", true, 1, 0},
        {"dispatch, deferral on", "y", false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psx::overlay_loader_reset_for_tests();
        place_guest_body(kLeaf);
        init();
        // The variable is set after init(), so the loader has to read it later than start-up. It
        // is removed right after the run, before an assertion can end the test and leave it set.
        if (c.env)
            setenv("PSX_OVERLAY_UNIT_IRQ_DEFER", c.env, 1);
        else
            unsetenv("PSX_OVERLAY_UNIT_IRQ_DEFER");
        const int ran = c.through_call ? overlay_loader_call_native(&ctx, kLeaf) : overlay_loader_dispatch(&ctx, kLeaf);
        unsetenv("PSX_OVERLAY_UNIT_IRQ_DEFER");
        ASSERT_EQ(ran, 1);
        EXPECT_EQ(g_call_unit_depth, 0);
        uint64_t deferred = 0, none = 0;
        overlay_loader_get_ci_skip_diag(&deferred, nullptr, &none, nullptr, nullptr, nullptr);
        EXPECT_EQ(deferred, (uint64_t)c.deferred);
        EXPECT_EQ(none, (uint64_t)c.none_pending);
    }
}

// The BIOS writes the same kernel into the first 64 KB at every boot, so a shard compiled
// from it matches RAM on every later boot; only a library marked as the BIOS's own runs
// there. A shard whose entry or any of whose ranges lies in the kernel's RAM is left to the
// interpreter, whichever way it would load.
TEST_F(LoaderTest, OnlyBiosResidentShardsRunInTheKernelsRam) {
    constexpr uint32_t kKernelEntry = 0x800000A0u, kKernelBody = 0x80000540u;
    // One function at kLeaf whose second range is kernel code.
    char spans_kernel[160];
    // The CRC of a function with two ranges runs over the bytes of both, in the order of the R
    // lines. The body is therefore put in twice, 24 bytes in all, and each range has the length C,
    // which is 12.
    std::vector<uint32_t> both = guest_body();
    both.insert(both.end(), guest_body().begin(), guest_body().end());
    std::snprintf(spans_kernel, sizeof spans_kernel, "F %08X %08X\nR %08X C\nR %08X C\n", kLeaf,
                  crc32_compute(both.data(), both.size() * 4), kLeaf, kKernelBody);
    struct Case {
        const char* what;
        std::string manifest;
        bool resident;
        uint32_t pc;
        bool runs;
    };
    const Case cases[] = {
        {"above the kernel", record(kLeaf), false, kLeaf, true},
        {"entry in kernel RAM", record(kKernelEntry), false, kKernelEntry, false},
        {"a range in kernel RAM", spans_kernel, false, kLeaf, false},
        {"entry in kernel RAM, BIOS-resident", record(kKernelEntry), true, kKernelEntry, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        psx::overlay_loader_reset_for_tests();
        // Removes the previous row's library and manifest before the next is published. All three
        // bodies are then placed in every row, so a refusal cannot come from bytes that do not
        // match.
        fs::remove_all(root());
        psx_memory_reset();
        dirty_ram_reset_for_boot();
        place_guest_body(kLeaf);
        place_guest_body(kKernelEntry);
        place_guest_body(kKernelBody);
        const fs::path so = publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000001", c.manifest);
        if (c.resident) vdz_test::write_file(so.parent_path() / "80100000_00000001.resident",
                                             "vavadadiz bios resident shard v1\n");
        init();
        ctx.gpr[8] = 0;
        EXPECT_EQ(overlay_loader_dispatch(&ctx, c.pc), c.runs ? 1 : 0) << overlay_loader_last_msg();
        EXPECT_EQ(ctx.gpr[8], c.runs ? 1u : 0u);
        EXPECT_EQ(overlay_loader_loaded_libraries(), c.runs ? 1 : 0);
        if (!c.runs)
            EXPECT_NE(std::string(overlay_loader_last_msg()).find("holds code for kernel RAM and is not BIOS-resident"),
                      std::string::npos)
                << overlay_loader_last_msg();
    }
}

TEST_F(LoaderTest, CachedLazyMissIsRetriedAfterARescan) {
    place_guest_body(kLeaf);
    init();
    // With an empty cache the first miss is counted under reason 1 and the repeat under reason 0,
    // the cached answer. If the rescan did not drop that answer, the library published next would
    // stay unused.
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
    EXPECT_EQ(miss(1), 1u);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
    EXPECT_EQ(miss(0), 1u);
    publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000061", record(kLeaf));
    overlay_loader_rescan();
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    EXPECT_EQ(ctx.gpr[8], 1u);
}

// A background compile rebuilds a loaded shard under its own name when its bytes gain an entry,
// replacing the file through a rename. The rescan loads the new build, and the session runs
// the new entry compiled; a later rescan loads nothing more.
TEST_F(LoaderTest, AShardRebuiltUnderItsLoadedNameIsLoadedAgainAtTheRescan) {
    place_guest_body(kLeaf);
    place_guest_body(kSelfMod);
    const fs::path so = publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000091", record(kLeaf));
    init();
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1) << overlay_loader_last_msg();
    EXPECT_EQ(ctx.gpr[9], 1u);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kSelfMod), 0) << "not in the loaded build";

    // The rebuild, written beside and renamed over the loaded files as the generator does.
    const fs::path staged = publish(tmp.path() / "staged", VDZ_SHARD_FIXTURE_PAIR, "80100000_00000091",
                                    "P 1122334455667788\n" + record(kLeaf) + record(kSelfMod));
    // rename replaces the directory entry, while the library already mapped keeps the old file;
    // copying over that file could change the bytes of loaded code. The rescan starts once both
    // the library and its manifest are in place.
    fs::rename(staged, so);
    fs::rename(fs::path(staged).replace_extension(".ranges"), fs::path(so).replace_extension(".ranges"));
    overlay_loader_rescan();
    // The count goes to 2 because the first build stays loaded beside the new one. Both hold
    // kLeaf, so the order of the chain decides which one runs.
    EXPECT_EQ(overlay_loader_loaded_libraries(), 2) << overlay_loader_last_msg();
    ctx.gpr[8] = 0;
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kSelfMod), 1) << "the rebuilt library runs the new entry";
    EXPECT_EQ(ctx.gpr[8], 1u);
    ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    EXPECT_EQ(ctx.gpr[9], 2u) << "and heads the chain of the entry both builds hold";
    for (const fs::directory_entry& f : fs::directory_iterator(so.parent_path()))
        EXPECT_NE(f.path().extension(), ".open") << "the link it was opened through is gone: " << f.path();

    overlay_loader_rescan();
    EXPECT_EQ(overlay_loader_loaded_libraries(), 2) << "nothing new since";
}

TEST_F(LoaderTest, HigherTierHeadsTheChainWhateverTheLoadOrder) {
    place_guest_body(kLeaf);
    struct {
        const char* name;
        const char* first_tier;
        const char* first_fixture;
        const char* second_tier;
        const char* second_fixture;
        uint32_t expected_mark;
    } cases[] = {
        {"tcc then gcc", "tcc", VDZ_SHARD_FIXTURE_PAIR, "gcc", VDZ_SHARD_FIXTURE, 1},
        {"gcc then tcc", "gcc", VDZ_SHARD_FIXTURE, "tcc", VDZ_SHARD_FIXTURE_PAIR, 1},
        {"same tier: the later heads", "gcc", VDZ_SHARD_FIXTURE, "gcc", VDZ_SHARD_FIXTURE_PAIR, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psx::overlay_loader_reset_for_tests();
        place_guest_body(kLeaf);
        init();
        auto manifest = [](const char* fixture) {
            return std::string(fixture) == VDZ_SHARD_FIXTURE_PAIR ? "P 1122334455667788\n" + record(kLeaf)
                                                                  : record(kLeaf);
        };
        fs::path a =
            publish(tmp.path() / c.first_tier, c.first_fixture, "80100000_00000051", manifest(c.first_fixture));
        // The extra x directory keeps the two libraries apart when a row names the same tier
        // twice. The directory right above the file carries the tier, and the two explicit loads
        // below fix the load order.
        fs::path b = publish(tmp.path() / "x" / c.second_tier, c.second_fixture, "80100000_00000052",
                             manifest(c.second_fixture));
        ASSERT_EQ(overlay_loader_load_library(a.c_str()), 1) << overlay_loader_last_msg();
        ASSERT_EQ(overlay_loader_load_library(b.c_str()), 1) << overlay_loader_last_msg();
        ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
        EXPECT_EQ(ctx.gpr[9], c.expected_mark);
    }
}

// The pair library also has a record for kSelfMod, whose guest bytes are not in RAM, so it matches
// in one function of two. It is taken if nothing better is there. When both files exist, the
// wholly matching one wins and the other is not loaded at all, as the count of 1 shows.
TEST_F(LoaderTest, LazyLoadPrefersTheShardWhoseEveryFunctionMatchesRam) {
    struct {
        const char* name;
        bool with_whole_match_shard;
        uint32_t expected_mark;
    } cases[] = {
        {"whole match wins over a partial one", true, 1},
        {"a partial region match still loads", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psx::overlay_loader_reset_for_tests();
        fs::remove_all(root());
        place_guest_body(kLeaf); // kSelfMod's bytes are absent: the pair shard matches only in part
        publish(tier(), VDZ_SHARD_FIXTURE_PAIR, "80100000_00000071",
                "P 1122334455667788\n" + record(kLeaf) + record(kSelfMod));
        if (c.with_whole_match_shard) publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000072", record(kLeaf));
        init();
        ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1) << overlay_loader_last_msg();
        EXPECT_EQ(ctx.gpr[9], c.expected_mark);
        EXPECT_EQ(overlay_loader_loaded_libraries(), 1);
    }
}

// A value of 0 for PSX_OVERLAY_NATIVE_OFF leaves native execution on, so merely setting the
// variable is not enough. The rate limit accepts hex, 0x10 being 16, turns 0 into 1 and also
// raises the suppress flag, while the cycle budget leaves flag and rate at 0.
TEST_F(LoaderTest, StartUpSwitchesFromTheEnvironment) {
    struct {
        const char* var;
        const char* value;
        const char* message;
        int native_exec, suppress;
        uint32_t rate;
    } cases[] = {
        {"PSX_OVERLAY_NATIVE_OFF", "1", "PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot", 0, 0, 0},
        {"PSX_OVERLAY_NATIVE_OFF", "0", "", 1, 0, 0},
        {"PSX_OVERLAY_IRQ_SUPPRESS", "1",
         "PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot", 1, 1, 0},
        {"PSX_OVERLAY_IRQ_RATELIMIT", "0", "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 1 call(s)",
         1, 1, 1},
        {"PSX_OVERLAY_IRQ_RATELIMIT", "0x10",
         "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 16 call(s)", 1, 1, 16},
        {"PSX_OVERLAY_IRQ_BUDGET", "300",
         "PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every 300 guest cycle(s)", 1, 0, 0},
        {"PSX_OVERLAY_DIFF_ADDR", "0x80100000", "PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x80100000", 1, 0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.var) + "=" + c.value);
        psx::overlay_loader_reset_for_tests();
        setenv(c.var, c.value, 1);
        init();
        unsetenv(c.var);
        EXPECT_STREQ(overlay_loader_last_msg(), c.message);
        EXPECT_EQ(overlay_loader_get_native_exec(), c.native_exec);
        int flag = -1;
        uint32_t rate = 99;
        overlay_loader_get_irq_suppress(&flag, &rate, nullptr);
        EXPECT_EQ(flag, c.suppress);
        EXPECT_EQ(rate, c.rate);
    }
}

// An id of 96 characters is kept and one of 97 is not; dot, colon, dash and underscore are
// accepted, a space is not. A rejected id is dropped whole, not cut, and the measurement field is
// then empty.
TEST_F(LoaderTest, WitnessMeasurementIdIsCheckedBeforeUse) {
    struct {
        std::string id;
        bool kept;
    } cases[] = {{"run-1.a:b_c", true}, {std::string(96, 'a'), true}, {std::string(97, 'a'), false}, {"a b", false}};
    for (const auto& c : cases) {
        psx::overlay_loader_reset_for_tests();
        setenv("PSX_TIER_WITNESS_ID", c.id.c_str(), 1);
        init();
        unsetenv("PSX_TIER_WITNESS_ID");
        char json[2048];
        ASSERT_GT(overlay_loader_tier_witness_json(json, sizeof json), 0);
        std::string expect = "\"measurement\":\"" + (c.kept ? c.id : std::string()) + "\"";
        EXPECT_NE(std::string(json).find(expect), std::string::npos) << json;
    }
}

TEST_F(LoaderTest, NativeBlockListSeedsFromTheEnvironment) {
    // The first two items mask to the same 0x00100000 and count once, and the 0 is not taken as an
    // address, which leaves one entry from three items. Comma and space both separate.
    setenv("PSX_NATIVE_BLOCK", "0x80100000,0x00100000 0", 1);
    init();
    unsetenv("PSX_NATIVE_BLOCK");
    uint32_t list[4] = {};
    EXPECT_EQ(overlay_loader_native_block_list(list, 4), 1);
    EXPECT_EQ(list[0], 0x00100000u);
    EXPECT_STREQ(overlay_loader_last_msg(),
                 "PSX_NATIVE_BLOCK seeded 1 native-block entry from '0x80100000,0x00100000 0'");
}

// A configured gcc gives 1 even when the second argument says there is none, and tcc gives 3 even
// when there is one. An unknown name is treated as auto: the last row, "odd", is reported as
// want=auto and follows the second argument to gcc.
TEST_F(LoaderTest, BackendResolution) {
    struct {
        const char* configured;
        int gcc;
        int expect;
    } cases[] = {{"gcc", 0, 1}, {"tcc", 1, 3}, {"auto-no-gcc", 1, 3}, {nullptr, 1, 1}, {"auto", 0, 3}, {"odd", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured ? c.configured : "(none)");
        EXPECT_EQ(overlay_backend_resolve(c.configured, c.gcc), c.expect);
        EXPECT_EQ(overlay_backend_active(), c.expect);
    }
    EXPECT_STREQ(overlay_backend_last_msg(), "backend resolved: want=auto effective=gcc (gcc_toolchain=1)");
}

} // namespace

namespace {

// The loader's tables must be usable on the first start-up of a process, with no reset before it.
TEST(FreshProcessLoader, FirstStartUpRegistersAndDispatches) {
    // The parent starts this same program again with the filter set to this test; the variable
    // marks the child and keeps it from starting another. A filter that matched nothing would also
    // exit with 0, so the output has to say that one test passed.
    if (!std::getenv("VDZ_LOADER_FRESH_CHILD")) {
        vdz_test::ChildResult r = vdz_test::run_child(
            {"/proc/self/exe", "--gtest_filter=FreshProcessLoader.FirstStartUpRegistersAndDispatches"},
            {"VDZ_LOADER_FRESH_CHILD=1"});
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    // The child does without LoaderTest, whose SetUp would call the loader's reset first. The
    // cache path is therefore spelled out here and has to match the one tier() builds.
    vdz_test::TempDir tmp;
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    psx_memory_reset();
    place_guest_body(kLeaf);
    char dir[1024];
    std::snprintf(dir, sizeof dir, "%s/cache/game/gcc/%s/cg19_976cef21_gc%08x_f0", tmp.path().c_str(),
                  overlay_loader_arch_abi(), kConfigHash);
    fs::create_directories(dir);
    fs::copy_file(VDZ_SHARD_FIXTURE, fs::path(dir) / "80100000_00000081.so");
    vdz_test::write_file(fs::path(dir) / "80100000_00000081.ranges", record(kLeaf));
    vdz_test::write_file(fs::path(dir) / "80100000_00000081.resident", "vavadadiz bios resident shard v1");
    overlay_loader_init((tmp.path() / "cache").c_str(), "game", kConfigHash);
    // Counted before any dispatch: with its .resident file the library is already loaded by
    // overlay_loader_init, unlike the lazily loaded one of NativeDispatchTest.
    EXPECT_EQ(overlay_loader_loaded_libraries(), 1) << overlay_loader_last_msg();
    EXPECT_EQ(overlay_loader_registered_count(), 1);
    CPUState ctx;
    psx_cpu_state_init(&ctx);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    // The address masks to 0, the value that zeroed storage holds, so a table used without its
    // set-up could answer for it by mistake.
    EXPECT_EQ(overlay_loader_dispatch(&ctx, 0x80000000u), 0); // physical entry 0 has no candidate
}

} // namespace
