// The event ring: what one record holds, the stream, file and JSON dumps (read back as
// JSON), their limits, and a file dump that fails without harming the last good one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "debug/rings/event_ring.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that cannot be opened reads as an empty string, so a missing dump shows up as a
// difference in a comparison or as a parse failure.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the stream dump into memory and returns its text, passing the dump's own result out through
// written.
std::string stream_text(int* written) {
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    *written = event_ring_dump_stream(f);
    // open_memstream settles data and size on a flush or close, so the stream is closed before
    // they are read. The buffer then belongs to the caller, who frees it.
    std::fclose(f);
    std::string text(data, size);
    std::free(data);
    return text;
}

// Kinds cycle through 1 to 10, and the index goes in as both detail and aux. The detail is cut to
// a byte, so record 258 holds 2 there. After a clear the index equals the sequence number.
void record(int n) {
    for (int i = 0; i < n; ++i) event_ring_record_aux(1 + i % 10, static_cast<uint8_t>(i), static_cast<uint32_t>(i));
}

TEST(EventRing, ARecordHoldsTheMachineAtThatMoment) {
    event_ring_clear();
    // The globals are set before recording because a record copies them at that moment.
    psx_cycle_count = 0x123456789ull;
    g_debug_last_store_pc = 0x80012340u;
    g_debug_current_func_addr = 0x80012000u;
    i_stat = 0x5;
    i_mask = 0x7D;
    event_ring_record_aux(5, 2, 0xABCD);
    event_ring_record(3, 258); // the detail keeps its low byte
    std::vector<char> buffer(8192);
    const int len = event_ring_dump_json(buffer.data(), static_cast<int>(buffer.size()), 0);
    // The returned length leaves out the terminating zero, as strlen would.
    ASSERT_EQ(len, static_cast<int>(std::string(buffer.data()).size()));
    const json j = json::parse(buffer.data());
    EXPECT_EQ(j["total"], 2);
    ASSERT_EQ(j["events"].size(), 2u);
    const json& e = j["events"][0];
    EXPECT_EQ(e["seq"], 0);
    // Compared with what the getter returns, not with the literal stored in the counter above.
    EXPECT_EQ(e["cycle"], psx_get_cycle_count());
    EXPECT_EQ(e["kind"], "DMA_KICK");
    EXPECT_EQ(e["mode"], "STATIC") << "no overlay function, no interpreter";
    EXPECT_EQ(e["pc"], "0x80012340");
    EXPECT_EQ(e["func"], "0x80012000");
    EXPECT_EQ(e["ovl"], "0x00000000");
    EXPECT_EQ(e["istat"], "0x00000005");
    EXPECT_EQ(e["imask"], "0x0000007D");
    EXPECT_EQ(e["detail"], 2);
    EXPECT_EQ(e["aux"], "0x0000ABCD");
    EXPECT_EQ(j["events"][1]["kind"], "ISTAT_RAISE");
    // 258 is 0x102, and its low byte is 2.
    EXPECT_EQ(j["events"][1]["detail"], 2);
    // The call without an aux argument stores zero.
    EXPECT_EQ(j["events"][1]["aux"], "0x00000000");
    // The interrupt registers are shared with other tests and go back to zero.
    i_stat = i_mask = 0;
}

TEST(EventRing, KindAndModeNames) {
    // The index is the kind number. Kinds 1 to 10 have names; 11 lies past the last one and gets
    // NONE, the same as 0.
    const char* const kinds[] = {"NONE",     "IRQ_DELIVER", "IRQ_GATE",  "ISTAT_RAISE", "ISTAT_CHANGE", "DMA_KICK",
                                 "DMA_DONE", "MODE",        "DMA_SCHED", "ENQ",         "DEQ",          "NONE"};
    for (uint32_t k = 0; k < 12; ++k) EXPECT_STREQ(event_ring_kind_name(k), kinds[k]) << k;
    EXPECT_STREQ(event_ring_mode_name(1), "STATIC");
    EXPECT_STREQ(event_ring_mode_name(2), "NATIVE_OVERLAY");
    EXPECT_STREQ(event_ring_mode_name(3), "INTERP");
    // Mode numbers start at 1, so 0 and 4 are the nearest values outside the range on either side.
    EXPECT_STREQ(event_ring_mode_name(0), "UNKNOWN");
    EXPECT_STREQ(event_ring_mode_name(4), "UNKNOWN");
    event_ring_clear();
    // An unknown kind is still recorded, and only its name falls back in the dump.
    event_ring_record(11, 0);
    char buffer[2048];
    event_ring_dump_json(buffer, sizeof buffer, 1);
    EXPECT_EQ(json::parse(buffer)["events"][0]["kind"], "NONE");
}

TEST(EventRing, TheStreamDumpHoldsTheNewest65536OldestFirst) {
    event_ring_clear();
    // One more than the ring holds, so record 0 is overwritten. The total still counts all 65537,
    // while the dump writes 65536.
    record(65537);
    EXPECT_EQ(event_ring_total(), 65537u);
    int written = 0;
    const std::string text = stream_text(&written);
    EXPECT_EQ(written, 65536);
    ASSERT_EQ(text.substr(0, 2), "[{");
    ASSERT_EQ(text.substr(text.size() - 3), "}]\n");
    const json j = json::parse(text);
    ASSERT_EQ(j.size(), 65536u);
    EXPECT_EQ(j.front()["seq"], 1);
    EXPECT_EQ(j.back()["seq"], 65536);
    // The last index, 65536, is a multiple of 256, so its detail byte is 0.
    EXPECT_EQ(j.back()["detail"], 65536 % 256);
    EXPECT_NE(text.find("},\n{"), std::string::npos) << "entries one to a line";
    EXPECT_EQ(event_ring_dump_stream(nullptr), -1);
}

