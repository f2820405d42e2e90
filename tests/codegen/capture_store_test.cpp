// The capture store: its bytes against a golden file built from the format's description
// (tests/codegen/data, base64 by Python), its history and the load list.
#include <zlib.h>

#include <filesystem>
#include <vector>

#include "capture_test_support.h"
#include "codegen/capture/capture_commit.h"

namespace {

namespace fs = std::filesystem;
using capture_test::CaptureTest;
using capture_test::dispatched;
using capture_test::executed;
using capture_test::slurp;

// Adding the page number makes pages differ, where p * 7 alone would repeat every 256 bytes. The
// first byte of a page is the low byte of its number: 0x101000 gives 0x01, and 0x101010 gives 0x70
// + 0x01 = 0x71.
uint8_t pattern(uint32_t p) { return (uint8_t)((p * 7 + (p >> 12)) & 0xFF); }

// A missing directory gives an empty list. The order of the entries is unspecified, so callers
// should rely on the count or on a single entry.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

// Counts the schema keys, of which each window object in the store has one.
size_t windows_in(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("\"schema\""); at != std::string::npos; at = text.find("\"schema\"", at + 1)) ++n;
    return n;
}

TEST_F(CaptureTest, KnownRamPatternGivesTheGoldenStore) {
    for (uint32_t p = 0; p < g_psx_ram_size; ++p) g_psx_ram[p] = pattern(p);
    start_game();
    // Two neighbouring words in one page and one word in the next page; the dispatches below cover
    // planes 0, 1 and 2.
    executed(0x100000);
    executed(0x100004);
    executed(0x101010);
    dispatched(0x100000, 1);
    dispatched(0x101010, 0);
    executed(0x1FFFFC); // the last word of RAM: no guard word after it
    dispatched(0x1FFFFC, 2);
    // The result is the content's fingerprint; 0 means that nothing was written.
    EXPECT_NE(overlay_capture_write_current("shutdown-or-manual", 0, g_psx_ram_size, 0), 0u);
    const std::string text = slurp(store);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("[\n  {\n    \"schema\": \"vavadadiz overlay capture v3\",\n", 0), 0u);
    EXPECT_EQ(text, slurp(fs::path(VDZ_TEST_DATA_DIR) / "capture_store_golden.json"));
    // Its history copy is named by the content's fingerprint (computed by Python).
    EXPECT_TRUE(fs::exists(store + ".d/01306AA18B00BE0C.json"));
}

TEST_F(CaptureTest, NoEvidenceGivesAnEmptyArray) {
    start_game();
    // Once the game has started, an empty result is still a valid store, with a fingerprint and a
    // history copy of its own.
    EXPECT_NE(overlay_capture_write_current("manual", 0, g_psx_ram_size, 0), 0u);
    EXPECT_EQ(slurp(store), "[\n\n]\n");
    EXPECT_TRUE(fs::exists(store + ".d/1FB050AE7A1AD4C3.json"));
}

TEST_F(CaptureTest, WindowsStopAtTheLowAreaAndTheOverlayFloor) {
    start_game();
    // Adjacent pages, but 15|16 and 0x97|0x98 straddle the borders: four windows.
    for (uint32_t page : {15u, 16u, 0x97u, 0x98u}) executed(page << 12);
    executed(0x99000); // joins the window of 0x98
    overlay_capture_write_json();
    const std::string text = slurp(store);
    EXPECT_EQ(windows_in(text), 4u);
    // The size is two pages and one guard word: 2 * 4096 + 4 = 8196.
    EXPECT_NE(text.find("\"load_addr\": \"0x80098000\",\n    \"size\": 8196,"), std::string::npos);
}

// start_game is left out on purpose: the load, the executed word and the explicit write must all
// come to nothing.
TEST_F(CaptureTest, BeforeTheGameStartsNothingIsRecordedOrWritten) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    overlay_capture_on_dma(0x100000, 4, bytes);
    EXPECT_EQ(overlay_capture_count(), 0u);
    executed(0x100000);
    overlay_capture_before_dma(0x100000, 4);
    EXPECT_EQ(overlay_capture_write_current("manual", 0, g_psx_ram_size, 0), 0u);
    // Preserves are written in the background, so without this wait a missing store would prove
    // nothing.
    overlay_capture_wait_pending();
    EXPECT_FALSE(fs::exists(store));
}

