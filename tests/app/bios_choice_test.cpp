// The session's BIOS choice: the built-in OpenBIOS, a player's image matched against the
// registry, the explanations and the start warnings they leave for the refusal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "app/bios/bios_choice.h"
#include "app/bios/bios_lookup.h"
#include "app/settings/runtime_paths.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "bios_test_support.h"
#include "codegen/bios/openbios_backend.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using bios_test::Boxes;
using bios_test::Entry;
using bios_test::image_with_crc;
using bios_test::write_image;

// Compared word for word, so a change to the wording in the program must be made here too.
constexpr const char* kBundledMissing =
    "This build ships its own BIOS (OpenBIOS), but the bundled image is missing or does not match.\n\nExpected next "
    "to the executable:\nbios/openbios.bin\n\nReinstall or rebuild.";

// Builds the expected mismatch text. The CRC is padded to eight upper-case hex digits, so 0x77
// reads 00000077. The result has to fit the buffer, because snprintf would cut it and the
// comparison would then fail.
std::string mismatch(unsigned long long size, uint32_t crc, const std::string& accepted) {
    char text[600];
    std::snprintf(text, sizeof text,
                  "That BIOS (%llu bytes, CRC32 %08X) is not an image this build was compiled from.\n\nThis build "
                  "accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                  size, crc, accepted.c_str());
    return text;
}

// Gives each test a fresh registry, title values and flags, and a temporary folder that is also
// the working directory. The program's path lies in a "game" folder below it, so files beside the
// program and files relative to the working directory stay distinct. The order of the members
// matters: exe_, program_ and in_cwd_ are all built from dir, which must come first.
class BiosChoice : public testing::Test {
  protected:
    void SetUp() override {
        // With true the bundled backend can be chosen afterwards; the setup host test passes false
        // to have no backends.
        psx::bios_registry_reset_for_tests(true);
        bios_title_values() = BiosTitleValues{};
        g_headless = g_hidden_window = 0;
        // Nothing here sets the count back to zero, so the tests compare against its value at
        // their start.
        warnings_before_ = start_warnings().count;
        fs::create_directories(exe_);
    }
    // Clears the process-wide state a test may have changed. The recorded folder must go too, as
    // it would still name this test's temporary folder.
    void TearDown() override {
        g_headless = 0;
        psx::bios_registry_reset_for_tests(true);
        bios_title_values() = BiosTitleValues{};
        record_bios_runtime_folder({});
    }

    // Writes the compiled-in image to the place the program looks in, so the file matches the
    // bundled backend. A test that leaves this out runs without a bundled image on disk.
    void install_builtin_image() {
        const uint8_t* img = psx::openbios::image();
        write_image(exe_ / "bios/openbios.bin", std::vector<uint8_t>(img, img + bios_test::kImageSize));
    }
    // The flag says whether the text is the player's explicit choice. When it is false the text
    // does not decide, even if one is given.
    std::string choose(const char* text, bool chosen) {
        return resolve_bios_for_runtime(text, program_.c_str(), chosen);
    }
    int new_warnings() const { return start_warnings().count - warnings_before_; }

    vdz_test::TempDir dir;
    fs::path exe_ = dir / "game";
    std::string program_ = (exe_ / "vavadadiz").string();
    vdz_test::ScopedCwd in_cwd_{dir.path()};
    Boxes boxes_;
    int warnings_before_ = 0;
};

TEST_F(BiosChoice, NothingChosenBootsTheBundledImageBesideTheProgram) {
    install_builtin_image();
    EXPECT_EQ(choose(nullptr, false), (exe_ / "bios/openbios.bin").string());
    EXPECT_EQ(psx_bios_active, &psx_openbios_backend);
    EXPECT_EQ(bios_runtime_folder(), exe_);
    EXPECT_TRUE(Boxes::warnings.empty());
    EXPECT_TRUE(Boxes::information.empty());
}

TEST_F(BiosChoice, ABundledImageThatIsMissingOrDifferentIsExplained) {
    // The first pass has no file at all, the second a file whose CRC does not match. Both must end
    // in the same text.
    for (bool present : {false, true}) {
        SCOPED_TRACE(present);
        Boxes::warnings.clear();
        if (present) write_image(exe_ / "bios/openbios.bin", image_with_crc(0x0B105u));
        EXPECT_EQ(choose(nullptr, false), "");
        EXPECT_EQ(psx_bios_active, nullptr);
        ASSERT_EQ(Boxes::warnings.size(), 1u);
        EXPECT_EQ(Boxes::warnings[0].first, "Bundled BIOS Missing");
        EXPECT_EQ(Boxes::warnings[0].second, kBundledMissing);
        EXPECT_EQ(start_warnings().last_text, kBundledMissing) << "the refusal reuses it";
    }
    // One warning from each pass.
    EXPECT_EQ(new_warnings(), 2);
}

// Where only the bundled image can run, a BIOS the player names is still not passed over
// in silence: a missing file, one of the wrong size and a retail image this build cannot
// use are each explained (the explanation a build that can use other images gives), and
// the game starts on the bundled image.
TEST_F(BiosChoice, WithThePreferenceAndNoUserBiosPossibleAnArgumentIsExplainedAndNotUsed) {
    install_builtin_image();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // empty: no file at all
        const char* title;
    };
    // The short file has 1000 bytes instead of 524288 and is still reported as a mismatch; only
    // the case without bytes, for which no file is written, is reported as not found.
    const Case cases[] = {
        {"retail", image_with_crc(PSX_SCPH1001_CRC32), "BIOS Mismatch"},
        {"short", std::vector<uint8_t>(1000, 0x5A), "BIOS Mismatch"},
        {"missing", {}, "BIOS Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes::warnings.clear();
        // Taken anew for each case, since every pass adds one warning to the running count.
        const int before = start_warnings().count;
        const fs::path given = dir / (std::string(c.name) + ".bin");
        if (!c.bytes.empty()) write_image(given, c.bytes);
        EXPECT_EQ(choose(given.c_str(), true), (exe_ / "bios/openbios.bin").string());
        EXPECT_EQ(psx_bios_active, &psx_openbios_backend);
        ASSERT_EQ(Boxes::warnings.size(), 1u);
        EXPECT_EQ(Boxes::warnings[0].first, c.title);
        if (c.bytes.empty()) {
            EXPECT_EQ(Boxes::warnings[0].second, "The PlayStation BIOS given was not found, so it is not used:\n" +
                                                     given.string() +
                                                     "\n\nThe game starts on the bundled BIOS instead.");
        } else {
            // The explanation quotes the CRC of the bytes in the file, so it is worked out from
            // them here; the short case has no constant to compare with.
            const uint32_t crc = uint32_t(::crc32(0, c.bytes.data(), uInt(c.bytes.size())));
            // No other backend is registered, so the list of accepted images is the fixed phrase
            // in brackets.
            EXPECT_EQ(Boxes::warnings[0].second, mismatch(c.bytes.size(), crc, "(this build ships its own BIOS)"));
        }
        EXPECT_EQ(start_warnings().count, before + 1) << "kept for the start's report";
        EXPECT_EQ(start_warnings().last_title, c.title);
    }
}

TEST_F(BiosChoice, WithoutThePreferenceAForeignImageIsAMismatch) {
    install_builtin_image();
    // This turns the fallback off: the bundled image is installed and would match, yet the result
    // is empty and the game does not start.
    bios_title_values().openbios_preferred = false;
    const uint32_t crc = 0xC0FFEE01u;
    const fs::path other = write_image(dir / "retail.bin", image_with_crc(crc));
    EXPECT_EQ(choose(other.c_str(), true), "");
    ASSERT_EQ(Boxes::warnings.size(), 1u);
    EXPECT_EQ(Boxes::warnings[0].first, "BIOS Mismatch");
    EXPECT_EQ(Boxes::warnings[0].second, mismatch(524288, crc, "(this build ships its own BIOS)"));
    EXPECT_EQ(new_warnings(), 1);
}

TEST_F(BiosChoice, AMismatchWithTheFallbackOnEndsOnTheBundledImage) {
    install_builtin_image();
    // The registry keeps the address of this local's backend, so the entry has to live until the
    // last check. TearDown resets the registry before the next test.
    Entry user("SCPH-5501", 0x5501u);
    psx_bios_register(&user.backend);
    const fs::path other = write_image(dir / "retail.bin", image_with_crc(0x77u));
    EXPECT_EQ(choose(other.c_str(), true), (exe_ / "bios/openbios.bin").string());
    ASSERT_EQ(Boxes::warnings.size(), 1u);
    // With a backend registered, its name and size replace the bracketed phrase: 524288 bytes are
    // 512 KB. The file's CRC 0x77 differs from the entry's 0x5501, hence the mismatch.
    EXPECT_EQ(Boxes::warnings[0].second, mismatch(524288, 0x77u, "SCPH-5501 (512 KB)"));
    EXPECT_EQ(psx_bios_active, &psx_openbios_backend);
}

TEST_F(BiosChoice, ASelectableImageIsMadeActive) {
    Entry user("SCPH-5501", 0x5501u);
    psx_bios_register(&user.backend);
    const fs::path mine = write_image(dir / "mine/SCPH5501.BIN", image_with_crc(0x5501u));
    // The text differs from the file name in case and is relative to the working directory, which
    // the fixture sets to dir. The result is the absolute path with the name as it is on disk.
    EXPECT_EQ(choose("mine/scph5501.bin", true), mine.string()) << "found by model, made absolute";
    EXPECT_EQ(psx_bios_active, &user.backend);
    EXPECT_TRUE(Boxes::warnings.empty());
}

TEST_F(BiosChoice, WithoutTheChosenFlagBiosCfgDecides) {
    Entry user("SCPH-5501", 0x5501u);
    psx_bios_register(&user.backend);
    install_builtin_image();
    const fs::path mine = write_image(exe_ / "bios/mine.bin", image_with_crc(0x5501u));
    write_cached_path(program_.c_str(), "bios.cfg", mine);
    // The text names a file that does not exist, and no warning follows, because bios.cfg is used
    // in its place.
    EXPECT_EQ(choose("somewhere/else.bin", false), mine.string());
    EXPECT_EQ(psx_bios_active, &user.backend);

    // A bios.cfg naming a missing file is no candidate: the fallback takes over.
    write_cached_path(program_.c_str(), "bios.cfg", exe_ / "gone.bin");
    EXPECT_EQ(choose(nullptr, false), (exe_ / "bios/openbios.bin").string());
    EXPECT_TRUE(Boxes::warnings.empty());
}

TEST_F(BiosChoice, WithoutAnyBiosAndNoFallbackThePlayerIsToldWhatToSupply) {
    bios_title_values().openbios_preferred = false;
    bios_title_values().title_text = "Gale Crest";
    // The message goes to stderr in both passes; the flag decides whether a box is shown as well
    // and which closing hint is printed.
    for (bool headless : {false, true}) {
        SCOPED_TRACE(headless);
        g_headless = headless;
        Boxes::information.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(choose(nullptr, false), "");
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string message =
            "Gale Crest requires a PlayStation BIOS.\n\nStep 1 of 2 \u2014 PlayStation BIOS\n\nIn the next window, "
            "select your PlayStation BIOS dump. This build requires the exact image it was compiled from: (this "
            "build ships its own BIOS). Usually named SCPH1001.BIN and exactly 512 KB. Dump from your own console or "
            "otherwise legally obtain it.\n\n(This is NOT the game disc \u2014 that is asked for next.)";
        const std::string title = "Gale Crest \u2014 PlayStation BIOS needed";
        // A search from position 0 that must return 0 tests for a prefix: title and message have
        // to open the output. The prompt is looked for anywhere after that.
        EXPECT_EQ(err.rfind(title + ": " + message + "\n", 0), 0u) << err;
        const std::string prompt =
            "'Gale Crest \u2014 Step 1 of 2: select PlayStation BIOS ((this build ships its own BIOS))'";
        // Without a box to show, stderr is the only place where the player is told, so its hint
        // also names game.toml.
        if (headless) {
            EXPECT_TRUE(Boxes::information.empty());
            EXPECT_NE(err.find("vavadadiz: headless \u2014 cannot prompt for " + prompt +
                               ".\n  Supply it on the command line:  --bios <path>   (or set it in game.toml).\n"),
                      std::string::npos)
                << err;
        } else {
            ASSERT_EQ(Boxes::information.size(), 1u);
            EXPECT_EQ(Boxes::information[0], std::make_pair(title, message));
            EXPECT_NE(err.find("vavadadiz: no graphical file picker on this platform \u2014 " + prompt +
                               "\n  must be supplied on the command line:  --bios <path>\n"),
                      std::string::npos)
                << err;
        }
    }
    EXPECT_EQ(new_warnings(), 0) << "information only";
}

TEST_F(BiosChoice, TheSetupHostWithoutBackendsSaysToFinishTheBuild) {
    // No bundled image is installed either, yet the text is the setup host's own and not the one
    // for a missing image: an empty registry is reported first.
    psx::bios_registry_reset_for_tests(false);
    EXPECT_EQ(choose(nullptr, false), "");
    ASSERT_EQ(Boxes::warnings.size(), 1u);
    EXPECT_EQ(Boxes::warnings[0].first, "Setup host \u2014 finish Generate & rebuild");
    EXPECT_EQ(Boxes::warnings[0].second,
              "This executable is the first-run setup host (no game/BIOS code linked).\n\nUse Generate & rebuild in "
              "the launcher. After that succeeds, open this same shortcut again \u2014 it starts the game from "
              "build-release/ (where bios/, mods/, and settings live).\n\nOr run build-release/<game>.exe directly.");
    EXPECT_EQ(new_warnings(), 1);
}

TEST_F(BiosChoice, AFailedModuleBuildIsExplainedAfterTheAnnouncement) {
    bios_title_values().openbios_preferred = false;
    bios_test::fake_toolchain(exe_, "import sys\nsys.exit(3)\n", VDZ_PYTHON);
    // The "retail" case above has the same CRC but ends as a mismatch. Here a toolchain lies
    // beside the program and the preference is off, so a build is tried, and its failure leaves no
    // BIOS to start on.
    const fs::path ref = write_image(dir / "b/SCPH1001.BIN", image_with_crc(PSX_SCPH1001_CRC32));
    // Captured only to keep the output out of the test log; nothing is checked in it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(choose(ref.c_str(), true), "");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(Boxes::information.size(), 1u);
    EXPECT_EQ(Boxes::information[0].first, "Preparing your BIOS");
    EXPECT_EQ(Boxes::information[0].second,
              "SCPH-1001 is not part of this build, so it will be compiled from your own image now. This happens "
              "once and can take a minute; the game starts when it finishes.");
    ASSERT_EQ(Boxes::warnings.size(), 1u);
    EXPECT_EQ(Boxes::warnings[0].first, "BIOS Not Prepared");
    EXPECT_EQ(Boxes::warnings[0].second,
              "Could not build a backend for this BIOS: bios_module_build.py exited 3 (see log above)\n\nSee the log "
              "beside the executable. Clear the BIOS field to play on the bundled OpenBIOS.");
    EXPECT_EQ(new_warnings(), 1) << "the announcement is no warning";
}

TEST_F(BiosChoice, AnUnreadableImageIsAMismatchOfNothing) {
    // The check is called directly here, without choose, which would have recorded the folder on
    // its way.
    record_bios_runtime_folder(exe_);
    EXPECT_FALSE(validate_bios_for_launch((dir / "none.bin").string()));
    ASSERT_EQ(Boxes::warnings.size(), 1u);
    // A file that cannot be read counts as 0 bytes with CRC 00000000, and is reported as a
    // mismatch rather than as not found.
    EXPECT_EQ(Boxes::warnings[0].second, mismatch(0, 0, "(this build ships its own BIOS)"));
}

} // namespace
