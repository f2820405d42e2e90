// The host pause stack: eight reasons at most, "host" for a null reason, and the probe that
// refuses pushes while a netplay match runs.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/menus/host_menus.h"

namespace {

class PauseStack : public ::testing::Test {
  protected:
    void SetUp() override { psx::frontend::host_pause_reset(); }
    void TearDown() override { psx::frontend::host_pause_reset(); }
};

TEST_F(PauseStack, ANinthPushIsRefusedAndLeavesDepthEight) {
    for (int i = 0; i < 8; ++i) ASSERT_EQ(psx_host_pause_push("debug"), 1) << i;
    EXPECT_EQ(psx_host_pause_push("overlay"), 0);
    EXPECT_EQ(psx_host_pause_depth(), 8);
    EXPECT_STREQ(psx_host_pause_reason(), "debug") << "the refused reason never became the top";
}

TEST_F(PauseStack, ANullReasonReadsHostAndPopsUncoverTheOneBelow) {
    EXPECT_EQ(psx_host_pause_reason(), nullptr);
    ASSERT_EQ(psx_host_pause_push("overlay"), 1);
    ASSERT_EQ(psx_host_pause_push(nullptr), 1);
    EXPECT_STREQ(psx_host_pause_reason(), "host");
    psx_host_pause_pop();
    EXPECT_STREQ(psx_host_pause_reason(), "overlay");
    psx_host_pause_pop();
    EXPECT_EQ(psx_host_pause_depth(), 0);
    EXPECT_EQ(psx_host_pause_reason(), nullptr);
    psx_host_pause_pop(); // nothing at depth 0
    EXPECT_EQ(psx_host_pause_depth(), 0);
}

// A step lets the guest run the given number of host frames and holds it again, under the
// debug reason; a step of no frames is refused and changes nothing.
TEST_F(PauseStack, AStepHoldsTheGuestAgainThatManyHostFramesOn) {
    ASSERT_EQ(psx_host_pause_push("debug"), 1);
    EXPECT_EQ(psx_host_pause_step(0), 0);
    EXPECT_EQ(psx_host_pause_depth(), 1);
    ASSERT_EQ(psx_host_pause_step(2), 1);
    EXPECT_EQ(psx_host_pause_depth(), 0);
    psx::frontend::host_pause_step_tick(); // the first frame runs
    EXPECT_EQ(psx_host_pause_depth(), 0);
    psx::frontend::host_pause_step_tick(); // held at the second
    EXPECT_EQ(psx_host_pause_depth(), 1);
    EXPECT_STREQ(psx_host_pause_reason(), "debug");
    for (int i = 0; i < 3; ++i) psx::frontend::host_pause_step_tick();
    EXPECT_EQ(psx_host_pause_depth(), 1) << "pushed once";
}

bool g_match_active = false;
bool refuse_during_match(const char*) { return g_match_active; }

TEST_F(PauseStack, WithTheNetplayProbeAndAMatchEveryPushIsRefused) {
    psx_host_pause_set_refuse_probe(refuse_during_match);
    g_match_active = true;
    for (const char* reason : {"overlay", "debug", static_cast<const char*>(nullptr)})
        EXPECT_EQ(psx_host_pause_push(reason), 0) << (reason ? reason : "null");
    EXPECT_EQ(psx_host_pause_depth(), 0);
    g_match_active = false;
    EXPECT_EQ(psx_host_pause_push("debug"), 1);
    psx_host_pause_set_refuse_probe(nullptr);
    g_match_active = true;
    EXPECT_EQ(psx_host_pause_push("debug"), 1) << "a removed probe refuses nothing";
    EXPECT_EQ(psx_host_pause_depth(), 2);
}

} // namespace
