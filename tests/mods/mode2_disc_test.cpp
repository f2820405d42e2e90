// Files inside a Mode-2 donor's canonical bytes: the demo disc's volume against the disc
// reader's own lookup and the build's DATA.BIN, and a hand-laid volume for the malformed
// records and extents that must give false without reading outside the view.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devices/disc/iso_reader.h"
#include "mods/mode2_disc.h"
#include "support/temp_dir.h"

namespace {

using VAVAdadizV4::ModMode2Disc;

const std::string kDisc = VDZ_DEMO_DISC_DIR;

ModMode2Disc view_of(const std::vector<std::uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }

TEST(Mode2Disc, FindsDemoFilesAsTheDiscReaderDoes) {
    const std::vector<std::uint8_t> bytes = vdz_test::read_bytes(VDZ_DONOR_DIR "/demo_mode2.bin");
    const ModMode2Disc disc = view_of(bytes);
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(kDisc + "/demo.iso"));
    PS1::ISOFileEntry cnf;
    ASSERT_TRUE(reader.FindFile("SYSTEM.CNF", &cnf));

    for (const char* path : {"system.cnf", "/SYSTEM.CNF", "//System.Cnf", "\\SYSTEM.CNF"}) {
        SCOPED_TRACE(path);
        std::uint32_t first = 1, size = 1;
        ASSERT_TRUE(disc.find(path, first, size));
        EXPECT_EQ(first, cnf.lba);
        EXPECT_EQ(size, cnf.size);
    }
    for (const char* path : {"SYSTEM.CNF;1", "a/../DATA.BIN", "./DATA.BIN", "DATA.BIN/x", "NOPE.BIN", "", "/", "//"}) {
        SCOPED_TRACE(path);
        std::uint32_t first = 7, size = 7;
        EXPECT_FALSE(disc.find(path, first, size));
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(size, 0u);
    }
}

TEST(Mode2Disc, ReadsDataBinUnlessItIsForm2) {
    std::vector<std::uint8_t> bytes = vdz_test::read_bytes(VDZ_DONOR_DIR "/demo_mode2.bin");
    const std::vector<std::uint8_t> asset = vdz_test::read_bytes(VDZ_DEMO_ASSETS_DIR "/DATA.BIN");
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(view_of(bytes).read("DATA.BIN", out));
    EXPECT_TRUE(out == asset);

    std::uint32_t first = 0, size = 0;
    ASSERT_TRUE(view_of(bytes).find("DATA.BIN", first, size));
    bytes[std::uint64_t(first) * 2336 + 2] |= 0x20; // submode: Form 2
    EXPECT_FALSE(view_of(bytes).read("DATA.BIN", out));
    EXPECT_TRUE(out.empty());
}

// A volume of 24 sectors laid by hand: the root directory at sector 18 holds ".", "..",
// the folder "SUB" (sector 19) and "FILE.TXT;1" (sector 20, 3000 bytes over two sectors);
// SUB holds "INNER.BIN;1" (sector 22, 5 bytes).
class HandVolume {
  public:
    static constexpr std::uint64_t kSectors = 24;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSectors * 2336, 0);

    HandVolume() {
        std::uint8_t* pvd = user(16);
        pvd[0] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        pvd[6] = 1;
        both32(pvd + 80, kSectors);
        pvd[129] = 8, pvd[130] = 8;
        record(pvd + 156, std::string(1, '\0'), 18, 2048, true);
        std::uint8_t* root = user(18);
        root += record(root, std::string(1, '\0'), 18, 2048, true);
        root += record(root, std::string(1, '\1'), 18, 2048, true);
        root += record(root, "SUB", 19, 2048, true);
        root_file = root;
        record(root, "FILE.TXT;1", 20, 3000, false);
        std::uint8_t* sub = user(19);
        sub += record(sub, std::string(1, '\0'), 19, 2048, true);
        sub += record(sub, std::string(1, '\1'), 18, 2048, true);
        record(sub, "INNER.BIN;1", 22, 5, false);
        for (int i = 0; i < 3000; ++i) (i < 2048 ? user(20)[i] : user(21)[i - 2048]) = std::uint8_t(i);
        std::memcpy(user(22), "inner", 5);
    }

    std::uint8_t* user(std::uint64_t sector) { return bytes.data() + sector * 2336 + 8; }
    ModMode2Disc disc() const { return {bytes.data(), bytes.size()}; }
    std::uint8_t* root_file = nullptr; // FILE.TXT's record

    static void both32(std::uint8_t* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i)), p[7 - i] = std::uint8_t(v >> (8 * i));
    }
    static std::size_t record(std::uint8_t* r, const std::string& name, std::uint32_t first, std::uint32_t length,
                              bool directory) {
        const std::size_t size = (33 + name.size() + 1) & ~std::size_t(1);
        r[0] = std::uint8_t(size);
        both32(r + 2, first);
        both32(r + 10, length);
        r[25] = directory ? 2 : 0;
        r[32] = std::uint8_t(name.size());
        std::memcpy(r + 33, name.data(), name.size());
        return size;
    }
};

