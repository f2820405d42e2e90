// The launcher's disc verdict and the dump conversion: verdict records for right, wrong,
// unreadable and mis-laid-out images, and the converter run with a stand-in interpreter
// that records what it was handed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/settings/game_config_apply.h"
#include "app/handover/launcher_disc_callbacks.h"
#include "app/disc/netplay_disc_check.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "app_disc_fixtures.h"
#include "app_test_util.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Exercises the launcher's two C-style entry points, which report through caller-supplied records
// and buffers. The disc tests describe the wanted disc by writing straight into the process-wide
// title state, call ae_disc_verify on an image, then compare the filled record with the text kept
// under "disc". Because that state and the refusal record are shared by the whole process, they
// are reset before each test. The conversion tests instead build a package folder and point the
// process arguments and PATH at it, so ae_prepare_disc finds its script and interpreter there.
class DiscVerify : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::app::game_title_state_reset();
        psx_start_refusal_reset();
    }
    void TearDown() override { psx::app::game_title_state_reset(); }
    static std::string note() { return psx_start_launcher_note("disc"); }
};

} // namespace

// The 7 is a sentinel no test expects as a verdict, so finding it afterwards shows that the
// rejected calls left the record alone. A return of 0 means no verdict was given; an image that
// merely fails still returns 1.
TEST_F(DiscVerify, NullOrEmptyInputsWriteNothing) {
    OstrelLauncherCDiscVerify v{};
    v.verdict = 7;
    EXPECT_EQ(ae_disc_verify(nullptr, &v), 0);
    EXPECT_EQ(ae_disc_verify("", &v), 0);
    EXPECT_EQ(ae_disc_verify("/x.cue", nullptr), 0);
    EXPECT_EQ(v.verdict, 7u);
    EXPECT_EQ(note(), "");
}

TEST_F(DiscVerify, TheExpectedDiscIsAccepted) {
    psx::app::game_title_state().expected_serial = "SLUS-00001";
    // Plants an earlier netplay result, so that the clearing checked at the end can be seen.
    psx::app::netplay_disc_check() = {"abc", true};
    OstrelLauncherCDiscVerify v{};
    ASSERT_EQ(ae_disc_verify(disc_test::discs().cue.c_str(), &v), 1);
    EXPECT_STREQ(v.serial, "SLUS-00001");
    EXPECT_STREQ(v.region, "NTSC-U");
    EXPECT_EQ(v.iso, 1);
    EXPECT_EQ(v.verdict, 1u);
    EXPECT_EQ(v.content_ok, 1);
    EXPECT_EQ(v.serial_check, 1);
    EXPECT_STREQ(v.expected, "SLUS-00001");
    // The record's track count stays 0 and its fingerprint empty even on success; the count of 3
    // appears only in the note.
    EXPECT_EQ(v.tracks, 0);
    EXPECT_STREQ(v.toc_fingerprint, "");
    EXPECT_EQ(note(), "verdict=ok serial=SLUS-00001 expected=SLUS-00001 tracks=3");
    // A disc verified afresh forgets what netplay verified of the last one.
    EXPECT_EQ(psx::app::netplay_disc_check().fingerprint, "");
    EXPECT_FALSE(psx::app::netplay_disc_check().online_disc_valid);
}

TEST_F(DiscVerify, ExpectedSerialMissingFromADiscWithoutOne) {
    psx::app::game_title_state().expected_serial = "ABCD-00001";
    // An empty serial builds an image that carries none. That counts as a mismatch (serial_check
    // 2), not as an unknown, so the verdict is 3.
    const fs::path plain = app_disc_test::make_serial_iso(disc_test::scratch_dir() / "verify_plain.iso", "");
    OstrelLauncherCDiscVerify v{};
    ASSERT_EQ(ae_disc_verify(plain.c_str(), &v), 1);
    EXPECT_STREQ(v.serial, "");
    EXPECT_EQ(v.serial_check, 2);
    EXPECT_EQ(v.verdict, 3u);
    EXPECT_STREQ(v.expected, "ABCD-00001");
    const std::string tail = "; the disc does not carry the expected serial";
    ASSERT_GE(note().size(), tail.size());
    EXPECT_EQ(note().substr(note().size() - tail.size()), tail);
    EXPECT_EQ(note(), "verdict=refused serial= expected=ABCD-00001 tracks=1" + tail);
}

TEST_F(DiscVerify, WrongLayoutOfTheRightDisc) {
    psx::app::game_title_state().expected_serial = "SLUS-00001";
    // A made-up fingerprint of 64 letters stands for a layout the image does not have. Serial and
    // layout are judged apart: serial_check stays 1 while content_ok drops to 0, and the layout
    // alone brings the verdict to 3.
    psx::app::game_title_state().required_disc_fps = {std::string(64, 'a')};
    OstrelLauncherCDiscVerify v{};
    ASSERT_EQ(ae_disc_verify(disc_test::discs().cue.c_str(), &v), 1);
    EXPECT_EQ(v.verdict, 3u);
    EXPECT_EQ(v.content_ok, 0);
    EXPECT_STREQ(v.note,
                 "Unsupported disc layout. Use the original disc and track layout; apply changes through Mods.");
    EXPECT_EQ(v.serial_check, 1);
}

