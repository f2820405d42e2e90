#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/memory_switches.h"

namespace {

class TextGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx_memory_reset();
        dirty_ram_reset_for_boot();
        image.assign(0x3000, 0);
        for (size_t i = 0; i < image.size(); ++i) image[i] = (uint8_t)(i * 13);
        std::memcpy(g_psx_ram + 0x20000, image.data(), image.size());
        dirty_ram_register_text_image(0x20000, image.data(), (uint32_t)image.size());
    }
    // The guard borrows the image for the rest of the session (a later reset compares
    // RAM against it), so it outlives every test.
    static inline std::vector<uint8_t> image;
};

TEST_F(TextGuardTest, StoresOfTheSameBytesKeepTheTextNative) {
    psx_write_word(0x80020100, psx_read_word(0x80020100));
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 0u);
    EXPECT_EQ(dirty_ram_text_native_ok(0x80020100), 1);
}

TEST_F(TextGuardTest, ChangedTextDivergesUntilBlessed) {
    psx_write_word(0x80021010, 0xDEADBEEF);
    EXPECT_EQ(dirty_ram_text_native_ok(0x80021000), 0);
    EXPECT_EQ(dirty_ram_text_diverged_pages(), 1u);
    EXPECT_EQ(dirty_ram_text_native_ok(0x80021000), 0); // known diverged: no compare
    EXPECT_EQ(dirty_ram_text_native_ok(0x80020000), 1); // other pages still run natively

    // A translation patched that text on purpose: the image takes the new bytes.
    const uint8_t patched[4] = {0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(dirty_ram_text_bless(0x80021010, patched, 4), 1);
    EXPECT_EQ(dirty_ram_text_bless(0x80021010, patched, 4), 0);
    EXPECT_EQ(dirty_ram_text_native_ok(0x80021000), 1);
}

TEST_F(TextGuardTest, RangeChecksRecordTheFirstDifference) {
    psx_write_byte(0x80020205, 0x77);
    PsxGuestRange ok[1] = {{0x80020000, 0x100}};
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(ok, 1), 1);
    PsxGuestRange bad[2] = {{0x80020000, 0x100}, {0x80020200, 0x10}};
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(bad, 2), 0);
    uint64_t count = 0;
    PsxTextMismatch m{};
    dirty_ram_text_exact_mismatch_stats(&count, &m);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(m.first_address, 0x20205u);
    EXPECT_EQ(m.ram_byte, 0x77u);
    PsxGuestRange outside[1] = {{0x80022F00, 0x200}}; // runs past the image
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(outside, 1), 0);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(nullptr, 0), 0);
}

TEST(DirtyPageWords, SavedWordsFollowTheRamSize) {
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    EXPECT_EQ(dirty_ram_get_bitmap_word_count(), 16u);
    uint32_t words[64];
    for (uint32_t i = 0; i < 64; ++i) words[i] = 0xFFFFFFFFu;
    dirty_ram_set_bitmap_words(words, 64);
    EXPECT_EQ(dirty_ram_get_bitmap_word(15), 0xFFFFFFFFu);
    EXPECT_EQ(dirty_ram_get_bitmap_word(16), 0u);
    dirty_ram_reset_for_boot();
}

TEST_F(TextGuardTest, SourceImageCheckClearsForeignPagesAndStaysInsideRam) {
    const uint32_t sums[1] = {0};
    uint32_t first = 0xFFFFFFFFu;
    // Past the end of RAM: nothing is compared and no page is foreign.
    EXPECT_EQ(dirty_ram_text_note_source_image(image.data(), 0x80200000u, 0x1000, sums, 1, 0x80200000u, 0x1000, &first),
              0u);
    EXPECT_EQ(dirty_ram_text_foreign_pages(), 0u);
    // A checksum of 0 cannot match the image's first page: that page is foreign.
    const uint32_t marked = dirty_ram_text_note_source_image(image.data(), 0x80020000u, (uint32_t)image.size(), sums, 1,
                                                             0x80020000u, 0x1000, &first);
    EXPECT_EQ(marked, 1u);
    EXPECT_EQ(marked, dirty_ram_text_foreign_pages());
    EXPECT_EQ(first, 0x80020000u);
    EXPECT_EQ(dirty_ram_text_native_ok(0x80020100), 1 - (dirty_ram_text_foreign_pages() ? 1 : 0));
}

class KernelBlessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::bios_registry_reset_for_tests();
        psx_memory_reset();
        rom.assign(PSX_BIOS_SIZE, 0);
        for (size_t i = 0; i < rom.size(); ++i) rom[i] = (uint8_t)(i * 7 + 1);
        ASSERT_TRUE(psx::memory_load_bios_bytes(rom.data(), rom.size()));
        // The kernel copied ROM bytes 0x10000.. to RAM 0x500..0x1500.
        std::memcpy(g_psx_ram + 0x500, rom.data() + 0x10000, 0x1000);
        image = {0x500, 0x1500, 0x10000, 0, 0, PSX_BIOS_SIZE, 0, 0, "", "kb", 0};
        backend.image = &image;
        backend.kernel_bodies = bodies;
        backend.kernel_body_count = 2;
        backend.kernel_patch_ranges = patches;
        backend.kernel_patch_range_count = 1;
        ASSERT_EQ(psx_bios_activate(&backend), 1);
        psx_kernel_bless_reset_for_boot();
        dirty_ram_reset_for_boot();
    }
    void TearDown() override {
        psx::bios_registry_reset_for_tests();
        unsetenv("PSX_KERNEL_BLESS");
    }

    std::vector<uint8_t> rom;
    PsxBiosImageInfo image{};
    PsxBiosBackend backend{};
    PsxBiosKernelBody bodies[2] = {{0x600, 0x600, 0x700}, {0x900, 0x900, 0xA00}};
    uint32_t patches[2] = {0x680, 0x690}; // bytes the runtime patches anyway
};

TEST_F(KernelBlessTest, BodiesMatchingTheRomAreBlessedUntilWritten) {
    uint64_t base[8]; // the counters run for the whole process
    psx_kernel_bless_stats(base);
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: kernel bless: on\n");
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x400), 0); // below the window
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x604), 0); // not a body entry

    psx_write_byte(0x80000684, 0x55); // inside a patch range: still blessed after a re-compare
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 1);
    psx_write_byte(0x80000610, 0x55); // real change: the next dispatch compares and refuses
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 0);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x900), 1);

    uint64_t stats[8];
    psx_kernel_bless_stats(stats);
    EXPECT_EQ(stats[0], 2u);
    EXPECT_EQ(stats[2], 1u); // one refused body
    EXPECT_GE(stats[5], 2u); // revocations by the stores
    // Exactly: the store at 0x684 revoked the blessing of 0x600, the store at 0x610 its
    // renewed blessing; 0x900 was never compared then and had nothing to revoke.
    EXPECT_EQ(stats[5] - base[5], 2u);
    EXPECT_EQ(stats[1], 1u);           // 0x900 blessed
    EXPECT_EQ(stats[4] - base[4], 4u); // compares: 0x600 three times (first, after each revocation), 0x900 once
}

TEST_F(KernelBlessTest, RevocationsCountEachBodyThatHeldAState) {
    const struct {
        const char* name;
        void (*write)();
        uint64_t revocations;
    } cases[] = {
        // bodies [0x600,0x700) and [0x900,0xA00), both blessed
        {"store inside the first body", [] { psx_write_byte(0x80000610, 0x55); }, 1},
        {"store inside the window, between the bodies", [] { psx_write_byte(0x80000800, 0x55); }, 0},
        {"store below the window", [] { psx_write_byte(0x80000400, 0x55); }, 0},
        {"host write over the window revokes every state", [] { psx_kernel_bless_note_range(0x700, 4); }, 2},
        {"host write outside the window", [] { psx_kernel_bless_note_range(0x1500, 0x100); }, 0},
        {"host write of nothing", [] { psx_kernel_bless_note_range(0x600, 0); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        uint64_t base[8];
        psx_kernel_bless_stats(base);
        testing::internal::CaptureStdout();
        ASSERT_EQ(psx_kernel_bless_dispatchable(0x600), 1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(psx_kernel_bless_dispatchable(0x900), 1);
        c.write();
        uint64_t stats[8];
        psx_kernel_bless_stats(stats);
        EXPECT_EQ(stats[5] - base[5], c.revocations);
        EXPECT_EQ(stats[1], 2u - c.revocations);
    }
}

TEST_F(KernelBlessTest, ParanoidModeRecomparesBlessedBodies) {
    setenv("PSX_KERNEL_BLESS_PARANOID", "1", 1);
    uint64_t base[5];
    psx_kernel_bless_paranoid_stats(base);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 1);
    // A change the bus did not see (no revocation): only the re-compare finds it.
    g_psx_ram[0x620] ^= 0xFF;
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 0);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 0);
    g_psx_ram[0x620] ^= 0xFF; // back as in ROM: a refused body that matches again is stale
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    unsetenv("PSX_KERNEL_BLESS_PARANOID");
    EXPECT_EQ(err,
              "vavadadiz: kernel-bless paranoid mode ON (diagnostic: every kernel dispatch re-compares its body)\n"
              "KBLESS PARANOID: key 00000600 body [00000600,00000700) is marked clean but differs from the ROM\n");
    uint64_t p[5];
    psx_kernel_bless_paranoid_stats(p);
    EXPECT_EQ(p[0], 1u);               // on
    EXPECT_EQ(p[1] - base[1], 3u);     // re-compares: every dispatch after the first
    EXPECT_EQ(p[2] - base[2], 0x300u); // bytes re-compared
    EXPECT_EQ(p[3] - base[3], 1u);     // blessed but differing
    EXPECT_EQ(p[4] - base[4], 1u);     // refused but matching
}

