// Text translation through the real program on the player's path: the program with its
// game.toml, compiled code and a "translations" folder beside it, run headless on the
// translation fixture's disc. The fixture prints the bytes a function received, a RAM label
// after 1,024 calls and the CRC-32 of an image read back from VRAM; with the table they are
// the translation's, with PSX_LANG=jp the game's own.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program_tree.h"
#include "support/running_child.h"
#include "xlate/layout.h"

namespace {

namespace fs = std::filesystem;

const uint16_t kImage[] = {XLF_IMAGE};
// Each pixel of the image replaced by its complement in the low 15 bits.
std::vector<uint16_t> replacement() {
    std::vector<uint16_t> out;
    for (uint16_t p : kImage) out.push_back(static_cast<uint16_t>(~p & 0x7FFF));
    return out;
}

std::string pixels_hex(const std::vector<uint16_t>& px) {
    std::string s;
    char d[5];
    for (uint16_t p : px) {
        std::snprintf(d, sizeof d, "%02x%02x", p & 0xFF, p >> 8);
        s += d;
    }
    return s;
}

// The CRC-32 the fixture prints for these pixels, computed by zlib.
std::string crc_line(const std::vector<uint16_t>& px) {
    std::vector<uint8_t> bytes;
    for (uint16_t p : px) {
        bytes.push_back(static_cast<uint8_t>(p));
        bytes.push_back(static_cast<uint8_t>(p >> 8));
    }
    char line[64];
    std::snprintf(line, sizeof line, "tty: xlate-fixture: image crc %08lx\n",
                  crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
    return line;
}

struct FixtureTree {
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("vavadadiz");
    FixtureTree() {
        const fs::path fixture(VDZ_XLATE_FIXTURE_DIR);
        fs::copy_file(fixture / "game.toml", tree / "vavadadiz.game.toml");
        fs::copy(fixture / "shards", tree / "cache", fs::copy_options::recursive);
        // As installed: the licence marks the folder as the project's.
        tree.write("licenses/vavadadiz-LICENSE", "licence\n");
        const std::vector<uint16_t> src(std::begin(kImage), std::end(kImage));
        tree.write("translations/fixture.toml",
                   "[[entry]]\nsrc_hex = \"82a082a2\"\nen = \"AB\"\n"
                   "[[glyph_label]]\naddr = 0x80100000\nsrc_hex = \"82a482a682a882a981408140\"\nen = \"Go\"\n"
                   "[[vram_patch]]\nx = 512\ny = 256\nw = 4\nh = 2\nsrc_hex = \"" +
                       pixels_hex(src) + "\"\nen_hex = \"" + pixels_hex(replacement()) + "\"\n");
    }
    vdz_test::ChildResult run(std::vector<std::string> env) const {
        env.push_back("VAVADADIZ_NO_FORWARD=1");
        vdz_test::RunningChild child({"env", "-C", tree.root().string(), program.string(), "--headless"}, env);
        EXPECT_TRUE(child.wait_for_error_output("tty: xlate-fixture: done\n")) << child.out() << child.err();
        child.send(SIGINT);
        return child.finish();
    }
};

TEST(TranslationRun, TheTableReplacesTextLabelAndImage) {
    FixtureTree t;
    const vdz_test::ChildResult r = t.run({});
    EXPECT_NE(r.err.find("[xlate] loaded 1 entries + 1 glyph-labels + 1 vram-patches + 0 msg-inplace from 1 "
                         "file(s) in " +
                         (t.tree / "translations").string() + " (lang=en apply=on)\n"),
              std::string::npos)
        << r.err;
    // "AB" in full width: 82 60 82 61, then the NUL.
    EXPECT_NE(r.err.find("tty: xlate-fixture: text 8260826100\n"), std::string::npos) << r.err;
    // "Go" in full width, each code trail byte first, then four full-width spaces.
    EXPECT_NE(r.err.find("tty: xlate-fixture: label 66828f824081408140814081 ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(crc_line(replacement())), std::string::npos) << r.err;
}

TEST(TranslationRun, JapaneseKeepsTheGamesOwn) {
    FixtureTree t;
    const vdz_test::ChildResult r = t.run({"PSX_LANG=jp"});
    EXPECT_NE(r.err.find("(lang=jp apply=off)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: xlate-fixture: text 82a082a200\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: xlate-fixture: label 82a482a682a882a981408140 ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(crc_line(std::vector<uint16_t>(std::begin(kImage), std::end(kImage)))), std::string::npos)
        << r.err;
}

TEST(TranslationRun, AMalformedTableRefusesTheStart) {
    FixtureTree t;
    t.tree.write("translations/zz_broken.toml", "glyph_label = [1]\n");
    vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
                                 {"VAVADADIZ_NO_FORWARD=1"});
    EXPECT_TRUE(child.wait_for_error_output("vavadadiz: start refused (config_unreadable)\n"))
        << child.out() << child.err();
    const vdz_test::ChildResult r = child.finish();
    EXPECT_NE(r.exit_status, 0);
    EXPECT_NE(r.err.find("zz_broken.toml: element 0 of glyph_label is not a table"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("tty: xlate-fixture"), std::string::npos) << r.err;
}

} // namespace
