// The serial port's own records against exchanges whose bytes the pad and card protocols
// fix: the byte trace, the interrupt ring, the card transaction log with its closing
// reasons, the hand-off ring and the synchronous path's acknowledge audit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/memcard/memcard.h"
#include "devices/sio/sio_trace.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "sio_harness.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

using namespace sio_test;

// Below 256, so the high address byte of a command is 0 and the address part of a checksum is just
// 0x45.
constexpr uint8_t kFrame = 0x45;

// Host side of a complete card read: 10 bytes of command, address and their answers, 128 data
// bytes, the checksum and the closing 'G' make 140. The frame address goes out high byte first, so
// lo is the sixth byte.
std::vector<uint8_t> read_command(uint8_t lo) {
    std::vector<uint8_t> b = {0x81, 'R', 0x00, 0x00, 0x00, lo};
    // The zeros only clock out what the card returns. A shorter vector would leave the transaction
    // open.
    b.resize(140, 0x00);
    return b;
}

void send_all(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) send(b);
}

// Newest closed transaction. The ring index names the slot written next, so index 1 gives record 0
// and index 0 gives the last slot; adding SIO_TXN_RECORDS - 1 keeps the unsigned subtraction from
// wrapping. At least one transaction must have closed. The result refers to the port's own ring
// and is not a copy.
const SioTxnRecord& last_txn() {
    const SioTxnRecord* ring = nullptr;
    uint32_t index = 0;
    sio_get_card_txns(&ring, &index, nullptr);
    return ring[(index + SIO_TXN_RECORDS - 1) % SIO_TXN_RECORDS];
}

// Copies the hand-off ring out oldest first, so tests can compare it as a plain list.
std::vector<SioHandoffRecord> handoff_entries() {
    uint32_t index = 0, total = 0;
    const SioHandoffRecord* ring = sio_get_card_handoff(&index, &total);
    std::vector<SioHandoffRecord> out;
    const uint32_t kept = total < SIO_HANDOFF_RECORDS ? total : SIO_HANDOFF_RECORDS;
    // With three entries in a ring that has not wrapped, index and kept are both 3 and the slots
    // come out as 0, 1, 2. Once the ring is full, kept is the ring size and the walk starts at
    // index, the oldest slot.
    for (uint32_t k = 0; k < kept; ++k)
        out.push_back(ring[(index + SIO_HANDOFF_RECORDS - kept + k) % SIO_HANDOFF_RECORDS]);
    return out;
}

// Each test starts with known data in frame 0x45 of the first card and a port powered on after it.
// Tests rely on that power-on when they expect sequence numbers and ring indexes to start at 0.
class SioTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
        // Frame 0x45 holds 3 * i: its checksum is 0x00 ^ 0x45 ^ the XOR of the bytes.
        for (int i = 0; i < 128; ++i) frame[i] = static_cast<uint8_t>(3 * i);
        ASSERT_EQ(memcard_write_sector(0, kFrame, frame), 0);
        power_on_port();
    }
    // Runs before the members are destroyed, so both slots let go of their cards while the
    // temporary directory still exists.
    void TearDown() override {
        deselect();
        memcard_rebind_path(0, nullptr);
        memcard_rebind_path(1, nullptr);
    }
    // Kept so that the read test can rebuild the card's answer. The pattern wraps at i = 86, where
    // 258 is stored as 2.
    uint8_t frame[128];
    vdz_test::TempDir tmp;
};

