// The demo in a player tree of its own, run headless with the debug server on a free loopback
// port, and one request a connection to it, its reply parsed (a reply that is not JSON fails
// the test).
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "player_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"

struct DebugPortRun {
    PlayerTree t;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child{
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        {"VAVADADIZ_NO_FORWARD=1"}};

    // True once the demo's guest says it runs.
    bool demo_running() { return child.wait_for_error_output("tty: demo: running\n"); }

    nlohmann::json ask(const std::string& line) const {
        const std::string bytes = vdz_test::debug_request(port, line + "\n").bytes;
        auto j = nlohmann::json::parse(bytes, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << bytes;
        return j;
    }
};