TEST_F(DiscVerify, CrcMismatchAloneWarns) {
    psx::app::GameTitleState& t = psx::app::game_title_state();
    t.expected_serial = "SLUS-00001";
    t.disc_crc_required = true;
    // A checksum that does not match lowers the verdict only to 2, even with disc_crc_required
    // set, and content_ok stays 1.
    t.disc_crc = 0x12345678;
    OstrelLauncherCDiscVerify v{};
    ASSERT_EQ(ae_disc_verify(disc_test::discs().iso.c_str(), &v), 1);
    EXPECT_EQ(v.verdict, 2u);
    EXPECT_EQ(v.content_ok, 1);
}

TEST_F(DiscVerify, ThirdDiscOfATwoDiscSet) {
    psx::app::GameTitleState& t = psx::app::game_title_state();
    const fs::path dir = disc_test::scratch_dir() / "verify_set";
    fs::create_directories(dir);
    // The two listed images are not created by this test: the refusal comes from comparing the
    // third disc's serial with disc_serials. With several serials accepted, the expected field
    // joins them with a comma and a space.
    t.all_discs = {(dir / "disc1.iso").string(), (dir / "disc2.iso").string()};
    t.disc_serials = {"ABCD-00001", "ABCD-00002"};
    // The boot name's underscore becomes a dash and its dot is dropped, so ABCD_000.03 is reported
    // as ABCD-00003.
    const fs::path third = app_disc_test::make_serial_iso(dir / "disc3.iso", "ABCD_000.03");
    OstrelLauncherCDiscVerify v{};
    ASSERT_EQ(ae_disc_verify(third.c_str(), &v), 1);
    EXPECT_EQ(v.verdict, 3u);
    EXPECT_EQ(v.serial_check, 2);
    EXPECT_STREQ(v.serial, "ABCD-00003");
    EXPECT_STREQ(v.expected, "ABCD-00001, ABCD-00002");
    EXPECT_EQ(note(),
              "verdict=refused serial=ABCD-00003 expected=ABCD-00001, ABCD-00002 tracks=1; the disc does "
              "not carry the expected serial");
}

TEST_F(DiscVerify, UnreadableImageIsRefusedWithTheIdentificationsReason) {
    OstrelLauncherCDiscVerify v{};
    ASSERT_EQ(ae_disc_verify("/no/such/disc.cue", &v), 1);
    EXPECT_EQ(v.verdict, 3u);
    EXPECT_EQ(v.iso, 0);
    // Searching backwards from position 0 makes this a prefix test, which leaves the wording of
    // the reason after the semicolon open.
    EXPECT_EQ(note().rfind("verdict=refused serial= expected= tracks=0; ", 0), 0u) << note();
}

namespace {

// A package folder with the converter script, a program beside it, and a folder of
// stand-in interpreters that is the whole PATH.
class PrepareDisc : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tmp_ / "pkg" / "tools");
        fs::create_directories(tmp_ / "pkg" / "bin");
        fs::create_directories(tmp_ / "interp");
        fs::create_directories(tmp_ / "dumps");
        vdz_test::write_file(tmp_ / "pkg" / "tools" / "prepare_disc.py", "# the title's converter\n");
        program_ = (tmp_ / "pkg" / "bin" / "vavadadiz").string();
        // argv_ points into program_'s own buffer, so program_ must not be changed after this. The
        // second element stays null to end the list.
        argv_[0] = program_.data();
        saved_argc_ = psx::app::g_process_argc;
        saved_argv_ = psx::app::g_process_argv;
        psx::app::g_process_argc = 1;
        psx::app::g_process_argv = argv_;
        env_.unset("APPIMAGE");
        env_.set("PATH", (tmp_ / "interp").string());
        // Quotes, a command substitution and backticks are all legal in a file name. Were the name
        // ever expanded by a shell, the touch commands would leave files behind.
        dump_ = tmp_ / "dumps" / "my \"dump\" $(touch pwned) `touch pwned2`.bin";
        vdz_test::write_file(dump_, std::string(2448 * 4, 'r'));
    }
    // The globals must be put back before the fixture goes, or they would point at its destroyed
    // argv_.
    void TearDown() override {
        psx::app::g_process_argc = saved_argc_;
        psx::app::g_process_argv = saved_argv_;
    }
    // A stand-in interpreter: records its arguments, writes what `body` says, exits.
    void interpreter(const std::string& name, const std::string& body) {
        const fs::path p = tmp_ / "interp" / name;
        // The converter is called as script, dump, --out-dir, folder, so $4 is the output folder.
        // One argument goes on each line, and the file name tells which interpreter ran.
        vdz_test::write_file(p, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$4/args_" + name + "\"\n" + body + "\n");
        fs::permissions(p, fs::perms::owner_all);
    }
    std::pair<int, std::string> prepare(std::string* out = nullptr) {
        // Both buffers start as "stale", so an empty error on success, or an empty path on
        // failure, proves that the call cleared them.
        char path[4096] = "stale", error[256] = "stale";
        const int ok = ae_prepare_disc(dump_.c_str(), path, sizeof path, error, sizeof error);
        if (out) *out = path;
        return {ok, error};
    }
    fs::path out_dir() const { return tmp_ / "pkg" / "zarn"; }

    vdz_test::TempDir tmp_;
    std::string program_;
    char* argv_[2] = {nullptr, nullptr};
    int saved_argc_ = 0;
    char** saved_argv_ = nullptr;
    app_test::ScopedEnv env_;
    fs::path dump_;
};

} // namespace

