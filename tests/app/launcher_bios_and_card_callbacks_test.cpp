// The launcher's BIOS verdicts and their notes, and the memory-card summary it shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/bios/bios_choice.h"
#include "app/handover/launcher_bios_and_card_callbacks.h"
#include "app/stages/start_refusal.h"
#include "bios_test_support.h"
#include "codegen/bios/bios_module.h"
#include "codegen/bios/known_bios.h"
#include "codegen/host/host_seams.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using bios_test::Entry;
using bios_test::image_with_crc;
using bios_test::write_image;

// Calls the BIOS and memory-card callbacks directly, with no launcher window, and checks the
// records, notes and texts they hand back. The BIOS tests depend on process-wide state: the BIOS
// registry, the module's test images, the title's BIOS values and the start report. The fixture
// therefore resets that state before each test, and a test then sets up its own registry,
// toolchain and image files. verify() turns the C record into a Verdict, so one comparison covers
// usability, CRC, rebuild and note. The card tests share nothing and need only a temporary folder.
struct Verdict {
    int usable, crc_mismatch, needs_build;
    std::string note;
    bool operator==(const Verdict&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Verdict's namespace.
// Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Verdict& v, std::ostream* os) {
    *os << "{usable " << v.usable << ", crc_mismatch " << v.crc_mismatch << ", needs_build " << v.needs_build << ", \""
        << v.note << "\"}";
}

class LauncherBios : public testing::Test {
  protected:
    void SetUp() override {
        // With true the registry holds the bundled OpenBIOS, the state most tests here start from.
        // With false it does not, which is how the setup-host cases run.
        psx::bios_registry_reset_for_tests(true);
        psx::bios_module_clear_test_images();
        bios_title_values() = BiosTitleValues{};
        psx_start_refusal_reset();
        fs::create_directories(exe_);
        // The path comes from a member string, so the pointer stays good for the whole test.
        // TearDown withdraws it before that string is destroyed.
        launcher_callbacks_set_program_path(program_.c_str());
        launcher_callbacks_set_generate_rebuild(false);
    }
    void TearDown() override {
        psx::bios_registry_reset_for_tests(true);
        psx::bios_module_clear_test_images();
        bios_title_values() = BiosTitleValues{};
        launcher_callbacks_set_program_path(nullptr);
        launcher_callbacks_set_generate_rebuild(false);
    }

    // Runs one verification and returns what it wrote. The record starts as 0x5A bytes, so a field
    // the callback forgets to fill cannot pass for a zero.
    Verdict verify(const char* path) {
        OstrelLauncherCBiosVerify r;
        std::memset(&r, 0x5A, sizeof r);
        // A return of 1 means the record was filled in, not that the BIOS is good: refused images
        // return 1 as well, with usable 0.
        EXPECT_EQ(ae_bios_verify(path, &r), 1);
        EXPECT_EQ(r.openbios, 0);
        EXPECT_EQ(std::string(psx_start_launcher_note("bios")), r.note) << "the start report keeps the note";
        return {r.usable, r.crc_mismatch, r.needs_build, r.note};
    }

