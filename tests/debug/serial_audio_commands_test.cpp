// The serial-port, memory-card, SPU and audio commands over a port driven the way the
// BIOS pad routine drives it and cards made fresh in a scratch folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "debug/server/debug_server.h"
#include "devices/memcard/memcard.h"
#include "devices/sio_harness.h"
#include "devices/spu/spu.h"
#include "support/temp_dir.h"

namespace {

using psx::debug::run_request;

// Exceptions are off, so a reply that is not JSON is recorded as a failure with its raw text, and
// the test goes on with a discarded value.
nlohmann::json reply(const std::string& line) {
    const std::string out = run_request(line.c_str());
    const auto j = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << out;
    return j;
}

// Builds the exact refusal line, newline included. The key is a parameter because the serial and
// card commands answer with "error" and audio_wav with "err". The text goes in unescaped, so it
// must hold no quotes or backslashes.
std::string error_of(int id, const char* key, const char* text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"" + key + "\":\"" + text + "\"}\n";
}

TEST(SerialCommands, ByteTraceCountsAndWindow) {
    sio_test::power_on_port();
    sio_test::select(0);
    // Three bytes make the start of a pad poll. The last one sent, 0x00, is the newest entry that
    // the count 0 request finds again.
    for (uint8_t b : {0x01, 0x42, 0x00}) sio_test::send(b);
    sio_test::deselect();
    auto j = reply("{\"cmd\":\"sio_trace\",\"id\":1,\"count\":10}");
    const uint32_t total = j["total"];
    // This has to be fatal: shown is unsigned, and with fewer than three entries shown - 3 below
    // would wrap to a huge index.
    ASSERT_GE(total, 3u);
    const uint32_t shown = j["count"];
    EXPECT_EQ(j["entries"].size(), shown);
    EXPECT_EQ(shown, std::min<uint32_t>(total, 10));
    EXPECT_EQ(j["entries"][shown - 3]["tx"], "0x01");
    EXPECT_EQ(j["entries"][shown - 2]["tx"], "0x42");
    // A count of 0 is raised to 1 and returns the newest byte.
    j = reply("{\"cmd\":\"sio_trace\",\"id\":2,\"count\":0}");
    ASSERT_EQ(j["entries"].size(), 1u);
    EXPECT_EQ(j["entries"][0]["tx"], "0x00");

    // 5 - 8 would fall below zero, so the window starts at sequence 0.
    j = reply("{\"cmd\":\"sio_trace_window\",\"id\":3,\"seq\":5,\"before\":8}");
    ASSERT_FALSE(j["entries"].empty());
    EXPECT_EQ(j["entries"][0]["seq"], 0);
    // A negative after counts as 0, so the window ends at sequence 1 itself and holds two entries,
    // 0 and 1.
    j = reply("{\"cmd\":\"sio_trace_window\",\"id\":4,\"seq\":1,\"after\":-1}");
    ASSERT_EQ(j["emitted"], 2);
    EXPECT_EQ(j["entries"][1]["seq"], 1);
    EXPECT_EQ(run_request("{\"cmd\":\"sio_trace_window\",\"id\":5}"), error_of(5, "error", "missing seq"));
    EXPECT_EQ(run_request("{\"cmd\":\"sio_pc_window\",\"id\":6}"), error_of(6, "error", "missing byte_seq"));
    EXPECT_EQ(reply("{\"cmd\":\"sio_ctrl_reg_window\",\"id\":7,\"byte_seq\":4}")["emitted"], 0);
    EXPECT_EQ(run_request("{\"cmd\":\"sio_ctrl_reg_clear\",\"id\":8}"), "{\"id\":8,\"ok\":true}\n");
    j = reply("{\"cmd\":\"pace_state\",\"id\":9}");
    EXPECT_EQ(j["sio_model"], "cycle_paced");
    EXPECT_EQ(j["sio_quantum_cycles"], 64);
    EXPECT_EQ(reply("{\"cmd\":\"sio_arm_audit\",\"id\":10}")["by_device"].size(), 3u);
    EXPECT_EQ(reply("{\"cmd\":\"sio_burst_stats\",\"id\":11}")["last_break_reason"], "n/a");
}

TEST(SerialCommands, InterruptWindowAroundAByte) {
    // The folder has to outlive the card made in it. The card must be there before the transfer,
    // since the test expects every interrupt entry to name it as the source.
    vdz_test::TempDir tmp;
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    sio_test::power_on_port();
    sio_test::select(0);
    // 0x81 addresses the memory card, R asks for a read, and 0x00 0x45 is the sector number, high
    // byte first. The zeros added up to 40 bytes clock out the answer and carry the transfer past
    // byte 19, the upper end of the first window (3 + 16).
    std::vector<uint8_t> read = {0x81, 'R', 0x00, 0x00, 0x00, 0x45};
    read.resize(40, 0x00);
    for (uint8_t b : read) sio_test::send(b);
    sio_test::deselect();
    auto j = reply("{\"cmd\":\"sio_irq_window\",\"id\":1,\"byte_seq\":3,\"before\":8,\"after\":16}");
    ASSERT_FALSE(j["entries"].empty()) << j;
    // A sorted set gives the lowest and highest byte numbers without relying on the order of the
    // entries or on there being one entry for each byte.
    std::set<uint32_t> seen;
    for (const auto& e : j["entries"]) {
        seen.insert(e["byte_seq"].get<uint32_t>());
        EXPECT_EQ(e["src"], "card");
    }
    uint32_t lowest = UINT32_MAX;
    // The real lowest number is taken from a dump with a very large count instead of being assumed
    // to be 0. The later check that it is below 3 makes sure there was something for a lower bound
    // to cut off.
    const auto all = reply("{\"cmd\":\"sio_irq_dump\",\"id\":9,\"count\":100000}");
    for (const auto& e : all["entries"])
        lowest = std::min(lowest, e["byte_seq"].get<uint32_t>());
    EXPECT_EQ(*seen.begin(), lowest); // 8 is not below 3: no lower bound
    EXPECT_LT(lowest, 3u);
    EXPECT_EQ(*seen.rbegin(), 19u);
    EXPECT_EQ(j["emitted"], j["entries"].size());
    // Here before is smaller than the byte number, so the lower bound applies: 12 - 2 = 10. The
    // negative after counts as 0 and the window ends at 12.
    j = reply("{\"cmd\":\"sio_irq_window\",\"id\":2,\"byte_seq\":12,\"before\":2,\"after\":-1}");
    seen.clear();
    for (const auto& e : j["entries"]) seen.insert(e["byte_seq"].get<uint32_t>());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(*seen.begin(), 10u);
    EXPECT_EQ(*seen.rbegin(), 12u);
    // All entries in this window came from the card, so asking for another source leaves none.
    EXPECT_TRUE(reply("{\"cmd\":\"sio_irq_window\",\"id\":3,\"byte_seq\":3,\"src\":2}")["entries"].empty());
    j = reply("{\"cmd\":\"sio_irq_dump\",\"id\":4,\"count\":3}");
    EXPECT_EQ(j["shown"], 3);
    EXPECT_EQ(j["entries"].size(), 3u);
    j = reply("{\"cmd\":\"card_txn_dump\",\"id\":5,\"count\":1}");
    EXPECT_EQ(j["entries"].size(), j["emitted"].get<size_t>());
}

TEST(CardCommands, BufferDumpChecksInOrderAndCopiesToTheEnd) {
    vdz_test::TempDir tmp;
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    // The rows with two bad arguments fix the order of the checks: slot, then offset, then length.
    // A card holds 131072 bytes, so 131073 is the first bad offset, while 131072 passes that check
    // and fails only because nothing is left to read.
    const struct {
        const char* args;
        const char* error;
    } refusals[] = {
        {",\"slot\":2", "bad slot"},
        {",\"slot\":2,\"len\":-1", "bad slot"},
        {",\"offset\":131073", "bad offset"},
        {",\"offset\":131073,\"len\":-1", "bad offset"},
        {",\"len\":-1", "bad len"},
        {",\"offset\":131072", "slot empty or read failed"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(run_request((std::string("{\"cmd\":\"card_buffer_dump\",\"id\":1") + r.args + "}").c_str()),
                  error_of(1, "error", r.error))
            << r.args;
    // Without len the copy runs to the end of the card: 131072 - 131000 = 72 bytes, at two hex
    // digits each 144 characters.
    auto j = reply("{\"cmd\":\"card_buffer_dump\",\"id\":2,\"offset\":131000}");
    EXPECT_EQ(j["len"], 72);
    EXPECT_EQ(j["hex"].get<std::string>().size(), 144u);
    j = reply("{\"cmd\":\"card_buffer_dump\",\"id\":3,\"len\":2}");
    EXPECT_EQ(j["hex"], "4d43"); // a formatted card starts with "MC"
    j = reply("{\"cmd\":\"mc_status\",\"id\":4}");
    EXPECT_EQ(j["slot0"]["magic"], "MC");
    // The same two bytes, 0x4D and 0x43, are written in capitals here but in small letters by
    // card_buffer_dump, so the comparisons differ in case.
    EXPECT_EQ(j["slot0"]["magic_hex"], "4D43");
    EXPECT_TRUE(j["slot1"]["path"].is_string());
}

TEST(SpuCommands, RamEdgesEventsAndTheRefusedWav) {
    // Sound memory ends at 524288, so of the 16 bytes asked for from 524280 only 8 remain.
    EXPECT_EQ(reply("{\"cmd\":\"spu_ram\",\"id\":1,\"addr\":524280,\"len\":16}")["len"], 8);
    // An address exactly at the end is a valid request with an empty result, unlike the card dump,
    // which reports an error at its end.
    auto j = reply("{\"cmd\":\"spu_ram\",\"id\":2,\"addr\":524288}");
    EXPECT_EQ(j["len"], 0);
    EXPECT_EQ(j["hex"], "");
    EXPECT_EQ(j["addr"], "0x80000");
    // The reset comes first because the next line compares the whole reply, which must show a
    // total of 0.
    EXPECT_EQ(run_request("{\"cmd\":\"spu_events_reset\",\"id\":3}"), "{\"id\":3,\"ok\":true}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"spu_events\",\"id\":4}"), "{\"id\":4,\"ok\":true,\"total\":0,\"count\":0,\"events\":[]}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"audio_wav\",\"id\":5,\"path\":\"out.wav\"}"),
              error_of(5, "err", "dump failed (bad tap/path or empty ring)"));
    EXPECT_EQ(run_request("{\"cmd\":\"audio_wav\",\"id\":6}"), error_of(6, "err", "missing path"));
    // Only the type is checked, since the number of audio events held at this point is not fixed
    // by the test.
    EXPECT_TRUE(reply("{\"cmd\":\"audio_events\",\"id\":7,\"count\":0}")["events"].is_array());
}

} // namespace