TEST(Mode2Disc, WalksFoldersOfAHandLaidVolume) {
    HandVolume v;
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(v.disc().read("sub/inner.bin", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "inner");
    ASSERT_TRUE(v.disc().read("FILE.TXT", out));
    ASSERT_EQ(out.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(out[i], std::uint8_t(i)) << i;
    std::uint32_t first = 0, size = 0;
    EXPECT_FALSE(v.disc().find("SUB", first, size));          // a folder
    EXPECT_FALSE(v.disc().find("FILE.TXT/INNER.BIN", first, size)); // a file is no folder
    EXPECT_FALSE(v.disc().find("SUB/../FILE.TXT", first, size));
}

TEST(Mode2Disc, MalformedVolumesGiveFalse) {
    using Edit = void (*)(HandVolume&);
    struct Row {
        const char* name;
        Edit edit;
        const char* path;
    };
    const Row rows[] = {
        {"no descriptor", [](HandVolume& v) { v.user(16)[1] = 'X'; }, "FILE.TXT"},
        {"root beyond the view", [](HandVolume& v) { HandVolume::both32(v.user(16) + 158, 0xFFFFFFFF); }, "FILE.TXT"},
        {"root of no bytes", [](HandVolume& v) { HandVolume::both32(v.user(16) + 166, 0); }, "FILE.TXT"},
        {"root above 16 MiB", [](HandVolume& v) { HandVolume::both32(v.user(16) + 166, (16u << 20) + 1); },
         "FILE.TXT"},
        {"root running off the end", [](HandVolume& v) { HandVolume::both32(v.user(16) + 158, 24); }, "FILE.TXT"},
        {"file extent wraps 32 bits", [](HandVolume& v) { HandVolume::both32(v.root_file + 2, 0xFFFFFFFF); },
         "FILE.TXT"},
        {"file running off the end", [](HandVolume& v) { HandVolume::both32(v.root_file + 2, 23); }, "FILE.TXT"},
        {"file above 16 MiB", [](HandVolume& v) { HandVolume::both32(v.root_file + 10, (16u << 20) + 1); },
         "FILE.TXT"},
        {"copies disagree", [](HandVolume& v) { v.root_file[9] ^= 1; }, "FILE.TXT"},
        {"record shorter than 34", [](HandVolume& v) { v.root_file[0] = 33; }, "FILE.TXT"},
        {"record past the directory", [](HandVolume& v) { HandVolume::both32(v.user(16) + 166, 120); }, "FILE.TXT"},
        {"name past the record", [](HandVolume& v) { v.root_file[32] = 200; }, "FILE.TXT"},
        {"directory in Form 2", [](HandVolume& v) { v.bytes[18 * 2336 + 2] = 0x20; }, "FILE.TXT"},
        {"size not whole sectors", [](HandVolume& v) { v.bytes.pop_back(); }, "FILE.TXT"},
        {"fewer than 17 sectors", [](HandVolume& v) { v.bytes.resize(16 * 2336); }, "FILE.TXT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HandVolume v;
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(v.disc().read(row.path, out));
        row.edit(v);
        EXPECT_FALSE(v.disc().read(row.path, out));
        EXPECT_TRUE(out.empty());
    }
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(ModMode2Disc{}.read("FILE.TXT", out));
}

} // namespace
