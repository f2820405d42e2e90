// The parity trace, the device trace and the publish ring: what a client lines two runs up
// with. Guest memory is a small map read through the reader the machine hands over.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "debug/rings/device_trace.h"
#include "debug/rings/parity_trace.h"
#include "debug/rings/publish_ring.h"
#include "machine/clock/guest_clock.h"
#include "machine/seams/frontend.h"

namespace {

// Feeds made-up events to three recorders and checks how they number, filter, overwrite and return
// them. The parity tests share a fixture whose small memory gives the recorder a current thread
// and three watched words. The parity and device traces count from 0 after a reset, while the
// publish ring is read relative to psx_publish_seq, since records from earlier tests may still be
// in it. Parity and device records take their frame from the global s_frame_count, which tests set
// before recording.
constexpr uint32_t kTcb = 0x800A0000u;
constexpr uint32_t kTrigger = 0x800CD3F8u;
// The first two are 16 bytes apart, so a store around the first cannot touch the second.
constexpr uint32_t kWatch[3] = {0x80010000u, 0x80010010u, 0x801FFFF0u};

// Sparse guest memory. Addresses match exactly, with no folding of segments, so a word is found
// only under the very address the recorder asks for. The reader is static and gets its object
// through self because the recorder takes a plain function pointer.
struct GuestWords {
    std::map<uint32_t, uint32_t> words;
    static uint32_t read(void* self, uint32_t addr) {
        const auto& w = static_cast<GuestWords*>(self)->words;
        const auto it = w.find(addr);
        return it == w.end() ? 0 : it->second;
    }
};

class ParityTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        // The kernel's pointer at 0x108 leads to the current thread's control block.
        mem.words = {{0x108u, 0x80007000u},     {0x80007000u, kTcb},      {kTcb, 0x4000u},
                     {kTcb + 136, 0x80031234u}, {kWatch[0], 0x11111111u}, {kWatch[1], 0x22222222u},
                     {kWatch[2], 0x33333333u}};
        // Filter thread 0 lets events of any thread through. 136 matches the word placed at kTcb +
        // 136, which comes back as epc once a filter is set.
        parity_trace_config(0, kTrigger, 136, 0, kWatch, 3);
        parity_trace_arm(1);
        parity_trace_reset();
    }
    // The trace is global, so it must not stay armed for the tests that follow.
    void TearDown() override {
        parity_trace_arm(0);
        parity_trace_reset();
    }
    // ra and sp are fixed, so tests vary only the kind, the pc and the target.
    void event(uint32_t kind, uint32_t pc, uint32_t target) {
        parity_trace_record(kind, pc, 0x80020000u, 0x801FFF00u, target, GuestWords::read, &mem);
    }
    // The copy runs oldest first, so the last of the n records is the newest. The buffer takes the
    // whole ring; a smaller one would do too, but an empty trace must not index at -1, hence the
    // blank record.
    PsxParityRecord newest() {
        std::vector<PsxParityRecord> all(PSX_PARITY_RING);
        const int n = parity_trace_get(all.data(), static_cast<int>(all.size()));
        EXPECT_GT(n, 0);
        return n > 0 ? all[static_cast<size_t>(n) - 1] : PsxParityRecord{};
    }
    GuestWords mem;
};

TEST_F(ParityTrace, ConfigurationKeepsAtMostSixWatches) {
    PsxParityConfig c{};
    parity_trace_get_config(&c);
    EXPECT_EQ(c.watch_count, 3);
    EXPECT_EQ(c.watch[2], kWatch[2]);
    EXPECT_EQ(c.watch[3], 0u);
    const uint32_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Only the first six of the eight addresses are kept, so the last one held is 6.
    parity_trace_config(0, 0, 136, 0, eight, 8);
    parity_trace_get_config(&c);
    EXPECT_EQ(c.watch_count, 6);
    EXPECT_EQ(c.watch[5], 6u);
    parity_trace_config(0, 0, 136, 0, nullptr, 4);
    parity_trace_get_config(&c);
    EXPECT_EQ(c.watch[0], 0u) << "without a list the addresses are cleared";
}