TEST_F(KernelBlessTest, ParanoidSwitchOnlyWithAOne) {
    setenv("PSX_KERNEL_BLESS_PARANOID", "yes", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 1);
    testing::internal::GetCapturedStdout();
    unsetenv("PSX_KERNEL_BLESS_PARANOID");
    uint64_t p[5];
    psx_kernel_bless_paranoid_stats(p);
    EXPECT_EQ(p[0], 0u);
}

using KernelBlessDeathTest = KernelBlessTest;

TEST_F(KernelBlessDeathTest, TableOrWindowTooLargeEndsTheProcess) {
    backend.kernel_body_count = 16385;
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    EXPECT_EXIT(psx_kernel_bless_dispatchable(0x600), ::testing::ExitedWithCode(1),
                "FATAL: kernel-bless table has 16385 rows; the runtime holds 16384 \\(PSX_KBLESS_MAX_ENTRIES\\)");

    backend.kernel_body_count = 2;
    image.kbless_rom_off = PSX_BIOS_SIZE - 0x800; // the 0x1000-byte window runs past the ROM
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    EXPECT_EXIT(psx_kernel_bless_dispatchable(0x600), ::testing::ExitedWithCode(1),
                "FATAL: psx_bios_image kbless window \\[0x7F800,\\+0x1000\\) exceeds the 524288-byte ROM");

    // A table that fits exactly is accepted.
    uint32_t count = 0, capacity = 0;
    backend.kernel_body_count = 16384;
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    EXPECT_EQ(psx_kernel_bless_table_fits(&count, &capacity), 1);
    EXPECT_EQ(count, 16384u);
    EXPECT_EQ(capacity, 16384u);
}

TEST(ShellWindow, InterpretedWhenAsked) {
    const struct {
        uint32_t addr;
        int dirty;
    } cases[] = {{0x8002FFFCu, 0}, {0x80030000u, 1}, {0x8005AFFCu, 1}, {0x8005B000u, 0}};
    psx_memory_reset();
    dirty_ram_reset_for_boot();
    for (const char* value : {"1", "0", ""}) {
        SCOPED_TRACE(value);
        setenv("PSX_SHELLWIN_INTERP", value, 1);
        psx::switches::kShellwinInterp.reset();
        for (const auto& c : cases)
            EXPECT_EQ(dirty_ram_is_dirty(c.addr), std::string(value) == "1" ? c.dirty : 0) << std::hex << c.addr;
    }
    unsetenv("PSX_SHELLWIN_INTERP");
    psx::switches::kShellwinInterp.reset();
}

TEST_F(KernelBlessTest, SwitchedOffOrWithoutAWindow) {
    setenv("PSX_KERNEL_BLESS", "0", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: kernel bless: off (PSX_KERNEL_BLESS=0)\n");
    unsetenv("PSX_KERNEL_BLESS");

    psx_kernel_bless_reset_for_boot();
    image.kbless_ram_hi = image.kbless_ram_lo;
    psx_bios_activate(&backend);
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: kernel bless: off (image has no bless window)\n");
}

TEST(KernelPatchCompare, SkipsPatchRanges) {
    uint8_t ram[64], rom[64];
    std::memset(ram, 1, sizeof ram);
    std::memset(rom, 1, sizeof rom);
    ram[20] = 9;
    const uint32_t ranges[4] = {16, 24, 40, 48};
    uint64_t skipped = 0;
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram, rom, 0, 0, 0, 64, &skipped), 0);
    EXPECT_EQ(skipped, 2u);
    ram[30] = 9;
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram, rom, 0, 0, 0, 64, nullptr), 1);
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram, rom, 0, 0, 64, 0, nullptr), 0);
}

} // namespace
