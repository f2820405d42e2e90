// Data shards around a small guest function run by the interpreter, with the enter and
// return calls placed where compiled code places them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/idle_skip.h"
#include "machine/memory/bus.h"
#include "machine/memory/data_shards.h"
#include "machine/memory/dirty_pages.h"
#include "support/mips_asm.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

using namespace mips;
namespace fs = std::filesystem;

namespace {

// A shard is keyed by the entry address of its function, so the key and the address the
// interpreter starts at are the same number.
constexpr uint32_t kFunc = 0x80019000;
constexpr uint32_t kKey = kFunc;
constexpr uint32_t kTable = 0x80050000;
constexpr uint32_t kOut = 0x80050100;
constexpr uint32_t kStack = 0x801FFF00;
constexpr uint32_t kCaller = vdz_test::kGuestReturnAddress;

enum : uint32_t { v0 = 2, a0 = 4, a1 = 5, a2 = 6, t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, ra = 31 };

// v0 = table[0..3] summed + a2, stored as a word at a1 and as a byte at a1 + 4; the word
// is read back (a byte the call wrote is not one of its inputs).
void write_function() {
    // The nop after lw fills the load delay slot, so sb stores the loaded word's low byte. The
    // last nop is the delay slot of jr.
    const uint32_t words[] = {
        lbu(t0, 0, a0),
        lbu(t1, 1, a0),
        lbu(t2, 2, a0),
        lbu(t3, 3, a0),
        addu(v0, t0, t1),
        addu(v0, v0, t2),
        addu(v0, v0, t3),
        addu(v0, v0, a2),
        sw(v0, 0, a1),
        lw(t4, 0, a1),
        nop(),
        sb(t4, 4, a1),
        jr(ra),
        nop(),
    };
    uint32_t at = kFunc;
    for (uint32_t w : words) psx_write_word(at, w), at += 4;
}

struct Regs {
    uint32_t gpr[32];
    uint32_t hi, lo;
};

// Gives each test a reset machine, an empty shard store and the guest function with its table
// already in memory before shards are switched on. Tests go through call() and judge the outcome
// by guest memory, registers, the cycle count and the named counters.
class DataShardsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        psx::data_shards_reset_for_tests();
        g_idle_skip_enabled = 0;
        i_mask = 0;
        g_text_image_lo = 0x100000;
        write_function();
        set_table({1, 2, 3, 4});
        ds_set_enabled(1);
    }
    void TearDown() override {
        psx::data_shards_reset_for_tests();
        g_text_image_lo = saved_text_lo_;
    }

    void set_table(std::initializer_list<uint8_t> bytes) {
        uint32_t at = kTable;
        for (uint8_t b : bytes) psx_write_byte(at++, b);
    }

    // One call as compiled code makes it; true when it was replayed. `during` runs while
    // the function's recording is open.
    bool call(uint32_t bias, uint32_t out = kOut, void (*during)() = nullptr) {
        // Arguments, stack and return address are set afresh on each call, because a run or a test
        // may have changed them and a replay needs matching arguments.
        ctx_.gpr[a0] = kTable;
        ctx_.gpr[a1] = out;
        ctx_.gpr[a2] = bias;
        ctx_.gpr[29] = kStack;
        ctx_.gpr[ra] = kCaller;
        const uint64_t start = psx_get_cycle_count();
        // A result of 1 means the whole call has been applied: outputs, registers and cycles are
        // in place and pc is at the return address. Otherwise the body still has to run, and the
        // ret call afterwards closes the recording.
        bool replayed = psx_datashard_enter(&ctx_, kKey) == 1;
        if (replayed) {
            EXPECT_EQ(ctx_.pc, kCaller);
        } else {
            if (during) during();
            vdz_test::run_until(&ctx_, kFunc, kCaller);
            psx_datashard_ret(&ctx_);
        }
        last_cycles_ = psx_get_cycle_count() - start;
        return replayed;
    }

    Regs regs() const {
        Regs r;
        std::memcpy(r.gpr, ctx_.gpr, sizeof r.gpr);
        r.hi = ctx_.hi;
        r.lo = ctx_.lo;
        return r;
    }

    // Reads one counter out of the JSON text. The quotes and colon in the search key keep a name
    // from matching inside a longer one. A missing name fails the test and yields 0.
    uint64_t stat(const char* name) {
        char buf[1024];
        ds_stats_json(buf, sizeof buf);
        const std::string s(buf), key = std::string("\"") + name + "\":";
        const size_t at = s.find(key);
        EXPECT_NE(at, std::string::npos) << name;
        return at == std::string::npos ? 0 : std::strtoull(s.c_str() + at + key.size(), nullptr, 10);
    }

    CPUState ctx_;
    uint64_t last_cycles_ = 0;
    // Initialised when the fixture is constructed, so it holds the value from before SetUp
    // overwrites the global.
    uint32_t saved_text_lo_ = g_text_image_lo;
};