TEST_F(SioTrace, ByteTraceWrapsWhileTheSequenceKeepsCounting) {
    const uint32_t seq0 = sio_get_seq();
    const SioTraceRecord* ring = nullptr;
    // A value the port would not report here, so the check below proves that the call wrote it.
    uint32_t index = 99;
    ASSERT_EQ(sio_get_trace(&ring, &index), seq0);
    ASSERT_EQ(index, 0u);
    sio_write(kCtrl, 0x0003); // selected, no acknowledge interrupts
    // Stops one byte short of a full ring: the index then stands on the last slot, and the single
    // byte after the loop brings it back to 0.
    for (uint32_t n = 0; n < SIO_TRACE_RECORDS - 1; ++n) {
        sio_write(kData, 0x00);
        sio_tick(kByteCycles);
    }
    sio_get_trace(nullptr, &index);
    EXPECT_EQ(index, SIO_TRACE_RECORDS - 1);
    sio_write(kData, 0x00);
    sio_tick(kByteCycles);
    // The return value is a running total, not a position: it goes on growing where the index
    // starts again.
    EXPECT_EQ(sio_get_trace(&ring, &index), seq0 + SIO_TRACE_RECORDS);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(sio_get_seq(), seq0 + SIO_TRACE_RECORDS);
    // A record carries the number its byte had before the counter moved on, so the last slot is
    // one below the total.
    EXPECT_EQ(ring[SIO_TRACE_RECORDS - 1].seq, seq0 + SIO_TRACE_RECORDS - 1);
    sio_get_trace(nullptr, nullptr);
}

// Addresses the pad and then the card, and reads from the trace which device took each byte.
TEST_F(SioTrace, TraceRecordsWhoAnsweredEachByte) {
    select(0);
    send(0x01);
    send(0x42);
    // Ends the pad's exchange. The first byte after a new select picks the device, so 0x81 can
    // then reach the card.
    deselect();
    select(0);
    send(0x81);
    const SioTraceRecord* ring = nullptr;
    uint32_t index = 0;
    ASSERT_EQ(sio_get_trace(&ring, &index), 3u);
    ASSERT_EQ(index, 3u);
    EXPECT_EQ(ring[0].seq, 0u);
    EXPECT_EQ(ring[0].sent, 0x01);
    // The address byte itself gets no data back; the pad's ID only arrives with the byte after it.
    EXPECT_EQ(ring[0].rx, 0xFF);
    EXPECT_EQ(ring[0].device_before, 0);
    EXPECT_EQ(ring[0].device_after, 1) << "the pad";
    EXPECT_EQ(ring[0].ctrl, kSelect);
    EXPECT_EQ(ring[1].sent, 0x42);
    EXPECT_EQ(ring[1].rx, 0x41) << "digital pad ID";
    EXPECT_EQ(ring[1].device_before, 1);
    EXPECT_EQ(ring[2].sent, 0x81);
    EXPECT_EQ(ring[2].device_after, 2) << "the card";
    EXPECT_EQ(ring[2].card_state_before, 0);
    EXPECT_EQ(ring[2].card_state_after, 1);
    EXPECT_EQ(ring[2].card_abort, 0);
}

TEST_F(SioTrace, InterruptRingRecordsEachAcknowledgeInterrupt) {
    select(0);
    for (uint8_t b : {0x01, 0x42, 0x00, 0x00, 0x00}) send(b);
    deselect();
    const SioIrqRecord* ring = nullptr;
    uint32_t index = 0;
    // A digital pad acknowledges every byte of its poll but the last.
    ASSERT_EQ(sio_get_irq_ring(&ring, &index), 4u);
    EXPECT_EQ(index, 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ring[k].total_before, k);
        // The interrupt comes after its byte was traced, so the first one, caused by byte 0,
        // already sees sequence number 1.
        EXPECT_EQ(ring[k].ack_seq, k + 1) << "the sequence number after the byte";
        // Bit 7 of I_STAT is the controller and memory card interrupt.
        EXPECT_EQ(ring[k].i_stat_after & 0x80u, 0x80u);
        EXPECT_EQ(ring[k].ack_kind, 2);
        EXPECT_EQ(ring[k].ack_port, 0);
        EXPECT_EQ(ring[k].ack_delay, 170);
        EXPECT_EQ(ring[k].device, 1u);
        // The handler's acknowledge (CTRL bit 4) stays written in CTRL after the first.
        EXPECT_EQ(ring[k].ctrl, k == 0 ? kSelect : kSelect | kAckIrqBit);
    }
    EXPECT_EQ(ring[0].i_stat_before, 0u);
}