TEST(EventRing, AnEmptyRingDumpsAnEmptyArray) {
    event_ring_clear();
    // -5 is neither a possible count nor the -1 of a failure, so a 0 afterwards must have come
    // from the dump.
    int written = -5;
    EXPECT_EQ(stream_text(&written), "[]\n");
    EXPECT_EQ(written, 0);
}

// One dump to try: how many records the ring holds, the buffer's size in bytes and the count asked
// for.
struct JsonCase {
    int held, size, count;
    size_t want; // entries, or 0 for "some, fewer than asked"
};

TEST(EventRing, TheJsonDumpTakesTheNewestAndAlwaysCloses) {
    // A count of 0 or less stands for 256, and asking for 10 of 3 gives 3. Buffers of 1000 and 600
    // bytes cannot hold 50 entries, so those dumps must drop some and still be valid JSON.
    const JsonCase cases[] = {
        {300, 1 << 20, 0, 256}, {300, 1 << 20, -3, 256}, {300, 1 << 20, 5, 5}, {3, 1 << 20, 10, 3},
        {300, 1000, 50, 0},     {300, 600, 50, 0},       {0, 100, 0, 0},
    };
    for (const JsonCase& c : cases) {
        event_ring_clear();
        record(c.held);
        // The filler is not zero, so the terminator checked below has to have been written by the
        // dump.
        std::vector<char> buffer(static_cast<size_t>(c.size), '\x7F');
        const int len = event_ring_dump_json(buffer.data(), c.size, c.count);
        // The length stays below the size to leave room for the terminator.
        ASSERT_LT(len, c.size) << c.size;
        const std::string text(buffer.data(), static_cast<size_t>(len));
        EXPECT_EQ(buffer[static_cast<size_t>(len)], '\0');
        EXPECT_EQ(text.substr(text.size() - 2), "]}") << c.size;
        const json j = json::parse(text);
        EXPECT_EQ(j["total"], c.held);
        const json& events = j["events"];
        if (c.want) {
            ASSERT_EQ(events.size(), c.want) << c.count;
            // Records are numbered from 0, so with 300 held the last entry is 299.
            EXPECT_EQ(events.back()["seq"], c.held - 1) << "the newest last";
        } else {
            EXPECT_LT(events.size(), static_cast<size_t>(c.count > 0 ? c.count : 256) + (c.held == 0)) << c.size;
        }
    }
    char tiny[8] = "xxxxxxx";
    // Eight bytes cannot hold even an empty reply, so nothing is written but a terminator.
    EXPECT_EQ(event_ring_dump_json(tiny, sizeof tiny, 1), 0) << "too small for the frame";
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(event_ring_dump_json(nullptr, 100, 1), 0);
}

TEST(EventRing, TheFileDumpWritesTheFileWhole) {
    vdz_test::TempDir tmp;
    event_ring_clear();
    record(10);
    const fs::path path = tmp / "ring.json";
    // The result is the number of entries written, not of bytes.
    EXPECT_EQ(event_ring_dump_file(path.c_str()), 10);
    const json j = json::parse(read_file(path));
    ASSERT_EQ(j.size(), 10u);
    EXPECT_EQ(j[9]["seq"], 9);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator{}), 1)
        << "no temporary file left beside it";
}

TEST(EventRing, ADumpIntoAMissingFolderFailsAndLeavesNothing) {
    vdz_test::TempDir tmp;
    // The ring is not cleared first, since how much it holds makes no difference to a dump that
    // fails.
    record(3);
    EXPECT_EQ(event_ring_dump_file((tmp / "missing/ring.json").c_str()), -1);
    EXPECT_FALSE(fs::exists(tmp / "missing"));
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator{}), 0);
    EXPECT_EQ(event_ring_dump_file(""), -1);
}

// Dumps once, then again under a 4 KiB file-size limit: the exit code names the first
// check that failed, 0 when none did.
int dump_twice_with_a_full_disk(const fs::path& path) {
    event_ring_clear();
    record(2);
    // The first dump is made before the limit is set and becomes the good file that the second
    // must leave alone.
    if (event_ring_dump_file(path.c_str()) != 2) return 3;
    const std::string good = read_file(path);
    // Writing past the size limit raises this signal, which by default kills the process. Ignored,
    // it lets the write fail with an error that the dump can report.
    signal(SIGXFSZ, SIG_IGN);
    // The soft and the hard limit are both lowered, so an ordinary process cannot raise them
    // again; this must not run in the main test process.
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
    record(1000); // far beyond 4 KiB of text
    if (event_ring_dump_file(path.c_str()) != -1) return 5;
    if (read_file(path) != good) return 6;
    // The folder may hold one entry, the good dump; a second would be a leftover temporary file.
    return std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator{}) == 1 ? 0 : 7;
}

// A dump cut short by the disk fails and keeps the last good dump, with no temporary left.
TEST(EventRingDeathTest, AFailedDumpKeepsTheLastGoodFile) {
    vdz_test::TempDir tmp;
    // The statement runs in a child process, which keeps the file limit and the ignored signal
    // away from the other tests. _exit hands over the check's number without running destructors
    // or exit handlers there.
    EXPECT_EXIT(_exit(dump_twice_with_a_full_disk(tmp / "event_ring.json")), ::testing::ExitedWithCode(0), "");
}

} // namespace
