// The serial port's registers, pacing, acknowledge timing and interrupt 7, against the
// console's documented timing: a byte shifts in 1,088 cycles at the BIOS's baud rate and
// a pad acknowledges it about 170 cycles later.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "devices/memcard/memcard.h"
#include "machine/clock/guest_clock.h"
#include "sio_harness.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace sio_test;

// The two transmitter bits drop while a byte is shifting and are both up on an idle port, which
// therefore reads 0x0005.
constexpr uint32_t kStatTxReady = 0x001, kStatRxReady = 0x002, kStatTxDone = 0x004, kStatAck = 0x080, kStatIrq = 0x200;
constexpr uint32_t kIrq7 = 1u << 7;

// Starts each test from a fresh port on the default cycle-paced path. The synchronous switch is
// removed before power_on_port, because the environment reset and sio_init inside it must find it
// gone; TearDown removes it again and resets the switches for whatever test follows.
class SioPort : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("PSX_SIO_PAD_SYNC_RX");
        power_on_port();
    }
    void TearDown() override {
        unsetenv("PSX_SIO_PAD_SYNC_RX");
        psx::env::reset_all();
    }
};

TEST_F(SioPort, ByteIsExchangedAfter1088CyclesAndAcknowledged170Later) {
    sio_write(kCtrl, kSelect);
    sio_write(kData, 0x01);
    EXPECT_EQ(sio_peek_stat() & (kStatTxReady | kStatTxDone), 0u) << "the transmitter is busy";
    // The count runs to the next event, not to the interrupt itself: first the exchange at 1,088,
    // and once that has passed, the acknowledge 170 later.
    EXPECT_EQ(sio_cycles_to_irq(kIrq7), 1088u);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFF7Fu), 0xFFFFFFFFu) << "no event while interrupt 7 is masked";

    // Stopping one cycle short and then adding one pins the exact cycle; the acknowledge is
    // checked the same way with 169 + 1.
    sio_tick(1087);
    EXPECT_EQ(sio_peek_stat() & kStatRxReady, 0u);
    sio_tick(1);
    EXPECT_EQ(sio_peek_stat() & (kStatTxReady | kStatRxReady | kStatTxDone), kStatTxReady | kStatRxReady | kStatTxDone);
    EXPECT_EQ(sio_peek_rx_data(), 0xFFu) << "the pad's answer to its address byte";
    EXPECT_EQ(sio_peek_stat() & kStatAck, 0u);
    EXPECT_EQ(sio_cycles_to_irq(kIrq7), 170u);

    sio_tick(169);
    EXPECT_EQ(sio_peek_stat() & kStatAck, 0u);
    EXPECT_EQ(i_stat & kIrq7, 0u);
    sio_tick(1);
    EXPECT_NE(sio_peek_stat() & kStatAck, 0u) << "t + 1,258";
    EXPECT_NE(sio_peek_stat() & kStatIrq, 0u);
    EXPECT_NE(i_stat & kIrq7, 0u);
}

TEST_F(SioPort, AckBitIsSeenByExactlyTheNextTwoStatReads) {
    sio_write(kCtrl, kSelect);
    sio_write(kData, 0x01);
    // 1,258 is 1,088 + 170, the cycle at which the acknowledge arrives, so the reads below are the
    // first to see it.
    sio_tick(1258);
    EXPECT_NE(sio_read(kStat) & kStatAck, 0u);
    EXPECT_NE(sio_read(kStat) & kStatAck, 0u);
    EXPECT_EQ(sio_read(kStat) & kStatAck, 0u);
}

TEST_F(SioPort, AckWithoutInterruptEnableRaisesNoInterrupt) {
    // This is kSelect without bit 12, the acknowledge interrupt enable. The pad still answers and
    // STAT bit 7 rises, but neither STAT bit 9 nor i_stat follows.
    sio_write(kCtrl, 0x0003);
    sio_write(kData, 0x01);
    sio_tick(1258);
    EXPECT_NE(sio_peek_stat() & kStatAck, 0u);
    EXPECT_EQ(sio_peek_stat() & kStatIrq, 0u);
    EXPECT_EQ(i_stat & kIrq7, 0u);
}

