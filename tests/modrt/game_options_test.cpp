// Persistent game options over real files and guest RAM: loading with bounds and format
// version, the store hook, the exit save and the debug description.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "debug/seams/mods.h"
#include "machine/cpu/sites/game_option_sites.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/mods.h"
#include "modrt/hooks/audio_pacing.h"
#include "modrt/plan/mod_runtime.h"
#include "support/mips_asm.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {
namespace fs = std::filesystem;

// Saved files are compared whole, so any change to this header text or to the order of the fields
// after it fails the save tests.
const std::string kHeader =
    "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\n";

// Each test gets its own directory, so no options file exists until the test or a save writes one.
// The option table and the guest RAM are shared by the process and need the explicit resets below.
struct GameOptions : ::testing::Test {
    vdz_test::TempDir dir;
    std::string path = (dir / "game.options").string();

    void SetUp() override {
        // A save reads field values out of guest RAM, so bytes left by another test would end up
        // in the expected files.
        for (uint32_t a = 0x80040000u; a < 0x80040100u; a += 4) psx_write_word(a, 0);
    }
    void TearDown() override {
        // A null path with zero fields drops the configuration, whose path would otherwise still
        // point into the directory being deleted.
        game_options_configure(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        psx_game_option_set_store_sites(nullptr, 0);
    }
    // bgm: one byte at 0x80040000 bounded 0..2; voice: two bytes at 0x80040010 unbounded.
    void configure() {
        const uint32_t addresses[] = {0x80040000u, 0x80040010u};
        const uint8_t sizes[] = {1, 2};
        const char* names[] = {"bgm", "voice"};
        // The full int32 range stands for no bound on voice.
        const int32_t minimums[] = {0, INT32_MIN};
        const int32_t maximums[] = {2, INT32_MAX};
        game_options_configure(path.c_str(), addresses, sizes, names, minimums, maximums, 2);
    }
    nlohmann::json debug() {
        char buffer[4096];
        // The return value is the length the whole text needs, even when the buffer is too small.
        // A result at or above the buffer size would mean cut text that cannot be parsed.
        const int n = game_options_debug_json(buffer, sizeof buffer);
        EXPECT_LT(n, int(sizeof buffer));
        return nlohmann::json::parse(buffer);
    }
};

// A value outside its bounds is counted as rejected, but a comment, a name in the wrong case or a
// line without '=' is passed over uncounted. With a repeated name the last line wins. "010" is
// above the maximum of 2 whether read as octal 8 or decimal 10.
TEST_F(GameOptions, LoadKeepsBoundedValuesAndRefusesANewerFormat) {
    const struct {
        const char* file;
        bool loaded;
        uint32_t bgm;
        int rejected;
    } cases[] = {
        {"bgm=3\n", false, 0, 1},
        {"bgm=0x2\n", true, 2, 0},
        {"bgm=-1\n", false, 0, 1},
        {"# bgm=1\nBGM=1\nbgm 1\n", false, 0, 0},
        {"format_version=2\nbgm=1\n", false, 0, 0},
        {"format_version=1\nbgm=1\nbgm=2\n", true, 2, 0},
        {"bgm=010\n", false, 0, 1},
    };
    for (const auto& c : cases) {
        vdz_test::write_file(path, c.file);
        // Configuring reads the file again and starts the counts afresh, so each case sees only
        // its own rejections.
        configure();
        const nlohmann::json j = debug();
        EXPECT_EQ(j["fields"][0]["valid"], c.loaded ? 1 : 0) << c.file;
        EXPECT_EQ(j["rejected"], c.rejected) << c.file;
        // The game tries to store 7. The hook answers with the value to store instead: the saved
        // one if it was loaded, otherwise the game's own 7.
        EXPECT_EQ(psx_game_option_store(0x80040000u, 7), c.loaded ? c.bgm : 7u) << c.file;
    }
    vdz_test::write_file(path, "format_version=2\nbgm=1\n");
    configure();
    // A newer format refuses the file as a whole and is counted here, not under "rejected".
    EXPECT_EQ(debug()["version_rejected"], 1);
}

TEST_F(GameOptions, StoreHookMatchesEverySegmentOfTheAddress) {
    // 513 is 0x0201, which needs both bytes of the field, so a one-byte load would give 1. The two
    // matching stores below both get 513: the first does not use the saved value up.
    vdz_test::write_file(path, "voice=513\n");
    configure();
    EXPECT_EQ(psx_game_option_store(0xA0040010u, 1), 513u);
    EXPECT_EQ(psx_game_option_store(0x00040010u, 1), 513u);
    EXPECT_EQ(psx_game_option_store(0x80040014u, 1), 1u) << "another address";
    EXPECT_EQ(psx_game_option_store(0x80040000u, 1), 1u) << "bgm was not in the file";
}

TEST_F(GameOptions, SaveWritesRamAndKeepsValuesTheGameNeverStored) {
    configure();
    game_options_save_now();
    EXPECT_FALSE(fs::exists(path)) << "all zero and no file: nothing written";

    // The guest is little-endian: 0x34 then 0x12 make 0x1234, which is 4660. One nonzero field is
    // enough to write the file, and bgm is then listed with its 0.
    psx_write_byte(0x80040010u, 0x34);
    psx_write_byte(0x80040011u, 0x12);
    game_options_save_now();
    EXPECT_EQ(vdz_test::read_file(path), kHeader + "bgm=0\nvoice=4660\n");

    // A run that ends before the game stores bgm keeps the saved 2, not RAM's 0.
    vdz_test::write_file(path, "bgm=2\nvoice=9\n");
    configure();
    // This marks voice as stored by the game but writes nothing to RAM. The save therefore reads
    // voice from RAM, still 4660, and ignores both the 9 in the file and the 9 passed here.
    psx_game_option_store(0x80040010u, 9);
    game_options_save_now();
    EXPECT_EQ(vdz_test::read_file(path), kHeader + "bgm=2\nvoice=4660\n");
}

TEST_F(GameOptions, ThirtyThreeFieldsKeepThirtyTwo) {
    std::vector<uint32_t> addresses;
    std::vector<uint8_t> sizes(33, 1);
    std::vector<std::string> names;
    std::vector<const char*> name_ptrs;
    for (int i = 0; i < 33; ++i) {
        addresses.push_back(0x80040000u + uint32_t(i));
        names.push_back("o" + std::to_string(i));
    }
    // The pointers are taken only once names is complete. Growing the vector can move its strings,
    // which would leave earlier c_str() results dangling.
    for (const auto& n : names) name_ptrs.push_back(n.c_str());
    game_options_configure(path.c_str(), addresses.data(), sizes.data(), name_ptrs.data(), nullptr, nullptr, 33);
    EXPECT_EQ(debug()["count"], 32);
    // Field o32 gets a nonzero value so that its absence from the file can only come from the
    // limit. The write to o0 below makes sure a file is written at all, since zeros alone write
    // none.
    psx_write_byte(0x80040020u, 5); // the 33rd
    psx_write_byte(0x80040000u, 1);
    game_options_save_now();
    const std::string saved = vdz_test::read_file(path);
    EXPECT_NE(saved.find("o31=0\n"), std::string::npos);
    EXPECT_EQ(saved.find("o32="), std::string::npos);
}

// The quotes and the tab in the name have to be escaped, or the JSON parser throws before any
// check is made.
TEST_F(GameOptions, DebugTextParsesWhateverTheNames) {
    const std::string odd_path = (dir / "a\"b\\c.options").string();
    const uint32_t addresses[] = {0x80040000u};
    const uint8_t sizes[] = {1};
    const char* names[] = {"say \"hi\"\t"};
    game_options_configure(odd_path.c_str(), addresses, sizes, names, nullptr, nullptr, 1);
    const nlohmann::json j = debug();
    EXPECT_EQ(j["fields"][0]["name"], "say \"hi\"\t");
    EXPECT_EQ(j["fields"][0]["addr"], "0x80040000");
    EXPECT_EQ(j["path"], (dir / "a\"b/c.options").string()) << "backslashes become slashes";
    EXPECT_EQ(j["format_version"], 1);
    // Forty bytes cannot hold the text, and the call reports the larger size it needs so that a
    // caller can retry with enough room.
    char small[40];
    const int needed = game_options_debug_json(small, sizeof small);
    EXPECT_GT(needed, int(sizeof small));
}

TEST_F(GameOptions, TheInterpreterHandsTheSavedValueToTheGamesStore) {
    vdz_test::write_file(path, "bgm=2\nvoice=700\n");
    configure();
    const uint32_t code = 0x80050000u;
    // The guest stores r8 as the bgm byte, as the voice halfword and as a byte at offset 1, then
    // returns. The final 0 is a NOP in the delay slot of JR.
    const uint32_t words[] = {mips::sb(8, 0, 9), mips::sh(8, 0x10, 9), mips::sb(8, 1, 9), mips::jr(31), 0};
    // Only the first two stores are listed as option sites. The third stays an ordinary store and
    // must write the game's own 1.
    const uint32_t sites[] = {code, code + 4};
    // A guest function run by the dirty-RAM dispatch, by the full interpreter and decoded.
    for (const bool decoded : {false, true}) {
        CPUState cpu{};
        vdz_test::reset_machine(&cpu);
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
        psx::predecode_set_enabled(decoded);
        // Clearing the fields on each pass keeps the first pass's results from satisfying the
        // second. The options are configured once before the loop, so both passes are served from
        // the same load.
        for (uint32_t a = 0x80040000u; a < 0x80040020u; a += 4) psx_write_word(a, 0);
        for (uint32_t i = 0; i < 5; ++i) psx_write_word(code + 4 * i, words[i]);
        dirty_ram_mark_executable_range(code, sizeof words);
        psx_game_option_set_store_sites(sites, 2);
        cpu.gpr[8] = 1; // the game's default
        cpu.gpr[9] = 0x80040000u;
        cpu.gpr[31] = vdz_test::kGuestReturnAddress;
        // The statistic runs on across passes, so only its growth during this dispatch tells
        // whether the decoded path was taken.
        const uint64_t fast_before = psx::predecode_stats().fast;
        ASSERT_EQ(dirty_ram_dispatch(&cpu, code, vdz_test::kGuestReturnAddress), 1);
        EXPECT_EQ(psx::predecode_stats().fast > fast_before, decoded) << "the path taken";
        EXPECT_EQ(psx_read_byte(0x80040000u), 2u) << "the saved bgm; decoded " << decoded;
        EXPECT_EQ(psx_read_half(0x80040010u), 700u) << "the saved voice; decoded " << decoded;
        EXPECT_EQ(psx_read_byte(0x80040001u), 1u) << "a store outside the sites; decoded " << decoded;
    }
    // The switch is global, so it is set back on for the tests that follow.
    psx::predecode_set_enabled(true);
}

// While on, the target is exactly 80, neither a cap nor a floor: 250 comes down to it and 20 goes
// up to it. While off, the requested value passes through. The setting is global, so the test sets
// it first and leaves it off.
TEST(AudioSync, TargetIsEightyWhileOn) {
    psx_audio_sync_set_enabled(0);
    EXPECT_EQ(psx_audio_sync_target(250), 250);
    psx_audio_sync_set_enabled(1);
    EXPECT_EQ(psx_audio_sync_target(250), 80);
    EXPECT_EQ(psx_audio_sync_target(20), 80);
    psx_audio_sync_set_enabled(0);
}

} // namespace
