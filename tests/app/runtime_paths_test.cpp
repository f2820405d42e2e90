// Runtime files are found beside the program, never through the working directory alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/settings/runtime_paths.h"
#include "app_test_util.h"
#include "config/host_resolve.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using vdz_test::read_file;
using vdz_test::write_file;

// A program tree in a temporary folder: <tmp>/proj/app/vavadadiz.AppImage, with the
// working directory somewhere else.
class ProgramTree : public testing::Test {
  protected:
    // Canonical form removes symbolic links from the temporary folder's name, so the paths built
    // from it compare equal to ones derived from the working directory. Only folders are created
    // here: the AppImage is a name in the environment, with no file behind it.
    void SetUp() override {
        root_ = fs::canonical(tmp_.path());
        // exe_dir() is built from root_, so this has to come after the assignment above.
        fs::create_directories(exe_dir());
        fs::create_directories(root_ / "elsewhere");
        env_.set("APPIMAGE", (exe_dir() / "vavadadiz.AppImage").string());
    }
    fs::path exe_dir() const { return root_ / "proj" / "app"; }
    // This folder lies outside the tree, so a result of exe_dir() can only have come from APPIMAGE
    // and not from the argument.
    const char* argv0 = "/nowhere/bin/vavadadiz";

    vdz_test::TempDir tmp_;
    fs::path root_;
    app_test::ScopedEnv env_;
};

TEST_F(ProgramTree, AppImageDecidesTheFolder) { EXPECT_EQ(exe_dir_from_argv(argv0), exe_dir()); }

TEST_F(ProgramTree, RelativeAppImageIsTakenFromTheWorkingDirectory) {
    vdz_test::ScopedCwd cwd(root_ / "elsewhere");
    env_.set("APPIMAGE", "rel/app.AppImage");
    // The folder "rel" is never created, so the answer comes from joining the names and not from
    // finding something on disk.
    EXPECT_EQ(exe_dir_from_argv(argv0), root_ / "elsewhere" / "rel");
}

TEST(ExeDir, FromTheFirstArgument) {
    app_test::ScopedEnv env;
    // A value left in the environment would win over the first argument, as the AppImage tests
    // above show, and every case below would answer with its folder.
    env.unset("APPIMAGE");
    EXPECT_EQ(exe_dir_from_argv("/opt/game/bin/vavadadiz"), fs::path("/opt/game/bin"));
    // Null and empty both give ".", a usable folder, and not an empty path.
    EXPECT_EQ(exe_dir_from_argv(nullptr), fs::path("."));
    EXPECT_EQ(exe_dir_from_argv(""), fs::path("."));

    // A bare name was found through PATH; the working directory has nothing to do with it.
    vdz_test::TempDir tmp;
    vdz_test::ScopedCwd cwd(tmp.path());
    // On Linux this link names the running binary, here the test program, so its folder is the
    // expected answer for a bare name.
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(exe_dir_from_argv("vavadadiz"), self);
    EXPECT_NE(exe_dir_from_argv("vavadadiz"), fs::current_path());

    // A relative path with a folder keeps the working directory as its base.
    EXPECT_EQ(exe_dir_from_argv("sub/vavadadiz"), fs::current_path() / "sub");
    // The file variant keeps the last component, and for an empty argument it returns an empty
    // path where the folder variant returns ".".
    EXPECT_EQ(exe_file_from_argv("sub/vavadadiz"), fs::current_path() / "sub" / "vavadadiz");
    EXPECT_EQ(exe_file_from_argv(""), fs::path());
}