TEST_F(SioPort, InterruptEnabledAfterTheWriteStillFires) {
    sio_write(kCtrl, 0x0003);
    sio_write(kData, 0x01);
    // Cycle 1,100 lies between the exchange at 1,088 and the acknowledge at 1,258, and the later
    // tick runs on to 1,300. The enable bit thus counts when the acknowledge arrives, not when the
    // byte is written.
    sio_tick(1100);
    sio_write(kCtrl, kSelect);
    sio_tick(200);
    EXPECT_NE(i_stat & kIrq7, 0u);
}

TEST_F(SioPort, SecondAckRaisesNothingUntilTheInterruptIsAcknowledged) {
    sio_write(kCtrl, kSelect);
    sio_write(kData, 0x01);
    sio_tick(1258);
    ASSERT_NE(i_stat & kIrq7, 0u);
    // This clears the interrupt controller alone. STAT bit 9 stays set in the port, and i_stat is
    // raised again only when that bit goes from clear to set.
    i_stat = 0;
    sio_write(kData, 0x42);
    sio_tick(1258);
    EXPECT_NE(sio_peek_stat() & kStatAck, 0u);
    EXPECT_EQ(i_stat & kIrq7, 0u) << "STAT bit 9 was still set";

    // CTRL bit 4 drops both STAT bit 9 and the acknowledge bit, so the third byte can raise the
    // interrupt.
    sio_write(kCtrl, kSelect | kAckIrqBit);
    EXPECT_EQ(sio_peek_stat() & (kStatIrq | kStatAck), 0u);
    sio_write(kData, 0x00);
    sio_tick(1258);
    EXPECT_NE(i_stat & kIrq7, 0u);
}

// A digital poll sent as fast as the guest can write: the second byte waits in the queue
// and starts when the first is exchanged; a third has nowhere to go.
TEST_F(SioPort, SecondQuickWriteIsQueuedAndThirdDropped) {
    sio_set_pad_state(0x1234);
    sio_write(kCtrl, kSelect);
    sio_write(kData, 0x01);
    sio_write(kData, 0x42);
    sio_write(kData, 0x00);
    sio_tick(1088);
    EXPECT_EQ(sio_peek_rx_data(), 0xFFu);
    sio_tick(1088);
    EXPECT_EQ(sio_peek_rx_data(), 0x41u) << "the queued command byte, 1,088 cycles after the first";
    // Long enough for several more exchanges. Had the third byte been kept, the pad's next answer,
    // 5A, would have replaced 41.
    sio_tick(5000);
    EXPECT_EQ(sio_peek_rx_data(), 0x41u) << "the dropped byte was never exchanged";
    sio_write(kCtrl, kSelect | kAckIrqBit);
    // The pad is still waiting for its third byte, so the poll carries on from 5A and ends with
    // state 0x1234, low byte first.
    EXPECT_EQ(transcript({0x00, 0x00, 0x00}), "5A+ 34+ 12");
}

TEST_F(SioPort, TransmitDisabledWritesAreIgnored) {
    // Bit 0, the transmit enable, is left out. The write starts nothing, STAT stays at its idle
    // value and the gated counter records the one attempt.
    sio_write(kCtrl, 0x1002);
    sio_write(kData, 0x01);
    sio_tick(5000);
    EXPECT_EQ(sio_peek_stat(), 0x0005u);
    EXPECT_EQ(sio_get_tx_gated(), 1u);
}

TEST_F(SioPort, ResetBitClearsTheRegisters) {
    sio_write(kMode, 0x000D);
    sio_write(kBaud, 0x0088);
    sio_write(kCtrl, kSelect);
    sio_write(kData, 0x01);
    // Bit 6 is the reset. It is written while a byte is shifting, so the last check can show that
    // its pending event goes too.
    sio_write(kCtrl, 0x0040);
    EXPECT_EQ(sio_read(kMode), 0u);
    EXPECT_EQ(sio_read(kCtrl), 0u);
    EXPECT_EQ(sio_read(kBaud), 0u);
    EXPECT_EQ(sio_read(kStat), 0x0005u);
    EXPECT_EQ(sio_cycles_to_irq(kIrq7), 0xFFFFFFFFu) << "the byte in flight is gone";
}

