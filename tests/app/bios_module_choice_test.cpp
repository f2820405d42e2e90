// A player's image the build has no backend for, prepared by the real module builder over
// the staged toolchain: the OpenBIOS variant stands in for a known retail image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/bios/bios_choice.h"
#include "app/bios/bios_lookup.h"
#include "app/handover/launcher_bios_and_card_callbacks.h"
#include "app/stages/startup_flags.h"
#include "bios_test_support.h"
#include "codegen/bios/bios_module.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using bios_test::Boxes;

constexpr const char* kLabel = "OpenBIOS variant";

// Computed from the staged file, so the tests follow whatever variant the build produced and no
// CRC-32 is fixed here.
uint32_t variant_crc() { return bios_test::zlib_crc(vdz_test::read_bytes(VDZ_OPENBIOS_VARIANT_BIN)); }

// Global because the progress callback is a plain function pointer. The tests also pass its
// address as the user pointer, and record checks that it arrives unchanged.
std::vector<std::pair<float, std::string>> g_reports;
void record(void* user, float fraction, const char* text) {
    EXPECT_EQ(user, &g_reports);
    g_reports.emplace_back(fraction, text);
}

// Every test gets its own copy of the toolchain beside a program path and its own copy of the
// variant, so a build in one test leaves nothing for the other to find in those folders.
class BiosModuleChoice : public testing::Test {
  protected:
    void SetUp() override {
        psx::bios_registry_reset_for_tests(true);
        psx::bios_module_clear_test_images();
        // Without this entry the variant would be an unknown image: it has to be listed as known,
        // with its CRC-32, before a module can be offered for it.
        psx::bios_module_add_known_image_for_tests("OBVARIANT", kLabel, variant_crc());
        bios_title_values() = BiosTitleValues{};
        g_headless = g_hidden_window = 0;
        fs::create_directories(exe_);
        // Symbolic links are copied as links; without copy_symlinks they would be followed and
        // their targets copied in full.
        fs::copy(VDZ_OVERLAY_TOOLCHAIN, exe_ / "overlay_toolchain",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::create_directories(variant_.parent_path());
        fs::copy_file(VDZ_OPENBIOS_VARIANT_BIN, variant_);
        // ae_bios_verify and ae_bios_prepare take no program path, so it has to be set here before
        // either is called. TearDown clears it while program_ still exists.
        launcher_callbacks_set_program_path(program_.c_str());
        g_reports.clear();
    }
    void TearDown() override {
        psx::bios_registry_reset_for_tests(true);
        psx::bios_module_clear_test_images();
        launcher_callbacks_set_program_path(nullptr);
        record_bios_runtime_folder({});
    }

    // The verify call returns 1 whether the image is ready or still has to be built, so the two
    // flags and the note are what tell these states apart.
    std::string verify_note(int* usable, int* needs_build) {
        OstrelLauncherCBiosVerify r;
        EXPECT_EQ(ae_bios_verify(variant_.c_str(), &r), 1);
        *usable = r.usable;
        *needs_build = r.needs_build;
        return r.note;
    }

    vdz_test::TempDir dir;
    fs::path exe_ = dir / "game";
    std::string program_ = (exe_ / "vavadadiz").string();
    // The folder name contains a space, so the real build also has to cope with one in the image
    // path.
    fs::path variant_ = dir / "player bios/variant.bin";
    // Constructed before SetUp runs: it empties the recorded lists and puts its own functions in
    // place of the message boxes until the fixture is destroyed.
    Boxes boxes_;
};

TEST_F(BiosModuleChoice, TheSessionAnnouncesTheBuildOnceThenUsesTheCache) {
    // -1 is neither flag value, so a flag left unwritten fails the checks below.
    int usable = -1, needs_build = -1;
    EXPECT_EQ(verify_note(&usable, &needs_build),
              std::string(kLabel) +
                  " (CRC OK). Prepare it once for this build (about a minute); then it is ready "
                  "every launch.");
    EXPECT_EQ(usable, 0);
    EXPECT_EQ(needs_build, 1);

    testing::internal::CaptureStdout();
    const std::string chosen = resolve_bios_for_runtime(variant_.c_str(), program_.c_str(), true);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(chosen, variant_.string()) << log;
    // The whole list is compared, so a second announcement would fail just as a missing one would.
    const std::vector<std::pair<std::string, std::string>> announced = {
        {"Preparing your BIOS", std::string(kLabel) + " is not part of this build, so it will be compiled from your "
                                                      "own image now. This happens once and can take a minute; the "
                                                      "game starts when it finishes."}};
    EXPECT_EQ(Boxes::information, announced);
    EXPECT_TRUE(Boxes::warnings.empty());
    ASSERT_NE(psx_bios_active, nullptr);
    EXPECT_EQ(psx_bios_active->image->crc32, variant_crc());
    EXPECT_EQ(psx_bios_active->image->bundled, 0u);

    // A later run: the registry starts without it, the module is in the cache.
    psx::bios_registry_reset_for_tests(true);
    // The list is static and still holds the first announcement; it must be emptied for the later
    // check to show that the cached run announces nothing.
    Boxes::information.clear();
    EXPECT_EQ(verify_note(&usable, &needs_build), std::string(kLabel) + " (CRC OK, ready).");
    EXPECT_EQ(usable, 1);
    EXPECT_EQ(needs_build, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(resolve_bios_for_runtime(variant_.c_str(), program_.c_str(), true), variant_.string());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Boxes::information.empty());
    ASSERT_NE(psx_bios_active, nullptr);
    EXPECT_EQ(psx_bios_active->image->crc32, variant_crc());
}

TEST_F(BiosModuleChoice, TheLauncherPreparesWithProgressAndEndsOnReady) {
    // The old text must be gone after a successful call, so the buffer is written on success too,
    // with an empty string.
    char error[128] = "stale";
    testing::internal::CaptureStdout();
    const int ok = ae_bios_prepare(variant_.c_str(), error, sizeof error, record, &g_reports);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << error << "\n" << log;
    EXPECT_STREQ(error, "");
    // Just the first and last reports are fixed. How many come between them is left open, and with
    // fewer than two the same report would have to serve as both.
    ASSERT_GE(g_reports.size(), 2u);
    EXPECT_EQ(g_reports.front(), std::make_pair(0.02f, std::string("Starting the BIOS build\xE2\x80\xA6")));
    EXPECT_EQ(g_reports.back(), std::make_pair(1.0f, std::string("BIOS ready.")));
    EXPECT_EQ(psx_bios_active, nullptr) << "prepared, not made active";

    int usable = -1, needs_build = -1;
    verify_note(&usable, &needs_build);
    EXPECT_EQ(usable, 1) << "registered by the builder";
}

} // namespace