TEST_F(DataShardsTest, SecondEqualCallIsReplayed) {
    EXPECT_FALSE(call(10));
    EXPECT_EQ(psx_read_word(kOut), 20u); // 1 + 2 + 3 + 4 + 10
    EXPECT_EQ(stat("shards"), 1u);
    const Regs ran = regs();
    const uint64_t ran_cycles = last_cycles_;

    // Scramble what the call leaves, so only a replay can put it back.
    psx_write_word(kOut, 0xDEADBEEF);
    psx_write_byte(kOut + 4, 0x55);
    // The function never writes r1, yet the comparison below wants it back: a shard restores it as
    // it stood at return, along with the registers the call changed.
    for (uint32_t r : {1u, 2u, 8u, 9u, 10u, 11u, 12u}) ctx_.gpr[r] = 0xA5A5A5A5u;
    EXPECT_TRUE(call(10));
    EXPECT_EQ(stat("replays"), 1u);
    EXPECT_EQ(psx_read_word(kOut), 20u);
    EXPECT_EQ(psx_read_byte(kOut + 4), 20u);
    const Regs replayed = regs();
    EXPECT_EQ(std::memcmp(replayed.gpr, ran.gpr, sizeof ran.gpr), 0);
    EXPECT_EQ(replayed.hi, ran.hi);
    EXPECT_EQ(replayed.lo, ran.lo);
    EXPECT_EQ(last_cycles_, ran_cycles);
    EXPECT_EQ(stat("cyc_credited"), ran_cycles);
    // Four bytes of the stored word plus the single byte after it.
    EXPECT_EQ(stat("bytes_replayed"), 5u);
}

