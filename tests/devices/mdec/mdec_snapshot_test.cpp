// The MDEC state section under both models: round trips, refusals that change nothing, and
// the colour age.
#include <cstring>

#include "devices/mdec/mdec_internal.h"
#include "mdec_fixture.h"

namespace mdec_test {
namespace {

// The buffer is sized by mdec_snapshot_bytes() and the writer's total must match it, so each test
// that saves also checks the predicted size against the bytes produced.
std::vector<uint8_t> save() {
    std::vector<uint8_t> buf(mdec_snapshot_bytes());
    PstWriter w{buf.data(), buf.data() + buf.size(), 0};
    mdec_snapshot_write(&w);
    EXPECT_EQ(w.total, buf.size());
    return buf;
}

// Low byte first, as the section stores its words: 0x400001 becomes 01 00 40 00. There is no
// bounds check, so at + 4 must lie within the buffer.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class MdecSnapshotTest : public MdecTest {
  protected:
    // Output half read and a second command collecting parameters.
    void make_busy_state() {
        // Each of the two parameter words holds a DC value and the end code 0xFE00, which makes
        // one 8x8 block of 64 bytes. Two blocks give 32 output words, of which five are read.
        load_tables(3, 2);
        mdec_write(kData, decode_command(k8, 2));
        mdec_write(kData, 0xFE000000u | 10u);
        mdec_write(kData, 0xFE000000u | 0x3F0u);
        for (int i = 0; i < 5; ++i) (void)mdec_read(kData);
        // Nine parameter words are announced and one is sent, so the decoder is left waiting for
        // eight more.
        mdec_write(kData, decode_command(k24, 9));
        mdec_write(kData, 0x12345678u);
        (void)mdec_read(kStatus);
    }
};

TEST_F(MdecSnapshotTest, DefaultModelRoundTripsByteForByte) {
    make_busy_state();
    const std::vector<uint8_t> first = save();
    // After the 340 fixed bytes come the two halfwords of the one parameter word collected, then
    // all 32 output words, including the five already read.
    EXPECT_EQ(first.size(), 340u + 2u * 2u + 32u * 4u);
    // Without this init a load that did nothing would still compare equal.
    mdec_init();
    ASSERT_EQ(mdec_snapshot_read(first.data(), static_cast<uint32_t>(first.size())), 1);
    EXPECT_EQ(save(), first);
    // The restored decoder goes on where it stopped.
    EXPECT_EQ(mdec_read(kStatus) & 0xFFFFu, 7u);
}

TEST_F(MdecSnapshotTest, ReferenceModelRoundTripsByteForByte) {
    select_model("octoshock-2.3");
    // Three parameter words are announced and only two arrive, so the save falls in the middle of
    // a command.
    mdec_write(kData, decode_command(k8, 3));
    mdec_source_advance(1);
    mdec_write(kData, 0xFE000000u | 10u);
    mdec_write(kData, 0x0001FE00u);
    mdec_source_advance(40);
    const std::vector<uint8_t> first = save();
    // This model adds a 913-byte tail that starts straight after the fixed part.
    ASSERT_EQ(first.size(), 340u + 913u);
    EXPECT_EQ(std::memcmp(first.data() + 340, "SMF1", 4), 0);
    mdec_init();
    ASSERT_EQ(mdec_snapshot_read(first.data(), static_cast<uint32_t>(first.size())), 1);
    EXPECT_EQ(save(), first);
}

TEST_F(MdecSnapshotTest, TailsMustMatchTheRunningModel) {
    const std::vector<uint8_t> plain = save();
    select_model("octoshock-2.4.2");
    const std::vector<uint8_t> tailed = save();
    EXPECT_EQ(mdec_snapshot_validate(plain.data(), static_cast<uint32_t>(plain.size())), 0);
    EXPECT_EQ(mdec_snapshot_read(plain.data(), static_cast<uint32_t>(plain.size())), 0);
    select_model("octoshock-2.3");
    EXPECT_EQ(mdec_snapshot_validate(tailed.data(), static_cast<uint32_t>(tailed.size())), 0) << "other block cost";
    // The default model has no tail of its own and accepts the extra bytes, whereas a reference
    // model insists on a tail that fits it.
    select_model("");
    EXPECT_EQ(mdec_snapshot_read(tailed.data(), static_cast<uint32_t>(tailed.size())), 1) << "bytes after the output";
}

TEST_F(MdecSnapshotTest, BadSectionsChangeNothing) {
    make_busy_state();
    const std::vector<uint8_t> before = save();
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"version 3", 0, 3},
        {"version 0", 0, 0},
        {"n above the limit", 324, 0x400001},
        {"expected halfwords above the limit", 8, 0x400001},
        {"output position past the output", 48, 33 * 4},
        {"output larger than the section", 328, 0x1000},
    };
    // One field is spoiled at a time in a section that is otherwise valid, so a refusal can only
    // come from that field. The position 33 * 4 = 132, for example, lies past the 128 output
    // bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = before;
        put32(bad, c.at, c.value);
        EXPECT_EQ(mdec_snapshot_validate(bad.data(), static_cast<uint32_t>(bad.size())), 0);
        EXPECT_EQ(mdec_snapshot_read(bad.data(), static_cast<uint32_t>(bad.size())), 0);
        EXPECT_EQ(save(), before);
    }
    // One byte short of the fixed part.
    EXPECT_EQ(mdec_snapshot_read(before.data(), 339), 0);
    EXPECT_EQ(mdec_snapshot_read(nullptr, 0), 0);
    EXPECT_EQ(save(), before);
}

TEST_F(MdecSnapshotTest, ColourAgeLoadsRelativeToNow) {
    std::vector<uint8_t> buf = save();
    EXPECT_EQ(buf[332], 0xFF) << "no colour decode yet: age -1";
    ASSERT_EQ(mdec_snapshot_read(buf.data(), static_cast<uint32_t>(buf.size())), 1);
    // Having no decode is kept as a stamp 1000 cycles before zero, wrapped round in the unsigned
    // field.
    EXPECT_EQ(psx::mdec::g_mdec.last_color_decode_cycle, static_cast<uint64_t>(-1000));

    put32(buf, 332, 5000);
    // The age takes 64 bits. Its upper half still holds the ones of -1 and must be cleared too.
    put32(buf, 336, 0);
    ASSERT_EQ(mdec_snapshot_read(buf.data(), static_cast<uint32_t>(buf.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), 5000);

    put32(buf, 332, 1000);
    put32(buf, 0, 1);
    ASSERT_EQ(mdec_snapshot_read(buf.data(), static_cast<uint32_t>(buf.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), -1) << "a version-1 age of 1000 means none";

    put32(buf, 0, 2);
    put32(buf, 332, 2000000);
    ASSERT_EQ(mdec_snapshot_read(buf.data(), static_cast<uint32_t>(buf.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), -1) << "older than the clock";
}

TEST_F(MdecSnapshotTest, WriterStopsAtTheEndOfItsBuffer) {
    make_busy_state();
    std::vector<uint8_t> buf(100, 0xAB);
    // The writer is told of 60 bytes out of 100, so an overrun would hit the 0xAB filler and show
    // up there.
    PstWriter w{buf.data(), buf.data() + 60, 0};
    mdec_snapshot_write(&w);
    EXPECT_LE(w.total, 60u);
    EXPECT_EQ(buf[60], 0xAB);
}

} // namespace
} // namespace mdec_test
