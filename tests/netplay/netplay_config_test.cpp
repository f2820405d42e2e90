// The launch record's defaults and the environment that overrides them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netplay/netplay_config.h"
#include "netplay/netplay_profile.h"

namespace {

// These are cleared around each fixture test so that settings from the developer's shell cannot
// change a result. A variable newly read by psx_netplay_apply_env belongs here too.
const char* const kVariables[] = {"PSX_NETPLAY",         "PSX_NET_SLOT",          "PSX_NET_SLOTS",
                                  "PSX_NET_INPUT_PLAYER", "PSX_NET_DELAY",         "PSX_NET_PREDICTION",
                                  "PSX_NET_SESSION_ID",  "PSX_NET_BIND",          "PSX_NET_PEER",
                                  "PSX_NET_TRANSPORT",   "PSX_NET_FORCE_TURN",    "PSX_NET_MODE",
                                  "PSX_NET_GUEST_MEMCARD", "PSX_NET_HOST_SPECTATES"};

class NetplayEnv : public ::testing::Test {
  protected:
    // The profile registry is process-wide, so it is emptied along with the variables. Otherwise a
    // profile from an earlier test could change whether rollback is supported.
    void SetUp() override {
        for (const char* v : kVariables) unsetenv(v);
        psx::netplay::profile_registry_reset();
        psx_netplay_config_defaults(&c);
    }
    // Also cleans up after tests that set a variable directly instead of through apply.
    void TearDown() override {
        for (const char* v : kVariables) unsetenv(v);
        psx::netplay::profile_registry_reset();
    }
    // Sets one variable, applies the environment to a copy of c and unsets it again, so calls do
    // not affect each other. A test that needs another starting point changes c first.
    PsxNetplayConfig apply(const char* name, const char* value) {
        setenv(name, value, 1);
        PsxNetplayConfig out = c;
        psx_netplay_apply_env(&out);
        unsetenv(name);
        return out;
    }
    PsxNetplayConfig c{};
};

TEST(NetplayConfig, DefaultsClearTheWholeRecord) {
    PsxNetplayConfig c;
    // The pattern makes any checked field that the defaults fail to write show up as garbage
    // instead of a lucky zero.
    std::memset(&c, 0x5A, sizeof c);
    EXPECT_EQ(psx_netplay_config_defaults(&c), &c);
    EXPECT_EQ(psx_netplay_config_defaults(nullptr), nullptr);
    EXPECT_EQ(c.enabled, 0);
    EXPECT_EQ(c.slots, 2);
    EXPECT_EQ(c.input_player, -1);
    EXPECT_EQ(c.delay, 2);
    EXPECT_EQ(c.prediction, 4);
    EXPECT_EQ(c.session_id, 1u);
    EXPECT_STREQ(c.bind, "0.0.0.0:7777");
    EXPECT_STREQ(c.peer, "");
    EXPECT_EQ(c.transport, 0);
    EXPECT_EQ(c.mode, 0);
    // The OR is zero only if both values are, so one comparison covers both arrays.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.seat_ports[i] | c.seat_players[i], 0);
    EXPECT_EQ(c.session_plan_fp[0], '\0');
    EXPECT_EQ(c.peer_blocks[0] | c.peer_blocks[1], 0u);
}

TEST_F(NetplayEnv, NullRecordDoesNothing) { EXPECT_EQ(psx_netplay_apply_env(nullptr), 0); }

TEST_F(NetplayEnv, NothingSetChangesNothing) {
    PsxNetplayConfig out = c;
    EXPECT_EQ(psx_netplay_apply_env(&out), 1) << "a title without a profile supports rollback";
    // Comparing the raw bytes also catches a change in a field that no other test names.
    EXPECT_EQ(std::memcmp(&out, &c, sizeof c), 0);
}

TEST_F(NetplayEnv, NumbersFollowStrtol) {
    struct Case {
        const char* name;
        const char* value;
        // A pointer to member lets one table cover different fields of the record.
        int PsxNetplayConfig::*field;
        int expected;
    } cases[] = {
        {"PSX_NET_SLOT", "1", &PsxNetplayConfig::slot, 1},
        {"PSX_NET_SLOTS", " +4", &PsxNetplayConfig::slots, 4},
        {"PSX_NET_INPUT_PLAYER", "-1x", &PsxNetplayConfig::input_player, -1},
        {"PSX_NET_DELAY", "abc", &PsxNetplayConfig::delay, 0},
        {"PSX_NET_DELAY", "", &PsxNetplayConfig::delay, 2}, // empty is unset
        {"PSX_NET_PREDICTION", "7frames", &PsxNetplayConfig::prediction, 7},
    };
    // Leading blanks and a plus sign are accepted and trailing text is ignored, so "7frames" gives
    // 7. "abc" is read as 0 and replaces the default delay of 2, whereas an empty value leaves the
    // 2 alone.
    for (const Case& k : cases) EXPECT_EQ(apply(k.name, k.value).*k.field, k.expected) << k.name << "=" << k.value;
    // This value does not fit a signed 32-bit number, so it shows that the session id keeps its
    // full unsigned range.
    EXPECT_EQ(apply("PSX_NET_SESSION_ID", "4294967295").session_id, 4294967295u);
    EXPECT_EQ(apply("PSX_NET_SESSION_ID", "12345").session_id, 12345u);
}

TEST_F(NetplayEnv, FlagsAndWords) {
    EXPECT_EQ(apply("PSX_NETPLAY", "0").enabled, 0);
    EXPECT_EQ(apply("PSX_NETPLAY", "yes").enabled, 1);
    EXPECT_EQ(apply("PSX_NETPLAY", "").enabled, 0);
    EXPECT_EQ(apply("PSX_NET_FORCE_TURN", "1").force_turn, 1);
    EXPECT_EQ(apply("PSX_NET_FORCE_TURN", "0").force_turn, 0);
    EXPECT_EQ(apply("PSX_NET_TRANSPORT", "ice").transport, 1);
    EXPECT_EQ(apply("PSX_NET_TRANSPORT", "ICE").transport, 1);
    // Only the all-lowercase and all-capital spellings are known. A mixed one leaves the default
    // 0.
    EXPECT_EQ(apply("PSX_NET_TRANSPORT", "Ice").transport, 0);
    EXPECT_EQ(apply("PSX_NET_TRANSPORT", "LAN").transport, 2);
    EXPECT_EQ(apply("PSX_NET_MODE", "rb").mode, 1);
    EXPECT_EQ(apply("PSX_NET_MODE", "rollback").mode, 1);
    EXPECT_EQ(apply("PSX_NET_MODE", "rbx").mode, 0);
    // From here the record starts in mode 1. With the default 0, a word that sets 0 could not be
    // told from one that is ignored.
    c.mode = 1;
    EXPECT_EQ(apply("PSX_NET_MODE", "delay-sync").mode, 0);
    EXPECT_EQ(apply("PSX_NET_MODE", "rbx").mode, 1) << "an unknown word leaves the mode";
    EXPECT_EQ(apply("PSX_NET_GUEST_MEMCARD", "yes").guest_memcard, 1);
    // Both flags start at 1 so that clearing is visible. A leading '0' is enough to clear, as
    // "0no" shows, while an empty value leaves the flag set.
    c.guest_memcard = 1;
    c.host_spectates = 1;
    EXPECT_EQ(apply("PSX_NET_GUEST_MEMCARD", "0").guest_memcard, 0) << "this flag is cleared by '0'";
    EXPECT_EQ(apply("PSX_NET_HOST_SPECTATES", "0no").host_spectates, 0);
    EXPECT_EQ(apply("PSX_NET_HOST_SPECTATES", "").host_spectates, 1);
}

TEST_F(NetplayEnv, AddressesAreCutTo63Bytes) {
    const std::string hundred(100, 'a');
    const PsxNetplayConfig b = apply("PSX_NET_BIND", hundred.c_str());
    // The 64th byte is kept for the terminator. The checks on the neighbouring fields would notice
    // a copy that ran past the end.
    EXPECT_EQ(std::string(b.bind), hundred.substr(0, 63));
    EXPECT_EQ(std::string(b.peer), "") << "the next field is untouched";
    const PsxNetplayConfig p = apply("PSX_NET_PEER", hundred.c_str());
    EXPECT_EQ(std::string(p.peer), hundred.substr(0, 63));
    EXPECT_EQ(p.session_plan_fp[0], '\0');
    EXPECT_STREQ(apply("PSX_NET_BIND", "").bind, "0.0.0.0:7777");
}

TEST_F(NetplayEnv, AProfileWithoutRollbackForcesDelayMode) {
    // The profile is static so that it outlives the test body and still exists when TearDown
    // resets the registry. Apart from its id and version it is all zero, which declares no
    // rollback.
    static DOZIzeNetplayProfile no_rollback{};
    no_rollback.plugin_id = "title";
    no_rollback.version = "1.0";
    ASSERT_EQ(psx_mod_register_netplay_profile(&no_rollback), 1);
    setenv("PSX_NET_MODE", "rb", 1);
    PsxNetplayConfig out = c;
    // Both the variable and the record ask for rollback, yet the profile wins. The result 0 tells
    // the caller that rollback is not supported, and the mode is set back to delay.
    out.mode = 1;
    EXPECT_EQ(psx_netplay_apply_env(&out), 0);
    EXPECT_EQ(out.mode, 0);
}

} // namespace
