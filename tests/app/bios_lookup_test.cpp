// BIOS lookup: a player's loose BIOS text turned into a file, files matched against the
// registry by size and CRC-32, the accepted-images text and first-run discovery.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/bios/bios_lookup.h"
#include "bios_test_support.h"
#include "codegen/bios/bios_module.h"
#include "codegen/bios/known_bios.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using bios_test::Entry;
using bios_test::image_with_crc;
using bios_test::write_image;

// Each test starts from an empty registry, no recorded runtime folder and a working directory of
// its own. The registry keeps pointers to the entries a test registers, and those are locals of
// the test body, already destroyed when TearDown runs; the reset there keeps them from reaching
// the next test.
class BiosLookup : public testing::Test {
  protected:
    void SetUp() override {
        psx::bios_registry_reset_for_tests(false);
        record_bios_runtime_folder({});
    }
    void TearDown() override {
        psx::bios_registry_reset_for_tests(false);
        record_bios_runtime_folder({});
    }
    // The program as the first argument names it: root/a/b/prog.
    std::string program() const { return (dir / "a/b/prog").string(); }

    static fs::path made(const fs::path& p) {
        fs::create_directories(p);
        return p;
    }

    // The order of these three members matters: the folder must exist before cwd_ can be made in
    // it, and cwd_ before in_cwd_ can enter it. Destruction runs in reverse, so in_cwd_ ends
    // before dir does.
    vdz_test::TempDir dir;
    fs::path cwd_ = made(dir / "cwd");
    vdz_test::ScopedCwd in_cwd_{cwd_};
};

TEST_F(BiosLookup, ResolvePathTakesEachStepInOrder) {
    // The files hold just "x", so a path resolves by name and place alone; whether the content is
    // a BIOS is a question for bios_backend_for_file.
    for (const char* f : {"cwd/here.bin", "cwd/m/scph5500.bin", "a/bios/up.bin", "a/b/bios/openbios-scph1001.bin",
                          "vavadadiz-v4/bios/SCPH5501.BIN"}) {
        fs::create_directories((dir / f).parent_path());
        vdz_test::write_file(dir / f, "x");
    }
    // Each row needs a later step than a plain hit in the working directory, except the first. For
    // "bios/up.bin" the walk starts in a/b, finds no a/b/bios/up.bin and succeeds one level up in
    // a/bios. The last row shows that other models in those bios folders are no substitute for a
    // model that is absent.
    const struct {
        const char* text;
        fs::path want;
    } cases[] = {
        {"here.bin", cwd_ / "here.bin"},                               // exists from the working directory
        {"m/SCPH5500.BIN", cwd_ / "m/scph5500.bin"},                   // same model beside it
        {"/nowhere/SCPH1001.BIN", "/nowhere/SCPH1001.BIN"},            // rooted: unchanged
        {"bios/up.bin", dir / "a/bios/up.bin"},                        // found upwards from the program
        {"bios/SCPH1001.BIN", dir / "a/b/bios/openbios-scph1001.bin"}, // a model match above the program
        {"bios/SCPH5501.BIN", dir / "vavadadiz-v4/bios/SCPH5501.BIN"}, // the project folder above
        {"bios/SCPH9999.BIN", "bios/SCPH9999.BIN"},                    // nothing: relative, unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(resolve_bios_path(c.text, program().c_str()), c.want);
    }
    EXPECT_EQ(resolve_bios_path(nullptr, program().c_str()), fs::path());
    EXPECT_EQ(resolve_bios_path("", program().c_str()), fs::path());
}

TEST_F(BiosLookup, AnOverlongNameIsNotFoundRatherThanThrown) {
    // 5000 characters exceed the usual 255-byte limit for a file name, so the query fails with an
    // error instead of a plain "does not exist". The throwing std::filesystem overloads would turn
    // that into an exception; the text must come back unchanged, like any other name that is not
    // found.
    const std::string text(5000, 'b');
    EXPECT_EQ(resolve_bios_path(text.c_str(), program().c_str()), fs::path(text));
}