TEST_F(ProgramTree, SidecarReadsTheFirstLineAnchoredOnTheProgram) {
    // Both characters of the CRLF ending must go, or the carriage return would become part of the
    // file name.
    write_file(exe_dir() / "bios.cfg", "bios/SCPH1001.BIN\r\n");
    EXPECT_EQ(read_cached_path(argv0, "bios.cfg"), exe_dir() / "bios/SCPH1001.BIN");

    // An empty line means no choice. Joining it to the folder would give the program folder
    // itself, which a caller could take for a path.
    write_file(exe_dir() / "bios.cfg", "\n");
    EXPECT_EQ(read_cached_path(argv0, "bios.cfg"), fs::path());

    // Only the line end is cut: the spaces around the name belong to it, and the second line is
    // ignored.
    write_file(exe_dir() / "disc.cfg", " spaced name.cue \nsecond/line.cue\n");
    EXPECT_EQ(read_cached_path(argv0, "disc.cfg"), exe_dir() / " spaced name.cue ");

    // A last line without a newline still counts, and an absolute path is not joined to the
    // program folder.
    write_file(exe_dir() / "disc.cfg", "/abs/disc.cue");
    EXPECT_EQ(read_cached_path(argv0, "disc.cfg"), fs::path("/abs/disc.cue"));

    EXPECT_EQ(read_cached_path(argv0, "missing.cfg"), fs::path());
}

TEST_F(ProgramTree, OverlongSidecarLineCountsAsEmpty) {
    // A line of 4096 characters is still read whole, while one of 5000 gives an empty path and not
    // a shortened name.
    write_file(exe_dir() / "bios.cfg", std::string(4096, 'b') + "\n");
    EXPECT_EQ(read_cached_path(argv0, "bios.cfg"), exe_dir() / std::string(4096, 'b'));
    write_file(exe_dir() / "bios.cfg", std::string(5000, 'b') + "\n");
    EXPECT_EQ(read_cached_path(argv0, "bios.cfg"), fs::path());
}

TEST_F(ProgramTree, SidecarStoresPathsInsideTheFolderRelative) {
    fs::create_directories(exe_dir() / "bios");
    // The old text is longer than the new, so a write that failed to cut the file would leave its
    // tail behind and fail the comparison.
    write_file(exe_dir() / "bios.cfg", "old/previous/choice/that/was/much/longer.bin\n");
    write_cached_path(argv0, "bios.cfg", exe_dir() / "bios" / "SCPH1001.BIN");
    EXPECT_EQ(read_file(exe_dir() / "bios.cfg"), "bios/SCPH1001.BIN\n");

    // The sibling shares "proj" with the program but lies outside "app", so it is stored absolute
    // and not as "../other/disc.cue".
    const fs::path sibling = root_ / "proj" / "other" / "disc.cue";
    write_cached_path(argv0, "disc.cfg", sibling);
    EXPECT_EQ(read_file(exe_dir() / "disc.cfg"), sibling.string() + "\n");
    EXPECT_EQ(read_cached_path(argv0, "disc.cfg"), sibling);

    // Nothing but the two sidecars is left in the folder (no temporary files).
    int entries = 0;
    // The "bios" folder is also an entry here, so only regular files are counted: bios.cfg and
    // disc.cfg.
    for (const auto& e : fs::directory_iterator(exe_dir())) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 2);
}

TEST_F(ProgramTree, UnwritableSidecarIsSkipped) {
    env_.set("APPIMAGE", (root_ / "no" / "such" / "folder" / "x.AppImage").string());
    write_cached_path(argv0, "bios.cfg", "/x/y.bin");
    // The write returns quietly when its folder does not exist, and it creates none of the missing
    // parents.
    EXPECT_FALSE(fs::exists(root_ / "no"));
}

TEST_F(ProgramTree, RuntimeFileFoundAboveTheProgramNeverInTheWorkingDirectory) {
    write_file(root_ / "elsewhere" / "game.toml", "cwd");
    vdz_test::ScopedCwd cwd(root_ / "elsewhere");
    EXPECT_EQ(resolve_existing_runtime_path("game.toml", argv0), fs::path());

    // The search climbs from app to proj to root_, so a file two levels above the program is
    // found.
    write_file(root_ / "game.toml", "two up");
    EXPECT_EQ(resolve_existing_runtime_path("game.toml", argv0), root_ / "game.toml");

    // Both files exist now, and the one nearest the program wins.
    write_file(exe_dir() / "game.toml", "beside");
    EXPECT_EQ(resolve_existing_runtime_path("game.toml", argv0), exe_dir() / "game.toml");

    // An absolute name is taken as it stands, even though a file of the same name lies beside the
    // program. If it does not exist, the answer is empty.
    EXPECT_EQ(resolve_existing_runtime_path((root_ / "game.toml").c_str(), argv0), root_ / "game.toml");
    EXPECT_EQ(resolve_existing_runtime_path("/no/such/game.toml", argv0), fs::path());
    EXPECT_EQ(resolve_existing_runtime_path("", argv0), fs::path());
    EXPECT_EQ(resolve_existing_runtime_path(nullptr, argv0), fs::path());
}

