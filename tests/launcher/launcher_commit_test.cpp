// Handing the block back: the whole block is copied, and a verified cartridge ROM is
// remembered in its sidecar in the working folder and beside the program, each replaced
// through a rename; titles that leave the media to the host or have several discs write
// none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// Checks what launcher_model_commit hands back and which files it leaves, and tries the two
// sidecar helpers on their own. The LauncherCommit tests start a model with a chosen ROM path,
// make a temp folder the working folder and commit, then look for the sidecar there and beside the
// test program. That second folder comes from the /proc/self/exe link and outlives the test, so
// the fixture removes the sidecars from it.
fs::path program_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Gives several fields values other than zero, so that one dropped on the way shows up. The
// reserved bytes are marked too, because the copy has to carry the whole block.
OstrelLauncherCSettings marked_block() {
    OstrelLauncherCSettings s{};
    s.rewind_depth = 100;
    s.rewind_interval = 4;
    s.memcard_inserted[0] = s.memcard_inserted[1] = 1;
    std::memset(s.reserved_9364, 0x3C, sizeof s.reserved_9364);
    s.Volume = 61;
    return s;
}

struct CommitCase {
    const char* name;
    const char* system;
    int discs;          // disc table entries
    bool setup;         // first-run setup on
    bool want_crc;      // the title wants a CRC-32
    int verdict;        // set as identification would
    const char* file;   // the chosen ROM, in the temp folder; "missing": a file that is gone
    const char* sidecar; // the game info's sidecar name or null
    // When true, both sidecars must hold the path; when false, neither may exist.
    bool remembered;
};

class LauncherCommit : public ::testing::Test {
  protected:
    // Covers the default sidecar name and the one custom name in the cases. The error_code
    // overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        std::error_code ec;
        fs::remove(beside_ / "rom.cfg", ec);
        fs::remove(beside_ / "game.path", ec);
    }
    vdz_test::TempDir dir_;
    fs::path beside_ = program_folder();
};

TEST_F(LauncherCommit, RemembersOnlyAVerifiedCartridgeRom) {
    vdz_test::write_file(dir_ / "game.sfc", std::string(4096, 'r'));
    // The one-disc case passes this same array with a count of 1, so disc_count decides and not
    // the array's length.
    const OstrelLauncherCDisc discs[] = {{1, nullptr, "/d/a.cue"}, {2, nullptr, "/d/b.cue"}};
    // Without a wanted digest, verdict 0 is enough. With one, verdict 1 is remembered and verdict
    // 2 is not. The two-disc, PS1 and setup cases use verdict 1, which shows that they refuse even
    // a verified ROM.
    const CommitCase cases[] = {
        {"no digests wanted", "SUPER NINTENDO", 0, false, false, 0, "game.sfc", nullptr, true},
        {"wanted and verified", "SUPER NINTENDO", 0, false, true, 1, "game.sfc", nullptr, true},
        {"wanted, not verified", "SUPER NINTENDO", 0, false, true, 2, "game.sfc", nullptr, false},
        {"a one-disc table", "NINTENDO 64", 1, false, false, 0, "game.sfc", nullptr, true},
        {"two discs", "NINTENDO 64", 2, false, false, 1, "game.sfc", nullptr, false},
        {"the PS1 profile", "PLAYSTATION", 0, false, false, 1, "game.sfc", nullptr, false},
        {"first-run setup", "SUPER NINTENDO", 0, true, false, 1, "game.sfc", nullptr, false},
        {"a file that is gone", "SUPER NINTENDO", 0, false, false, 0, "missing", nullptr, false},
        {"no file", "SUPER NINTENDO", 0, false, false, 0, "", nullptr, false},
        {"the title's own name", "SUPER NINTENDO", 0, false, false, 0, "game.sfc", "game.path", true},
    };
    // Has to be in place before the commit, which writes one of its sidecars to the working
    // folder.
    vdz_test::ScopedCwd cwd(dir_.path());
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char* name = c.sidecar ? c.sidecar : "rom.cfg";
        std::error_code ec;
        // Both places are cleared first, since a sidecar left by the case before would upset the
        // checks below.
        fs::remove(dir_ / name, ec);
        fs::remove(beside_ / name, ec);
        GameInfo g;
        g.d.system_name = c.system;
        g.d.rom_crc32_present = c.want_crc;
        // An arbitrary value: the verdict is set by hand below, not worked out from the file.
        g.d.rom_crc32 = 0x12345678;
        g.d.rom_sidecar_name = c.sidecar;
        g.info.discs = c.discs ? discs : nullptr;
        g.info.disc_count = c.discs;
        g.info.codegen_host_present = c.setup;
        // Joining an empty name to the folder would give the folder's own path, so the no-file
        // case is kept as an empty string.
        const std::string rom = !*c.file ? std::string() : (dir_ / c.file).string();
        const OstrelLauncherCSettings in = marked_block();
        auto m = new_model();
        launcher_model_init(m.get(), &in, g.get(), rom.c_str());
        // Assigned after the init, so the init cannot overwrite it, and before the commit.
        m->rom_verdict = c.verdict;
        OstrelLauncherCSettings out;
        // With 0xEE in every byte, a part of the block that the commit skips differs from the
        // model in the comparison below.
        std::memset(&out, 0xEE, sizeof out);
        launcher_model_commit(m.get(), &out);
        EXPECT_EQ(std::memcmp(&out, &m->settings, OSTREL_LAUNCHER_SETTINGS_SIZE), 0);
        EXPECT_EQ(out.Volume, 61);
        EXPECT_EQ(out.reserved_9364[63], 0x3C);
        // The sidecar holds the resolved path and a newline, so the expected text is resolved as
        // well.
        const std::string expected = fs::canonical(dir_ / "game.sfc").string() + "\n";
        if (c.remembered) {
            EXPECT_EQ(vdz_test::read_file(dir_ / name), expected);
            EXPECT_EQ(vdz_test::read_file(beside_ / name), expected);
        } else {
            EXPECT_FALSE(fs::exists(dir_ / name));
            EXPECT_FALSE(fs::exists(beside_ / name));
        }
    }
}

