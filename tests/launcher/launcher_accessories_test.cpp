// Memory cards, Transfer Paks, battery saves, MSU-1, the solar sensor and the small
// toggles of the accessory panels. New cards are inspected through start-up's own card
// callback; full and read-only targets are made real in a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/handover/launcher_bios_and_card_callbacks.h"
#include "launcher_fixtures.h"
#include "support/temp_dir.h"
#include "write_limit_child.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// Returns bare names in a set, so the listing order does not matter and comparing with the exact
// set also reveals leftover temporary files.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Runs body in a child that cannot write into read_only_dir: as root a child drops to an
// unprivileged user (root writes anywhere), otherwise the folder's mode is enough. The
// child's result, or -1.
int run_without_write_access(const fs::path& top, const fs::path& read_only_dir, const std::function<int()>& body) {
    // Opens the outer folder for reading and passing through, so that a child running as another
    // user can reach the file it is to read and the folder it is to fail in.
    fs::permissions(top, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    // Takes write permission from the owner as well, which is what stops a child that was never
    // root.
    fs::permissions(read_only_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Group before user: once the user is changed, the right to change the group is gone. 254
        // cannot be confused with the 0 or 1 the bodies here return.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(254);
        _exit(body() & 0xFF);
    }
    int status = 0;
    const bool exited = waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    // Restored before the result is handed back, so the parent can write there in its next steps
    // and the folder can be removed.
    fs::permissions(read_only_dir, fs::perms::owner_all);
    return exited ? WEXITSTATUS(status) : -1;
}

// The callback is a plain function with no room for a context pointer, so the count is kept in a
// global and a test sets it to 0 before use.
int g_inspections = 0;
// Blocks 1, 3 and 15 are used.
int three_blocks(const char*, OstrelLauncherCMemcard* card) {
    ++g_inspections;
    card->formatted = 1;
    // The array counts from 0, so blocks 1, 3 and 15 are entries 0, 2 and 14.
    card->block_used[0] = card->block_used[2] = card->block_used[14] = 1;
    return 1;
}

// Tests fill g_.d first and then call model(), which builds a model from it. m_ is declared last,
// so it is destroyed before the game data and the folder it was set up with.
class Accessories : public ::testing::Test {
  protected:
    // A second call replaces the earlier model, so a pointer from the first call must not be used
    // after it.
    LauncherModel* model(const char* system = nullptr) {
        g_.d.system_name = system;
        m_ = new_model();
        launcher_model_init(m_.get(), nullptr, g_.get(), "");
        return m_.get();
    }
    vdz_test::TempDir dir_;
    GameInfo g_;
    std::unique_ptr<LauncherModel> m_;
};

TEST_F(Accessories, ANewCardIsFormattedAndInspectedEmpty) {
    g_.d.inspect_memcard = ae_memcard_inspect;
    LauncherModel* m = model("PLAYSTATION");
    const std::string card = (dir_ / "card2.mcd").string();
    ASSERT_TRUE(launcher_model_new_memcard(m, 1, card.c_str()));
    // 131072 bytes are 16 blocks of 8192, the size of a PlayStation memory card; the first block
    // begins with the letters MC.
    EXPECT_EQ(fs::file_size(card), 131072u);
    EXPECT_EQ(vdz_test::read_file(card).substr(0, 2), "MC");
    EXPECT_STREQ(m->settings.memcard_path[1], card.c_str());
    EXPECT_TRUE(m->memcard_inspected[1]);
    EXPECT_TRUE(m->memcard_readable[1]);
    EXPECT_TRUE(m->memcard_fresh[1]);
    // The new card was read back and is known to be empty, which differs from the answer for a
    // card that was never inspected only in the flags checked above.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 1), 0);
    EXPECT_FALSE(launcher_model_new_memcard(m, 0, card.c_str())) << "an existing file is never replaced";
    EXPECT_FALSE(launcher_model_new_memcard(m, 0, (dir_ / "missing" / "card.mcd").c_str()));
    // Neither refused call may leave its path in the slot, or the game would start with a card
    // that was not made.
    EXPECT_STREQ(m->settings.memcard_path[0], "");
}

TEST_F(Accessories, UsedBlocksOfACard) {
    g_inspections = 0;
    g_.d.inspect_memcard = three_blocks;
    LauncherModel* m = model("PLAYSTATION");
    EXPECT_EQ(g_inspections, 0) << "no card path, nothing to inspect";
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 0), 0) << "the host can inspect cards";
    launcher_model_set_memcard_path(m, 0, "/cards/one.mcd");
    // Setting the path inspects the card at once; no screen has to ask for it first.
    EXPECT_EQ(g_inspections, 1);
    // The result is a bit mask, not a count: entries 0, 2 and 14 give 1 + 4 + 0x4000 = 0x4005.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 0), 0x4005);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 2), 0);
    // The setting is a number in which a value above 0 means inserted. Comparing the sign lets the
    // test work from whatever the default is.
    const bool inserted = m->settings.memcard_inserted[0] > 0;
    launcher_model_toggle_memcard(m, 0);
    EXPECT_EQ(m->settings.memcard_inserted[0] > 0, !inserted);
    launcher_model_toggle_memcard(m, 0);
    EXPECT_EQ(m->settings.memcard_inserted[0] > 0, inserted);

    // Without any way to read a card the screens show their two sample cards.
    g_.d.inspect_memcard = nullptr;
    // The callback was removed from the game data, so a new model is set up for it. As masks, 37
    // is 32 + 4 + 1, three used blocks, and 9 is 8 + 1, two.
    m = model("PLAYSTATION");
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 0), 37);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 1), 9);
}