TEST_F(ProgramTree, FindUpwardStartsAtAFilesFolderAndReachesTheRoot) {
    write_file(exe_dir() / "file.txt", "x");
    write_file(root_ / "proj" / "marker", "x");
    // The result is the folder that holds the entry, not the path of the entry itself.
    EXPECT_EQ(find_upward(exe_dir() / "file.txt", "marker"), root_ / "proj");
    EXPECT_EQ(find_upward(exe_dir() / "file.txt", "file.txt"), exe_dir());
    // "proc/self" exists only under the root folder itself.
    EXPECT_EQ(find_upward(exe_dir(), "proc/self"), fs::path("/"));
    EXPECT_EQ(find_upward(exe_dir(), "no-such-entry-anywhere-7f3a"), fs::path());
}

TEST_F(ProgramTree, AnchoredPaths) {
    EXPECT_EQ(anchor_on_exe_dir(argv0, ""), fs::path());
    EXPECT_EQ(anchor_on_exe_dir(argv0, "bios/x.bin"), exe_dir() / "bios/x.bin");
    EXPECT_EQ(anchor_on_exe_dir(argv0, "/abs/x.bin"), fs::path("/abs/x.bin"));
    // The card path is tidied when it is relative, so "cards/../cards/card1.mcd" becomes
    // "cards/card1.mcd" although no such folder exists. An absolute one keeps its "..".
    EXPECT_EQ(anchor_card_path(argv0, "cards/../cards/card1.mcd"), exe_dir() / "cards/card1.mcd");
    EXPECT_EQ(anchor_card_path(argv0, "/a/../b.mcd"), fs::path("/a/../b.mcd"));
    EXPECT_EQ(anchor_card_path(argv0, ""), fs::path());
    EXPECT_EQ(sidecar_cfg_path(argv0, "disc.cfg"), exe_dir() / "disc.cfg");

    // The two getters below take no argument, so the program's location must be handed over before
    // they are asked.
    ae_oui_set_sidecar_paths(argv0);
    EXPECT_EQ(launcher_config_ini_path(), (exe_dir() / "config.ini").string());
    EXPECT_EQ(launcher_keybinds_ini_path(), (exe_dir() / "keybinds.ini").string());
}

TEST(HostAbsolute, RootedPathClearsTheError) {
    // The code starts out holding an error, so the check below proves that success clears it and
    // does not merely leave it alone.
    std::error_code ec = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(VAVAdadizV4::host_absolute("/a/b", ec), fs::path("/a/b"));
    EXPECT_FALSE(ec);
    EXPECT_EQ(VAVAdadizV4::host_absolute("a", ec), fs::current_path() / "a");
}

TEST(RegionLabel, FromTheSerialPrefix) {
    // Case is ignored and the digits are optional: "sces" alone is enough. Too short a text such
    // as "SL", or an unlisted prefix such as "SLKA", gives an empty label and not a guess.
    const std::pair<const char*, const char*> cases[] = {
        {"slus_012.34", "(USA)"},
        {"SCUS-94163", "(USA)"},
        {"LSP-99001", "(USA)"},
        {"SLES-02080", "(Europe)"},
        {"sces", "(Europe)"},
        {"SLPM-86023", "(Japan)"},
        {"SCPS", "(Japan)"},
        {"SL", ""},
        {"", ""},
        {"SLKA-25001", ""},
    };
    for (const auto& [serial, label] : cases) EXPECT_EQ(region_label_from_serial(serial), label) << serial;
}

} // namespace