    vdz_test::TempDir dir;
    // Members are initialised in declaration order, and each of these paths is built from the one
    // before it, so dir, exe_ and program_ must stay in this order.
    fs::path exe_ = dir / "game";
    std::string program_ = (exe_ / "vavadadiz").string();
};

// The earlier note is planted first, so a callback that reported before checking its record
// pointer would be caught overwriting it.
TEST_F(LauncherBios, ANullRecordIsRefusedAndLeavesTheNoteAlone) {
    psx_start_note_launcher("bios", "earlier");
    EXPECT_EQ(ae_bios_verify("x.bin", nullptr), 0);
    EXPECT_STREQ(psx_start_launcher_note("bios"), "earlier");
}

TEST_F(LauncherBios, AnEmptyFieldDependsOnThePreferenceAndTheRegistry) {
    EXPECT_EQ(verify(nullptr), (Verdict{1, 0, 0, "Using bundled OpenBIOS."}));
    EXPECT_EQ(verify(""), (Verdict{1, 0, 0, "Using bundled OpenBIOS."}));
    // With the preference off, an empty field is no longer an answer by itself: usable drops to 0
    // although the bundled OpenBIOS is still registered.
    bios_title_values().openbios_preferred = false;
    EXPECT_EQ(verify(""), (Verdict{0, 0, 0, "PlayStation BIOS required (SCPH1001.BIN)."}));
    // Now nothing is bundled, yet the empty field stays usable, because the note promises an
    // OpenBIOS from the rebuild.
    psx::bios_registry_reset_for_tests(false);
    bios_title_values().openbios_preferred = true;
    EXPECT_EQ(verify(""), (Verdict{1, 0, 0,
                                   "OpenBIOS will be emitted on Generate & rebuild (optional: pick SCPH1001.BIN). Play "
                                   "uses build-release/ after rebuild."}));
}

TEST_F(LauncherBios, TheSetupHostTakesAnyWellSizedImageAndNamesItsCrc) {
    psx::bios_registry_reset_for_tests(false);
    const fs::path ref = write_image(dir / "b/SCPH1001.BIN", image_with_crc(PSX_SCPH1001_CRC32));
    EXPECT_EQ(verify(ref.c_str()), (Verdict{1, 0, 0, "SCPH1001.BIN (CRC OK)."}));
    const fs::path other = write_image(dir / "b/SCPH5501.BIN", image_with_crc(0x8D8CB7E4u));
    // Here the CRC only warns: usable and crc_mismatch are both 1, so the player may go on with an
    // image that differs from the reference.
    EXPECT_EQ(verify(other.c_str()),
              (Verdict{1, 1, 0, "CRC32 8D8CB7E4 (this build expects SCPH-1001, CRC32 37157331)."}));
}

// The size must match exactly and a directory counts as no file. The 1000-byte file also keeps
// crc_mismatch at 0, since its size already settles the verdict.
TEST_F(LauncherBios, BadFilesGetTheirNotes) {
    psx::bios_registry_reset_for_tests(false);
    vdz_test::write_bytes(dir / "short.bin", std::vector<uint8_t>(1000, 1));
    fs::create_directories(dir / "folder.bin");
    const struct {
        const char* name;
        const char* note;
    } cases[] = {
        {"missing.bin", "BIOS file not found."},
        {"folder.bin", "BIOS file not found."},
        {"short.bin", "BIOS must be exactly 524288 bytes (got 1000). Use SCPH1001.BIN."},
    };
    for (const auto& c : cases) {
        // Names the case in failures raised inside verify() too, whose own expectations know
        // nothing of this table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verify((dir / c.name).c_str()), (Verdict{0, 0, 0, c.note}));
    }
}

// Uses the registry as SetUp leaves it. Even the reference image, which the setup host accepts
// with CRC OK, is turned down here.
TEST_F(LauncherBios, ABundledOnlyBuildRefusesAnyRetailImage) {
    const fs::path ref = write_image(dir / "SCPH1001.BIN", image_with_crc(PSX_SCPH1001_CRC32));
    const Verdict bundled_only{0, 0, 0,
                               "This build runs its bundled OpenBIOS only; a retail BIOS cannot be selected. Clear the "
                               "BIOS field to play."};
    EXPECT_EQ(verify(ref.c_str()), bundled_only);
    EXPECT_EQ(verify((dir / "missing.bin").c_str()), bundled_only) << "decided before the file is looked at";
}

TEST_F(LauncherBios, RegisteredImagesAreUsableOthersNeedARebuild) {
    // One registered retail entry is enough to end the bundled-only refusal, so files are now
    // judged by their CRC.
    Entry user("SCPH-5501", 0x8D8CB7E4u);
    psx_bios_register(&user.backend);
    const fs::path mine = write_image(dir / "SCPH5501.BIN", image_with_crc(0x8D8CB7E4u));
    // Usable and crc_mismatch answer separate questions. This CRC is registered, so the image can
    // run, but it is still not the reference one.
    EXPECT_EQ(verify(mine.c_str()),
              (Verdict{1, 1, 0, "CRC32 8D8CB7E4 (this build expects SCPH-1001, CRC32 37157331)."}));

    const fs::path foreign = write_image(dir / "other.bin", image_with_crc(0x1u));
    EXPECT_EQ(verify(foreign.c_str()), (Verdict{0, 1, 0,
                                                "This BIOS is not compiled into this build and cannot be added to it. "
                                                "Use one this build accepts, or clear the field for OpenBIOS."}));
    // The same file is checked again with only the rebuild permission changed. It stays unusable,
    // but needs_build becomes 1 and the note offers the rebuild.
    launcher_callbacks_set_generate_rebuild(true);
    EXPECT_EQ(verify(foreign.c_str()), (Verdict{0, 1, 1,
                                                "This BIOS is not compiled into the current build. Generate & "
                                                "rebuild to switch (or use OpenBIOS)."}));
}

// A known image a module can be built for: its label, the preparation offered, the note
// cut to the record.
TEST_F(LauncherBios, AKnownImageWithModuleSupportIsOfferedForPreparation) {
    // The toolchain beside the program makes the difference: without it, the same image and
    // registry give the bundled-only refusal.
    bios_test::fake_toolchain(exe_, "", VDZ_PYTHON);
    const fs::path ref = write_image(dir / "b/SCPH1001.BIN", image_with_crc(PSX_SCPH1001_CRC32));
    EXPECT_EQ(verify(ref.c_str()), (Verdict{0, 0, 1,
                                            "SCPH-1001 (CRC OK). Prepare it once for this build (about a minute); "
                                            "then it is ready every launch."}));

    // The label alone is longer than the note's room, so the cut falls inside it. verify() also
    // compares the start report, which must therefore hold the same 159 characters.
    const std::string long_label(200, 'L');
    psx::bios_module_add_known_image_for_tests("LONG", long_label.c_str(), 0x4C4Cu);
    const fs::path odd = write_image(dir / "b/long.bin", image_with_crc(0x4C4Cu));
    const Verdict v = verify(odd.c_str());
    EXPECT_EQ(v.note, std::string(159, 'L')) << "159 characters and the terminator";
    EXPECT_EQ(v.crc_mismatch, 0) << "a known image is no mismatch";
}

TEST_F(LauncherBios, PrepareWithoutAPathSaysSoAndToleratesMissingBuffers) {
    char error[64];
    std::memset(error, 'x', sizeof error);
    EXPECT_EQ(ae_bios_prepare("", error, sizeof error, nullptr, nullptr), 0);
    EXPECT_STREQ(error, "No BIOS selected.");
    EXPECT_EQ(ae_bios_prepare(nullptr, nullptr, 0, nullptr, nullptr), 0);
    // Five bytes leave room for four characters and the terminator, so the message must arrive as
    // \"No B\" and not run past the buffer.
    char tiny[5];
    EXPECT_EQ(ae_bios_prepare(nullptr, tiny, sizeof tiny, nullptr, nullptr), 0);
    EXPECT_STREQ(tiny, "No B");
}

TEST_F(LauncherBios, PrepareFailureCopiesTheBuildersText) {
    // The builder script fails with status 4, and that number has to reach the error text. The
    // buffer starts with other text to show that it is replaced.
    bios_test::fake_toolchain(exe_, "import sys\nsys.exit(4)\n", VDZ_PYTHON);
    const fs::path ref = write_image(dir / "b/SCPH1001.BIN", image_with_crc(PSX_SCPH1001_CRC32));
    char error[256] = "stale";
    testing::internal::CaptureStdout();
    EXPECT_EQ(ae_bios_prepare(ref.c_str(), error, sizeof error, nullptr, nullptr), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(error, "bios_module_build.py exited 4 (see log above)");
}

std::vector<std::pair<float, std::string>> g_reports;
// The launcher's function takes the fraction before the text, while ae_bios_prepare_progress takes
// the text first, so the forwarding has to swap them.
void record(void* user, float fraction, const char* text) {
    EXPECT_EQ(user, &g_reports);
    g_reports.emplace_back(fraction, text);
}

// The builder's reports reach the launcher's function in its own argument order, only
// while the preparation runs, and not at all without a user pointer.
TEST_F(LauncherBios, PrepareForwardsTheBuildersProgress) {
    bios_test::fake_toolchain(exe_, "import sys\nprint('emit: 3 functions')\nsys.exit(2)\n", VDZ_PYTHON);
    const fs::path ref = write_image(dir / "b/SCPH1001.BIN", image_with_crc(PSX_SCPH1001_CRC32));
    g_reports.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ae_bios_prepare(ref.c_str(), nullptr, 0, record, &g_reports), 0);
    // A second run with a null user pointer must add nothing. If record were called anyway, its
    // own check of user would fail as well.
    EXPECT_EQ(ae_bios_prepare(ref.c_str(), nullptr, 0, record, nullptr), 0);
    testing::internal::GetCapturedStdout();
    const std::vector<std::pair<float, std::string>> want = {
        {0.02f, "Starting the BIOS build\xE2\x80\xA6"},
        {0.15f, "Ravedailing your BIOS image\xE2\x80\xA6"},
    };
    EXPECT_EQ(g_reports, want);
    // Sent after both preparations have ended, so there is no launcher function left to reach and
    // the list keeps its two entries.
    ae_bios_prepare_progress(nullptr, "after", 0.5f);
    EXPECT_EQ(g_reports.size(), want.size());
}

class LauncherCard : public testing::Test {
  protected:
    vdz_test::TempDir dir;
};

TEST_F(LauncherCard, ACardShowsItsFormatAndUsedBlocks) {
    // A card is 131072 bytes: 16 blocks of 8192, or 1024 frames of 128. Block 0 holds the
    // directory, where frame n describes block n.
    std::vector<uint8_t> card(131072, 0);
    card[0] = 'M';
    card[1] = 'C';
    // Frames 1 and 3 start at bytes 128 and 384. The mark 0x51 there makes blocks 1 and 3 used,
    // hence a count of 2.
    for (int frame : {1, 3}) card[frame * 128] = 0x51;
    card[2 * 128] = 0xA0; // a free block
    vdz_test::write_bytes(dir / "card.mcd", card);
    OstrelLauncherCMemcard r;
    std::memset(&r, 0x5A, sizeof r);
    ASSERT_EQ(ae_memcard_inspect((dir / "card.mcd").c_str(), &r), 1);
    EXPECT_EQ(r.formatted, 1);
    EXPECT_EQ(r.used_count, 2u);
    for (int b = 1; b <= 15; ++b) EXPECT_EQ(r.block_used[b - 1], (b == 1 || b == 3) ? 1 : 0) << b;
}

// A card that is missing or too short still returns 1 with an empty, unformatted record. Only an
// absent path or record returns 0.
TEST_F(LauncherCard, MissingShortAndUnnamedCards) {
    OstrelLauncherCMemcard r;
    std::memset(&r, 0x5A, sizeof r);
    ASSERT_EQ(ae_memcard_inspect((dir / "none.mcd").c_str(), &r), 1);
    EXPECT_EQ(r.formatted, 0);
    EXPECT_EQ(r.used_count, 0u);
    for (uint8_t b : r.block_used) EXPECT_EQ(b, 0);

    // The header and one used frame are valid, so nothing but the length can make this card count
    // as unformatted.
    std::vector<uint8_t> cut(131071, 0);
    cut[0] = 'M';
    cut[1] = 'C';
    cut[128] = 0x51;
    vdz_test::write_bytes(dir / "cut.mcd", cut);
    ASSERT_EQ(ae_memcard_inspect((dir / "cut.mcd").c_str(), &r), 1);
    EXPECT_EQ(r.formatted, 0) << "one byte short of a card";
    EXPECT_EQ(r.used_count, 0u);

    EXPECT_EQ(ae_memcard_inspect(nullptr, &r), 0);
    EXPECT_EQ(ae_memcard_inspect("", &r), 0);
    EXPECT_EQ(ae_memcard_inspect((dir / "cut.mcd").c_str(), nullptr), 0);
}

} // namespace