// Follows one read from 0x81 to 'G' and checks that it closes by itself, with no deselect, and
// that both directions are logged in step.
TEST_F(SioTrace, CompleteCardReadIsOneTransactionWithItsBytes) {
    select(0);
    send_all(read_command(kFrame));
    // Set to 1 so that the 0 checked below must come from the call.
    int live = 1;
    const SioTxnRecord* ring = nullptr;
    uint32_t index = 0;
    ASSERT_EQ(sio_get_card_txns(&ring, &index, &live), 1u);
    EXPECT_EQ(live, 0) << "the final byte closed it";
    EXPECT_EQ(sio_get_card_txn_live(), nullptr);
    EXPECT_EQ(index, 1u);
    const SioTxnRecord& r = ring[0];
    EXPECT_EQ(r.reason, SIO_TXN_COMPLETED);
    EXPECT_EQ(r.logged, 140);
    // The card acknowledges each byte except the last, which ends the exchange.
    EXPECT_EQ(r.acked, 139);
    EXPECT_EQ(r.number, 0u);
    EXPECT_EQ(r.seq_open, 0u);
    EXPECT_EQ(r.seq_last, 139u);
    EXPECT_EQ(r.slot, 0);
    EXPECT_EQ(r.command, 'R');
    EXPECT_EQ(r.sector, kFrame);
    EXPECT_EQ(r.state_close, 0);

    // Each answer is shifted out while the host sends the byte at the same index: nothing yet for
    // 0x81, then FLAG, the card ID 5A 5D, two zeros while the address arrives, 5C 5D, and the
    // address repeated.
    std::vector<uint8_t> returned = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, kFrame};
    // The checksum covers the two address bytes as well as the data, so it starts from them.
    uint8_t checksum = 0x00 ^ kFrame;
    for (uint8_t b : frame) {
        returned.push_back(b);
        checksum ^= b;
    }
    returned.push_back(checksum);
    returned.push_back('G');
    const std::vector<uint8_t> sent = read_command(kFrame);
    EXPECT_EQ(std::vector<uint8_t>(r.sent, r.sent + 140), sent);
    EXPECT_EQ(std::vector<uint8_t>(r.returned, r.returned + 140), returned);
}

// One way for a card transaction to end, with the record it must leave behind.
struct CloseCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // What the host does after the bytes. With Nothing, the bytes themselves must close the
    // transaction.
    enum End { Nothing, Deselect, Reset } end;
    // The table expects 1 for completed exchanges, 3 for a port reset, 5 for a refused command and
    // 6 for a deselect.
    uint8_t reason;
    uint16_t logged;
    uint8_t state_close;
};

