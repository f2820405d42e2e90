// The memory-card read summary and data-write probe: their limits, and what the serial-port
// tests' card program leaves in them when it reads back the frame it wrote.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "debug/rings/card_probes.h"
#include "debug/rings/parity_trace.h"
#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

TEST(CardReadSummary, KeepsTheFirst32ReadsUntilReset) {
    card_read_summary_reset();
    uint8_t sector[128];
    for (int i = 0; i < 128; ++i) sector[i] = static_cast<uint8_t>(0xA0 + i);
    g_debug_current_func_addr = 0x80040000u;
    g_debug_last_store_pc = 0x80040010u;
    for (uint16_t i = 0; i < 33; ++i) card_read_summary_record(1, 'R', i, static_cast<uint8_t>(i), 128, sector);
    const PsxCardReadSummary* e = nullptr;
    ASSERT_EQ(card_read_summary_get(&e), 32);
    EXPECT_EQ(e[31].seq, 31u);
    EXPECT_EQ(e[31].sector, 31u) << "the 33rd read is not kept";
    EXPECT_EQ(e[0].slot, 1u);
    EXPECT_EQ(e[0].cmd, 'R');
    EXPECT_EQ(e[0].data_idx, 128u);
    EXPECT_EQ(e[0].current_func, 0x80040000u);
    EXPECT_EQ(e[0].last_store_pc, 0x80040010u);
    EXPECT_EQ(e[0].data_peek[15], 0xAFu);
    card_read_summary_set_dest(0x800F0000u);
    EXPECT_EQ(e[31].dest_ram, 0x800F0000u) << "the newest entry";

    card_read_summary_reset();
    EXPECT_EQ(card_read_summary_get(nullptr), 0);
    card_read_summary_set_dest(0x80000001u); // nothing to set
    card_read_summary_record(0, 'R', 7, 1, 3, nullptr);
    ASSERT_EQ(card_read_summary_get(&e), 1);
    EXPECT_EQ(e[0].seq, 0u);
    EXPECT_EQ(e[0].dest_ram, 0u);
    EXPECT_EQ(e[0].data_peek[0], 0u) << "no sector data given";
}

// An armed store probe must see every RAM store, so the interpreter's plain store is refused
// (nothing written) until the probe is off again, however it goes off.
TEST(StoreProbes, ArmedProbesStopPlainStoresUntilTheyAreOff) {
    struct Case {
        const char* name;
        std::function<void()> on, off;
    };
    const Case cases[] = {
        {"card_write_reset", [] { card_data_writes_arm(0x34, 11, 5, 1); }, [] { card_data_writes_reset(); }},
        {"card_write_hit", [] { card_data_writes_arm(0x34, 11, 5, 1); },
         [] { ASSERT_EQ(card_data_writes_check(0x2004, 0x1234, 2), 1); }},
        {"parity_trace", [] { parity_trace_arm(1); }, [] { parity_trace_arm(0); }},
    };
    constexpr uint32_t kAddr = 0x80123454u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card_data_writes_reset();
        parity_trace_arm(0);
        ASSERT_EQ(psx_write_plain(kAddr, 0x11111111u, 4), 1);
        c.on();
        EXPECT_EQ(psx_write_plain(kAddr, 0x22222222u, 4), 0);
        EXPECT_EQ(psx_peek_word_untraced(kAddr), 0x11111111u);
        c.off();
        EXPECT_EQ(psx_write_plain(kAddr, 0x33333333u, 4), 1);
        EXPECT_EQ(psx_peek_word_untraced(kAddr), 0x33333333u);
    }
    card_data_writes_reset();
}