TEST_F(Accessories, ClearingABatterySaveKeepsOnlyItsCopy) {
    const std::string save = (dir_ / "game.srm").string();
    vdz_test::write_file(save, "progress");
    g_.d.battery_save_path = save.c_str();
    LauncherModel* m = model();
    EXPECT_TRUE(launcher_model_clear_sram(m));
    // The save itself is gone and its text lives on under the added .bak, so clearing can be
    // undone by hand.
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"game.srm.bak"});
    EXPECT_EQ(vdz_test::read_file(save + ".bak"), "progress");
}

TEST_F(Accessories, ImportingABatterySave) {
    const fs::path saves = dir_ / "saves";
    fs::create_directory(saves);
    const std::string save = (saves / "game.srm").string();
    const std::string source = (dir_ / "other.srm").string();
    vdz_test::write_file(save, "old progress");
    // 65536 bytes, well above the limit of 4096 used below, while the old save of 12 bytes fits
    // under it.
    vdz_test::write_file(source, std::string(64 * 1024, 'N'));
    g_.d.battery_save_path = save.c_str();
    LauncherModel* m = model();

    // A disk that fills up mid-copy.
    const int full = launcher_test::run_with_file_size_limit(
        4096, [&] { return launcher_model_import_sram(m, source.c_str()) ? 1 : 0; });
    // The 12-byte backup can be written in full before the large copy runs into the limit. That is
    // why game.srm.bak is there although the import failed.
    EXPECT_EQ(full, 0) << "the import says it failed";
    EXPECT_EQ(vdz_test::read_file(save), "old progress");
    EXPECT_EQ(names_in(saves), (std::set<std::string>{"game.srm", "game.srm.bak"})) << "no temporary file is left";

    // A folder the program may not write.
    fs::remove(save + ".bak");
    const int read_only =
        run_without_write_access(dir_.path(), saves, [&] { return launcher_model_import_sram(m, source.c_str()) ? 1 : 0; });
    // 0 is the body's own answer. -1 or 254 would mean that the import was never tried.
    EXPECT_EQ(read_only, 0);
    EXPECT_EQ(vdz_test::read_file(save), "old progress");
    EXPECT_EQ(names_in(saves), std::set<std::string>{"game.srm"});

    // A source that does not exist is refused while the current save keeps its text.
    EXPECT_FALSE(launcher_model_import_sram(m, (dir_ / "missing.srm").c_str()));
    EXPECT_EQ(vdz_test::read_file(save), "old progress");

    ASSERT_TRUE(launcher_model_import_sram(m, source.c_str()));
    EXPECT_EQ(vdz_test::read_file(save), std::string(64 * 1024, 'N'));
    // A successful import keeps the replaced save as the backup, so the old progress is not lost.
    EXPECT_EQ(vdz_test::read_file(save + ".bak"), "old progress");
}

