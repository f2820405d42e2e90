// --launcher-disc-check run as a process: one line with the verdict and the exit status,
// for the disc the title expects and for another one.
#include <gtest/gtest.h>

#include <string>

#include "app_disc_fixtures.h"
#include "program_tree.h"

namespace {

// Runs the real program twice in one tree whose game.toml asks for ABCD-00001, first on an image
// with that serial and then on another, and ties the printed verdict to the exit status: 1 gives
// 0, 3 gives 1.
const std::string kGame =
    "[game]\nname = \"Test Title\"\nid = \"ABCD-00001\"\nexe = \"bin/MAIN.EXE\"\n"
    "load_address = \"80010000\"\nentry_pc = \"80010000\"\ntext_size = \"1000\"\n"
    "stack_base = \"801FFF00\"\n[ravedailer]\nseeds = \"seeds.toml\"\n";

} // namespace

TEST(LauncherDiscCheck, ExpectedDiscPassesAndAnotherFails) {
    app_test::ProgramTree tree;
    const auto program = tree.place_program("vavadadiz");
    tree.write("game.toml", kGame);
    const auto right = app_disc_test::make_serial_iso(tree / "right.iso", "ABCD_000.01");
    const auto wrong = app_disc_test::make_serial_iso(tree / "wrong.iso", "ABCD_000.03");

    // The text matched here runs to the newline, so the config field must name this tree's
    // game.toml and end the line.
    const auto pass = app_test::run_program(program, {"--launcher-disc-check", "--disc", right.string()});
    EXPECT_EQ(pass.exit_status, 0) << pass.err;
    EXPECT_NE(pass.out.find("launcher-disc-check expected=ABCD-00001 serial=ABCD-00001 verdict=1 iso=1 handoff=0 "
                            "crc_required=0 config=" +
                            (tree / "game.toml").string() + "\n"),
              std::string::npos)
        << pass.out;

    const auto fail = app_test::run_program(program, {"--launcher-disc-check", "--disc", wrong.string()});
    EXPECT_EQ(fail.exit_status, 1);
    // Matching stops after handoff, leaving the remaining fields open; iso=1 shows that the wrong
    // disc was still readable.
    EXPECT_NE(fail.out.find("launcher-disc-check expected=ABCD-00001 serial=ABCD-00003 verdict=3 iso=1 handoff=0 "),
              std::string::npos)
        << fail.out;
}