TEST_F(LauncherCommit, TheSidecarIsReplacedThroughARename) {
    vdz_test::write_file(dir_ / "game.sfc", std::string(64, 'r'));
    vdz_test::write_file(dir_ / "rom.cfg", "/old/path.sfc\n");
    // The second name keeps the old inode in use after the rename, so its number cannot be given
    // to the new file and the st_ino comparison below stays meaningful.
    fs::create_hard_link(dir_ / "rom.cfg", dir_ / "rom.cfg.link");
    struct stat before {};
    ASSERT_EQ(::stat((dir_ / "rom.cfg").c_str(), &before), 0);
    vdz_test::ScopedCwd cwd(dir_.path());
    GameInfo g;
    g.d.system_name = "GAME BOY";
    auto m = new_model();
    const std::string rom = (dir_ / "game.sfc").string();
    launcher_model_init(m.get(), nullptr, g.get(), rom.c_str());
    // No output block is given, and the sidecar is written all the same.
    launcher_model_commit(m.get(), nullptr);
    EXPECT_EQ(vdz_test::read_file(dir_ / "rom.cfg"), fs::canonical(rom).string() + "\n");
    // Written in place, the other name of the old file would show the new text too.
    EXPECT_EQ(vdz_test::read_file(dir_ / "rom.cfg.link"), "/old/path.sfc\n");
    struct stat after {};
    ASSERT_EQ(::stat((dir_ / "rom.cfg").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    // The temporary file behind the rename must be gone too, so only these three names may remain.
    for (const auto& e : fs::directory_iterator(dir_.path()))
        EXPECT_TRUE(e.path().filename() == "rom.cfg" || e.path().filename() == "rom.cfg.link" ||
                    e.path().filename() == "game.sfc")
            << "left behind: " << e.path();
}

TEST_F(LauncherCommit, AnOverlongResolvedPathIsNotRememberedButTheBlockIsCopied) {
    // The chosen path is short; what it resolves to is not.
    fs::path deep = dir_.path();
    while (deep.string().size() <= 1030) deep /= std::string(120, 'd');
    // Each turn of the loop adds 121 characters, a slash and 120 letters, until the path passes
    // 1,030. Many short levels are used because a single file name is limited to 255 bytes on
    // common Linux file systems.
    fs::create_directories(deep);
    vdz_test::write_file(deep / "game.sfc", "rom");
    fs::create_directory_symlink(deep, dir_ / "short");
    vdz_test::ScopedCwd cwd(dir_.path());
    GameInfo g;
    g.d.system_name = "SUPER NINTENDO";
    const OstrelLauncherCSettings in = marked_block();
    auto m = new_model();
    const std::string rom = (dir_ / "short" / "game.sfc").string();
    // Guards the premise: the path as chosen is short, so only its resolved form can be the reason
    // for the refusal.
    ASSERT_LT(rom.size(), 512u);
    launcher_model_init(m.get(), &in, g.get(), rom.c_str());
    OstrelLauncherCSettings out{};
    launcher_model_commit(m.get(), &out);
    EXPECT_EQ(out.Volume, 61);
    EXPECT_FALSE(fs::exists(dir_ / "rom.cfg"));
    EXPECT_FALSE(fs::exists(beside_ / "rom.cfg"));
}

TEST(LauncherSidecar, CandidatePaths) {
    // A name that already holds a slash or backslash is used as it is, and so is a plain name with
    // an empty or null folder. The size counts the closing NUL: "/opt/game/rom.cfg" has 17
    // characters, so 17 bytes are refused and 18 are enough.
    struct Case {
        const char* folder;
        const char* name;
        size_t size;
        bool fits;
        const char* out;
    } cases[] = {
        {"/opt/game", "rom.cfg", 64, true, "/opt/game/rom.cfg"},
        {"/opt/game", "sub/rom.cfg", 64, true, "sub/rom.cfg"},
        {"/opt/game", "sub\\rom.cfg", 64, true, "sub\\rom.cfg"},
        {"", "rom.cfg", 64, true, "rom.cfg"},
        {nullptr, "rom.cfg", 64, true, "rom.cfg"},
        {"/opt/game", "rom.cfg", 17, false, nullptr},
        {"/opt/game", "rom.cfg", 18, true, "/opt/game/rom.cfg"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(lm_cache_candidate_path(c.folder, c.name, out, c.size), c.fits) << c.name << " " << c.size;
        // For a refused case the buffer's content is left unchecked.
        if (c.out) EXPECT_STREQ(out, c.out);
    }
    EXPECT_FALSE(lm_cache_candidate_path("/opt", nullptr, nullptr, 0));
}

TEST(LauncherSidecar, WriteDeleteAndLengthLimit) {
    vdz_test::TempDir dir;
    const std::string folder = dir.path().string();
    EXPECT_TRUE(lm_write_sidecar_in_dir(folder.c_str(), "disc.cfg", "/games/a.cue"));
    EXPECT_EQ(vdz_test::read_file(dir / "disc.cfg"), "/games/a.cue\n");
    // A folder that already ends in a slash must lead to the same file, and the second write
    // replaces the first text.
    const std::string slashed = folder + "/";
    EXPECT_TRUE(lm_write_sidecar_in_dir(slashed.c_str(), "disc.cfg", "/games/b.cue"));
    EXPECT_EQ(vdz_test::read_file(dir / "disc.cfg"), "/games/b.cue\n");
    EXPECT_TRUE(lm_write_sidecar_in_dir(folder.c_str(), "disc.cfg", ""));
    EXPECT_FALSE(fs::exists(dir / "disc.cfg")) << "empty content deletes";
    EXPECT_TRUE(lm_write_sidecar_in_dir(folder.c_str(), "disc.cfg", nullptr)) << "nothing to delete is fine";

    // The whole path is refused from 1,100 characters on.
    fs::path deep = dir.path();
    while (deep.string().size() < 1000) deep /= std::string(90, 'd');
    fs::create_directories(deep);
    // The extra 1 is the slash. For a folder of 1,001 characters room is 97, so the first path has
    // 1,099 characters and the second 1,100.
    const size_t room = 1099 - deep.string().size() - 1;
    const std::string fits(room, 'a'), too_long(room + 1, 'b');
    EXPECT_TRUE(lm_write_sidecar_in_dir(deep.c_str(), fits.c_str(), "x"));
    EXPECT_EQ(vdz_test::read_file(deep / fits), "x\n");
    EXPECT_FALSE(lm_write_sidecar_in_dir(deep.c_str(), too_long.c_str(), "x"));
    EXPECT_FALSE(fs::exists(deep / too_long));

    vdz_test::ScopedCwd cwd(dir.path());
    // A null folder stands for the working folder.
    EXPECT_TRUE(lm_write_sidecar_in_dir(nullptr, "bios.cfg", "/bios/x.bin"));
    EXPECT_EQ(vdz_test::read_file(dir / "bios.cfg"), "/bios/x.bin\n");
}

} // namespace
