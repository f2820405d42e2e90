// The sidecars that remember the chosen paths: written in the working folder, beside the
// program and beside the build product through a rename, deleted for empty values, left to
// a host that keeps the paths itself; read back only when they name a file that is there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// What the two host callbacks received. Each has its own counter, so a test can tell which of them
// ran and how often. Both fill bios, while rom comes from persist_paths and discs from
// persist_disc_set.
struct Persisted {
    int calls = 0, set_calls = 0;
    std::string rom, bios;
    std::vector<std::string> discs;
};
// Global because the callbacks are plain functions. Its address doubles as the user pointer that
// both of them check, so model() has to pass &g_persisted.
Persisted g_persisted;

int persist_paths(void* user, const char* rom, const char* bios) {
    EXPECT_EQ(user, &g_persisted);
    ++g_persisted.calls;
    g_persisted.rom = rom;
    g_persisted.bios = bios;
    return 1;
}

int persist_disc_set(void* user, const char* const* paths, int count, const char* bios) {
    EXPECT_EQ(user, &g_persisted);
    ++g_persisted.set_calls;
    // Copies the strings, so the record does not depend on the caller's array after the return.
    g_persisted.discs.assign(paths, paths + count);
    g_persisted.bios = bios;
    return 1;
}

// Each test works in its own temporary folder, but the folder of the test program is shared and
// outlives the test. Sidecars there are deleted before and after, because a leftover rom.cfg would
// answer the next test's lookups.
class SetupSidecars : public ::testing::Test {
  protected:
    void SetUp() override {
        g_persisted = Persisted{};
        one_ = (dir_ / "Quest (Disc 1).cue").string();
        two_ = (dir_ / "Quest (Disc 2).cue").string();
        // Only disc 1 gets a file. Disc 2 stays a bare path, so a path that is merely written can
        // be told from one that opens.
        vdz_test::write_file(one_, "FILE \"1.bin\" BINARY\n");
        fs::create_directories(product_dir_);
        clear_beside();
    }
    void TearDown() override { clear_beside(); }
    void clear_beside() {
        std::error_code ec;
        for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg", "title.cfg"}) fs::remove(beside_ / name, ec);
    }
    // Builds a model that starts with disc 1. The array and the path strings are fixture members,
    // so the pointers stored in g stay valid for the whole test. Options such as
    // host_persists_paths must be set in g before the call, since the model is initialised here.
    std::unique_ptr<LauncherModel> model(GameInfo& g, int discs) {
        discs_[0] = {1, nullptr, one_.c_str()};
        discs_[1] = {2, nullptr, two_.c_str()};
        g.d.system_name = "PLAYSTATION";
        g.d.bios_choice_offered = 1;
        g.info.discs = discs_;
        g.info.disc_count = discs;
        g.info.persist_setup = persist_paths;
        g.info.persist_setup_discs = persist_disc_set;
        g.info.persist_setup_user = &g_persisted;
        OstrelLauncherCSettings s{};
        std::strcpy(s.bios_path, "/bios/scph1001.bin");
        auto m = new_model();
        launcher_model_init(m.get(), &s, g.get(), one_.c_str());
        // Names a file in product_dir_ that is never created; the sidecars are expected in its
        // parent folder.
        copy_str(m->build_product_path, sizeof m->build_product_path, (product_dir_ / "quest").c_str());
        return m;
    }
    vdz_test::TempDir dir_;
    // Needs dir_ at construction, so it is declared after it, and it is destroyed before it.
    vdz_test::ScopedCwd cwd_{dir_.path()};
    fs::path beside_ = fs::read_symlink("/proc/self/exe").parent_path();
    fs::path product_dir_ = dir_ / "build-release";
    std::string one_, two_;
    OstrelLauncherCDisc discs_[2]{};
};