TEST(Msu1, TheTargetPath) {
    // The new part goes before the last dot of the file name. A dot in a folder name does not
    // count, so /roms.d/game gets it at the end, and game.v1.smc keeps its v1.
    struct Case {
        const char* rom;
        const char* target;
    } cases[] = {
        {"/roms/game.sfc", "/roms/game.msu1.sfc"},
        {"/roms/game", "/roms/game.msu1"},
        {"/roms.d/game", "/roms.d/game.msu1"},
        {"game.v1.smc", "game.v1.msu1.smc"},
    };
    for (const Case& c : cases) {
        char out[600];
        ASSERT_TRUE(lm_msu1_target_path(c.rom, out, sizeof out)) << c.rom;
        EXPECT_STREQ(out, c.target);
    }
    char out[600];
    // The input is 1 + 594 + 4 = 599 characters and the target needs 5 more, 604. With its closing
    // zero that does not fit into 600 bytes, and the function must refuse rather than return a cut
    // path.
    const std::string long_rom = "/" + std::string(594, 'r') + ".sfc";
    EXPECT_FALSE(lm_msu1_target_path(long_rom.c_str(), out, sizeof out)) << "599 characters at most";
}

TEST_F(Accessories, TheMsu1PatchMakesANewRomAndLoadsIt) {
    std::string rom(32, 'R');
    const std::string rom_path = (dir_ / "game.sfc").string(), patch_path = (dir_ / "msu1.ips").string();
    vdz_test::write_file(rom_path, rom);
    // An IPS patch: the word PATCH, a 3-byte offset of 4, a 2-byte length of 2, the two new bytes,
    // then EOF. The explicit length 5 is needed because the record starts with zero bytes, at
    // which a plain literal would end.
    vdz_test::write_file(patch_path, std::string("PATCH") + std::string("\x00\x00\x04\x00\x02", 5) + "MS" + "EOF");
    g_.d.msu1_offered = 1;
    g_.d.msu1_rom = patch_path.c_str();
    // Computed over the same 32 bytes that were written to disk, so the checksum in the game data
    // agrees with the ROM file.
    g_.d.rom_crc32 = (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(rom.data()), (uInt)rom.size());
    g_.d.rom_crc32_present = 1;
    m_ = new_model();
    // Set up by hand instead of through model(), because that helper passes an empty ROM path and
    // the patch needs a real one.
    launcher_model_init(m_.get(), nullptr, g_.get(), rom_path.c_str());
    LauncherModel* m = m_.get();
    ASSERT_TRUE(m->msu1_patch_pending);
    ASSERT_TRUE(launcher_model_apply_msu1_patch(m));
    // The expected ROM is made by applying the record by hand: bytes 4 and 5 change and the length
    // stays 32.
    rom.replace(4, 2, "MS");
    EXPECT_EQ(vdz_test::read_file(dir_ / "game.msu1.sfc"), rom);
    // The model moves on to the patched file, so a later launch uses it and not the ROM it was
    // made from.
    EXPECT_EQ(std::string(m->rom_path), (dir_ / "game.msu1.sfc").string());
    EXPECT_FALSE(m->msu1_patch_pending);
    EXPECT_TRUE(m->msu1_patch_skipped);
    EXPECT_FALSE(launcher_model_apply_msu1_patch(m)) << "nothing pending";
}