// A replayed call's time passes in steps, and an interrupt that falls due meanwhile is
// taken as if at the return address.
TEST_F(DataShardsTest, ReplayTakesInterruptsAtTheReturnAddress) {
    constexpr uint32_t kSlow = 0x80017000, kHandler = 0x80017100, kEpcSeen = 0x80050200;
    // The branch offset counts words from the delay slot, so -2 leads back to the addiu. 3000
    // rounds of three instructions make the call long enough to span several replay steps, and v0
    // is set to 7 in the delay slot of jr.
    const uint32_t slow[] = {ori(t0, 0, 3000), addiu(t0, t0, -1), bne(t0, 0, -2), nop(), jr(ra), addiu(v0, 0, 7)};
    // Uses only r26 and r27, so the interrupted caller's registers, v0 among them, survive.
    // Writing -2 to the status register clears bit 0 alone, and rfe in the delay slot of the jump
    // restores the interrupt enable.
    const uint32_t handler[] = {
        lui(27, 0x1F80),
        addiu(26, 0, -2),
        sw(26, 0x1070, 27), // acknowledge VBlank
        mfc0(26, 14),
        nop(),
        lui(27, 0x8005),
        sw(26, 0x0200, 27), // keep EPC
        mfc0(26, 14),
        nop(),
        jr(26),
        rfe(),
    };
    // The low half of the handler address, 0x7100, is below 0x8000, so addiu adds it without a
    // sign borrow and the lui value needs no correction.
    const uint32_t vector[] = {lui(26, 0x8001), addiu(26, 26, (int16_t)(kHandler & 0xFFFF)), jr(26), nop()};
    uint32_t at = kSlow;
    for (uint32_t w : slow) psx_write_word(at, w), at += 4;
    at = kHandler;
    for (uint32_t w : handler) psx_write_word(at, w), at += 4;
    at = 0x80000080;
    for (uint32_t w : vector) psx_write_word(at, w), at += 4;

    // Like call(), but a replay may stop with pc away from the caller when an interrupt was taken.
    // The handler then has to be run before the call counts as finished, and its cycles are
    // included.
    auto slow_call = [this](uint32_t* cycles) {
        ctx_.gpr[29] = kStack;
        ctx_.gpr[ra] = kCaller;
        const uint64_t start = psx_get_cycle_count();
        const int replayed = psx_datashard_enter(&ctx_, kSlow);
        if (!replayed) {
            vdz_test::run_until(&ctx_, kSlow, kCaller);
            psx_datashard_ret(&ctx_);
        } else if (ctx_.pc != kCaller) {
            vdz_test::run_until(&ctx_, ctx_.pc, kCaller); // the handler, back to the caller
        }
        *cycles = (uint32_t)(psx_get_cycle_count() - start);
        return replayed;
    };
    uint32_t recorded = 0, replay = 0;
    ASSERT_FALSE(slow_call(&recorded));
    ASSERT_GT(recorded, 3 * PSX_DS_REPLAY_STEP);

    // VBlank falls due 5,000 cycles into the replay, with the interrupt enabled.
    psx_devices_service_to_now();
    const uint32_t e = interrupts_cycles_to_vblank();
    ASSERT_GT(e, 5000u);
    // Leaves exactly 5000 cycles to the VBlank: with e at 300000, the clock moves on by 295000.
    psx_advance_cycles(e - 5000);
    psx_devices_service_to_now();
    // Drops whatever was already pending before the mask opens, so the interrupt taken can only be
    // one raised during the replay.
    i_stat = 0;
    i_mask = 1;
    // Bit 0 enables interrupts and bit 10 unmasks the line that the interrupt controller drives.
    ctx_.cop0[PSX_COP0_SR] = 0x401;
    const uint64_t delivered = g_vblank_deliver_count;
    ASSERT_TRUE(slow_call(&replay));
    EXPECT_EQ(g_vblank_deliver_count, delivered + 1);
    EXPECT_EQ(psx_read_word(kEpcSeen), kCaller);
    EXPECT_EQ(ctx_.gpr[v0], 7u);
    // The replay charges the recorded cycles and the handler's own come on top.
    EXPECT_GE(replay, recorded);
}

TEST_F(DataShardsTest, AChangedInputByteFailsTheCheckAndRecordsAgain) {
    call(10);
    // Same arguments but one table byte changed from 3 to 9: the stored shard is found, its inputs
    // no longer match, and the call runs to give 1 + 2 + 9 + 4 + 10 = 26.
    set_table({1, 2, 9, 4});
    EXPECT_FALSE(call(10));
    EXPECT_EQ(psx_read_word(kOut), 26u);
    EXPECT_EQ(stat("verify_fail"), 1u);
    EXPECT_EQ(stat("shards"), 2u);
    // Both contents now replay.
    EXPECT_TRUE(call(10));
    set_table({1, 2, 3, 4});
    EXPECT_TRUE(call(10));
    EXPECT_EQ(psx_read_word(kOut), 20u);
}