TEST_F(SioPort, SecondPortRegistersAreStoredOnly) {
    sio_write(0x1F801058u, 0x1234);
    sio_write(0x1F80105Au, 0xFFFF);
    sio_write(0x1F80105Eu, 0x00AB);
    EXPECT_EQ(sio_read(0x1F801058u), 0x1234u);
    // Bits 4 and 6, the acknowledge and reset commands, are not kept: 0xFFFF less 0x0050 reads
    // back as 0xFFAF.
    EXPECT_EQ(sio_read(0x1F80105Au), 0xFFAFu);
    EXPECT_EQ(sio_read(0x1F80105Eu), 0x00ABu);
    EXPECT_EQ(sio_read(0x1F801041u), 0u) << "odd addresses name no register";
}

TEST_F(SioPort, SynchronousPathAnswersAtOnceAndAcknowledgesAfter1258Cycles) {
    // The fixture has already started the port without the switch, so the switches are reset and
    // sio_init runs again for it to count. The pad is then connected again, as power_on_port does.
    setenv("PSX_SIO_PAD_SYNC_RX", "1", 1);
    psx::env::reset_all();
    sio_init();
    sio_set_pad_connected(0, 1);
    sio_write(kCtrl, kSelect);
    sio_write(kData, 0x01);
    // The answer is there before a single tick, but the transmitter stays busy and the acknowledge
    // keeps its usual place, 1,257 + 1 cycles after the write.
    EXPECT_EQ(sio_peek_rx_data(), 0xFFu);
    EXPECT_EQ(sio_peek_stat() & (kStatTxReady | kStatTxDone | kStatAck), 0u);
    sio_tick(1257);
    EXPECT_EQ(i_stat & kIrq7, 0u);
    sio_tick(1);
    EXPECT_NE(sio_peek_stat() & kStatAck, 0u);
    EXPECT_NE(i_stat & kIrq7, 0u);
}

TEST_F(SioPort, DeselectEndsTheSelection) {
    sio_write(kCtrl, kSelect);
    EXPECT_EQ(transcript({0x01, 0x42}), "FF+ 41+");
    deselect();
    EXPECT_EQ(sio_cycles_to_irq(kIrq7), 0xFFFFFFFFu);
    select(0);
    // A pad that had kept its place would answer 5A to the first byte. The final FF FF is a pad
    // with no button held.
    EXPECT_EQ(transcript({0x01, 0x42, 0x00, 0x00, 0x00}), "FF+ 41+ 5A+ FF+ FF") << "a new poll from the start";
}

// The sequence number moves with every routed byte: the machine watches it to see a
// card exchange still making progress.
TEST_F(SioPort, SequenceNumberCountsExchangedBytes) {
    const uint32_t before = sio_get_seq();
    select(0);
    transcript({0x01, 0x42, 0x00});
    // The difference is compared because the counter's starting value is not fixed; unsigned
    // subtraction also holds across a wrap.
    EXPECT_EQ(sio_get_seq() - before, 3u);
}

// A card exchange holds the frame's present while it makes progress, for a sixth of a
// second at most once it stops moving.
TEST_F(SioPort, PresentWaitsForAMovingCardExchangeOnly) {
    vdz_test::TempDir tmp;
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "no card exchange";
    select(0);
    transcript({0x81, 'S'});
    // The limit is counted from the query that first sees the exchange at its present point, here
    // cycle 1,000. A sixth of the 33,868,800 Hz clock is 5,644,800 cycles: one less still holds,
    // the full count does not.
    psx_cycle_count = 1000;
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_cycle_count = 1000 + 5644799;
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_cycle_count = 1000 + 5644800;
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "the exchange stopped moving";
    // One more byte moves the sequence number and restarts the wait, although the clock has not
    // changed.
    transcript({0x00});
    EXPECT_EQ(sio_hold_present_for_card(), 1) << "it moved again";
    deselect();
    EXPECT_EQ(sio_hold_present_for_card(), 0);
    // The clock is global, so it goes back to zero for later tests. The card slots are turned away
    // from the scratch folder before tmp goes out of scope.
    psx_cycle_count = 0;
    memcard_rebind_path(0, nullptr);
    memcard_rebind_path(1, nullptr);
}

class SioPortModel : public SioPort {
  protected:
    void TearDown() override {
        // The model's variable has to go first, since the base TearDown then resets the switches
        // and must not find it.
        unsetenv("PSX_INPUT_ROUTE_PAD_ACK_MODEL");
        SioPort::TearDown();
    }
};