TEST_F(BiosLookup, BackendForFileMatchesSizeAndCrcAndTheFirstEqualEntryWins) {
    const uint32_t crc = 0x1234ABCDu;
    // other_size shares the CRC-32 but is 1024 bytes, and it is registered first, so a match on
    // CRC-32 alone would pick it. first and second agree in both size and CRC-32, which leaves
    // registration order to decide.
    Entry other_size("small", crc, false, 1024), first("first", crc), second("second", crc), other("other", 0x55u);
    for (Entry* e : {&other_size, &other, &first, &second}) ASSERT_EQ(psx_bios_register(&e->backend), 1);
    const fs::path p = write_image(dir / "img.bin", image_with_crc(crc));
    uint32_t got_crc = 0;
    uint64_t got_size = 0;
    EXPECT_EQ(bios_backend_for_file(p, &got_crc, &got_size), &first.backend);
    EXPECT_EQ(got_crc, crc);
    EXPECT_EQ(got_size, 524288u);
    EXPECT_EQ(bios_backend_for_file(p), &first.backend) << "the out-arguments are optional";
}

// The CRC-32 is taken in blocks: sizes around the block edges give zlib's value.
TEST_F(BiosLookup, CrcOverBlocksEqualsTheWholeFileCrc) {
    // The last size, 196625 bytes, is three full blocks and a tail of 17, so the running value is
    // carried over several reads and a short one.
    for (size_t size : {size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(3 * 65536 + 17)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size);
        // i * 7 alone repeats every 256 bytes and would make all full blocks equal. The added i >>
        // 9 makes neighbouring blocks differ: byte 0 is 0, byte 65536 is 128, so hashing the first
        // block again in place of the second changes the result.
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + (i >> 9));
        vdz_test::write_bytes(dir / "f.bin", bytes);
        uint32_t crc = 0;
        uint64_t got = 0;
        // Nothing is registered, so no backend matches, yet the CRC-32 and the size are still
        // reported.
        EXPECT_EQ(bios_backend_for_file(dir / "f.bin", &crc, &got), nullptr);
        EXPECT_EQ(crc, bios_test::zlib_crc(bytes));
        EXPECT_EQ(got, size);
    }
}