TEST_F(SetupSidecars, TwoDiscsAreWrittenOneALineInEveryFolder) {
    vdz_test::write_file(dir_ / "disc.cfg", "/old/one.cue\n");
    // A second name for the old file. Writing disc.cfg in place would change the text under both
    // names, while renaming a new file over it leaves the old text under this one.
    fs::create_hard_link(dir_ / "disc.cfg", dir_ / "disc.cfg.link");
    GameInfo g;
    auto m = model(g, 2);
    lm_persist_setup_sidecars(m.get());
    for (const fs::path& folder : {dir_.path(), beside_, product_dir_}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(vdz_test::read_file(folder / "rom.cfg"), one_ + "\n");
        EXPECT_EQ(vdz_test::read_file(folder / "disc.cfg"), one_ + "\n" + two_ + "\n");
        EXPECT_EQ(vdz_test::read_file(folder / "bios.cfg"), "/bios/scph1001.bin\n");
    }
    EXPECT_EQ(vdz_test::read_file(dir_ / "disc.cfg.link"), "/old/one.cue\n") << "replaced, not written in place";
    // Two discs are reported through the set callback alone, and disc 2 is passed on although its
    // file does not exist.
    EXPECT_EQ(g_persisted.set_calls, 1);
    EXPECT_EQ(g_persisted.calls, 0);
    EXPECT_EQ(g_persisted.discs, (std::vector<std::string>{one_, two_}));
    EXPECT_EQ(g_persisted.bios, "/bios/scph1001.bin");
    // Any other name in the folder, such as a temporary file that was not renamed, fails the loop
    // below.
    const std::vector<std::string> known = {"Quest (Disc 1).cue", "rom.cfg", "disc.cfg", "disc.cfg.link", "bios.cfg",
                                            "build-release"};
    for (const auto& e : fs::directory_iterator(dir_.path()))
        EXPECT_NE(std::find(known.begin(), known.end(), e.path().filename().string()), known.end())
            << "left behind: " << e.path();

    // Nothing chosen and no BIOS: the remembered paths go away everywhere.
    launcher_model_set_rom(m.get(), "");
    m->settings.bios_path[0] = '\0';
    // Disc 2 never had a file, so from here on neither disc opens.
    fs::remove(one_);
    lm_persist_setup_sidecars(m.get());
    for (const fs::path& folder : {dir_.path(), beside_, product_dir_}) {
        SCOPED_TRACE(folder.string());
        EXPECT_FALSE(fs::exists(folder / "rom.cfg"));
        EXPECT_FALSE(fs::exists(folder / "disc.cfg")) << "no disc of the set opens: the empty ROM path";
        EXPECT_FALSE(fs::exists(folder / "bios.cfg"));
    }
}

TEST_F(SetupSidecars, OneDiscAndAHostThatKeepsThePaths) {
    GameInfo g;
    // Suppresses the three files in all folders but not the callback. With one disc that is
    // persist_setup, not the set version.
    g.d.host_persists_paths = 1;
    auto m = model(g, 1);
    lm_persist_setup_sidecars(m.get());
    for (const fs::path& folder : {dir_.path(), beside_, product_dir_})
        for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg"})
            EXPECT_FALSE(fs::exists(folder / name)) << folder / name;
    EXPECT_EQ(g_persisted.calls, 1);
    EXPECT_EQ(g_persisted.set_calls, 0);
    EXPECT_EQ(g_persisted.rom, one_);
    EXPECT_EQ(g_persisted.bios, "/bios/scph1001.bin");
}

TEST_F(SetupSidecars, ARememberedPathIsUsedOnlyWhenItsFileIsThere) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // sidecar, content
        const char* own;                                        // the title's sidecar name
        // When true, the proposed path is disc 1 itself. The lookup then returns false with an
        // empty result although rom.cfg names an existing file, because nothing has to be
        // replaced.
        bool proposed_opens;
        std::string expected;
    } cases[] = {
        {"nothing remembered", {}, nullptr, false, ""},
        {"the proposed file is there", {{"rom.cfg", one_ + "\n"}}, nullptr, true, ""},
        {"rom.cfg names the disc", {{"rom.cfg", one_ + "\r\n"}}, nullptr, false, one_},
        {"a deleted image is ignored", {{"rom.cfg", (dir_ / "gone.cue").string() + "\n"}}, nullptr, false, ""},
        {"then disc.cfg", {{"rom.cfg", "/gone.cue\n"}, {"disc.cfg", one_ + "\n" + two_ + "\n"}}, nullptr, false,
         one_},
        {"the title's own name first", {{"title.cfg", one_ + "\n"}, {"rom.cfg", "/gone\n"}}, "title.cfg", false, one_},
        {"an empty first line", {{"rom.cfg", "\n" + one_ + "\n"}}, nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"rom.cfg", "disc.cfg", "title.cfg"}) fs::remove(dir_ / name);
        for (const auto& [name, content] : c.files) vdz_test::write_file(dir_ / name, content);
        GameInfo g;
        g.d.rom_sidecar_name = c.own;
        // Filled beforehand, so a lookup that finds nothing must clear the buffer to pass the
        // comparison with "".
        char out[1024] = "junk";
        const std::string proposed = c.proposed_opens ? one_ : (dir_ / "proposed.cue").string();
        EXPECT_EQ(lm_load_cached_rom_path(g.get(), proposed.c_str(), out), !c.expected.empty());
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(SetupSidecars, TheProgramsFolderIsAskedAfterTheWorkingFolder) {
    vdz_test::write_file(beside_ / "rom.cfg", one_ + "\n");
    char out[1024];
    EXPECT_TRUE(lm_try_cached_rom_name("rom.cfg", out));
    EXPECT_EQ(out, one_);
    GameInfo g;
    // The proposed image does not exist and the working folder has no sidecar, so the path comes
    // from the rom.cfg beside the program.
    g.d.system_name = "SUPER NINTENDO";
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, g.get(), "/nowhere/game.sfc");
    EXPECT_EQ(m->rom_path, one_) << "the model starts from the remembered image";
}

} // namespace
