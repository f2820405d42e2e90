// The mod counter and command, launch timing, resident pack and netplay status commands
// over the owners' own paths: registered mod commands and recorded launch scopes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

#include "support/debug_reply.h"
#include "debug/server/debug_server.h"
#include "machine/core/launch_timing.h"
#include "modrt/hooks/mod_commands.h"

namespace {

using psx::debug::run_request;

using vdz_test::reply;

// A mod command whose reply mixes its argument with a line feed, quotes, a tab and a backslash,
// the characters that JSON text has to treat specially. The return value 7 differs from the
// reply's length, so the test can tell that result carries the command's own return value.
int two_lines(const char* args, char* out, int size) {
    std::snprintf(out, static_cast<size_t>(size), "first %s\nsecond \"q\"\t\\", args);
    return 7;
}

TEST(ModStatusCommands, ModCommandsAndTheirReplies) {
    EXPECT_EQ(reply(R"({"cmd":"mod_cmd","id":1})")["error"], "name required");
    EXPECT_EQ(reply(R"({"cmd":"mod_cmd","id":2,"name":"nobody.here"})")["error"], "unknown mod command");
    ASSERT_EQ(psx_mod_register_command("test.two_lines", two_lines), 1);
    const auto j = reply(R"({"cmd":"mod_cmd","id":3,"name":"test.two_lines","args":"abc"})");
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["result"], 7);
    // The line feed survives as \n, the tab is dropped, quote and backslash are escaped.
    EXPECT_EQ(j["reply"], "first abc\nsecond \"q\"\\");

    const auto c = reply(R"({"cmd":"mod_counters","id":4})");
    // Checks the shape alone, as the counters present depend on what else ran in the process.
    EXPECT_EQ(c["ok"], true);
    EXPECT_TRUE(c["counters"].is_array());
    EXPECT_TRUE(c.contains("overflow"));
}

TEST(ModStatusCommands, LaunchTimingsRingAndLabels) {
    uint64_t before = 0;
    // A null buffer of capacity 0 fetches just the total so far.
    host_launch_timing_snapshot(nullptr, 0, &before, nullptr);
    // The loop further down fills the ring up to a total of 300, so a higher start would spoil the
    // counts checked there.
    ASSERT_LE(before, 300u) << "this process records no launch of its own";
    {
        // The inner block ends this scope before the request is made, so its record is complete
        // and the newest one.
        VAVAdadizV4::HostLaunchTimingScope tabbed(HOST_LAUNCH_DISC_HASH, "pack\tone", "feat\"x");
        tabbed.mark_ok();
    }
    auto j = reply(R"({"cmd":"host_launch_timings","id":1,"count":0})");
    ASSERT_EQ(j["entries"].size(), 1u) << "a count of 0 still lists the newest record";
    EXPECT_EQ(j["capacity"], 256);
    EXPECT_EQ(j["clock"], "steady_us");
    const auto& e = j["entries"][0];
    EXPECT_EQ(e["stage"], "disc_hash");
    EXPECT_EQ(e["ok"], 1);
    EXPECT_EQ(e["package"], "pack\tone");
    EXPECT_EQ(e["feature"], "feat\"x");
    // Parsing turns the escape back into a tab, so the raw reply is searched for it.
    const std::string raw = run_request(R"({"cmd":"host_launch_timings","id":2,"count":1})");
    EXPECT_NE(raw.find("pack\\u0009one"), std::string::npos) << raw;

    // Starts at before + 1 because the scope above already added one record. The total reaches
    // 300, and with room for 256 the oldest 44 are overwritten.
    for (uint64_t i = before + 1; i < 300; ++i) VAVAdadizV4::HostLaunchTimingScope scope(HOST_LAUNCH_SAVE_STATE);
    j = reply(R"({"cmd":"host_launch_timings","id":3})");
    EXPECT_EQ(j["total"], 300);
    EXPECT_EQ(j["overwritten"], 44);
    EXPECT_EQ(j["entries"].size(), 256u);
    // Entries run from oldest to newest, so the last is a scope from the loop.
    EXPECT_EQ(j["entries"][255]["stage"], "save_state");
}

TEST(ModStatusCommands, ResidentPacksAndNetplaySummary) {
    auto j = reply(R"({"cmd":"resident_status","id":1})");
    EXPECT_EQ(j["packs"], nlohmann::json::array());
    EXPECT_EQ(reply(R"({"cmd":"resident_events","id":2,"count":0})")["error"], "count must be positive");
    EXPECT_EQ(reply(R"({"cmd":"resident_events","id":3,"count":-5})")["error"], "count must be positive");
    // A count that is not a number is treated as if it were not given, unlike 0 or -5, which are
    // refused.
    j = reply(R"({"cmd":"resident_events","id":4,"count":"x"})");
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["id"], 4);
    EXPECT_EQ(j["entries"], nlohmann::json::array());

    j = reply(R"({"cmd":"netplay_status","id":5})");
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["architecture"], "off");
    EXPECT_EQ(j["stall"], "off");
    // With no session, flags, counts and hashes are all present and report 0, so a reader need not
    // handle absent keys.
    for (const char* key : {"active", "host", "rollback", "max_players", "players", "tick", "resolved_through",
                            "remote_lead", "desync", "desync_tick", "local_hash", "remote_hash"})
        EXPECT_EQ(j[key], 0) << key;
}

} // namespace