TEST_F(ParityTrace, AnEventCarriesTheThreadAndTheWatchedWords) {
    s_frame_count = 41;
    event(0, 0x80012000u, 0x80012000u);
    const PsxParityRecord r = newest();
    EXPECT_EQ(r.seq, 0u);
    EXPECT_EQ(r.frame, 41u);
    EXPECT_EQ(std::string(parity_kind_str(r.kind)), "dispatch");
    EXPECT_EQ(r.cur_tcb, kTcb);
    EXPECT_EQ(r.pc, 0x80012000u);
    EXPECT_EQ(r.ra, 0x80020000u);
    EXPECT_EQ(r.sp, 0x801FFF00u);
    EXPECT_EQ(r.epc, 0u) << "no filter thread";
    EXPECT_EQ(r.w[0], 0x11111111u);
    EXPECT_EQ(r.w[1], 0x22222222u);
    EXPECT_EQ(r.w[2], 0x33333333u);
    // Only three watches are set, so the fourth word stays 0.
    EXPECT_EQ(r.w[3], 0u);
    EXPECT_EQ(parity_trace_total(), 1u);
}

TEST_F(ParityTrace, AFilterThreadRecordsOnlyItselfWithItsSavedState) {
    parity_trace_config(0x800B0000u, 0, 136, 0, kWatch, 3);
    event(0, 0x80012000u, 0x80012000u);
    EXPECT_EQ(parity_trace_total(), 0u) << "another thread is current";
    // Now the filter equals the current thread found through 0x108, and the event passes.
    parity_trace_config(kTcb, 0, 136, 0, kWatch, 3);
    event(3, 0x80012000u, 0x80013000u);
    const PsxParityRecord r = newest();
    EXPECT_EQ(r.epc, 0x80031234u);
    // Read from the first word of the thread's control block.
    EXPECT_EQ(r.state, 0x4000u);
    EXPECT_EQ(std::string(parity_kind_str(r.kind)), "yield");
}

TEST_F(ParityTrace, TheTriggerFreezesTheTraceUntilReset) {
    event(0, 0x80012000u, 0x80012000u);
    // The target equals the configured trigger, so the event is stored as "trigger" whatever kind
    // was passed. It is still recorded before the freeze, which is why the total stops at 2.
    event(1, 0x80012100u, kTrigger);
    EXPECT_EQ(std::string(parity_kind_str(newest().kind)), "trigger");
    EXPECT_TRUE(parity_trace_is_frozen());
    event(0, 0x80012200u, 0x80012200u);
    // The freeze stops the read ring as well as the events.
    parity_trace_note_read(kWatch[0], 1, 2);
    EXPECT_EQ(parity_trace_total(), 2u);
    EXPECT_EQ(parity_trace_reads_total(), 0u);
    parity_trace_reset();
    EXPECT_FALSE(parity_trace_is_frozen());
    EXPECT_TRUE(parity_trace_is_armed()) << "reset keeps the arming";
    event(0, 0x80012200u, 0x80012200u);
    EXPECT_EQ(parity_trace_total(), 1u);
    EXPECT_EQ(newest().seq, 0u);
}

TEST_F(ParityTrace, NothingIsRecordedWithoutAReaderOrWhenDisarmed) {
    parity_trace_record(0, 1, 2, 3, 4, nullptr, &mem);
    parity_trace_arm(0);
    event(0, 0x80012000u, 0x80012000u);
    EXPECT_EQ(parity_trace_total(), 0u);
    PsxParityRecord untouched{};
    // A marker: an empty trace must leave the caller's buffer untouched.
    untouched.seq = 99;
    EXPECT_EQ(parity_trace_get(&untouched, 1), 0);
    EXPECT_EQ(untouched.seq, 99u);
}

TEST_F(ParityTrace, OneEventByNumberOnlyWhileTheRingHoldsIt) {
    EXPECT_EQ(parity_trace_at(0), nullptr) << "nothing recorded yet";
    // The target repeats the event number, so a record found under a number can be checked to be
    // that event. The targets stay far below kTrigger and cannot freeze the trace.
    for (uint32_t i = 0; i < PSX_PARITY_RING + 2; ++i) event(0, 0x80012000u, i);
    // 131074 events: 0 and 1 were overwritten by 131072 and 131073.
    const struct {
        uint64_t seq;
        bool held;
    } cases[] = {{0, false}, {1, false}, {2, true}, {131071, true}, {131073, true}, {131074, false}, {1u << 30, false}};
    for (const auto& c : cases) {
        const PsxParityRecord* r = parity_trace_at(c.seq);
        ASSERT_EQ(r != nullptr, c.held) << c.seq;
        if (r) EXPECT_EQ(r->target, c.seq) << c.seq;
    }
}

