// The serial port's state section: its sizes worked out by hand from the field layout,
// the older layouts it still accepts, the model-dependent extension and trailer, a busy
// port carried through a reset, and refused sections that must leave the port untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/sio/sio_snapshot.h"
#include "devices/memcard/memcard.h"
#include "sio_harness.h"
#include "support/temp_dir.h"

namespace {

using namespace sio_test;
using Bytes = std::vector<uint8_t>;

Bytes full_section() {
    Bytes b(sio_snapshot_bytes());
    EXPECT_EQ(sio_snapshot_write(b.data()), 1);
    return b;
}

Bytes replay_section() {
    Bytes b(sio_replay_snapshot_bytes());
    EXPECT_EQ(sio_replay_snapshot_write(b.data()), 1);
    return b;
}

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

// The port under a card model chosen through the environment; the model goes with the test.
class CardModel {
  public:
    CardModel() {
        setenv("PSX_INPUT_ROUTE_CARD_MODEL", "nymashock-1.29.0", 1);
        power_on_port();
    }
    ~CardModel() {
        unsetenv("PSX_INPUT_ROUTE_CARD_MODEL");
        power_on_port();
    }
};

// Sends a byte and lets only part of its exchange pass: the byte is still shifting.
void send_partly(uint8_t b, uint32_t cycles) {
    sio_write(kData, b);
    sio_tick(cycles);
}

// A card write on slot 1 stopped in the middle of its data: one byte shifting, one queued.
void busy_card_write() {
    i_stat = 0;
    select(0);
    for (uint8_t b : {0x81, 0x57, 0x00, 0x00, 0x00, 0x05}) send(b); // 'W' at sector 5
    for (int i = 0; i < 40; ++i) send((uint8_t)(0x30 + i));
    send_partly(0xA5, 500);
    sio_write(kData, 0x5A); // queued behind it
}

// What the port does from here on: the rest of the frame, the checksum and the end bytes,
// each answer and the interrupt line, then the section it ends in.
struct Behaviour {
    std::string answers;
    uint32_t irq_lines;
    Bytes after;
};

Behaviour finish_card_write() {
    // Checksum: the address bytes and the frame XORed.
    uint8_t sum = 0x00 ^ 0x05 ^ 0xA5 ^ 0x5A;
    for (int i = 0; i < 40; ++i) sum ^= (uint8_t)(0x30 + i);
    std::vector<uint8_t> rest;
    for (int i = 0; i < 86; ++i) {
        rest.push_back((uint8_t)i);
        sum ^= (uint8_t)i;
    }
    rest.insert(rest.end(), {sum, 0x00, 0x00, 0x00});
    Behaviour out;
    sio_tick(3000); // the shifting and the queued byte finish
    out.answers = transcript(rest);
    out.irq_lines = i_stat;
    deselect();
    out.after = full_section();
    return out;
}

// Cards in both slots, files in a scratch folder.
class SioSnapshot : public ::testing::Test {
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
    vdz_test::TempDir tmp;
};

// A read on slot 2 parked in the middle of its frame, as a restored state may hold one.
void park_slot2_read() {
    Bytes s = full_section();
    const size_t slot2 = 324;
    put32(s, slot2, 10); // reading the frame
    s[slot2 + 4] = 0x52; // 'R'
    s[slot2 + 8] = 0x07; // address low
    for (int i = 0; i < 128; ++i) s[slot2 + 9 + i] = (uint8_t)(0xC0 ^ i);
    put32(s, slot2 + 135, 7);
    ASSERT_EQ(sio_snapshot_read(s.data(), (uint32_t)s.size()), 1);
    EXPECT_EQ(full_section(), s);
}

TEST_F(SioSnapshot, SizesWithoutModelsFollowTheLayout) {
    power_on_port();
    // Registers 10, pad 24, card 437 (live context 143 + port 4 + two slot contexts of
    // 143 + device 4), pacing 58, acknowledge record 12, rumble 8: 549; trailer 4.
    EXPECT_EQ(sio_replay_snapshot_bytes(), 549u);
    EXPECT_EQ(sio_snapshot_bytes(), 553u);
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    EXPECT_EQ(std::vector<uint32_t>(ends, ends + 5), std::vector<uint32_t>({10, 34, 471, 529, 553}));
    uint32_t survey[5];
    sio_source_survey_sizes(survey);
    const std::vector<uint32_t> expect_survey = {24, 437, 58, 8, 296};
    EXPECT_EQ(std::vector<uint32_t>(survey, survey + 5), expect_survey);
}

TEST_F(SioSnapshot, OlderLayoutsAreAcceptedAndShorterRumbleGetsTheOldMap) {
    power_on_port();
    busy_card_write();
    const Bytes full = full_section();
    ASSERT_EQ(full.size(), 553u);
    for (uint32_t len : {553u, 551u, 549u, 541u}) {
        SCOPED_TRACE(len);
        EXPECT_EQ(sio_snapshot_shape_ok(len), 1);
        EXPECT_EQ(sio_snapshot_validate(full.data(), len), 1);
        EXPECT_EQ(sio_snapshot_read(full.data(), len), 1);
    }
    // After the 541-byte one: rumble map 00 01 FF FF FF FF, motors off.
    const Bytes now = full_section();
    EXPECT_EQ(Bytes(now.begin() + 541, now.begin() + 549), Bytes({0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    for (uint32_t len : {552u, 550u, 548u, 542u, 540u, 554u, 0u}) {
        SCOPED_TRACE(len);
        EXPECT_EQ(sio_snapshot_shape_ok(len), 0);
        EXPECT_EQ(sio_snapshot_validate(full.data(), len), 0);
    }
    // The replay family: the core, or the core without its rumble part.
    EXPECT_EQ(sio_replay_snapshot_shape_ok(549), 1);
    EXPECT_EQ(sio_replay_snapshot_shape_ok(541), 1);
    EXPECT_EQ(sio_replay_snapshot_shape_ok(545), 0);
}

TEST_F(SioSnapshot, CardModelTakesOnlyTheExactSizeAndAThreeByteTrailer) {
    CardModel model;
    // Extension: hold 4, short hold 4, buttons 2, sticks 4, mode lock and config-capable 2.
    EXPECT_EQ(sio_replay_snapshot_bytes(), 565u);
    EXPECT_EQ(sio_snapshot_bytes(), 568u);
    busy_card_write();
    const Bytes full = full_section();
    EXPECT_EQ(sio_snapshot_read(full.data(), 568), 1);
    for (uint32_t len : {566u, 565u, 564u, 557u, 556u}) {
        SCOPED_TRACE(len);
        EXPECT_EQ(sio_snapshot_shape_ok(len), 0);
        EXPECT_EQ(sio_snapshot_read(full.data(), len), 0);
    }
    EXPECT_EQ(sio_replay_snapshot_shape_ok(565), 1);
    EXPECT_EQ(sio_replay_snapshot_shape_ok(557), 0);
    uint32_t survey[5];
    sio_source_survey_sizes(survey);
    EXPECT_EQ(survey[3], 0u);
}

TEST_F(SioSnapshot, HoldCyclesAboveThirtyTwoAreRefused) {
    CardModel model;
    busy_card_write();
    Bytes full = full_section();
    put32(full, 549, 32);
    EXPECT_EQ(sio_snapshot_validate(full.data(), (uint32_t)full.size()), 1);
    put32(full, 549, 33);
    EXPECT_EQ(sio_snapshot_validate(full.data(), (uint32_t)full.size()), 0);
    put32(full, 549, 0);
    put32(full, 553, 2); // short hold is a flag
    EXPECT_EQ(sio_snapshot_validate(full.data(), (uint32_t)full.size()), 0);
}

TEST_F(SioSnapshot, ReplyLongerThanTheBufferRestoresThePadIdle) {
    power_on_port();
    select(0);
    send(0x01);
    send(0x42); // the pad is mid-reply
    Bytes full = full_section();
    ASSERT_NE(full[12], 0); // protocol state
    ASSERT_NE(full[28], 0); // reply length
    full[28] = 9;
    ASSERT_EQ(sio_snapshot_read(full.data(), (uint32_t)full.size()), 1);
    const Bytes now = full_section();
    EXPECT_EQ(Bytes(now.begin() + 12, now.begin() + 16), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(Bytes(now.begin() + 28, now.begin() + 31), Bytes({0, 0, 0}));
}

// Every refused section leaves the live port byte-identical.
TEST_F(SioSnapshot, RefusedSectionsChangeNothing) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value; // written as a word, or a byte when byte is set
        bool byte;
    };
    const Case cases[] = {
        {"live card state past the last state", 34, 24, false},
        {"live card byte count past the frame", 175, 129, false},
        {"slot 1 card state", 181, 24, false},
        {"slot 1 byte count", 181 + 135, 129, false},
        {"slot 2 card state", 324, 0xFFFFFFFFu, false},
        {"slot 2 byte count", 324 + 135, 0x80000000u, false},
        {"pad type past the known devices", 10, 4, true},
        {"JogCon direction", 550, 16, true},
        {"mode lock not a flag", 551, 2, true},
        {"analog kind 0", 552, 0, true},
        {"analog kind 3", 552, 3, true},
    };
    power_on_port();
    busy_card_write();
    const Bytes before = full_section();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = before;
        if (c.byte)
            bad[c.at] = (uint8_t)c.value;
        else
            put32(bad, c.at, c.value);
        EXPECT_EQ(sio_snapshot_read(bad.data(), (uint32_t)bad.size()), 0);
        if (c.at < 549) {
            EXPECT_EQ(sio_replay_snapshot_read(bad.data(), 549), 0);
        }
        EXPECT_EQ(full_section(), before);
    }
    // One byte short, one long, nothing at all.
    Bytes longer = before;
    longer.push_back(0);
    EXPECT_EQ(sio_snapshot_read(before.data(), 552), 0);
    EXPECT_EQ(sio_snapshot_read(longer.data(), 554), 0);
    EXPECT_EQ(sio_snapshot_read(nullptr, 553), 0);
    EXPECT_EQ(sio_replay_snapshot_read(before.data(), 548), 0);
    EXPECT_EQ(sio_replay_snapshot_read(longer.data(), 550), 0);
    EXPECT_EQ(full_section(), before);
    // The bounds themselves are states a busy card reaches.
    Bytes edge = before;
    put32(edge, 34, 23);
    put32(edge, 175, 128);
    EXPECT_EQ(sio_snapshot_validate(edge.data(), 553), 1);
}

// A port mid card write, carried into a freshly reset port, writes the same section and
// then answers the rest of the write the same way.
void expect_round_trip() {
    busy_card_write();
    park_slot2_read();
    const Bytes taken = full_section();
    const Bytes replay = replay_section();
    const uint32_t irq_at_take = i_stat;
    const Behaviour original = finish_card_write();
    // The frame went in whole: the card ends the write with 'G'.
    ASSERT_GE(original.answers.size(), 3u);
    EXPECT_EQ(original.answers.substr(original.answers.size() - 10), "5C+ 5D+ 47") << original.answers;

    power_on_port();
    ASSERT_EQ(sio_snapshot_read(taken.data(), (uint32_t)taken.size()), 1);
    i_stat = irq_at_take;
    EXPECT_EQ(full_section(), taken);
    EXPECT_EQ(replay_section(), replay);
    const Behaviour restored = finish_card_write();
    EXPECT_EQ(restored.answers, original.answers);
    EXPECT_EQ(restored.irq_lines, original.irq_lines);
    EXPECT_EQ(restored.after, original.after);

    // The replay section alone carries the same core.
    power_on_port();
    ASSERT_EQ(sio_replay_snapshot_read(replay.data(), (uint32_t)replay.size()), 1);
    EXPECT_EQ(replay_section(), replay);
}

TEST_F(SioSnapshot, BusyCardWriteSurvivesAResetDevice) {
    power_on_port();
    expect_round_trip();
}

TEST_F(SioSnapshot, BusyCardWriteSurvivesAResetDeviceUnderTheCardModel) {
    CardModel model;
    expect_round_trip();
}

TEST_F(SioSnapshot, TheSectionRecordsTheTransferInFlight) {
    power_on_port();
    busy_card_write();
    const Bytes s = full_section();
    EXPECT_EQ(s[42], 'W');  // card command
    EXPECT_EQ(s[46], 0x05); // address low
    EXPECT_EQ(s[47], 0x30); // first data byte
    EXPECT_EQ(s[175], 40);  // bytes of the frame so far
    EXPECT_EQ(s[475], 1);   // a byte shifting
    EXPECT_EQ(s[479], 0xA5);
    EXPECT_EQ(s[484], 1); // one queued
    EXPECT_EQ(s[488], 0x5A);
    EXPECT_EQ(s[552], 1); // analog kind
}

} // namespace
