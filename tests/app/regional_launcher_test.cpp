// The regional profile launcher over package trees with a hard link of the program and
// discs made by genisoimage; digests come from sha256sum.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/handover/regional_launcher.h"
#include "app_test_util.h"
#include "config/toml_text.h"
#include "program_tree.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace regional = VAVAdadizV4::regional;
using app_test::ProgramTree;
using app_test::run_program;

namespace {

// Checks how a catalog ties a disc image to the executable that plays it, first by calling the
// launcher's functions in this process, then by starting a placed program and reading its output.
// A Disc carries the path, digest and size of a finished image from make_disc to profile, which
// turns them into a catalog entry, so a disc has to be made before the catalog that names it. The
// in-process tests share the launcher's loaded profiles and selected disc, which the fixture
// resets after each test.
struct Disc {
    fs::path path;
    std::string sha256;
    int64_t size = 0;
};

// An ISO9660 image whose SYSTEM.CNF boots `boot_file` (for example "SLES_123.45").
Disc make_disc(const ProgramTree& tree, const std::string& name, const std::string& boot_file) {
    const std::string content = "discs/" + name + "-content/";
    // The boot file is named in disc form and the catalog id in serial form: "SLES_123.45" here
    // goes with the id "SLES-12345" in the tests.
    tree.write(content + "SYSTEM.CNF", "BOOT = cdrom:\\" + boot_file + ";1\r\nTCB = 4\r\n");
    // The name at the end makes two discs with the same boot file differ in content. "eu" and
    // "odd" can both boot SLES_123.45 and still have different digests.
    tree.write(content + boot_file, std::string(4096, 'x') + name);
    Disc d;
    d.path = tree / ("discs/" + name + ".iso");
    const auto made = vdz_test::run_child({"genisoimage", "-quiet", "-o", d.path.string(), (tree / content).string()});
    EXPECT_EQ(made.exit_status, 0) << made.err;
    const auto sum = vdz_test::run_child({"sha256sum", d.path.string()});
    // sha256sum prints the digest first and the file name after it; the first 64 characters are
    // the digest.
    d.sha256 = sum.out.substr(0, 64);
    d.size = (int64_t)fs::file_size(d.path);
    return d;
}

// Returns one array-of-tables entry, so joining several results with + gives a catalog with
// several profiles.
std::string profile(const std::string& id, const Disc& d, const std::string& backend) {
    return "[[profile]]\nid = \"" + id + "\"\nsha256 = \"" + d.sha256 + "\"\nsize = " + std::to_string(d.size) +
           "\nbackend = \"" + backend + "\"\n";
}

// An entry that needs no disc: the digest has the full 64 hex digits and the size is above zero,
// so the identity check passes and a case fails only for the backend or id it is about.
std::string fake_profile(const std::string& id, const std::string& backend) {
    return "[[profile]]\nid = \"" + id + "\"\nsha256 = \"" + std::string(64, 'a') + "\"\nsize = 1\nbackend = \"" +
           backend + "\"\n";
}

class RegionalInProcess : public ::testing::Test {
  protected:
    // Later tests of this program must not see this test's catalog.
    void TearDown() override {
        // The temporary folder has no catalog, so this load replaces the test's profiles with
        // none.
        regional::load(empty_.path() / "nothing");
        regional::selected_disc.clear();
    }
    // A member rather than a local, because the folder must outlast the test body and still be
    // there in TearDown.
    vdz_test::TempDir empty_;
};

TEST_F(RegionalInProcess, CatalogErrors) {
    // The executable loaded is eu/game in every case. "eu/./game" counts as a duplicate because it
    // leads to the same file as "eu/game" although the text differs, and "." is refused because it
    // names the package root itself.
    const struct {
        const char* name;
        std::string catalog;
        const char* error;
    } cases[] = {
        {"escapes", fake_profile("SLES-00001", "eu/game") + fake_profile("SLES-00002", "../other/game"),
         "Profile backend escapes package"},
        {"absolute", fake_profile("SLES-00001", "/usr/bin/game"), "Profile backend must be relative"},
        {"root_itself", fake_profile("SLES-00001", "."), "Profile backend escapes package"},
        {"same_backend", fake_profile("SLES-00001", "eu/game") + fake_profile("SLES-00002", "eu/./game"),
         "Duplicate regional profile"},
        {"same_id", fake_profile("SLES-00001", "eu/game") + fake_profile("SLES-00001", "us/game"),
         "Duplicate regional profile"},
        {"short_digest", "[[profile]]\nid = \"SLES-1\"\nsha256 = \"abc\"\nsize = 1\nbackend = \"eu/game\"\n",
         "Invalid regional identity"},
        {"zero_size",
         "[[profile]]\nid = \"SLES-1\"\nsha256 = \"" + std::string(64, 'a') + "\"\nsize = 0\nbackend = \"eu/game\"\n",
         "Invalid regional identity"},
        {"not_declared", fake_profile("SLES-00001", "us/game"), "Executable not declared in regional catalog"},
        {"empty_list", "profile = []\n", "Executable not declared in regional catalog"},
    };
    for (const auto& c : cases) {
        ProgramTree tree;
        tree.write("eu/game", "");
        tree.write("regional-launch.toml", c.catalog);
        try {
            regional::load(tree / "eu/game");
            // This records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.name;
        }
    }
}

TEST_F(RegionalInProcess, HardLinkedBackendsAreTheSameFile) {
    ProgramTree tree;
    tree.write("eu/game", "");
    fs::create_directories(tree / "us");
    // The two names differ as paths but lead to one file, so comparing path text alone would not
    // find the duplicate.
    fs::create_hard_link(tree / "eu/game", tree / "us/game");
    tree.write("regional-launch.toml", fake_profile("SLES-00001", "eu/game") + fake_profile("SLUS-00002", "us/game"));
    EXPECT_THROW(regional::load(tree / "eu/game"), std::runtime_error);
}

TEST_F(RegionalInProcess, RememberedDiscOfThisExecutableBecomesTheDisc) {
    ProgramTree tree;
    const Disc disc = make_disc(tree, "eu", "SLES_123.45");
    tree.write("eu/game", "");
    tree.write("regional-launch.toml", profile("SLES-12345", disc, "eu/game"));
    tree.write("europe-selection.toml", "profile = \"SLES-12345\"\ndisc = \"" + disc.path.string() + "\"\n");
    const std::string program = (tree / "eu/game").string();
    app_test::Argv argv{program};
    // No disc is given on the command line, so selected_disc can only come from the record in
    // europe-selection.toml.
    EXPECT_EQ(regional::startup(argv.argc(), argv.argv()), -1);
    EXPECT_EQ(regional::selected_disc, disc.path.string());
    // The selection is written again, and the next start finds the same disc.
    regional::selected_disc.clear();
    // selected_disc was emptied just before, so a match shows that this start read the record
    // again.
    EXPECT_EQ(regional::startup(argv.argc(), argv.argv()), -1);
    EXPECT_EQ(regional::selected_disc, disc.path.string());
}

TEST_F(RegionalInProcess, PickedTellsWhichExecutablePlaysTheDisc) {
    ProgramTree tree;
    const Disc eu = make_disc(tree, "eu", "SLES_123.45");
    const Disc us = make_disc(tree, "us", "SLUS_543.21");
    tree.write("eu/game", "");
    tree.write("us/game", "other");
    tree.write("regional-launch.toml", profile("SLES-12345", eu, "eu/game") + profile("SLUS-54321", us, "us/game"));
    // load comes first: it supplies the profiles that picked searches and fixes eu/game as the
    // executable they are compared with.
    regional::load(tree / "eu/game");
    // picked answers 1 for a disc that belongs to another executable, and leaves that profile in
    // pending without writing a record. It answers 0 for a disc of this executable and writes the
    // record, and -1 for a disc that is not in the catalog.
    EXPECT_EQ(regional::picked(us.path.string()), 1);
    ASSERT_TRUE(regional::pending.has_value());
    EXPECT_EQ(regional::pending->id, "SLUS-54321");
    // This has to be checked before the next call, which does write the file.
    EXPECT_FALSE(fs::exists(tree / "europe-selection.toml"));
    EXPECT_EQ(regional::picked(eu.path.string()), 0);
    EXPECT_TRUE(fs::exists(tree / "europe-selection.toml"));
    // Not catalogued: the digest differs though the serial matches.
    const Disc other = make_disc(tree, "odd", "SLES_123.45");
    EXPECT_EQ(regional::picked(other.path.string()), -1);
}

// The record used to go through the fixed name "europe-selection-0.tmp": two starts at
// once could mix their records, and anything already at that name stopped every save.
TEST_F(RegionalInProcess, SelectionRecordIsReplacedWhole) {
    ProgramTree tree;
    const Disc disc = make_disc(tree, "eu", "SLES_123.45");
    tree.write("eu/game", "");
    tree.write("regional-launch.toml", profile("SLES-12345", disc, "eu/game"));
    // A folder at this name cannot be opened for writing as a file, so a save that went through it
    // would fail.
    fs::create_directories(tree / "europe-selection-0.tmp");
    regional::load(tree / "eu/game");
    // The next line indexes the first profile, so the test must stop here if the list is empty.
    ASSERT_EQ(regional::profiles.size(), 1u);
    // The path does not have to exist: it is recorded as given.
    regional::remember(regional::profiles[0], "/discs/one.iso");
    const toml::value v = VAVAdadizV4::parse_toml_file(tree / "europe-selection.toml");
    EXPECT_EQ(toml::find<std::string>(v, "profile"), "SLES-12345");
    EXPECT_EQ(toml::find<std::string>(v, "disc"), "/discs/one.iso");
    // Nothing but the record, the catalog and the folders is left in the package root.
    for (const auto& e : fs::directory_iterator(tree.root())) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "europe-selection.toml" || n == "regional-launch.toml" || n == "eu" || n == "discs" ||
                    n == "europe-selection-0.tmp")
            << n;
    }
}