// One store and whether it overlaps the four bytes of the first watch, physical 0x00010000 to
// 0x00010003.
struct StoreCase {
    const char* what;
    uint32_t addr; // physical or any segment
    uint32_t size;
    bool touches;
};

TEST_F(ParityTrace, AStoreUpdatesTheWatchesItOverlaps) {
    // A word at 0xFFFC covers up to 0xFFFF and just misses the watch, while a halfword at 0xFFFF
    // reaches 0x10000 and touches it.
    const StoreCase cases[] = {
        {"one byte at the third byte", 0x00010002u, 1, true},
        {"a word ending exactly at the watch", 0x0000FFFCu, 4, false},
        {"a halfword across its first byte", 0x0000FFFFu, 2, true},
        {"the byte after the word", 0x00010004u, 1, false},
        {"size 0 counts as one byte", 0x00010003u, 0, true},
        {"the uncached alias", 0xA0010001u, 1, true},
    };
    for (const StoreCase& c : cases) {
        parity_trace_reset();
        s_frame_count = 7;
        event(0, 0x80012000u, 0x80012000u); // makes kTcb the current thread
        // Differs from the 7 of the event before, so the frame kept must be that of the store.
        s_frame_count = 9;
        const uint64_t cycle = psx_get_cycle_count();
        parity_trace_note_write(c.addr, c.size, 0x80045678u);
        // A store makes no event of its own; what it left for the watch is carried by the next
        // event recorded.
        event(0, 0x80012000u, 0x80012000u);
        const PsxParityRecord r = newest();
        if (c.touches) {
            EXPECT_EQ(r.wwpc[0], 0x80045678u) << c.what;
            EXPECT_EQ(r.wwcy[0], cycle) << c.what;
            EXPECT_EQ(r.wwf[0], 9u) << c.what;
            EXPECT_EQ(r.wwt[0], kTcb) << c.what;
        } else {
            EXPECT_EQ(r.wwpc[0], 0u) << c.what;
            EXPECT_EQ(r.wwt[0], 0u) << c.what;
        }
        EXPECT_EQ(r.wwpc[1], 0u) << c.what << ": another watch";
    }
}

TEST_F(ParityTrace, AReadOfAWatchedWordGoesToTheReadRing) {
    // The second watch covers 0x00010010 to 0x00010013, so a read inside the word matches, by
    // physical address.
    parity_trace_note_read(0x00010012u, 0xCAFEF00Du, 0x80017777u); // inside watch 1
    parity_trace_note_read(0x00020000u, 1, 2);                     // no watch
    ASSERT_EQ(parity_trace_reads_total(), 1u);
    PsxParityRecord r{};
    ASSERT_EQ(parity_trace_reads_get(&r, 1), 1);
    EXPECT_EQ(r.pc, 0x80017777u);
    // In a read record epc holds the address read and target the value, unlike in an event.
    EXPECT_EQ(r.epc, 0x00010012u);
    EXPECT_EQ(r.target, 0xCAFEF00Du);
    EXPECT_EQ(r.w[1], 0xCAFEF00Du);
    EXPECT_EQ(r.w[0], 0u);
    EXPECT_EQ(parity_trace_total(), 0u) << "reads are not events";
}

TEST(TraceNames, KindsSourcesAndSites) {
    EXPECT_STREQ(parity_kind_str(0), "dispatch");
    EXPECT_STREQ(parity_kind_str(5), "restore");
    EXPECT_STREQ(parity_kind_str(6), "trigger");
    EXPECT_STREQ(parity_kind_str(7), "?");
    EXPECT_STREQ(device_source_str(0), "vblank");
    EXPECT_STREQ(device_source_str(2), "cdrom");
    EXPECT_STREQ(device_source_str(10), "pio");
    EXPECT_STREQ(device_source_str(11), "?");
    EXPECT_STREQ(psx_publish_site_name(0), "unknown");
    EXPECT_STREQ(psx_publish_site_name(1), "epc_real");
    EXPECT_STREQ(psx_publish_site_name(10), "interp_exit");
    // Numbers past the end share the name of site 0.
    EXPECT_STREQ(psx_publish_site_name(11), "unknown");
}