TEST_F(DataShardsTest, DifferentArgumentsAreSeparateShardsWithoutVerifyFailures) {
    call(10);
    EXPECT_FALSE(call(11));
    EXPECT_EQ(psx_read_word(kOut), 21u);
    EXPECT_EQ(stat("shards"), 2u);
    // Arguments are told apart before any input bytes are compared, so a different a2 counts as a
    // new call and not as a failed check.
    EXPECT_EQ(stat("verify_fail"), 0u);
}

TEST_F(DataShardsTest, ADmaTransferDuringTheCallPoisonsIt) {
    // The transfer lands at 0x80060000, away from both the table and the output, and still spoils
    // the recording. The lambda captures nothing because call() takes a plain function pointer.
    EXPECT_FALSE(call(10, kOut, [] {
        const uint8_t sector[16] = {};
        ASSERT_EQ(dma_host_cdrom_write(0x80060000, sector, sizeof sector, 0), 1);
    }));
    EXPECT_EQ(stat("poison_dma"), 1u);
    EXPECT_EQ(stat("captures_poisoned"), 1u);
    EXPECT_EQ(stat("shards"), 0u);
    EXPECT_EQ(stat("recording"), 0u);
    EXPECT_FALSE(call(10)); // nothing to replay
}

TEST_F(DataShardsTest, ReturnWithAnotherStackLeavesTheRecordingOpen) {
    ctx_.gpr[29] = kStack;
    ctx_.gpr[ra] = kCaller;
    EXPECT_EQ(psx_datashard_enter(&ctx_, kKey), 0);
    // A return counts as the recorded function's own only when the stack pointer equals the one at
    // entry. 16 bytes lower, it is taken for some other return.
    ctx_.gpr[29] = kStack - 16;
    psx_datashard_ret(&ctx_);
    EXPECT_EQ(stat("recording"), 1u);
    ctx_.gpr[29] = kStack;
    psx_datashard_ret(&ctx_);
    EXPECT_EQ(stat("recording"), 0u);
    EXPECT_EQ(stat("shards"), 1u);
}

TEST_F(DataShardsTest, ReenteringTheRecordedFunctionPoisonsIt) {
    ctx_.gpr[29] = kStack;
    ctx_.gpr[ra] = kCaller;
    // No body is run here; the enter calls alone drive the recorder. Another key nests inside the
    // open recording, while the same key again spoils it.
    psx_datashard_enter(&ctx_, kKey);
    psx_datashard_enter(&ctx_, kKey + 0x100); // a callee: part of the recording
    EXPECT_EQ(stat("captures_poisoned"), 0u);
    psx_datashard_enter(&ctx_, kKey);
    EXPECT_EQ(stat("poison_stale"), 1u);
}

TEST_F(DataShardsTest, AnIoAccessPoisonsAndBiosReadsDoNot) {
    ctx_.gpr[29] = kStack;
    ctx_.gpr[ra] = kCaller;
    psx_datashard_enter(&ctx_, kKey);
    (void)psx_read_word(0xBFC00000);
    EXPECT_EQ(stat("captures_poisoned"), 0u);
    (void)psx_read_word(0x1F801074);
    EXPECT_EQ(stat("poison_mmio"), 1u);
}

TEST_F(DataShardsTest, FailedAllocationRunsTheCallUnrecorded) {
    psx::data_shards_fail_allocation_for_tests(true);
    // The caller sees an ordinary miss, so the guest result is still right; the second call misses
    // too, since nothing was stored.
    EXPECT_FALSE(call(10));
    EXPECT_EQ(psx_read_word(kOut), 20u);
    EXPECT_EQ(stat("captures_armed"), 0u);
    EXPECT_EQ(stat("recording"), 0u);
    EXPECT_FALSE(call(10));
    EXPECT_EQ(stat("shards"), 0u);
}