TEST_F(BiosLookup, UnusableFilesReportOnlyWhatWasLearnt) {
    // The CRC-32 of no bytes is 0, so this entry equals empty.bin in CRC-32 and differs in size
    // alone.
    Entry e("e", 0);
    psx_bios_register(&e.backend);
    vdz_test::write_file(dir / "empty.bin", "");
    fs::create_directories(dir / "folder.bin");
    const struct {
        const char* name;
        bool size_reported;
    } cases[] = {{"missing.bin", false}, {"folder.bin", false}, {"empty.bin", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start values are markers no case would produce: an argument that still holds its
        // marker afterwards was not written. The empty file sets the size to 0, while the missing
        // file and the folder leave 77.
        uint32_t crc = 0xFEEDu;
        uint64_t size = 77;
        EXPECT_EQ(bios_backend_for_file(dir / c.name, &crc, &size), nullptr);
        EXPECT_EQ(crc, 0xFEEDu) << "no CRC-32 without a read";
        EXPECT_EQ(size, c.size_reported ? 0u : 77u);
    }
}

TEST_F(BiosLookup, AcceptedImagesListsSelectableEntriesThenBuildableRetailImages) {
    EXPECT_EQ(bios_accepted_images(), "(this build ships its own BIOS)");
    // The user entry carries the real SCPH-1001 CRC-32, so once module support is on, that model
    // is listed once, as a ready entry, and not again among the buildable ones. The built-in entry
    // is not something a player can select and leaves the text as it was with an empty registry.
    Entry builtin("OpenBIOS", 0x11u, true), user("SCPH-1001", PSX_SCPH1001_CRC32);
    psx_bios_register(&builtin.backend);
    EXPECT_EQ(bios_accepted_images(), "(this build ships its own BIOS)");
    psx_bios_register(&user.backend);
    EXPECT_EQ(bios_accepted_images(), "SCPH-1001 (512 KB)");

    // With module support in the recorded folder the other retail images follow.
    bios_test::fake_toolchain(dir / "a/b", "", VDZ_PYTHON);
    EXPECT_EQ(bios_accepted_images(), "SCPH-1001 (512 KB)") << "no folder recorded yet";
    record_bios_runtime_folder(dir / "a/b");
    // Checked apart from the text below, so that a rejected toolchain shows up as such and not as
    // a wrong list.
    ASSERT_EQ(psx_bios_module_supported((dir / "a/b").c_str()), 1);
    EXPECT_EQ(bios_accepted_images(),
              "SCPH-1001 (512 KB), SCPH-5500 (512 KB, built on first use), SCPH-5501 (512 "
              "KB, built on first use), SCPH-5552 (512 KB, built on first use)");
}

TEST_F(BiosLookup, DiscoveryOnTheSetupHostAdoptsOnlyTheReferenceImageBiosFolderFirst) {
    const fs::path exe = dir / "a/b";
    // The two images have the same CRC-32 and size but different seeds, hence different bytes.
    // Both qualify, so the result shows the folder order: bios/ comes before the program's own
    // folder.
    write_image(exe / "SCPH1001.BIN", image_with_crc(PSX_SCPH1001_CRC32, 2));
    write_image(exe / "bios/scph-1001.bin", image_with_crc(PSX_SCPH1001_CRC32, 3));
    EXPECT_EQ(discover_retail_bios_near(program().c_str()), exe / "bios/scph-1001.bin");
    fs::remove(exe / "bios/scph-1001.bin");
    EXPECT_EQ(discover_retail_bios_near(program().c_str()), exe / "SCPH1001.BIN");

    // Another retail model, a wrong size: not adopted; the search goes on upwards.
    write_image(exe / "SCPH1001.BIN", image_with_crc(psx_known_bios_images[2].crc32));
    // The CRC-32 is right and the size is one byte over 524288, so the size check alone rejects
    // it.
    write_image(exe / "system/SCPH-1001.BIN", image_with_crc(PSX_SCPH1001_CRC32, 4, 524289));
    EXPECT_EQ(discover_retail_bios_near(program().c_str()), fs::path());
    write_image(dir / "a/firmware/SCPH1001.BIN", image_with_crc(PSX_SCPH1001_CRC32));
    EXPECT_EQ(discover_retail_bios_near(program().c_str()), dir / "a/firmware/SCPH1001.BIN");
}

TEST_F(BiosLookup, DiscoveryWithBackendsAdoptsSelectableImagesOnly) {
    const fs::path exe = dir / "a/b";
    // With entries registered, the rule for the empty registry no longer holds: the reference
    // image written below is passed over because it has no backend and there is no toolchain to
    // build one.
    Entry builtin("OpenBIOS", 0xB1u, true), user("SCPH-5501", 0x5501u);
    psx_bios_register(&builtin.backend);
    psx_bios_register(&user.backend);
    write_image(exe / "bios/SCPH1001.BIN", image_with_crc(0xB1u));
    write_image(exe / "scph1001.bin", image_with_crc(PSX_SCPH1001_CRC32));
    EXPECT_EQ(discover_retail_bios_near(program().c_str()), fs::path())
        << "neither the built-in image nor an image without backend";
    // The name says SCPH1001 but the CRC-32 is that of the SCPH-5501 entry, which is enough to
    // adopt it.
    write_image(exe / "vavadadiz/bios/SCPH1001.BIN", image_with_crc(0x5501u));
    EXPECT_EQ(discover_retail_bios_near(program().c_str()), exe / "vavadadiz/bios/SCPH1001.BIN");
}

// Discovery asks module support for the executable's folder: the runtime folder is
// never recorded yet when it runs.
TEST_F(BiosLookup, DiscoveryAdoptsAKnownImageAModuleCanBeBuiltFor) {
    const fs::path exe = dir / "a/b";
    // The built-in entry keeps the registry from being empty; with an empty one the reference
    // image would be adopted even without a toolchain.
    Entry builtin("OpenBIOS", 0xB1u, true);
    psx_bios_register(&builtin.backend);
    write_image(exe / "SCPH1001.BIN", image_with_crc(PSX_SCPH1001_CRC32));
    EXPECT_EQ(discover_retail_bios_near(program().c_str()), fs::path()) << "no toolchain";
    // The builder script is empty: discovery asks whether a module could be built and does not
    // build it.
    bios_test::fake_toolchain(exe, "", VDZ_PYTHON);
    EXPECT_TRUE(bios_runtime_folder().empty());
    EXPECT_EQ(discover_retail_bios_near(program().c_str()), exe / "SCPH1001.BIN");
}

} // namespace
