#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"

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
    std::vector<uint8_t> image;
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
