// The memory card on the serial port against its documented protocol: 0x81 addresses the
// card; 'R' reads a frame (FLAG, 5A 5D, the address echoed, 5C 5D, the frame, its checksum
// and 'G'), 'W' writes one, 'S' identifies the card. The checksum is the XOR of the two
// address bytes and the 128 data bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "devices/memcard/memcard.h"
#include "sio_harness.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace sio_test;

// The answers a card gives to a whole command: every byte acknowledged but the last.
std::string card_answers(const std::vector<uint8_t>& rx) {
    std::string out;
    for (size_t i = 0; i < rx.size(); ++i) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%s%02X%s", i ? " " : "", rx[i], i + 1 < rx.size() ? "+" : "");
        out += cell;
    }
    return out;
}

std::vector<uint8_t> read_command(uint8_t hi, uint8_t lo) {
    std::vector<uint8_t> b = {0x81, 'R', 0x00, 0x00, hi, lo, 0x00, 0x00, 0x00, 0x00};
    b.insert(b.end(), 128 + 2, 0x00);
    return b;
}

std::vector<uint8_t> write_command(uint8_t hi, uint8_t lo, const std::vector<uint8_t>& data, uint8_t checksum) {
    std::vector<uint8_t> b = {0x81, 'W', 0x00, 0x00, hi, lo};
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(checksum);
    b.insert(b.end(), {0x00, 0x00, 0x00});
    return b;
}

// What the card answers to a write: FLAG, 5A 5D, 00 and the high address byte, the low
// byte while the first data byte goes in, zeros, then 5C 5D and the end status.
std::vector<uint8_t> write_answers(uint8_t flag, uint8_t hi, uint8_t lo, uint8_t status) {
    std::vector<uint8_t> rx = {0xFF, flag, 0x5A, 0x5D, 0x00, hi, lo};
    rx.insert(rx.end(), 127 + 1, 0x00);
    rx.insert(rx.end(), {0x5C, 0x5D, status});
    return rx;
}

std::vector<uint8_t> identify_answers(uint8_t flag) { return {0xFF, flag, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}; }
const std::vector<uint8_t> kIdentify = {0x81, 'S', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

bool has_temporary_files(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) return true;
    return false;
}

class SioCard : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
        power_on_port();
    }
    void TearDown() override {
        deselect();
        memcard_rebind_path(0, nullptr);
        memcard_rebind_path(1, nullptr);
    }
    std::string exchange(int slot, const std::vector<uint8_t>& bytes) {
        select(slot);
        std::string t = transcript(bytes);
        deselect();
        return t;
    }
    fs::path card1() const { return tmp / "card1.mcd"; }
    vdz_test::TempDir tmp;
};

TEST_F(SioCard, ReadingSectorZeroOfABlankCard) {
    std::vector<uint8_t> rx = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x00};
    std::vector<uint8_t> frame(128, 0x00);
    frame[0] = 'M';
    frame[1] = 'C';
    frame[127] = 0x0E; // 'M' ^ 'C'
    rx.insert(rx.end(), frame.begin(), frame.end());
    rx.push_back(0x00); // 0x00 ^ 0x00 ^ (0x4D ^ 0x43 ^ 0x0E) = 0
    rx.push_back('G');
    EXPECT_EQ(exchange(0, read_command(0x00, 0x00)), card_answers(rx));
    EXPECT_EQ(sio_get_mc_read_done(), 1u);
}

TEST_F(SioCard, ReadingPastTheLastFrameGivesFFAndNoG) {
    std::vector<uint8_t> rx = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x04, 0x00};
    rx.insert(rx.end(), 128, 0xFF);
    rx.push_back(0x04); // 0x04 ^ 0x00, the 0xFF bytes cancel in pairs
    rx.push_back(0xFF);
    EXPECT_EQ(exchange(0, read_command(0x04, 0x00)), card_answers(rx));
}

TEST_F(SioCard, IdentifyAnswersTheCardsSize) {
    EXPECT_EQ(exchange(0, kIdentify), card_answers(identify_answers(0x08)));
}

TEST_F(SioCard, GoodWriteReachesTheFileByRenameAndClearsFlagOnThatSlotOnly) {
    const std::vector<uint8_t> before = vdz_test::read_bytes(card1());
    const std::vector<uint8_t> data(128, 0xAA); // 128 equal bytes cancel: checksum 0x01 ^ 0x23
    EXPECT_EQ(exchange(0, write_command(0x01, 0x23, data, 0x22)), card_answers(write_answers(0x08, 0x01, 0x23, 'G')));

    std::vector<uint8_t> expected = before;
    std::fill(expected.begin() + 0x123 * 128, expected.begin() + 0x124 * 128, 0xAA);
    EXPECT_EQ(vdz_test::read_bytes(card1()), expected);
    EXPECT_FALSE(has_temporary_files(tmp.path()));

    EXPECT_EQ(exchange(0, kIdentify), card_answers(identify_answers(0x00)));
    EXPECT_EQ(exchange(1, kIdentify), card_answers(identify_answers(0x08)));

    std::vector<uint8_t> rx = {0xFF, 0x00, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x01, 0x23};
    rx.insert(rx.end(), data.begin(), data.end());
    rx.insert(rx.end(), {0x22, 'G'});
    EXPECT_EQ(exchange(0, read_command(0x01, 0x23)), card_answers(rx));
}