TEST_F(CaptureTest, LoadListKeepsOneEntryPerAddressUpToItsLimit) {
    start_game(); // one entry at 0x1F0000
    std::vector<uint8_t> a(16, 0xAA), b(16, 0xBB);
    overlay_capture_on_dma(0x120000, 16, a.data());
    overlay_capture_on_dma(0x120000, 16, a.data());
    EXPECT_EQ(overlay_capture_count(), 2u);
    overlay_capture_on_dma(0x120000, 16, b.data());
    EXPECT_EQ(overlay_capture_count(), 2u);
    // The entry holds the newer bytes: its region CRC is that of a zeroed buffer with them copied in.
    std::vector<uint8_t> expect(64, 0);
    // The region starts at 0x11FFF8, so the 16 bytes of the entry fall on offsets 8 to 23. Had the
    // entry kept the 0xAA bytes, the CRC would differ.
    std::memcpy(expect.data() + 8, b.data(), 16);
    EXPECT_EQ(overlay_capture_get_region_crc(0x120000 - 8, 64), (uint32_t)crc32(0, expect.data(), 64));
    // i runs from 2 to 4095, which adds 4094 new addresses to the two entries already there and
    // fills the list exactly.
    for (uint32_t i = 2; i < 4096; ++i) overlay_capture_on_dma(0x10000 + 4 * i, 4, a.data());
    EXPECT_EQ(overlay_capture_count(), 4096u);
    // A new address is ignored when the list is full; the count shows neither growth nor an error.
    overlay_capture_on_dma(0x180000, 4, a.data());
    EXPECT_EQ(overlay_capture_count(), 4096u);
}

TEST_F(CaptureTest, SameEvidenceTwiceGivesOneHistoryFileAndOneAddendumLine) {
    // With no directory for immutable copies, the log lines use the v1 schema and name no snapshot
    // file.
    overlay_capture_configure_history(1, nullptr, "SLUS-000.01");
    start_game();
    executed(0x120000);
    const uint64_t a = overlay_capture_write_current("manual", 0, g_psx_ram_size, 0);
    const uint64_t b = overlay_capture_write_current("manual", 0, g_psx_ram_size, 0);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(files_in(store + ".d").size(), 1u);
    const std::string log = slurp(tmp.path() / "caps" / "overlay_captures.addendum.jsonl");
    // The second write finds its fingerprint already recorded, so neither the history nor the log
    // grows.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    // The dot in the game id is written as an underscore: SLUS-000.01 becomes SLUS-000_01.
    EXPECT_EQ(log.rfind("{\"schema\":\"vavadadiz overlay capture addendum v1\",\"game\":\"SLUS-000_01\",", 0), 0u);
    EXPECT_NE(log.find("\"reason\":\"manual\""), std::string::npos);
    // The captures field is the store without whitespace outside strings.
    EXPECT_NE(log.find("\"captures\":[{\"schema\":\"vavadadiz overlay capture v3\",\"load_addr\":\"0x80120000\""),
              std::string::npos);
}

TEST_F(CaptureTest, ImmutableCopiesAreNamedInSnapshotLines) {
    const fs::path keep = tmp.path() / "keep";
    fs::create_directories(keep);
    overlay_capture_configure_history(1, keep.c_str(), "G");
    start_game();
    executed(0x120000);
    const uint64_t fp = overlay_capture_write_current("autocap", 0, g_psx_ram_size, 0);
    ASSERT_NE(fp, 0u);
    const auto copies = files_in(keep);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(slurp(copies[0]), slurp(store));
    char tail[40];
    // The fingerprint is padded to 16 upper-case hex digits, the same form that names the history
    // files.
    std::snprintf(tail, sizeof tail, "_0001_%016llX.json", (unsigned long long)fp);
    EXPECT_NE(copies[0].filename().string().find(tail), std::string::npos);
    const std::string log = slurp(tmp.path() / "caps" / "overlay_captures.addendum.jsonl");
    EXPECT_EQ(log.rfind("{\"schema\":\"vavadadiz overlay capture addendum v2\",\"game\":\"G\",", 0), 0u);
    EXPECT_NE(log.find("\"snapshot\":\"" + copies[0].string() + "\"}\n"), std::string::npos);
}

