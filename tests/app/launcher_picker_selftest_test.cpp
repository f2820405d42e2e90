// The file picker's self-test as the player's program runs it: the launcher entry runs it
// in place of its window, answered by a fake dialog program first on the PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_tree.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(LauncherPickerSelfTest, TheProgramPrintsTheDialogsAnswer) {
    app_test::ProgramTree tree;
    const fs::path game = tree.place_program("bin/game");
    fs::create_directories(tree / "bin/bios");
    fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bin/bios/openbios.bin");
    vdz_test::TempDir tools;
    vdz_test::write_file(tools / "zenity", "#!/bin/sh\necho /games/GAME.CUE\n");
    chmod((tools / "zenity").c_str(), 0755);
    const char* path = std::getenv("PATH");
    const auto r = vdz_test::run_child(
        {game.string(), "--launcher"},
        {"VAVADADIZ_NO_FORWARD=1", "SDL_VIDEODRIVER=dummy", "PSX_EXIT_AFTER_MS=1", "PSX_FAIL_FAST_UNKNOWN_DISPATCH=0",
         "OSTREL_UI_PICKER_SELFTEST=1", "PATH=" + tools.path().string() + ":" + (path ? path : "/usr/bin:/bin")});
    EXPECT_NE(r.out.find("[picker-selftest] native_available=1\n"
                         "[picker-selftest] result=1 path=[/games/GAME.CUE]\n"
                         "[picker-selftest] builtin_fallback=no\n"),
              std::string::npos)
        << r.out << r.err;
}

} // namespace
