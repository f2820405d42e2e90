// The phase sampler's commands over samples given at chosen times, in a process of its own:
// the sampler's thread, which the debug server starts, never runs here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/timing/phase_sampler.h"
#include "machine/core/host_time.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/seams/debug.h"

namespace {

using psx::debug::run_request;

using vdz_test::reply;

TEST(PhaseCommands, WindowIsClampedAndSharesComeFromWholeSeconds) {
    psx::debug::phase_sampler_clear();
    const struct {
        int window;
        int reported;
    } windows[] = {{0, 1}, {100, 62}, {-3, 1}, {7, 7}};
    for (const auto& c : windows) {
        const auto j = reply("{\"cmd\":\"phase_profile\",\"id\":1,\"window\":" + std::to_string(c.window) + "}");
        EXPECT_EQ(j["window_s"], c.reported) << c.window;
        EXPECT_EQ(j["samples"], 0);
        for (const char* k : {"interp_share", "native_share", "static_share", "gpu_share", "other_share"})
            EXPECT_EQ(j[k].get<double>(), 0.0) << k;
    }

    // Two seconds ago: 3 compiled samples and 1 interpreter sample; the current second is left out.
    // The command reads the host clock itself, so a pass that a second boundary cut through is
    // made again.
    nlohmann::json j, one_second;
    for (int pass = 0; pass < 5; ++pass) {
        psx::debug::phase_sampler_clear();
        const uint64_t now_s = psx_host_mono_ms() / 1000;
        const int32_t saved_phase = g_exec_phase;
        g_exec_phase = 3;
        for (int i = 0; i < 3; ++i) phase_sampler_sample((now_s - 2) * 1000 + 10);
        g_exec_phase = 1;
        phase_sampler_sample((now_s - 2) * 1000 + 20);
        phase_sampler_sample(now_s * 1000 + 5);
        g_exec_phase = saved_phase;
        j = reply(R"({"cmd":"phase_profile","id":2,"window":5})");
        one_second = reply(R"({"cmd":"phase_profile","id":3,"window":1})");
        if (psx_host_mono_ms() / 1000 == now_s) break;
    }
    EXPECT_EQ(j["samples"], 4);
    EXPECT_EQ(j["static_samples"], 3);
    EXPECT_DOUBLE_EQ(j["static_share"].get<double>(), 0.75);
    EXPECT_DOUBLE_EQ(j["interp_share"].get<double>(), 0.25);
    EXPECT_EQ(j["samples_total"], 5);
    // a window of one second does not reach two seconds back
    EXPECT_EQ(one_second["samples"], 0);
    psx::debug::phase_sampler_clear();
}

TEST(PhaseCommands, HotTableEqualCountsStayInTableOrder) {
    psx::debug::phase_sampler_clear();
    EXPECT_EQ(reply(R"({"cmd":"phase_hot","id":1,"set":"static"})")["top"].size(), 0u);
    const int32_t saved_phase = g_exec_phase;
    const uint32_t saved_entry = g_psx_last_fn_entry;
    g_exec_phase = 3;
    // 0x80010004 sits at slot 2481 and 0x80010008 at slot 866: met first in the table
    for (uint32_t a : {0x80010004u, 0x80010004u, 0x80010008u, 0x80010008u, 0x8001000Cu}) {
        g_psx_last_fn_entry = a;
        phase_sampler_sample(1000);
    }
    g_exec_phase = saved_phase;
    g_psx_last_fn_entry = saved_entry;
    auto j = reply(R"({"cmd":"phase_hot","id":2,"set":"static"})");
    EXPECT_EQ(j["set"], "static");
    EXPECT_EQ(j["phase_samples_total"], 5);
    ASSERT_EQ(j["top"].size(), 3u) << j;
    EXPECT_EQ(j["top"][0]["addr"], "0x80010008");
    EXPECT_EQ(j["top"][1]["addr"], "0x80010004");
    EXPECT_EQ(j["top"][2]["addr"], "0x8001000C");
    EXPECT_DOUBLE_EQ(j["top"][0]["share"].get<double>(), 0.4);
    j = reply(R"({"cmd":"phase_hot","id":3,"set":"static","top":1})");
    ASSERT_EQ(j["top"].size(), 1u);
    EXPECT_EQ(j["top"][0]["addr"], "0x80010008");
    EXPECT_EQ(reply(R"({"cmd":"phase_hot","id":4})")["set"], "native");
    psx::debug::phase_sampler_clear();
}

} // namespace