TEST_F(CaptureTest, AnOlderWriterFinishingLateNeverReplacesANewerStore) {
    // The third argument orders the writers: 50 is newer than 40, although the 40 arrives last.
    // Both calls return a fingerprint, because the late content still enters the history; only the
    // replacement of the store is skipped.
    EXPECT_NE(psx::capture::write_and_commit(store, "[\n\n]\n", 50, "newer"), 0u);
    EXPECT_NE(psx::capture::write_and_commit(store, "[\n  {}\n]\n", 40, "older"), 0u);
    EXPECT_EQ(slurp(store), "[\n\n]\n");
    EXPECT_EQ(files_in(store + ".d").size(), 2u); // both contents stay in the history
    for (const auto& f : files_in(tmp.path() / "caps")) EXPECT_EQ(f.extension() == ".tmp", false) << f;
}

TEST_F(CaptureTest, ADifferentContentUnderATakenNameGetsASuffix) {
    // Occupies the name that the fingerprint of the empty array will ask for. An existing name
    // must not be taken as proof that the content is already saved.
    fs::create_directories(store + ".d");
    { std::ofstream(store + ".d/1FB050AE7A1AD4C3.json") << "something else"; }
    EXPECT_NE(psx::capture::write_and_commit(store, "[\n\n]\n", 1, "x"), 0u);
    EXPECT_EQ(slurp(store + ".d/1FB050AE7A1AD4C3-1.json"), "[\n\n]\n");
    EXPECT_EQ(slurp(store + ".d/1FB050AE7A1AD4C3.json"), "something else");
}

TEST_F(CaptureTest, AFailedWriteLeavesTheStoreAlone) {
    EXPECT_NE(psx::capture::write_and_commit(store, "[\n\n]\n", 1, "x"), 0u);
    // The parent folder doesn't exist, so the file can't be created and the result is 0.
    const std::string gone = (tmp.path() / "missing" / "overlay_captures.json").string();
    EXPECT_EQ(psx::capture::write_and_commit(gone, "[\n  {}\n]\n", 2, "x"), 0u);
    EXPECT_EQ(slurp(store), "[\n\n]\n");
}

TEST_F(CaptureTest, PathsOfSevenHundredSixtyEightBytesAreRefused) {
    // 767 characters and the terminator make 768 bytes, the longest path accepted. The refused one
    // leaves the path set before it in place.
    const std::string longest(767, 'a'), too_long(768, 'a');
    EXPECT_TRUE(overlay_capture_set_path(longest.c_str()));
    EXPECT_FALSE(overlay_capture_set_path(too_long.c_str()));
    EXPECT_EQ(std::string(overlay_capture_path()), longest);
    // A null path brings back the default file name, while a null init puts that name under "./".
    overlay_capture_set_path(nullptr);
    EXPECT_STREQ(overlay_capture_path(), "overlay_captures.json");
    overlay_capture_init(nullptr);
    EXPECT_STREQ(overlay_capture_path(), "./overlay_captures.json");
}