TEST_F(Accessories, TransferPakPorts) {
    // limit is the game's pak limit and ports the expected result. The N64 row gives 4 despite a
    // limit of 2, while the SNES row follows its limit of 1. On PS1 the multitap decides for four
    // players, 2 ports without it and 4 with it, and eight players with it still give 4.
    struct Case {
        const char* name;
        const char* system;
        int players, limit;
        bool multitap;
        int ports;
    } cases[] = {
        {"N64: ports free of the pak limit", "NINTENDO 64", 4, 2, false, 4},
        {"SNES: the pak limit", nullptr, 2, 1, false, 1},
        {"PS1 of four players, no multitap", "PLAYSTATION", 4, 4, false, 2},
        {"PS1 of four players with the multitap", "PLAYSTATION", 4, 4, true, 4},
        {"PS1 of eight players", "PLAYSTATION", 8, 4, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_.d.max_players = c.players;
        g_.d.pak_limit = c.limit;
        LauncherModel* m = model(c.system);
        // The multitap is a setting of the model, not game data, so it can be set only once the
        // model exists.
        m->settings.multitap_on = c.multitap;
        EXPECT_EQ(launcher_model_pak_ports(m), c.ports);
    }
}

int g_pak_calls = 0;
std::string g_pak_save;
// Records the save path it was given. A null becomes "(none)", since a std::string cannot be built
// from null, and the test can then tell a missing save from an empty path. The output is cut to
// the caller's size.
int pak_fake(const char* rom, const char* save, char* out, int out_size) {
    ++g_pak_calls;
    g_pak_save = save ? save : "(none)";
    std::snprintf(out, (size_t)out_size, "cart %s", rom);
    return 1;
}

TEST_F(Accessories, ATransferPakIsInsertedAndInspected) {
    g_.d.max_players = 4;
    g_.d.pak_inspect = pak_fake;
    g_pak_calls = 0;
    LauncherModel* m = model("NINTENDO 64");
    // Choosing a ROM does three things at once: it switches the port on, runs the inspection and
    // keeps its text. No save has been chosen yet, so the callback gets null for it.
    launcher_model_set_tpak_rom(m, 1, "/carts/red.gb");
    EXPECT_EQ(m->settings.tpak_enabled[1], 1);
    EXPECT_TRUE(m->pak_inspected[1]);
    EXPECT_STREQ(m->pak_results[1], "cart /carts/red.gb");
    EXPECT_EQ(g_pak_save, "(none)");
    launcher_model_set_tpak_save(m, 1, "/carts/red.sav");
    // g_pak_save changes only inside the callback, so this value proves that choosing a save
    // inspected the pak again.
    EXPECT_EQ(g_pak_save, "/carts/red.sav");
    launcher_model_toggle_tpak(m, 1);
    // Off is stored as -1 and not as 0, so code that tests the raw number for zero would take a
    // switched-off pak for one that is on.
    EXPECT_EQ(m->settings.tpak_enabled[1], -1);
    EXPECT_FALSE(launcher_model_tpak_enabled(m, 1));
    launcher_model_toggle_tpak(m, 1);
    EXPECT_TRUE(launcher_model_tpak_enabled(m, 1));
    launcher_model_clear_tpak(m, 1);
    EXPECT_STREQ(m->settings.tpak_rom_path[1], "");
    EXPECT_FALSE(m->pak_inspected[1]);
    // Remembers the count because earlier steps have already called the callback; what matters is
    // that it does not grow.
    const int calls = g_pak_calls;
    // Ports count from 0, so 4 is one past the last and must be ignored without an inspection.
    launcher_model_set_tpak_rom(m, 4, "/carts/blue.gb");
    EXPECT_EQ(g_pak_calls, calls) << "no fifth port";
}

TEST_F(Accessories, SolarSettingsAndToggles) {
    // These flags say what the game offers. The HD pack is left out on purpose of this list, so
    // its toggle further down has to do nothing.
    g_.d.solar_offered = 1;
    g_.d.integer_scale_offered = 1;
    g_.d.zapper_offered = 1;
    g_.d.bindings_in_settings = 1;
    LauncherModel* m = model("GAME BOY ADVANCE");
    // Blanks and tabs are cut from both ends, then the text is limited to 15 characters:
    // 12345-67890123456 loses its last two digits.
    launcher_model_set_solar_zip(m, " \t12345-67890123456 ");
    EXPECT_STREQ(m->settings.solar_zip, "12345-678901234");
    launcher_model_set_solar_country(m, "\tUS  ");
    EXPECT_STREQ(m->settings.solar_country, "US");
    // Out-of-range numbers are brought to a permitted value instead of being refused: 9 becomes 8,
    // a full sun of 100 becomes 300, and source 5 becomes 1.
    launcher_model_set_solar_manual_step(m, 9);
    EXPECT_EQ(m->settings.solar_manual_step, 8);
    launcher_model_set_solar_full_sun(m, 100);
    EXPECT_EQ(m->settings.solar_full_sun, 300);
    launcher_model_set_solar_source(m, 5);
    EXPECT_EQ(m->settings.solar_source, 1);
    launcher_model_toggle_integer_scale(m);
    EXPECT_EQ(m->settings.integer_scale, 1);
    launcher_model_toggle_hdpack(m);
    EXPECT_EQ(m->settings.hd_pack_enabled, 0) << "not offered";
    // With no device chosen the label is a fixed text, so the screen has something to show for an
    // empty setting.
    EXPECT_STREQ(launcher_model_audio_device_label(m), "(system default)");
    launcher_model_set_audio_device(m, "USB Audio");
    EXPECT_STREQ(launcher_model_audio_device_label(m), "USB Audio");
    m->settings.zapper_mouse = 0; // 0 or more reads as on
    launcher_model_toggle_zapper_mouse(m);
    // Since 0 reads as on, the first toggle must switch off, and it writes -1. The next one writes
    // 1, so the setting does not come back to 0.
    EXPECT_EQ(m->settings.zapper_mouse, -1);
    launcher_model_toggle_zapper_mouse(m);
    EXPECT_EQ(m->settings.zapper_mouse, 1);
}

} // namespace
