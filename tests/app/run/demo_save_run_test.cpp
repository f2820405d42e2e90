// The demo's save through the real program on the player's path (the program with its
// configuration and compiled code beside it, no BIOS chosen, headless): the first run
// writes the save to card1.mcd in the card folder through the BIOS's card calls, the next
// run reads it back and counts on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo/demo_layout.h"
#include "player_tree.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

uint32_t word_at(const std::vector<uint8_t>& v, size_t at) {
    return v[at] | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// The save's directory entry and the run count in the third frame of its block.
void expect_save(const fs::path& card_path, uint32_t runs) {
    const std::vector<uint8_t> card = vdz_test::read_bytes(card_path);
    ASSERT_EQ(card.size(), 131072u) << card_path;
    const uint8_t* dir = &card[128 * DEMO_CARD_DIR_FRAME];
    EXPECT_EQ(dir[0], 0x51);
    EXPECT_EQ(word_at(card, 128 * DEMO_CARD_DIR_FRAME + 4), 8192u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dir + 10)), DEMO_SAVE_NAME);
    EXPECT_EQ(card[128 * DEMO_CARD_BLOCK_FRAME], 'S');
    EXPECT_EQ(card[128 * DEMO_CARD_BLOCK_FRAME + 1], 'C');
    EXPECT_EQ(word_at(card, 128 * (DEMO_CARD_BLOCK_FRAME + 2)), runs);
}

TEST(DemoSaveRun, TheSaveLandsOnCard1AndTheNextRunReadsItBack) {
    PlayerTree t;
    const fs::path card = t.tree / "card1.mcd";
    const vdz_test::ChildResult first = t.run_until("tty: demo: card 1 save written: run 1\n");
    EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
    EXPECT_NE(first.err.find("tty: demo: no save on card 1 yet\n"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("tty: demo: card 1 holds " DEMO_SAVE_NAME ", 8192 bytes\n"), std::string::npos)
        << first.err;
    expect_save(card, 1);

    const vdz_test::ChildResult second = t.run_until("tty: demo: card 1 save written: run 2\n");
    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_NE(second.err.find("tty: demo: card 1 save read back: run 1\n"), std::string::npos) << second.err;
    expect_save(card, 2);
}

} // namespace