// Through the program itself.

TEST(RegionalProgram, CatalogIsFoundUpToThreeFoldersAbove) {
    ProgramTree tree;
    // A catalog that does not name the program stops the start, which shows it was found.
    tree.write("regional-launch.toml", fake_profile("SLES-00001", "other/game"));
    // The program's folder is a/b/c, and the steps up from it are a/b, a and the root, so the
    // catalog is found on the third.
    const fs::path three = tree.place_program("a/b/c/game");
    auto r = run_program(three, {"--audit-mod-plugins"});
    EXPECT_EQ(r.exit_status, 1);
    // The whole error text is compared, so the launcher must have stopped the start before the
    // banner was printed.
    EXPECT_EQ(r.err, "regional launcher: Executable not declared in regional catalog\n");
    EXPECT_EQ(r.out, "");

    // From a/b/c/d the third step up only reaches a. The same catalog is still in the root, one
    // step too far.
    const fs::path four = tree.place_program("a/b/c/d/game");
    r = run_program(four, {"--audit-mod-plugins"});
    EXPECT_EQ(r.err.find("regional"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("mod plugin audit: FAIL"), std::string::npos) << "the start went on";
}

TEST(RegionalProgram, ProbeSelectAndRoute) {
    ProgramTree tree;
    const Disc eu = make_disc(tree, "eu", "SLES_123.45");
    const Disc us = make_disc(tree, "us", "SLUS_543.21");
    const fs::path game = tree.place_program("eu/game");
    // Plain text is enough for a backend that is only looked up by path. It has its own content,
    // so it is a different file from eu/game.
    tree.write("us/game", "another build");
    tree.write("regional-launch.toml", profile("SLES-12345", eu, "eu/game") + profile("SLUS-54321", us, "us/game"));

    // Probing without a disc says nothing and fails.
    auto r = run_program(game, {"--regional-probe"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");

    r = run_program(game, {"--regional-probe", "--disc", eu.path.string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The backend is printed as a bare file name, so eu/game and us/game both appear as "game" and
    // only the profile id tells them apart.
    EXPECT_EQ(r.out, "regional profile=SLES-12345 backend=game\n");
    // Probing leaves no record. This is checked before the select-only run, which writes one.
    EXPECT_FALSE(fs::exists(tree / "europe-selection.toml"));

    // Selecting records the disc even though it belongs to the other executable, and the run ends
    // with 0 without starting that one.
    r = run_program(game, {"--regional-select-only", "--disc", us.path.string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "regional profile=SLUS-54321 backend=game\n");
    ASSERT_TRUE(fs::exists(tree / "europe-selection.toml"));
    EXPECT_EQ(toml::find<std::string>(VAVAdadizV4::parse_toml_file(tree / "europe-selection.toml"), "disc"),
              us.path.string());

    // This executable's disc enters; another executable's disc ends the start.
    r = run_program(game, {"--regional-exec-probe", "--disc", eu.path.string()});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "regional entered=SLES-12345\n");
    // A failed audit would also exit with 1, so the status alone does not show where the run
    // ended. The audit prints to standard output, and the empty output shows it was not reached.
    r = run_program(game, {"--disc", us.path.string(), "--audit-mod-plugins"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "") << "nothing else ran";

    // An uncatalogued disc named on the command line.
    const Disc odd = make_disc(tree, "odd", "SCES_000.01");
    r = run_program(game, {"--disc", odd.path.string()});
    EXPECT_EQ(r.exit_status, 1);
    // The comparison covers the whole error text, so this run too ends ahead of the banner.
    EXPECT_EQ(r.err, "Unsupported European disc or missing backend\n");
}

TEST(RegionalProgram, UnreadableSelectionStartsNormally) {
    ProgramTree tree;
    const Disc eu = make_disc(tree, "eu", "SLES_123.45");
    const fs::path game = tree.place_program("eu/game");
    tree.write("regional-launch.toml", profile("SLES-12345", eu, "eu/game"));
    // The array is never closed, so this is not valid TOML and parsing it fails.
    tree.write("europe-selection.toml", "disc = [unclosed\n");
    auto r = run_program(game, {"--audit-mod-plugins"});
    // rfind with position 0 looks only at the start of the text, so the message must come before
    // everything else in the error output.
    EXPECT_EQ(r.err.rfind("Ignoring unreadable European selection record\n", 0), 0u) << r.err;
    EXPECT_NE(r.out.find("mod plugin audit: FAIL"), std::string::npos) << "the start went on";
}

TEST(RegionalProgram, BackendWithoutGameTomlStops) {
    ProgramTree tree;
    const Disc eu = make_disc(tree, "eu", "SLES_123.45");
    const fs::path game = tree.place_program("eu/game");
    // The catalog is valid and names this program, so the start gets past the catalog checks and
    // reaches the search for game.toml.
    tree.write("regional-launch.toml", profile("SLES-12345", eu, "eu/game"));
    tree.write("game.toml", "[game]\nname = \"T\"\n"); // above the backend: not its own
    auto r = run_program(game, {"--bios", "x"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("Missing regional backend game.toml\n"), std::string::npos) << r.err;
}

} // namespace