TEST_F(SioCard, WrongChecksumAnswersNAndChangesNothing) {
    const std::vector<uint8_t> before = vdz_test::read_bytes(card1());
    const std::vector<uint8_t> data(128, 0xAA);
    EXPECT_EQ(exchange(0, write_command(0x01, 0x23, data, 0x23)), card_answers(write_answers(0x08, 0x01, 0x23, 'N')));
    EXPECT_EQ(vdz_test::read_bytes(card1()), before);
    uint8_t frame[128];
    ASSERT_EQ(memcard_read_sector(0, 0x123, frame), 0);
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 128), std::vector<uint8_t>(128, 0xFF)) << "the image is untouched";
}

TEST_F(SioCard, EmptySlotNeverAcknowledges) {
    memcard_rebind_path(1, nullptr);
    EXPECT_EQ(exchange(1, {0x81, 'R', 0x00}), "FF FF FF");
}

TEST_F(SioCard, UnknownCommandEndsTheTransaction) { EXPECT_EQ(exchange(0, {0x81, 0x00, 0x00}), "FF+ FF FF"); }

// A full disk (here: a file size limit) fails the write-back: the card answers 'N', the
// file keeps its old contents, no temporary file stays, and the frame waits in memory
// for the next flush.
TEST_F(SioCard, FailedWriteBackAnswersNAndKeepsTheOldFile) {
    const std::vector<uint8_t> before = vdz_test::read_bytes(card1());
    const std::vector<uint8_t> data(128, 0x5C);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string t = exchange(0, write_command(0x00, 0x45, data, 0x45));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(t, card_answers(write_answers(0x08, 0x00, 0x45, 'N')));
    EXPECT_EQ(memcard_last_flush_result(0), -1);
    EXPECT_EQ(vdz_test::read_bytes(card1()), before);
    EXPECT_FALSE(has_temporary_files(tmp.path()));

    memcard_flush_all();
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    const std::vector<uint8_t> after = vdz_test::read_bytes(card1());
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 0x45 * 128, after.begin() + 0x46 * 128), data);
}

TEST_F(SioCard, ReadOnlyFolderFailsTheWriteBack) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::vector<uint8_t> before = vdz_test::read_bytes(card1());
    fs::permissions(tmp.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const std::string t = exchange(0, write_command(0x00, 0x45, std::vector<uint8_t>(128, 0x11), 0x45));
    fs::permissions(tmp.path(), fs::perms::owner_all);
    EXPECT_EQ(t, card_answers(write_answers(0x08, 0x00, 0x45, 'N')));
    EXPECT_EQ(memcard_last_flush_result(0), -1);
    EXPECT_EQ(vdz_test::read_bytes(card1()), before);
    EXPECT_FALSE(has_temporary_files(tmp.path()));
}

// The source card model: the card echoes the previous data byte while a frame goes in,
// refuses 'S', writes only a good frame and then waits for the deselect.
TEST_F(SioCard, SourceCardModel) {
    setenv("PSX_INPUT_ROUTE_CARD_MODEL", "nymashock-2.8", 1);
    power_on_port();
    unsetenv("PSX_INPUT_ROUTE_CARD_MODEL");
    EXPECT_EQ(exchange(0, {0x81, 'S', 0x00}), "FF+ 08 FF");

    const std::vector<uint8_t> data(128, 0xAA);
    std::vector<uint8_t> rx = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x01, 0x23};
    rx.insert(rx.end(), 127, 0xAA); // the previous data byte
    rx.insert(rx.end(), {0xAA, 0x5C, 0x5D, 'G'});
    std::vector<uint8_t> bytes = write_command(0x01, 0x23, data, 0x22);
    bytes.push_back(0x81); // no new command after the end status
    EXPECT_EQ(exchange(0, bytes), card_answers(rx) + " FF");
    EXPECT_EQ(vdz_test::read_bytes(card1())[0x123 * 128], 0xAA);
    EXPECT_EQ(exchange(0, read_command(0x01, 0x23)).substr(0, 6), "FF+ 00") << "FLAG cleared by the good write";
    psx::env::reset_all();
}

// After one command the same selection may start another with 0x81; anything else
// leaves the card and reaches nobody.
TEST_F(SioCard, SecondCommandInTheSameSelection) {
    select(0);
    std::vector<uint8_t> both = kIdentify;
    both.insert(both.end(), kIdentify.begin(), kIdentify.end());
    const std::string once = card_answers(identify_answers(0x08));
    EXPECT_EQ(transcript(both), once + " " + once);
    EXPECT_EQ(transcript({0x00, 0x81}), "FF FF+") << "0x00 gives up the card; a fresh 0x81 selects it again";
    deselect();
    EXPECT_FALSE(sio_card_protocol_active()) << "deselect ends every transaction";
}

} // namespace