// The digital ACK model: the pad acknowledges 64 cycles after the exchange and STAT bit 7
// stays up for 32 cycles whatever the guest reads; the first reply after power-on is 0x00.
TEST_F(SioPortModel, DigitalAckModelHasAShortAcknowledge) {
    // SetUp powered the port on without the model, so it is powered on again once the variable is
    // set.
    setenv("PSX_INPUT_ROUTE_PAD_ACK_MODEL", "octoshock-2.2.2-digital", 1);
    power_on_port();
    sio_write(kCtrl, kSelect);
    sio_write(kData, 0x01);
    sio_tick(1088);
    EXPECT_EQ(sio_peek_rx_data(), 0x00u);
    sio_tick(63);
    EXPECT_EQ(sio_peek_stat() & kStatAck, 0u);
    sio_tick(1);
    EXPECT_NE(sio_peek_stat() & kStatAck, 0u);
    EXPECT_NE(i_stat & kIrq7, 0u);
    // Three reads are one more than the default model allows before its acknowledge bit drops;
    // here time alone ends it, after 31 + 1 cycles.
    for (int i = 0; i < 3; ++i) EXPECT_NE(sio_read(kStat) & kStatAck, 0u) << "reads do not end the hold";
    sio_tick(31);
    EXPECT_NE(sio_peek_stat() & kStatAck, 0u);
    sio_tick(1);
    EXPECT_EQ(sio_peek_stat() & kStatAck, 0u);
    int timing = -1, card = -1;
    EXPECT_EQ(sio_source_fsm_live(&timing, &card), 1) << "a pad selection is under way";
    EXPECT_EQ(card, 0);
    deselect();
    EXPECT_EQ(sio_source_fsm_live(&timing, &card), 0);
    // This is a new selection without a new power-on, so the FF shows that the zero reply belongs
    // to power-on and not to each selection.
    select(0);
    EXPECT_EQ(transcript({0x01, 0x42}), "FF+ 41+") << "only the first reply is zero";
}

// Unsupported model names stop the program before anything runs.
TEST(SioModels, UnsupportedModelValuesAbortWithTheirMessage) {
    // The test runs its own executable again, filtered to this one test. The child finds this
    // variable set, calls sio_init and leaves with 0 if that returns; exiting here also keeps it
    // from starting children of its own.
    if (const char* child = std::getenv("VDZ_SIO_MODEL_CHILD")) {
        (void)child;
        sio_init();
        std::exit(0);
    }
    const struct {
        const char* env;
        const char* message;
    } cases[] = {
        {"PSX_INPUT_ROUTE_PAD_COMMAND_MODEL=pin-g", "Unsupported pad command model: pin-g\n"},
        {"PSX_INPUT_ROUTE_CARD_MODEL=nymashock-9", "Unsupported input route card model: nymashock-9\n"},
        {"PSX_INPUT_ROUTE_PAD_ACK_MODEL=odd", "Unsupported input route pad ACK model: odd\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        // The child's environment carries one bad setting at a time, so the message found in its
        // error output belongs to that setting.
        const vdz_test::ChildResult r = vdz_test::run_child(
            {"/proc/self/exe", "--gtest_filter=SioModels.UnsupportedModelValuesAbortWithTheirMessage"},
            {"VDZ_SIO_MODEL_CHILD=1", c.env});
        EXPECT_EQ(r.exit_status, -1) << "aborted";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Each of these two settings is accepted alone in the tests above; only the pair is refused,
    // because the model's acknowledge timing needs a cycle-paced exchange.
    const vdz_test::ChildResult sync = vdz_test::run_child(
        {"/proc/self/exe", "--gtest_filter=SioModels.UnsupportedModelValuesAbortWithTheirMessage"},
        {"VDZ_SIO_MODEL_CHILD=1", "PSX_INPUT_ROUTE_PAD_ACK_MODEL=octoshock-2.2.2-digital", "PSX_SIO_PAD_SYNC_RX=1"});
    EXPECT_EQ(sync.exit_status, -1);
    EXPECT_NE(sync.err.find("Source pad ACK timing requires cycle-paced RX\n"), std::string::npos) << sync.err;
    const vdz_test::ChildResult quiet =
        vdz_test::run_child({"/proc/self/exe", "--gtest_filter=SioModels.UnsupportedModelValuesAbortWithTheirMessage"},
                            {"VDZ_SIO_MODEL_CHILD=1", "PSX_INPUT_ROUTE_MODE_MODEL=anything"});
    EXPECT_EQ(quiet.exit_status, 0) << "an unknown mode model leaves the model off";
}

} // namespace