TEST_F(PrepareDisc, DumpNameReachesTheConverterIntact) {
    interpreter("python3", "printf x > \"$4/prepared_disc.bin\"");
    // The touch commands use relative names, so the working directory is moved into the temporary
    // tree, where the loop below looks for their files.
    vdz_test::ScopedCwd cwd(tmp_.path());
    std::string path;
    EXPECT_EQ(prepare(&path), std::make_pair(1, std::string()));
    EXPECT_EQ(path, (out_dir() / "prepared_disc.bin").string());
    const std::string args = vdz_test::read_file(out_dir() / "args_python3");
    EXPECT_EQ(args, (tmp_ / "interp" / "python3").string() + "\n" +
                        (tmp_ / "pkg" / "tools" / "prepare_disc.py").string() + "\n" + dump_.string() +
                        "\n--out-dir\n" + out_dir().string() + "\n");
    for (const fs::path& d : {tmp_.path(), tmp_ / "dumps", out_dir(), tmp_ / "pkg"}) {
        EXPECT_FALSE(fs::exists(d / "pwned")) << d;
        EXPECT_FALSE(fs::exists(d / "pwned2")) << d;
    }
}

TEST_F(PrepareDisc, SheetWinsOverTheBin) {
    // Writes both a track file and a cue sheet; the path handed back must be the sheet's.
    interpreter("python3",
                "printf x > \"$4/prepared_disc.bin\"; printf 'FILE \"prepared_disc.bin\" BINARY\\n  "
                "TRACK 01 MODE2/2352\\n    INDEX 01 00:00:00\\n' > \"$4/prepared_disc.cue\"");
    std::string path;
    EXPECT_EQ(prepare(&path).first, 1);
    EXPECT_EQ(path, (out_dir() / "prepared_disc.cue").string());
}

TEST_F(PrepareDisc, PythonRunsWhenPython3IsMissing) {
    interpreter("python", "printf x > \"$4/prepared_disc.bin\"");
    EXPECT_EQ(prepare().first, 1);
    EXPECT_TRUE(fs::exists(out_dir() / "args_python"));
}

// The steps build on each other, each getting past the previous failure: a failing interpreter, a
// successful one without output, no dump, then no script.
TEST_F(PrepareDisc, FailuresGiveTheirTexts) {
    interpreter("python3", "exit 3");
    // Also fails with 3, so a python on PATH cannot turn the failure of python3 into a success.
    interpreter("python", "exit 3");
    EXPECT_EQ(prepare(), std::make_pair(0, std::string("prepare_disc.py failed (exit 3). Check the dump is 2448 "
                                                       "bytes/sector.")));
    EXPECT_TRUE(fs::exists(out_dir() / "args_python3"));

    // An exit status of 0 is not enough. The output folder holds only the argument records by now,
    // so the call must fail and empty the path.
    interpreter("python3", "exit 0");
    std::string path = "stale";
    EXPECT_EQ(prepare(&path), std::make_pair(0, std::string("prepare_disc finished but no .cue/.bin was written.")));
    EXPECT_EQ(path, "");

    fs::remove(dump_);
    EXPECT_EQ(prepare(), std::make_pair(0, std::string("Source dump not found.")));

    // The dump is put back so that the missing script is the only thing left to report.
    vdz_test::write_file(dump_, "r");
    fs::remove(tmp_ / "pkg" / "tools" / "prepare_disc.py");
    EXPECT_EQ(prepare(), std::make_pair(0, std::string("tools/prepare_disc.py not found near the executable.")));
}

TEST_F(PrepareDisc, NullAndEmptyInputs) {
    char out[64] = "stale", error[64] = "stale";
    EXPECT_EQ(ae_prepare_disc(nullptr, out, sizeof out, error, sizeof error), 0);
    EXPECT_EQ(ae_prepare_disc("", out, sizeof out, error, sizeof error), 0);
    EXPECT_EQ(ae_prepare_disc(dump_.c_str(), nullptr, 0, error, sizeof error), 0);
    // None of the three rejected calls above wrote a reason, although each was given room for one.
    EXPECT_STREQ(error, "stale");
    EXPECT_EQ(ae_prepare_disc(dump_.c_str(), out, sizeof out, nullptr, 0), 0); // no room for a reason
}
