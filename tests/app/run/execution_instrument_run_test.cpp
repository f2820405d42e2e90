// The write-trace ranges, watchpoints, run-time code loader and event ring against the real
// program on the player's path (headless, the demo running from its disc) started with
// --debug-port.
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <iostream>

#include "debug_port_run.h"
#include "player_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

// Checks the instruments that observe or alter execution by comparing the replies with each other,
// with files on disk and with guest RAM. The function here turns a dumped file's bytes into
// lower-case hex, so that they can be compared with the text read_ram returns. The first test goes
// through ranges, watchpoints, dumps and events in one run, the second starts the program with a
// malformed range variable, and the third switches interrupt suppression on and off. Slot numbers
// and counts build on the state earlier requests left in the same run.
std::string hex_of(const std::string& bytes) {
    std::string out;
    char two[3];
    // Unsigned matters: a signed 0x80 would widen to ffffff80 and be cut to "ff" by the three-byte
    // buffer.
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

TEST(ExecutionInstrumentRun, RangesWatchesLoaderDumpAndEventRing) {
    namespace fs = std::filesystem;
    DebugPortRun run;
    ASSERT_TRUE(run.demo_running()) << run.child.out() << run.child.err();
    auto& t = run.t;
    auto& child = run.child;
    const auto ask = [&run](const std::string& line) { return run.ask(line); };

    auto j = ask(R"({"cmd":"wtrace_ranges","id":1})");
    ASSERT_EQ(j["count"], 22) << j;
    EXPECT_EQ(j["ranges"][0]["lo"], "0x00079EB0");
    EXPECT_EQ(j["ranges"][0]["hi"], "0x00079EC0");
    j = ask(R"({"cmd":"wtrace_arm","id":2,"lo":"0x80010000","hi":"0x80010100"})");
    // Slots count from 0, so with 22 ranges in place the new one gets slot 22. Its address comes
    // back as a physical one: 0x80010000 becomes 0x00010000.
    EXPECT_EQ(j["slot"], 22) << j;
    EXPECT_EQ(j["lo"], "0x00010000");
    EXPECT_EQ(j["hi"], "0x00010100");

    // The same address each time: duplicates are not merged, so eight requests fill the eight
    // slots and the ninth is refused.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ask(R"({"cmd":"watch","id":3,"addr":"0x80010000"})")["ok"], true);
    EXPECT_EQ(ask(R"({"cmd":"watch","id":4,"addr":"0x80010000"})")["error"], "all watchpoint slots full (max 8)");

    j = ask(R"({"cmd":"overlay_loader_status","id":5})");
    EXPECT_GT(j["registered"].get<int>(), 0) << j;

    j = ask(R"({"cmd":"overlay_dump","id":6,"lo":"0x0"})");
    ASSERT_FALSE(j["regions"].empty()) << j;
    int same_as_ram = 0;
    for (const auto& r : j["regions"]) {
        const std::string name = r["file"];
        std::stringstream s;
        s << std::ifstream(t.tree.root() / "overlays" / name, std::ios::binary).rdbuf();
        const std::string bytes = s.str();
        ASSERT_EQ(bytes.size(), r["size"].get<size_t>()) << name;
        // Eight digits, ".bin" and the ending null take 13 of the 16 bytes. A dump is named after
        // the CRC-32 of its own contents.
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08lX.bin",
                      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        EXPECT_EQ(name, crc);
        // The address is put back in quotes as the dump reported it, while the length goes in as a
        // bare number.
        const auto ram = ask(R"({"cmd":"read_ram","id":7,"addr":")" + r["addr"].get<std::string>() + R"(","len":)" +
                             std::to_string(bytes.size()) + "}");
        same_as_ram += ram["hex"] == hex_of(bytes);
        // A difference is only printed, not failed, because the guest may have written to the
        // region between the dump and this read.
        if (ram["hex"] != hex_of(bytes)) std::cerr << "changed since the dump: " << r << "\n";
    }
    // The demo keeps running and writing its work areas; its loaded code stays as dumped.
    EXPECT_GT(same_as_ram, 0);
    EXPECT_EQ(ask(R"({"cmd":"overlay_dump","id":8,"dir":"../x"})")["error"], "path outside the debug output folder");
    // The refusal must come before anything is created outside the tree.
    EXPECT_FALSE(fs::exists(t.tree.root().parent_path() / "x"));

    j = ask(R"({"cmd":"event_ring_tail","id":9,"n":10})");
    ASSERT_TRUE(j["ring"]["events"].is_array()) << j;
    EXPECT_LE(j["ring"]["events"].size(), 10u);
    for (const auto& e : j["ring"]["events"]) EXPECT_TRUE(e["kind"].is_string()) << e;

    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

// A boot-range value the server refuses at its start: no extra ranges, the reason shown.
TEST(ExecutionInstrumentRun, RefusedBootRangesAreReported) {
    // Built by hand because DebugPortRun fixes the child's environment and this test needs one
    // more variable.
    PlayerTree t;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        {"VAVADADIZ_NO_FORWARD=1", "PSX_WTRACE_BOOT_RANGES=zz-10"});
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.out() << child.err();
    const std::string bytes = vdz_test::debug_request(port, "{\"cmd\":\"wtrace_boot_stats\",\"id\":1}\n").bytes;
    const auto j = nlohmann::json::parse(bytes, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << bytes;
    // The refused variable adds nothing, yet one range is still there without it. The error counts
    // entries from 1.
    EXPECT_EQ(j["env_ranges"], 0) << j;
    EXPECT_EQ(j["ranges"], 1) << j;
    EXPECT_EQ(j["env_error"], "range 1: expected hex lo-hi") << j;
    child.send(SIGTERM);
    EXPECT_EQ(child.finish().exit_status, 0);
}

} // namespace

namespace {

// The demo's own code runs compiled: with its interrupt checks suppressed the server is still
// served, the switch goes off again and the demo's frames go on advancing.
TEST(ExecutionInstrumentRun, InterruptSuppressionCanBeSwitchedOffAgain) {
    DebugPortRun run;
    ASSERT_TRUE(run.demo_running()) << run.child.out() << run.child.err();
    const auto ask = [&run](const std::string& line) { return run.ask(line); };
    // A reply without a frame gives 0, so the loop below would run out and the test fail.
    const auto frame = [&] { return ask(R"({"cmd":"get_registers","id":9})").value("frame", 0ull); };

    auto j = ask(R"({"cmd":"overlay_irq_suppress_on","id":1})");
    EXPECT_EQ(j["ok"], true) << j;
    EXPECT_EQ(j["irq_suppress"], 1) << j;
    j = ask(R"({"cmd":"overlay_loader_status","id":2})");
    EXPECT_EQ(j["ok"], true) << j;
    j = ask(R"({"cmd":"overlay_irq_suppress_off","id":3})");
    ASSERT_EQ(j["ok"], true) << j;
    EXPECT_EQ(j["irq_suppress"], 0) << j;
    // More than zero shows that checks really were suppressed in between; the switch's replies
    // alone would not prove it.
    EXPECT_GT(j["was_suppressed"].get<uint64_t>(), 0u) << j;

    const uint64_t first = frame();
    uint64_t later = first;
    // Each try is a request of its own. The loop stops at the first higher frame, and the limit
    // turns a stuck guest into a failure instead of a hang.
    for (int tries = 0; tries < 10000 && later <= first; ++tries) later = frame();
    EXPECT_GT(later, first);

    run.child.send(SIGTERM);
    EXPECT_EQ(run.child.finish().exit_status, 0);
}

} // namespace
