// The drive, DMA and tray commands against the real program on the player's path (headless,
// the demo running from its disc) started with --debug-port.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "debug_port_run.h"
#include "player_tree.h"
#include "savestate/python_hashlib.h"
#include "support/debug_client.h"
#include "support/running_child.h"
#include "support/temp_dir.h"

namespace {

// Puts requests to the running program over the debug port and checks the fields of the replies,
// in two runs. The first takes the player tree as it stands and goes through drive, tray, BIOS,
// tty and card queries; the second rewrites the configuration to two discs before the start.
// Requests within a run depend on each other: the tray log holds what earlier requests caused, so
// adding or moving one can change the event counts. Both runs wait for the demo's tty line first
// and end with SIGTERM and exit status 0.
TEST(DeviceCommandsRun, DriveStateTrayCycleAndMenuRefusal) {
    DebugPortRun run;
    ASSERT_TRUE(run.demo_running()) << run.child.out() << run.child.err();
    auto& child = run.child;
    const auto ask = [&run](const std::string& line) { return run.ask(line); };

    EXPECT_EQ(ask(R"({"cmd":"cdrom_state","id":1})")["has_disc"], 1);
    const auto trace = ask(R"({"cmd":"cdrom_trace_dump","id":2,"count":3})");
    EXPECT_GT(trace["total"].get<uint64_t>(), 0u) << trace;
    EXPECT_EQ(trace["entries"].size(), 3u) << trace;
    EXPECT_EQ(ask(R"({"cmd":"dma_state","id":3})")["channels"].size(), 7u);
    const auto sector = ask(R"({"cmd":"cdrom_sector_dump","id":3,"len":0})");
    EXPECT_EQ(sector["len"], 1) << sector; // a length below 1 still copies one byte
    EXPECT_EQ(sector["hex"].get<std::string>().size(), 2u) << sector;
    EXPECT_TRUE(ask(R"({"cmd":"cd_read_log","id":4,"tail":8})")["entries"].is_array());

    auto j = ask(R"({"cmd":"runtime_menu","id":5,"op":"insert"})");
    EXPECT_EQ(j["ok"], false) << j;
    EXPECT_EQ(j["tray_events"], 0) << j;
    // The demo never acknowledges its last CD interrupt: the re-insert completes all the same,
    // the lid closed on the disc at once.
    j = ask(R"({"cmd":"cd_reinsert","id":6})");
    EXPECT_EQ(j["ok"], true) << j;
    EXPECT_EQ(j["has_disc"], 1) << j;
    EXPECT_EQ(ask(R"({"cmd":"cdrom_state","id":61})")["has_disc"], 1);
    j = ask(R"({"cmd":"disc_tray_log","id":7})");
    // Exactly one event: the refused menu insert left none, the re-insert left its own. This is an
    // ASSERT because the next lines index the first element.
    ASSERT_EQ(j["events"].size(), 1u) << j;
    EXPECT_EQ(j["events"][0]["origin"], "debug_reinsert");
    EXPECT_EQ(j["events"][0]["result"], "ok");

    const auto bios = ask(R"({"cmd":"bios_info","id":8})");
    EXPECT_EQ(bios["image_id"], "OpenBIOS");
    EXPECT_EQ(bios["size"], 524288);
    EXPECT_EQ(bios["bundled"], 1);
    EXPECT_EQ(bios["match"], 1);
    std::string sha = bios["sha256"];
    // hashlib gives lower-case digits, so the reply is folded to match. The parameter is unsigned
    // char because tolower is undefined for most negative values.
    std::transform(sha.begin(), sha.end(), sha.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(sha, route_test::hashlib_file_sha256(VDZ_OPENBIOS_BIN));
    // No folding here: the reply must hold eight upper-case digits with leading zeros kept, as
    // %08X prints them.
    EXPECT_EQ(bios["crc32"], route_test::python("import zlib,sys; print('%08X' % zlib.crc32(open(sys.argv[1],'rb').read()))",
                                                {VDZ_OPENBIOS_BIN}));

    const auto tty = ask(R"({"cmd":"guest_tty_dump","id":9,"tail":4096})");
    std::string text;
    const std::string hex = tty["hex"];
    // Two digits make one byte, so "6465" becomes "de"; the i + 1 bound leaves out an odd digit at
    // the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_NE(text.find("demo: running"), std::string::npos) << text;

    const auto cards = ask(R"({"cmd":"mc_status","id":10})");
    EXPECT_EQ(cards["slot0"]["magic"], "MC") << cards;
    EXPECT_EQ(cards["slot0"]["magic_hex"], "4D43") << cards;
    // The request gives no length, so the answer is what remains of a 131072-byte card: 131072 -
    // 131000 = 72.
    EXPECT_EQ(ask(R"({"cmd":"card_buffer_dump","id":11,"offset":131000})")["len"], 72);

    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

// The demo's disc twice over as a two-disc roster: an out-of-range selection is refused and
// logged, 0 only reports, and the drive's instant rate is clamped.
TEST(DeviceCommandsRun, TwoDiscRosterSelectionAndDriveRate) {
    namespace fs = std::filesystem;
    PlayerTree t;
    const fs::path toml = t.tree / "vavadadiz.game.toml";
    std::stringstream text;
    text << std::ifstream(toml).rdbuf();
    std::smatch disc;
    // The match results point into the searched string, so it is kept in a variable that outlives
    // their use.
    const std::string config = text.str();
    ASSERT_TRUE(std::regex_search(config, disc, std::regex("\ndisc = \"([^\"]+)\"\n"))) << config;
    const fs::path first = disc[1].str();
    fs::create_directories(t.tree / "d2");
    fs::copy_file(first, t.tree / "d2" / first.filename());
    // The track file keeps its name and its place beside the disc file, so the second folder is a
    // complete disc.
    fs::copy_file(first.parent_path() / "demo.bin", t.tree / "d2" / "demo.bin");
    std::string two = std::regex_replace(config, std::regex("\ndisc = \"[^\"]+\"\n"),
                                         "\ndiscs = [\"" + first.string() + "\", \"" + (t.tree / "d2" / first.filename()).string() + "\"]\n");
    // One serial for each disc, the same one twice because the second disc is a copy of the first.
    two = std::regex_replace(two, std::regex("\ndisc_serials = [^\n]*\n"), "\ndisc_serials = [\"VDZD-00042\", \"VDZD-00042\"]\n");
    // This has to be in place before the child starts, which is why the tree is built by hand
    // here.
    t.tree.write("vavadadiz.game.toml", two);

    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        {"VAVADADIZ_NO_FORWARD=1"});
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.out() << child.err();
    const auto ask = [port](const std::string& line) {
        const std::string bytes = vdz_test::debug_request(port, line + "\n").bytes;
        const auto j = nlohmann::json::parse(bytes, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << bytes;
        return j;
    };
    auto j = ask(R"({"cmd":"disc_select","id":1,"n":0})");
    EXPECT_EQ(j["ok"], true) << j;
    EXPECT_EQ(j["count"], 2) << j;
    EXPECT_EQ(j["selected"], 1) << j;
    EXPECT_EQ(j["has_disc"], 1) << j;
    EXPECT_EQ(ask(R"({"cmd":"disc_tray_log","id":2})")["total"], 0);
    // In a roster of two, 3 is the first number past the end; the refusal must leave disc 1
    // selected.
    j = ask(R"({"cmd":"disc_select","id":3,"n":3})");
    EXPECT_EQ(j["ok"], false) << j;
    EXPECT_EQ(j["selected"], 1) << j;
    j = ask(R"({"cmd":"disc_tray_log","id":4})");
    ASSERT_EQ(j["events"].size(), 1u) << j;
    EXPECT_EQ(j["events"][0]["origin"], "debug_select");
    EXPECT_EQ(j["events"][0]["result"], "out_of_range");

    // 100000 is cut to 4096, and the 0 sent after it still reports 4096 instead of bringing the
    // rate down to nothing.
    EXPECT_EQ(ask(R"({"cmd":"cdrom_instant_rate","id":5,"n":100000})")["instant_max_per_frame"], 4096);
    EXPECT_EQ(ask(R"({"cmd":"cdrom_instant_rate","id":6,"n":0})")["instant_max_per_frame"], 4096);
    // A count of 0 still returns one burst, so the drive must have recorded at least one by now.
    j = ask(R"({"cmd":"cdrom_bursts","id":7,"count":0})");
    EXPECT_EQ(j["bursts"].size(), 1u) << j;

    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

} // namespace
