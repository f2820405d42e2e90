// The room's match-start arithmetic against hand-worked values, and the port texts the
// hosting and joining dialogs accept.
#include <gtest/gtest.h>

#include "launcher/net/match_start.h"

namespace {

// Checks the small functions that turn latency into an input delay, a delay into a prediction
// window, and typed values or texts into accepted ones. The expected numbers were worked out by
// hand and sit mostly on both sides of a step or limit, so a boundary moved by one fails. None of
// the calls depends on an earlier one.
TEST(MatchStart, InputDelayFromTheHighestLatency) {
    // With rollback the delay steps up at 50, 80, 120, 160 and 200 ms. Without it, 529 ms gives q
    // = 561 / 33 = 17 and a delay of 20, and 600 ms gives 22, cut to 20. At 0 ms the formula alone
    // gives 3, but the smallest result is 4.
    struct Case {
        int latency;
        bool rollback;
        int delay;
    } cases[] = {
        {0, true, 4},    {49, true, 4},   {50, true, 5},   {79, true, 5},   {80, true, 7},
        {119, true, 7},  {120, true, 8},  {159, true, 8},  {160, true, 9},  {199, true, 9},
        {200, true, 10}, {900, true, 10},
        // delay-based: q = ceil(L / 33) by (L + 32) / 33, delay q + 3, at most 20
        {0, false, 4},   {1, false, 4},   {33, false, 4},  {34, false, 5},  {100, false, 7},
        {528, false, 19}, {529, false, 20}, {600, false, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(np_auto_input_delay(c.latency, c.rollback), c.delay) << c.latency << (c.rollback ? " rb" : " ds");
}

// The window is the delay plus 4, at most 16: 12 gives exactly 16, and 20 gives 24, cut to 16.
TEST(MatchStart, PredictionWindowFollowsTheDelay) {
    EXPECT_EQ(np_auto_prediction(2), 6); // a manual delay of 2
    EXPECT_EQ(np_auto_prediction(3), 7);
    EXPECT_EQ(np_auto_prediction(7), 11);  // 119 ms
    EXPECT_EQ(np_auto_prediction(10), 14); // 200 ms
    EXPECT_EQ(np_auto_prediction(12), 16);
    EXPECT_EQ(np_auto_prediction(20), 16);
}

// Delays are held to 2 through 20 and prediction windows to 2 through 16.
TEST(MatchStart, TypedFramesAreClamped) {
    EXPECT_EQ(np_clamp_input_delay(1), 2);
    EXPECT_EQ(np_clamp_input_delay(25), 20);
    EXPECT_EQ(np_clamp_input_delay(9), 9);
    EXPECT_EQ(np_clamp_input_prediction(30), 16);
    EXPECT_EQ(np_clamp_input_prediction(-4), 2);
}

TEST(MatchStart, PortTexts) {
    // Leading zeros are fine as long as the value lies in 1 through 65535.
    for (const char* ok : {"07777", "7777", "1", "65535", "00001"}) EXPECT_TRUE(np_port_text_valid(ok)) << ok;
    // The whole text must be digits, so a sign, a blank or a trailing letter refuses it. The
    // 20-digit text must not wrap round into a valid port.
    for (const char* bad : {"7777a", "0", "65536", "", "-1", " 7777", "99999999999999999999"})
        EXPECT_FALSE(np_port_text_valid(bad)) << bad;
    EXPECT_FALSE(np_port_text_valid(nullptr));
    // The first two are status words that can stand in the address field, not addresses to host
    // on.
    EXPECT_FALSE(np_host_ip_usable("Detecting..."));
    EXPECT_FALSE(np_host_ip_usable("Unavailable"));
    EXPECT_FALSE(np_host_ip_usable(""));
    EXPECT_TRUE(np_host_ip_usable("192.168.1.20"));
}

TEST(MatchStart, LobbySuffixAndReportReasons) {
    EXPECT_STREQ(np_lobby_suffix(1, 1), "  [DOD-Udad] [locked]");
    EXPECT_STREQ(np_lobby_suffix(1, 0), "  [DOD-Udad]");
    EXPECT_STREQ(np_lobby_suffix(0, 1), "  [locked]");
    EXPECT_STREQ(np_lobby_suffix(0, 0), "");
    // An index outside the list falls back to the first reason, while 6 is kept.
    EXPECT_EQ(np_report_reason_index(9), 0);
    EXPECT_EQ(np_report_reason_index(-1), 0);
    EXPECT_EQ(np_report_reason_index(6), 6);
    EXPECT_STREQ(kReasons[0].id, "harassment");
    EXPECT_STREQ(kReasons[6].label, "Something else");
}

} // namespace