TEST_F(DataShardsTest, DisabledDoesNothing) {
    ds_set_enabled(0);
    call(10);
    EXPECT_FALSE(call(10));
    EXPECT_EQ(stat("enters"), 0u);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to unsigned first: as a plain int, a value of 0x80 or more shifted
    // by 24 would reach the sign bit. The caller must make sure that four bytes exist at the
    // offset.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

TEST_F(DataShardsTest, EachNewShardIsWrittenAsAFile) {
    vdz_test::TempDir root;
    ds_init(root.path().c_str(), "SLUS_000.00");
    call(10);
    const uint64_t cycles = last_cycles_;

    const fs::path dir = root.path() / "SLUS_000.00" / "datashards";
    const uint8_t inputs[] = {1, 2, 3, 4};
    char name[32];
    // The name joins the key and the CRC-32 of the input bytes, eight hex digits each, so two
    // shards of one function with different inputs normally get separate files.
    std::snprintf(name, sizeof name, "%08X_%08X.dss", kKey, (uint32_t)crc32(0, inputs, sizeof inputs));
    std::ifstream in(dir / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Header, one input range of 4 bytes, one output range of 5 (the word and the byte after it).
    ASSERT_EQ(b.size(), 124u + 8 + 4 + 8 + 5);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "PDS1");
    EXPECT_EQ(le32(b, 4), kKey);
    EXPECT_EQ(le32(b, 8) | ((uint64_t)le32(b, 12) << 32), cycles);
    EXPECT_EQ(le32(b, 16), 1u);
    EXPECT_EQ(le32(b, 20), 1u);
    EXPECT_EQ(le32(b, 24), 4u);
    EXPECT_EQ(le32(b, 28), 5u);
    EXPECT_EQ(le32(b, 32), kTable); // a0..a3 at entry
    EXPECT_EQ(le32(b, 36), kOut);
    EXPECT_EQ(le32(b, 40), 10u);
    // Saved registers start at byte 48 with r1, so r2 is at 52 and r12 at 92.
    EXPECT_EQ(le32(b, 48 + 4 * 1), 20u);  // r2 at return
    EXPECT_EQ(le32(b, 48 + 4 * 11), 20u); // r12
    EXPECT_EQ(le32(b, 48 + 4 * 7), 1u);   // r8: the first table byte
    EXPECT_EQ(le32(b, 48 + 4 * 10), 4u);  // r11: the last
    // Ranges are stored as RAM offsets without the segment bits: 0x80050000 becomes 0x50000.
    EXPECT_EQ(le32(b, 124), kTable & 0x7FFFFFu);
    EXPECT_EQ(le32(b, 128), 4u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 132, b.begin() + 136), std::vector<uint8_t>(inputs, inputs + 4));
    EXPECT_EQ(le32(b, 136), kOut & 0x7FFFFFu);
    EXPECT_EQ(le32(b, 140), 5u);
    // The sum 20 as a little-endian word, then the byte copy. The two adjacent writes were merged
    // into one range.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 144, b.end()), (std::vector<uint8_t>{20, 0, 0, 0, 20}));

    // Written under a temporary name first: nothing else is left in the directory.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        ++entries;
        EXPECT_EQ(e.path().extension(), ".dss");
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(DataShardsTest, AnUnwritableDirectoryLeavesNoFile) {
    vdz_test::TempDir root;
    // The temporary stream closes at the end of the statement, leaving a regular file where a
    // directory is needed, so no shard file can be created below it.
    std::ofstream(root.path() / "blocked") << "a file where the game folder would go";
    ds_init(root.path().c_str(), "blocked");
    call(10);
    EXPECT_EQ(stat("shards"), 1u); // the shard still replays from memory
    EXPECT_TRUE(call(10));
    EXPECT_TRUE(fs::is_regular_file(root.path() / "blocked"));
    int entries = 0;
    for (const auto& e : fs::directory_iterator(root.path())) ++entries, (void)e;
    EXPECT_EQ(entries, 1);
}

} // namespace
