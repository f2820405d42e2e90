/*
 * Checks how a game.toml is found, read and completed: the search for the project root, error
 * texts, path resolution, and addresses taken from the executable's header when the file omits
 * them. Most tests lay out a small tree in a TempDir, run the loader or the root search on it, and
 * compare exact results. Tests of relative paths also move the process's working directory for a
 * while. The last tests cover the parsing of paths, resolution keys and aspect ratios without
 * loading a config.
 */
#include <unistd.h>

#include <cctype>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "config/game_config.h"
#include "config/host_resolve.h"
#include "config_test_util.h"

namespace {

namespace fs = std::filesystem;
using config_test::ExeSpec;
using config_test::TempDir;
using config_test::write_file;
using VAVAdadizV4::find_project_root;
using VAVAdadizV4::load_game_config;

// Runs a body with the process's current directory moved, and moves it back.
class CwdGuard {
  public:
    explicit CwdGuard(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
    // Declare the guard after the TempDir: locals are destroyed in reverse order, so the process
    // leaves the folder before it is deleted.
    ~CwdGuard() { fs::current_path(old_); }

  private:
    fs::path old_;
};

// Turns the outcome into text so that one comparison checks both that the load failed and why.
// "(accepted)" stands for a load that did not throw.
std::string error_of(const fs::path& path) {
    try {
        load_game_config(path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(ProjectRoot, WalkVisitsEightFoldersOnly) {
    TempDir dir;
    const fs::path p = dir / "p";
    const fs::path deep = p / "a/b/c/d/e/f/g/h";
    write_file(p / ".git", "");
    write_file(deep / "game.toml", "");
    // h..a are eight folders; p would be the ninth.
    EXPECT_EQ(find_project_root(deep / "game.toml"), deep);
    // One level less deep, p is the eighth folder and is found.
    write_file(p / "b/c/d/e/f/g/h/game.toml", "");
    // h down to b are seven folders, which makes p the eighth and last one visited. In the first
    // half the walk ends at a, and the result falls back to the file's own folder.
    EXPECT_EQ(find_project_root(p / "b/c/d/e/f/g/h/game.toml"), p);
}

TEST(ProjectRoot, NearestMarkerWinsAndLicenseOnlyCountsInStartFolder) {
    TempDir dir;
    const fs::path p = dir / "p";
    // Here .git is a folder, while other tests write it as a file. The CMakeLists.txt in game lies
    // nearer to the config, so it wins over p.
    fs::create_directories(p / ".git");
    write_file(p / "game/CMakeLists.txt", "");
    write_file(p / "game/config/game.toml", "");
    EXPECT_EQ(find_project_root(p / "game/config/game.toml"), p / "game");

    write_file(dir / "q/licenses/vavadadiz-LICENSE", "");
    write_file(dir / "q/.gitignore", "");
    write_file(dir / "q/sub/game.toml", "");
    write_file(dir / "q/sub/inner/game.toml", "");
    // q/game.toml is never written: the search works from the path alone.
    EXPECT_EQ(find_project_root(dir / "q/game.toml"), dir / "q");
    // The license folder one level up is no marker: .gitignore finds q.
    EXPECT_EQ(find_project_root(dir / "q/sub/game.toml"), dir / "q");
    // Without .gitignore only the license folder is left, two levels above the start, where it
    // does not count. The start folder itself is then the answer.
    fs::remove(dir / "q/.gitignore");
    EXPECT_EQ(find_project_root(dir / "q/sub/inner/game.toml"), dir / "q/sub/inner");
}

TEST(ProjectRoot, RelativePathAndFilesystemRoot) {
    TempDir dir;
    // Deep enough that the walk never reaches folders outside the test's own.
    const fs::path deep = dir / "1/2/3/4/5/6/7/8";
    fs::create_directories(deep);
    {
        // The inner block ends the change of directory before the next check.
        CwdGuard cwd(deep);
        EXPECT_EQ(find_project_root("game.toml"), deep);
    }
    // The root folder is its own parent, so the walk must end there and return it.
    EXPECT_EQ(find_project_root("/game.toml"), fs::path("/"));
}

TEST(LoadGameConfig, MissingFileNamesAbsolutePath) {
    TempDir dir;
    CwdGuard cwd(dir.path());
    // The path is given relative, yet the message must show where the loader really looked.
    EXPECT_EQ(error_of("nothing/game.toml"), "game config not found: " + (dir / "nothing/game.toml").string());
}

TEST(LoadGameConfig, SyntaxErrorAndNonFiles) {
    TempDir dir;
    write_file(dir / "game.toml", "[game\nname = 1\n");
    const std::string syntax = error_of(dir / "game.toml");
    // rfind with position 0 tests only whether the text starts with the prefix, so the parser's
    // own wording after it is left open.
    EXPECT_EQ(syntax.rfind("TOML syntax error in " + (dir / "game.toml").string() + ": ", 0), 0u) << syntax;
    EXPECT_NE(syntax.find("[error]"), std::string::npos);

    // TOML forbids defining a key twice, so this counts as a syntax error too.
    write_file(dir / "dup.toml", "[game]\nname = \"a\"\nname = \"b\"\n");
    EXPECT_EQ(error_of(dir / "dup.toml").rfind("TOML syntax error in ", 0), 0u);

    // The path exists but is a folder, so the message must differ from the one for a missing file.
    fs::create_directories(dir / "folder.toml");
    EXPECT_EQ(error_of(dir / "folder.toml"), (dir / "folder.toml").string() + ": not a regular file");
}

TEST(LoadGameConfig, RelativePathBecomesAbsolute) {
    TempDir dir;
    write_file(dir / "proj/CMakeLists.txt", "");
    write_file(dir / "proj/cfg/game.toml",
               "[game]\nname = \"T\"\nexe = \"bin/g.exe\"\nload_address = \"80010000\"\nentry_pc = \"80010000\"\n"
               "text_size = \"800\"\nstack_base = \"801FFF00\"\n[runtime]\nmemcard_dir = \"cards\"\n"
               "[ravedailer]\nseeds = \"seeds.toml\"\n");
    CwdGuard cwd(dir / "proj/cfg");
    // A bare file name has no parent part; the loader has to take the folder from the working
    // directory.
    const auto cfg = load_game_config("game.toml");
    EXPECT_EQ(cfg.config_path, dir / "proj/cfg/game.toml");
    EXPECT_EQ(cfg.project_root, dir / "proj");
    // Paths resolve against the project root, not the file's folder.
    EXPECT_EQ(cfg.exe_path, dir / "proj/bin/g.exe");
    EXPECT_EQ(cfg.runtime.memcard_dir, (dir / "proj/cards").string());
}

// Each case pairs the address keys given in the file with the header of the executable, followed
// by the four values expected after loading.
struct HeaderCase {
    const char* name;
    const char* keys; // address keys written in [game]
    ExeSpec exe;
    bool write_exe;
    std::uint32_t load, entry, text_size, stack;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class AddressesFromHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(AddressesFromHeader, Fill) {
    const HeaderCase& c = GetParam();
    TempDir dir;
    write_file(dir / ".git", "");
    // When the file is not written, a load that tried to read the header would find nothing; that
    // case gives all four keys.
    if (c.write_exe) config_test::write_bytes(dir / "main.exe", config_test::make_exe(c.exe));
    // [game] comes last so that the case's keys, appended as plain lines, fall into that table.
    write_file(dir / "game.toml",
               std::string("[ravedailer]\nseeds = \"s\"\n[game]\nname = \"T\"\nexe = \"main.exe\"\n") + c.keys);
    const auto cfg = load_game_config(dir / "game.toml");
    EXPECT_EQ(cfg.load_address, c.load);
    EXPECT_EQ(cfg.entry_pc, c.entry);
    EXPECT_EQ(cfg.text_size, c.text_size);
    EXPECT_EQ(cfg.stack_base, c.stack);
}

// The default entry differs from the load address 0x80010000, so mixing the two up would show.
ExeSpec exe_with(std::uint32_t size, std::uint32_t stack, std::uint32_t entry = 0x80010010) {
    ExeSpec s;
    s.size = size;
    s.stack = stack;
    s.entry = entry;
    return s;
}

// A size from the header is rounded up to a multiple of 0x1000: 0x1801 gives 0x2000, 0x800 gives
// 0x1000, and 0x2000 stays. A size in the file is kept as written, such as 0x400, and a written
// "0" counts as given. A header stack of 0 becomes 0x801FFFF0, and the entry 0x90000000 is
// replaced by the load address.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressesFromHeader,
    ::testing::Values(
        HeaderCase{"all_from_header", "", exe_with(0x1801, 0x801FFF00), true, 0x80010000, 0x80010010, 0x2000,
                   0x801FFF00},
        HeaderCase{"size_on_page_stays", "", exe_with(0x2000, 0), true, 0x80010000, 0x80010010, 0x2000, 0x801FFFF0},
        HeaderCase{"given_load_header_entry", "load_address = \"80020000\"\n", exe_with(0x800, 0x801FFF00), true,
                   0x80020000, 0x80010010, 0x1000, 0x801FFF00},
        HeaderCase{"all_given_exe_never_opened",
                   "load_address = \"80010000\"\nentry_pc = \"80010000\"\ntext_size = \"0\"\nstack_base = \"0\"\n",
                   {},
                   false,
                   0x80010000,
                   0x80010000,
                   0,
                   0},
        HeaderCase{"unreadable_header_entry_is_load", "load_address = \"80030000\"\ntext_size = \"400\"\n",
                   exe_with(0x800, 0, 0x90000000), true, 0x80030000, 0x80030000, 0x400, 0x801FFFF0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(HostResolve, JoinsRelativeKeepsAbsolute) {
    TempDir dir;
    using VAVAdadizV4::host_resolve;
    EXPECT_EQ(host_resolve("/proj", "/abs/x"), fs::path("/abs/x"));
    EXPECT_EQ(host_resolve("/proj", "rel/x"), fs::path("/proj/rel/x"));
    // Joining an empty path with the / operator would give "/proj/", which does not compare equal
    // to "/proj", so the empty case needs its own check.
    EXPECT_EQ(host_resolve("/proj", ""), fs::path("/proj"));
    CwdGuard cwd(dir.path());
    EXPECT_EQ(host_resolve("base", "x"), dir / "base/x");
}

// Menus and settings map codes back to preset keys; every key must read
// back to its own code in any letter case, and only "auto" is kept from
// places that refuse automatic resolution.
TEST(ResolutionPresets, EveryKeyReadsBackToItsCode) {
    using VAVAdadizV4::resolution_code_from_text;
    for (const PsxIrPreset& row : k_psx_ir_presets) {
        std::string upper = row.key;
        // The cast to unsigned char is required: toupper is undefined for negative values other
        // than EOF.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        std::int32_t code = 0;
        EXPECT_TRUE(resolution_code_from_text(upper, true, code)) << row.key;
        EXPECT_EQ(code, row.code) << row.key;
        std::int32_t untouched = 12345;
        // With automatic resolution refused, the call must fail for the auto row and succeed for
        // the others.
        EXPECT_EQ(resolution_code_from_text(row.key, false, untouched), row.code != VAVAdadizV4::kResolutionAuto);
    }
    // These two labels pin positions in the table, so inserting a row before index 36 fails here.
    EXPECT_STREQ(k_psx_ir_presets[0].label, "1x (Native)");
    EXPECT_STREQ(k_psx_ir_presets[36].label, "4K");
}

TEST(AspectRatio, RefusalLeavesOutputsAlone) {
    std::int32_t w = 7, h = 5;
    // 99999999999 does not fit in 32 bits, and "16:9x" has a character left over. Both must fail
    // before either output is written.
    EXPECT_FALSE(VAVAdadizV4::parse_aspect_ratio("99999999999:9", w, h));
    EXPECT_FALSE(VAVAdadizV4::parse_aspect_ratio("16:9x", w, h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    // A leading plus sign is accepted.
    EXPECT_TRUE(VAVAdadizV4::parse_aspect_ratio("+16:9", w, h));
    EXPECT_EQ(w, 16);
}