// WithParamInterface adds the parameter to the existing fixture, so every case runs on a newly set
// up card and port.
class SioTxnClose : public SioTrace, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SioTxnClose, ClosesWithItsReason) {
    const CloseCase& c = GetParam();
    select(0);
    send_all(c.bytes);
    if (c.end == CloseCase::Deselect) deselect();
    // CTRL bit 6 resets the port, which has to close the open transaction instead of losing it.
    if (c.end == CloseCase::Reset) sio_write(kCtrl, 0x0040);
    // Must hold before last_txn is used, since an empty log has no newest record. It also shows
    // that no case closes its transaction twice.
    ASSERT_EQ(sio_get_card_txns(nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(sio_get_card_txn_live(), nullptr);
    const SioTxnRecord& r = last_txn();
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.logged, c.logged);
    EXPECT_EQ(r.state_close, c.state_close);
}

// Host side of a complete write of 0xAA to frame 0x45: 6 command and address bytes, 128 data
// bytes, the checksum and 3 closing bytes make 138.
std::vector<uint8_t> write_command() {
    std::vector<uint8_t> b = {0x81, 'W', 0x00, 0x00, 0x00, kFrame};
    for (int i = 0; i < 128; ++i) b.push_back(0xAA);
    b.push_back(0x00 ^ kFrame); // 128 equal bytes cancel
    // These clock out the card's verdict, of which the last byte is the 'G'.
    b.insert(b.end(), {0x00, 0x00, 0x00});
    return b;
}

// The same six read bytes are cut off once by a deselect and once by a reset, so only the reason
// may differ. The refused 'X' is itself logged, which gives 2 bytes, and the card is back in state
// 0. The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Reasons, SioTxnClose,
    ::testing::Values(
        // Six bytes reach the address: the card is about to send 5C (state 6).
        CloseCase{"DeselectMidRead", {0x81, 'R', 0x00, 0x00, 0x00, kFrame}, CloseCase::Deselect, 6, 6, 6},
        CloseCase{"ResetMidRead", {0x81, 'R', 0x00, 0x00, 0x00, kFrame}, CloseCase::Reset, 3, 6, 6},
        CloseCase{"RefusedCommand", {0x81, 'X'}, CloseCase::Nothing, 5, 2, 0},
        CloseCase{"CompleteIdentify", {0x81, 'S', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, CloseCase::Nothing, 1, 8, 0},
        CloseCase{"CompleteWrite", write_command(), CloseCase::Nothing, 1, 138, 0},
        CloseCase{"DeselectAfterTheProbe", {0x81}, CloseCase::Deselect, 6, 1, 1}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// The 0x81 opens a transaction even with no card in the slot, but the next byte has no card to
// answer it and is left out, so the log stays at one byte.
TEST_F(SioTrace, ProbeOfAnEmptySlotLogsOnlyWhatTheCardAnswered) {
    memcard_rebind_path(1, nullptr);
    select(1);
    send(0x81);
    EXPECT_NE(sio_get_card_txn_live(), nullptr);
    send(0x52); // the card never woke: nobody answers this byte
    EXPECT_EQ(sio_get_card_txn_live()->logged, 1);
    deselect();
    EXPECT_EQ(last_txn().reason, SIO_TXN_OTHER_END);
    EXPECT_EQ(last_txn().slot, 1);
}

// Recording must begin with a 0x81 written while the port is selected, and with nothing earlier:
// neither a pad poll, nor an unselected 0x81, nor an interrupt mask change.
TEST_F(SioTrace, HandoffArmsOnTheFirstSelectedProbeWrite) {
    EXPECT_EQ(sio_card_handoff_cap(), 256u);
    select(0);
    for (uint8_t b : {0x01, 0x42, 0x00, 0x00, 0x00}) send(b);
    deselect();
    sio_write(kData, 0x81); // neither selected nor transmitting
    sio_card_handoff_on_imask(0x00, 0x80);
    EXPECT_EQ(sio_card_handoff_armed(), 0);
    EXPECT_TRUE(handoff_entries().empty());

    select(0);
    send(0x81);
    EXPECT_EQ(sio_card_handoff_armed(), 1);
    send(0x52);
    send(0x00);
    deselect();

    // The hook gets the old and the new mask and records only changes of bit 7. The middle call
    // changes bit 2 alone and must leave no entry.
    sio_card_handoff_on_imask(0x01, 0x81);  // bit 7 rises
    sio_card_handoff_on_imask(0x81, 0x85);  // unchanged
    sio_card_handoff_on_imask(0x85, 0x905); // falls

    const auto entries = handoff_entries();
    std::vector<std::pair<int, int>> kinds;
    for (const auto& e : entries) kinds.push_back({e.kind, e.byte});
    // The write of 0x81 and its acknowledge interrupt, the same for 0x52; 0x00 is
    // acknowledged but not a recorded byte; the deselect closes a log of 81 52 00.
    const std::vector<std::pair<int, int>> expected = {{4, 0x81}, {5, 0x81}, {4, 0x52}, {5, 0x52},
                                                       {5, 0x00}, {1, 0x52}, {2, 0},    {3, 0}};
    EXPECT_EQ(kinds, expected);
    // Stops the test here on a wrong count, because the entries are indexed up to 7 below.
    ASSERT_EQ(entries.size(), expected.size());
    EXPECT_EQ(entries[6].i_mask, 0x81);
    // 0x905 cut to 11 bits is 0x105.
    EXPECT_EQ(entries[7].i_mask, 0x105) << "the new mask, 11 bits";
    EXPECT_EQ(entries[0].ctrl, kSelect);
}

TEST_F(SioTrace, SynchronousPathAuditsEachAcknowledge) {
    setenv("PSX_SIO_PAD_SYNC_RX", "1", 1);
    // SetUp has already powered the port without the variable, so it is powered on again with it.
    power_on_port();
    // Blocks of seven values: the card's at 0 to 6, the pad's at 7 to 13. The remaining seven are
    // only checked for starting at zero.
    uint32_t audit[21];
    sio_get_card_arm_audit(audit);
    for (uint32_t v : audit) EXPECT_EQ(v, 0u);

    // A digital pad acknowledges all poll bytes but the last.
    select(0);
    for (uint8_t b : {0x01, 0x42, 0x00, 0x00, 0x00}) {
        sio_write(kData, b);
        sio_tick(1258 + 4);
        sio_read(kData);
        // Adds the acknowledge bit to the current CTRL, so that the port stays selected between
        // the bytes of the poll.
        sio_write(kCtrl, sio_peek_ctrl() | kAckIrqBit);
    }
    deselect();
    // Without CTRL bit 12 the acknowledge shows in STAT at once and arms nothing.
    sio_write(kCtrl, 0x0003);
    sio_write(kData, 0x01);
    // Read straight after the write with no tick between: 0x01 + 0x02 + 0x04 + 0x80 = 0x87.
    const uint32_t stat_after = sio_peek_stat();
    deselect();

    sio_get_card_arm_audit(audit);
    EXPECT_EQ(stat_after, 0x0087u) << "TX ready, RX ready, TX done and the acknowledge";
    // 6 is the five poll bytes plus the one sent without bit 12, and 4 is the acknowledged poll
    // bytes. 0x0003 is the CTRL value written for that last byte and 0x0087 the STAT it left.
    const uint32_t pad[7] = {6, 4, 1, 1, 0x0003, 0x0005, 0x0087};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(audit[7 + k], pad[k]) << "pad block value " << k;
    // No 0x81 was sent, so pad traffic must not reach the card's block.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(audit[k], 0u) << "card block value " << k;
    EXPECT_EQ(sio_get_card_arm_countdown_after(), 0u);
    sio_get_card_arm_audit(nullptr);

    // The variable belongs to the whole process, so it is removed and the settings are reset
    // before another test runs.
    unsetenv("PSX_SIO_PAD_SYNC_RX");
    psx::env::reset_all();
}

// Takes the diagnostic views with two bytes written and no tick between them.
TEST_F(SioTrace, PaceStateAndFreezeView) {
    select(0);
    sio_write(kData, 0x01);
    sio_write(kData, 0x42);
    int64_t pace[16];
    sio_get_pace_state(pace);
    const int64_t expected[16] = {1, 64, 1, 1088, 1, 0, 0, 2, 2, 1, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(pace[k], expected[k]) << "value " << k;

    // Starting values other than 0, so that the zeros below show each field was filled in.
    int32_t pending = 9, countdown = 9, busy = 9;
    uint32_t stat = 0, ctrl = 0;
    sio_get_freeze_diag(&pending, &countdown, &stat, &ctrl, &busy);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(countdown, 0);
    EXPECT_EQ(ctrl, kSelect);
    EXPECT_EQ(stat, sio_peek_stat());
    EXPECT_EQ(busy, 0);
    sio_get_freeze_diag(nullptr, nullptr, nullptr, nullptr, nullptr);

    uint64_t bursts[10];
    // Sets all bits, so a value the call left alone would fail the check for 0.
    std::memset(bursts, 0xFF, sizeof bursts);
    sio_get_burst_stats(bursts);
    for (uint64_t v : bursts) EXPECT_EQ(v, 0u);
    sio_get_burst_stats(nullptr);
    sio_get_pace_state(nullptr);
}

// The serial-port guest program writes frame 0x45 with bytes 0..127 and reads it back.
TEST(SioTraceGuest, CardReadOfTheGuestProgramIsLoggedByteForByte) {
    vdz_test::TempDir tmp;
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    sio_init();
    sio_set_pad_connected(0, 1);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/sio_pad_card.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    // Without the finish marker the logs below may be incomplete, so the test stops here.
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";

    const SioTxnRecord* ring = nullptr;
    ASSERT_EQ(sio_get_card_txns(&ring, nullptr, nullptr), 2u);

    const SioTxnRecord& w = ring[0];
    EXPECT_EQ(w.reason, SIO_TXN_COMPLETED);
    EXPECT_EQ(w.command, 'W');
    EXPECT_EQ(w.logged, 138);
    std::vector<uint8_t> sent_w = {0x81, 'W', 0x00, 0x00, 0x00, kFrame};
    for (int i = 0; i < 128; ++i) sent_w.push_back(static_cast<uint8_t>(i));
    // 0 to 127 cancel in groups of four (0 ^ 1 ^ 2 ^ 3 = 0), which leaves the address as the
    // checksum.
    sent_w.insert(sent_w.end(), {kFrame, 0x00, 0x00, 0x00});
    EXPECT_EQ(std::vector<uint8_t>(w.sent, w.sent + 138), sent_w);
    EXPECT_EQ(w.returned[1], 0x08) << "FLAG before the first write";
    EXPECT_EQ(w.returned[137], 'G');

    const SioTxnRecord& r = ring[1];
    EXPECT_EQ(r.reason, SIO_TXN_COMPLETED);
    EXPECT_EQ(r.logged, 140);
    EXPECT_EQ(r.sector, kFrame);
    std::vector<uint8_t> sent_r = {0x81, 'R', 0x00, 0x00, 0x00, kFrame};
    sent_r.resize(140, 0x00);
    // FLAG is now 0x00, where the write saw 0x08: the completed write cleared that bit.
    std::vector<uint8_t> returned_r = {0xFF, 0x00, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, kFrame};
    for (int i = 0; i < 128; ++i) returned_r.push_back(static_cast<uint8_t>(i));
    returned_r.push_back(kFrame); // 0..127 XOR to zero
    returned_r.push_back('G');
    EXPECT_EQ(std::vector<uint8_t>(r.sent, r.sent + 140), sent_r);
    EXPECT_EQ(std::vector<uint8_t>(r.returned, r.returned + 140), returned_r);

    // Armed by the write's 0x81; then 81 57, the data bytes 52 53 57 and 81 52 of the read,
    // one entry per card acknowledge interrupt (137 + 139), and I_MASK cleared at the end.
    EXPECT_EQ(sio_card_handoff_armed(), 1);
    uint32_t total = 0;
    sio_get_card_handoff(nullptr, &total);
    // 284 entries, more than the 256 the ring holds, so only the total can be checked in full. The
    // sum has no room for a deselect entry, as both transactions closed by completing.
    EXPECT_EQ(total, 7u + 137u + 139u + 1u);
    const auto entries = handoff_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().kind, 3);
    EXPECT_EQ(entries.back().i_mask, 0);

    // Both slots are released before tmp goes out of scope and removes the directory.
    memcard_rebind_path(0, nullptr);
    memcard_rebind_path(1, nullptr);
}

} // namespace