TEST_F(CaptureTest, OutgoingCodeIsPreservedBeforeTheLoadOverwritesIt) {
    for (uint32_t p = 0x130000; p < 0x131000; ++p) g_psx_ram[p] = 0x5A;
    start_game();
    executed(0x130100);
    dispatched(0x130100, 1);
    // The load is given as a 0x80000000-based address, while the evidence is kept by physical
    // address, so both forms must meet at 0x130000. The 0x800 bytes reach up to 0x1307FF and
    // include the executed word at 0x130100.
    overlay_capture_before_dma(0x80130000u, 0x800);
    // The evidence of the range is gone; the snapshot holds it.
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[0x130100 >> 5], 0);
    EXPECT_EQ(g_dirty_ram_dispatch_pc_bitmap[0x130100 >> 5], 0);
    // RAM is cleared before the wait, so the old bytes can reach the store only from a copy taken
    // inside the before_dma call.
    for (uint32_t p = 0x130000; p < 0x131000; ++p) g_psx_ram[p] = 0; // the load lands
    overlay_capture_wait_pending();
    const std::string text = slurp(store);
    EXPECT_NE(text.find("\"load_addr\": \"0x80130000\""), std::string::npos);
    EXPECT_NE(text.find("\"seeds\": [\"0x80130100\"]"), std::string::npos);
    EXPECT_NE(text.find("\"bytes_b64\": \"WlpaWlpa"), std::string::npos); // the outgoing bytes
    char report[512];
    ASSERT_GT(overlay_capture_queue_report_json(report, sizeof report), 0);
    EXPECT_STREQ(report,
                 "{\"cap\": 64, \"queued\": 1, \"held_now\": 0, \"most_at_once\": 1, \"committed_at_cap\": 0, "
                 "\"commit_at_cap_failed\": 0, \"writer_failed_attempts\": 0, \"dropped\": 0, "
                 "\"given_up_at_quit\": 0}");
    char small[8];
    // A buffer that is too small gives -1 and an empty string, never a cut-off report.
    EXPECT_EQ(overlay_capture_queue_report_json(small, sizeof small), -1);
    EXPECT_STREQ(small, "");
}

TEST_F(CaptureTest, AtTheCapThePreserveIsCommittedOnTheEmulatorThread) {
    start_game();
    psx::overlay_capture_hold_preserve_writer_for_tests(true);
    // Each round marks a page of its own and loads over it, so every round queues one snapshot,
    // from 0x100000 to 0x13F000.
    for (uint32_t i = 0; i < 64; ++i) {
        executed(0x100000 + i * 0x1000);
        overlay_capture_before_dma(0x100000 + i * 0x1000, 4);
    }
    EXPECT_FALSE(fs::exists(store)); // all 64 wait in the queue
    executed(0x180000);
    // The 65th snapshot finds the queue full and is written within this call, which is why the
    // store can be read right after it without a wait.
    overlay_capture_before_dma(0x180000, 4);
    const std::string direct = slurp(store);
    EXPECT_NE(direct.find("\"load_addr\": \"0x80180000\""), std::string::npos);
    EXPECT_EQ(direct.find("\"load_addr\": \"0x80100000\""), std::string::npos); // that one is queued
    psx::overlay_capture_hold_preserve_writer_for_tests(false);
    // Capturing starts before the wait because the summary line is printed during it.
    testing::internal::CaptureStdout();
    overlay_capture_wait_pending();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vavadadiz: overlay capture: 64 outgoing snapshots queued (most at once 64, cap 64), 1 committed on "
              "the emulation thread at the cap, 0 dropped and 0 given up at quit because the store could not be "
              "written\n");
    // The queued snapshots were older than the direct write: the store keeps the newest.
    EXPECT_EQ(slurp(store), direct);
    char report[512];
    overlay_capture_queue_report_json(report, sizeof report);
    // The direct write isn't part of "queued": 64 went through the queue and 1 is counted under
    // "committed_at_cap".
    EXPECT_NE(std::string(report).find("\"queued\": 64, \"held_now\": 0, \"most_at_once\": 64, "
                                       "\"committed_at_cap\": 1,"),
              std::string::npos)
        << report;
}

TEST_F(CaptureTest, LoadsOverPagesWithoutExecutedCodeQueueNothing) {
    start_game();
    executed(0x150000);
    // The load covers 0x130000 to 0x130FFF and the only executed word lies in page 0x150, so there
    // is nothing to save, and the evidence outside the range must stay.
    overlay_capture_before_dma(0x130000, 0x1000);
    overlay_capture_wait_pending();
    EXPECT_FALSE(fs::exists(store));
    EXPECT_NE(g_dirty_ram_exec_pc_bitmap[0x150000 >> 5], 0);
}

} // namespace