TEST(CardDataWrites, TheNextStoreOfTheByteIsRecordedOnce) {
    card_data_writes_reset();
    EXPECT_EQ(card_data_writes_check(0x1000, 0x34, 1), 0) << "not armed";
    card_data_writes_arm(0x34, 11, 5, 1);
    EXPECT_EQ(card_data_writes_check(0x2000, 0x1233, 2), 0) << "another low byte leaves it armed";
    g_debug_last_store_pc = 0x80051234u;
    g_debug_current_func_addr = 0x80051000u;
    EXPECT_EQ(card_data_writes_check(0x2004, 0x1234, 2), 1);
    EXPECT_EQ(card_data_writes_check(0x2008, 0x34, 1), 0) << "waits for the next card byte";
    const PsxCardDataWrite* ring = nullptr;
    uint64_t hits = 0;
    uint32_t next = 0;
    ASSERT_EQ(card_data_writes_get(&ring, &hits, &next), 1);
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(ring[0].seq, 0u);
    EXPECT_EQ(ring[0].addr, 0x2004u);
    EXPECT_EQ(ring[0].value, 0x1234u);
    EXPECT_EQ(ring[0].width, 2u);
    EXPECT_EQ(ring[0].mc_state, 11u);
    EXPECT_EQ(ring[0].mc_idx, 5u);
    EXPECT_EQ(ring[0].slot, 1u);
    EXPECT_EQ(ring[0].store_pc, 0x80051234u);
    EXPECT_EQ(ring[0].func, 0x80051000u);
    card_data_writes_arm(0x77, 10, 0, 0);
    EXPECT_EQ(card_data_writes_check(0x3000, 0xAB000077u, 4), 1);
    card_data_writes_get(&ring, &hits, &next);
    EXPECT_EQ(ring[1].width, 4u);
}

// A store to RAM that nothing watches takes the bus's short path, which reports to no
// observer; while the probe is armed the store still reaches it, once.
TEST(CardDataWrites, AnArmedProbeSeesAStoreToUnwatchedRam) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    card_data_writes_reset();
    psx_write_byte(0x80123450u, 0x34u); // disarmed: nothing recorded
    card_data_writes_arm(0x34, 11, 5, 1);
    g_debug_last_store_pc = 0x80051234u;
    psx_write_byte(0x80123452u, 0x34u);
    psx_write_byte(0x80123453u, 0x34u); // fired: the probe waits for the next card byte
    const PsxCardDataWrite* ring = nullptr;
    uint64_t hits = 0;
    ASSERT_EQ(card_data_writes_get(&ring, &hits, nullptr), 1);
    EXPECT_EQ(ring[0].addr, 0x123452u);
    EXPECT_EQ(ring[0].store_pc, 0x80051234u);
    EXPECT_EQ(psx_read_word(0x80123450u), 0x34340034u);
    card_data_writes_reset();
}

TEST(CardDataWrites, The4096NewestHitsAreHeld) {
    card_data_writes_reset();
    for (uint32_t i = 0; i < 5000; ++i) {
        card_data_writes_arm(i & 0xFF, 10, 0, 0);
        card_data_writes_check(i * 4, i, 4);
    }
    const PsxCardDataWrite* ring = nullptr;
    uint64_t hits = 0;
    uint32_t next = 0;
    EXPECT_EQ(card_data_writes_get(&ring, &hits, &next), 4096);
    EXPECT_EQ(hits, 5000u);
    EXPECT_EQ(next, 5000u % 4096u);
    EXPECT_EQ(ring[next - 1].seq, 4999u);
    EXPECT_EQ(ring[next].seq, 5000u - 4096u) << "the oldest held";
    card_data_writes_reset();
    EXPECT_EQ(card_data_writes_get(nullptr, &hits, &next), 0);
    EXPECT_EQ(card_data_writes_check(0, 0x00, 1), 0) << "reset disarms";
}

TEST(CardProbes, TheCardProgramsFrameReadIsSummarised) {
    vdz_test::TempDir tmp;
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    sio_init();
    sio_set_pad_connected(0, 1);
    card_read_summary_reset();
    card_data_writes_reset();
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/sio_pad_card.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC);

    // The program writes frame 0x45 with bytes 0..127 and reads it back; those bytes XOR
    // to 0, so the checksum is 0x00 ^ 0x45.
    const PsxCardReadSummary* e = nullptr;
    ASSERT_EQ(card_read_summary_get(&e), 1) << "the write is not a read";
    EXPECT_EQ(e[0].cmd, 0x52u);
    EXPECT_EQ(e[0].sector, 0x45u);
    EXPECT_EQ(e[0].checksum, 0x45u);
    EXPECT_EQ(e[0].slot, 0u);
    EXPECT_EQ(e[0].data_idx, 128u);
    for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(e[0].data_peek[i], i);
    // Each data byte read is stored by the program into its buffer, one byte at a time.
    const PsxCardDataWrite* ring = nullptr;
    uint64_t hits = 0;
    const int held = card_data_writes_get(&ring, &hits, nullptr);
    ASSERT_GE(held, 128);
    for (int i = 0; i < held; ++i) EXPECT_EQ(ring[i].width, 1u) << i;

    memcard_rebind_path(0, nullptr);
    memcard_rebind_path(1, nullptr);
}

} // namespace