TEST(DeviceTrace, KeepsTheNewestMillionEventsOldestFirst) {
    device_trace_arm(0);
    device_trace_reset();
    device_trace_note(2, 5);
    EXPECT_EQ(device_trace_total(), 0u) << "disarmed";
    device_trace_arm(1);
    s_frame_count = 3;
    // i % 11 runs through sources 0 to 10. One event more than the ring holds pushes out event 0.
    for (uint32_t i = 0; i < PSX_DEVICE_TRACE_RING + 1; ++i) device_trace_note(i % 11, i);
    EXPECT_EQ(device_trace_total(), PSX_DEVICE_TRACE_RING + 1u);
    // Larger than the ring, so the count returned is limited by what the ring holds.
    std::vector<PsxDeviceEvent> out(PSX_DEVICE_TRACE_RING + 10);
    const int n = device_trace_get(out.data(), static_cast<int>(out.size()));
    ASSERT_EQ(n, 1048576);
    EXPECT_EQ(out[0].seq, 1u);
    EXPECT_EQ(out[0].source, 1u);
    EXPECT_EQ(out[0].arg, 1u);
    EXPECT_EQ(out[0].frame, 3u);
    EXPECT_EQ(out[1048575].seq, 1048576u);
    EXPECT_EQ(out[1048575].arg, 1048576u);
    EXPECT_EQ(device_trace_at(0), nullptr) << "overwritten by 1048576";
    ASSERT_NE(device_trace_at(1), nullptr);
    EXPECT_EQ(device_trace_at(1)->arg, 1u);
    ASSERT_NE(device_trace_at(1048576), nullptr);
    EXPECT_EQ(device_trace_at(1048576)->source, 1u); // 1048576 = 11 * 95325 + 1
    EXPECT_EQ(device_trace_at(1048577), nullptr) << "not yet recorded";
    PsxDeviceEvent two[2];
    ASSERT_EQ(device_trace_get(two, 2), 2) << "a small buffer takes the newest";
    EXPECT_EQ(two[1].seq, 1048576u);
    device_trace_reset();
    EXPECT_EQ(device_trace_get(two, 2), 0);
    device_trace_arm(0);
}

TEST(PublishRing, HoldsTheNewest1024ByNumber) {
    psx_cycle_count = 123456;
    for (uint32_t i = 0; i < 1100; ++i) psx_publish_note(static_cast<int>(1 + i % 10), 0x80010000u + 4 * i, i);
    // The number the next record will get, so the newest is count - 1 and the oldest held is count
    // - 1024.
    const uint64_t count = psx_publish_seq();
    const PsxPublishRecord* newest = psx_publish_get(count - 1);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->seq, count - 1);
    EXPECT_EQ(newest->pc, 0x80010000u + 4 * 1099);
    EXPECT_EQ(newest->value, 1099u);
    EXPECT_EQ(newest->cycle, psx_get_cycle_count());
    EXPECT_EQ(psx_publish_get(count), nullptr);
    EXPECT_EQ(psx_publish_get(count - 1025), nullptr);
    ASSERT_NE(psx_publish_get(count - 1024), nullptr);
    // The oldest record held has value 76; the one before it has just been overwritten.
    EXPECT_EQ(psx_publish_get(count - 1024)->value, 1100u - 1024u);
}

TEST(PublishRing, LastForMatchesThePhysicalAddressNewestFirst) {
    psx_publish_note(7, 0x80050000u, 1);
    psx_publish_note(9, 0xA0050000u, 2);
    psx_publish_note(3, 0x80060000u, 3);
    // Both 0x80050000 and 0xA0050000 are physical 0x00050000, so the later note, value 2, wins.
    // The unrelated third note is passed over.
    const PsxPublishRecord* r = psx_publish_last_for(0x00050000u);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, 2u);
    EXPECT_EQ(r->site, 9u);
    EXPECT_EQ(psx_publish_last_for(0x80070000u), nullptr);
}

TEST(PublishRing, TheSentinelAndZeroAreNotDispatchable) {
    const struct {
        uint32_t pc;
        uint32_t dispatchable;
    } cases[] = {{0x80010000u, 1}, {0, 0}, {0x80000048u, 0}, {0xBFC00000u, 1}};
    // The test reads back the record it just made; a pc that cannot be dispatched is still
    // recorded, only marked with 0.
    for (const auto& c : cases) {
        psx_publish_note(1, c.pc, 0);
        EXPECT_EQ(psx_publish_get(psx_publish_seq() - 1)->dispatchable, c.dispatchable) << std::hex << c.pc;
    }
}

} // namespace
