// The built image and its registry entry: the facts the runtime identifies the bundled
// BIOS by must be those of the file the build installs beside the executable.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "codegen/bios/openbios_backend.h"
#include "codegen/bios/openbios_layout.h"
#include "config/bios_config.h"
#include "machine/core/checksums.h"
#include "machine/memory/bus.h"

namespace {

// A file that cannot be opened gives an empty vector and no error, so the caller has to check the
// size.
std::vector<uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OpenBiosImage : public ::testing::Test {
  protected:
    // The registry is shared by the whole process, so it is reset before and after each test and
    // none here depends on entries another one left behind.
    void SetUp() override { psx::bios_registry_reset_for_tests(true); }
    void TearDown() override { psx::bios_registry_reset_for_tests(); }
};

TEST_F(OpenBiosImage, BundledEntryDescribesTheInstalledFile) {
    const std::vector<uint8_t> file = read_file(VDZ_OPENBIOS_BIN);
    // Fatal, because the comparison with the built-in image further down relies on this length.
    ASSERT_EQ(file.size(), 524288u) << VDZ_OPENBIOS_BIN;

    const PsxBiosBackend* b = psx_bios_bundled();
    ASSERT_EQ(b, &psx_openbios_backend);
    ASSERT_NE(b->image, nullptr);
    EXPECT_STREQ(b->image->image_id, "OpenBIOS");
    EXPECT_EQ(b->image->bundled, 1u);
    EXPECT_EQ(psx_bios_find("OpenBIOS"), b);
    EXPECT_EQ(psx_bios_has_selectable(), 0) << "the bundled BIOS is not a user BIOS";

    EXPECT_EQ(b->image->size, 524288u);
    // The checksums are computed afresh from the installed file, so an entry left over from an
    // earlier build of the image fails here.
    EXPECT_EQ(b->image->crc32, crc32_compute(file.data(), file.size()));
    uint8_t digest[32];
    psx_sha256_compute(file.data(), file.size(), digest);
    EXPECT_EQ(b->image->sha256, psx::sha256_hex(digest));
    EXPECT_EQ(std::memcmp(psx::openbios::image(), file.data(), file.size()), 0);

    // memory_get_bios_checksum takes no argument and reports on the BIOS in memory, so the file
    // has to be loaded before the word sum can be compared.
    ASSERT_TRUE(psx::memory_load_bios_bytes(file.data(), file.size()));
    EXPECT_EQ(b->image->image_wordsum, memory_get_bios_checksum());
    EXPECT_NE(psx_openbios_version, 0u);
}

TEST_F(OpenBiosImage, AnchorsAndBlessWindowLieInsideTheImage) {
    const PsxBiosImageInfo& info = *psx_openbios_backend.image;
    EXPECT_NE(info.shell_entry_phys, 0u);
    EXPECT_LT(info.shell_entry_phys, 0x10000u) << "the shell runs from the kernel copy in RAM";
    EXPECT_NE(info.deliver_event_ret, 0u);
    // Fatal, since the next line subtracts these unsigned bounds and a reversed window would wrap
    // to a huge length.
    ASSERT_LT(info.kbless_ram_lo, info.kbless_ram_hi);
    // The window may end exactly at the end of the ROM, hence less than or equal.
    EXPECT_LE(info.kbless_rom_off + (info.kbless_ram_hi - info.kbless_ram_lo), 524288u);
    // The window's RAM bytes are the ROM bytes at the offset: what the reset copies.
    const uint8_t* rom = psx::openbios::image();
    // The three bytes are combined with OR, so one nonzero byte is enough to show that the window
    // does not begin in blank ROM.
    EXPECT_NE(rom[info.kbless_rom_off] | rom[info.kbless_rom_off + 1] | rom[info.kbless_rom_off + 2], 0);
}

// The profile the build writes beside the image, as the generator's profile reader reads it.
TEST_F(OpenBiosImage, ProfileNamesTheTablesTheKernelCopyAndTheAnchors) {
    namespace ob = psx::openbios;
    const std::filesystem::path toml = std::filesystem::path(VDZ_OPENBIOS_BIN).parent_path() / "openbios.toml";
    const VAVAdadizV4::BiosConfig c = VAVAdadizV4::load_bios_config(toml);
    EXPECT_EQ(c.rom_path, std::filesystem::path(VDZ_OPENBIOS_BIN));
    EXPECT_EQ(c.entry_pc, 0xBFC00000u);
    EXPECT_EQ(c.text_size, 524288u);
    EXPECT_EQ(c.image_sha256, psx_openbios_backend.image->sha256);
    // Fatal, because the loop below indexes three entries.
    ASSERT_EQ(c.bios_vectors.size(), 3u);
    // Each row is the vector's RAM address, its table's RAM address and the number of entries:
    // 192, 96 and 32 functions.
    const uint32_t tables[3][3] = {{0xA0, ob::kA0Table, 0xC0}, {0xB0, ob::kB0Table, 0x60}, {0xC0, ob::kC0Table, 0x20}};
    const uint8_t* rom = ob::image();
    for (int i = 0; i < 3; ++i) {
        const VAVAdadizV4::BiosVectorTable& v = c.bios_vectors[i];
        EXPECT_EQ(v.ram_addr, tables[i][0]);
        EXPECT_EQ(v.index_reg, 9u) << "t1 selects the function";
        EXPECT_EQ(v.table_ram_addr, tables[i][1]);
        EXPECT_EQ(v.table_count, tables[i][2]);
        // The ROM copy of the table holds the same words the kernel has in RAM after reset.
        const uint32_t off = v.table_rom_addr - 0xBFC00000u;
        // The kernel is copied as one piece, so a table lies as far from the start of the ROM copy
        // as it does from the start of the kernel in RAM. A table outside that piece would break
        // the equality.
        EXPECT_EQ(off - ob::kKernelRomOffset, v.table_ram_addr - ob::kKernelStart);
        uint32_t printf_entry = 0;
        // Entries are 4 bytes, so function 0x3F is at byte 252 of the table. The word is copied
        // out because the ROM is an array of bytes; only the value from the A0 table is judged.
        std::memcpy(&printf_entry, rom + off + 4 * 0x3F, 4);
        if (i == 0) {
            EXPECT_NE(printf_entry, 0u) << "A0 3F (printf) is carried";
        }
    }
    ASSERT_EQ(c.address_copies.size(), 1u);
    const VAVAdadizV4::BiosAddrCopy& k = c.address_copies[0];
    // The profile holds CPU addresses and the registry holds offsets into the image, so the ROM
    // base 0xBFC00000 is taken off before comparing.
    EXPECT_EQ(k.rom_lo - 0xBFC00000u, psx_openbios_backend.image->kbless_rom_off);
    EXPECT_EQ(k.ram_lo, psx_openbios_backend.image->kbless_ram_lo);
    EXPECT_EQ(k.rom_hi - k.rom_lo,
              psx_openbios_backend.image->kbless_ram_hi - psx_openbios_backend.image->kbless_ram_lo);
    EXPECT_TRUE(k.kernel_bless);
    EXPECT_EQ(c.shell_entry_phys, psx_openbios_backend.image->shell_entry_phys);
    EXPECT_EQ(c.deliver_event_ret, psx_openbios_backend.image->deliver_event_ret);
}

TEST_F(OpenBiosImage, CarriesNoBuildPaths) {
    // Built with an explicit length, so the zero bytes in the ROM do not end the string and the
    // whole image is searched.
    const std::string rom(reinterpret_cast<const char*>(psx::openbios::image()), 524288);
    // The third entry also catches source paths recorded relative to some other directory.
    for (const char* path : {VDZ_SOURCE_DIR, VDZ_BINARY_DIR, "/bios/"})
        EXPECT_EQ(rom.find(path), std::string::npos) << path;
}

TEST_F(OpenBiosImage, ResetVectorHoldsCodeAndTheRomEndsWithItsMark) {
    const uint8_t* rom = psx::openbios::image();
    uint32_t first = 0, last = 0;
    std::memcpy(&first, rom, 4);
    // The last word starts at offset 524284, so a ROM that was cut short or padded differently
    // would not end with this value.
    std::memcpy(&last, rom + 524288 - 4, 4);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(last, 0x4F42494Fu);
}

} // namespace
