// The Start-button diagnostics: switches on for exactly "1", their announcements, the
// bisect sample lines and the consumer's notes of each change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "netplay/start_diagnostics.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Every variable the tests below set must be listed here, because the fixture unsets exactly
// these; one left out would stay in the environment for the next test.
const char* const kSwitches[] = {"PSX_START_BISECT",
                                 "PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT",
                                 "PSX_START_BISECT_NO_TIPHOLD_CAPTURE",
                                 "PSX_START_BISECT_NO_CATCHUP",
                                 "PSX_START_BISECT_NO_REPLAY_PRODUCE",
                                 "PSX_START_BISECT_SPIN",
                                 "PSX_START_CONSUMER"};

// The switches live in the process, both as environment variables and as answers the diagnostics
// keep after the first read. Clearing on both sides of a test means it starts with everything off
// and leaves nothing on for the next one.
class StartDiagnostics : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Unsetting a variable is not enough by itself, since a switch that has been read keeps its
    // answer; the reset drops that answer, along with the sample numbering. Tests call this again
    // whenever they need a switch to be read afresh.
    static void clear() {
        for (const char* v : kSwitches) unsetenv(v);
        psx::netplay::start_diagnostics_reset();
    }
};

// The search restarts one character after each hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(StartDiagnostics, OnlyExactlyOneSwitchesOn) {
    const struct {
        const char* value;
        int on;
    } cases[] = {{"1", 1}, {"11", 0}, {"1 ", 0}, {" 1", 0}, {"", 0}, {"true", 0}};
    for (const auto& k : cases) {
        // Without this the answer kept from the previous value would be returned, and "11" would
        // still read as on after "1".
        clear();
        setenv("PSX_START_BISECT", k.value, 1);
        CaptureStderr();
        EXPECT_EQ(psx_start_bisect_enabled(), k.on) << '"' << k.value << '"';
        // The call is made whether or not the switch is on: one line must appear for "1" and none
        // for the other values.
        psx_start_bisect_log("offline", 1, 1, 1, 1, 1, 1, 0, 0);
        const std::string err = GetCapturedStderr();
        // The space after n=1 keeps a number such as n=10 from matching.
        EXPECT_EQ(count(err, "start-bisect n=1 "), size_t(k.on)) << err;
    }
}

// Each row pairs a variable with its getter and the exact text its first read prints. The getters
// share one signature, so a single loop can cover them all.
TEST_F(StartDiagnostics, EachSwitchIsAnnouncedOnceAndKeptForTheRun) {
    const struct {
        const char* var;
        int (*get)();
        const char* announcement; // empty: silent
    } cases[] = {
        {"PSX_START_BISECT", psx_start_bisect_enabled,
         "vavadadiz: start-bisect ON (PSX_START_BISECT=1 \u2014 every SDL/cap/stage/sio Start sample; hold Start 1s "
         "offline + online; compare streams)\n"},
        {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", psx_start_bisect_no_gc_update_in_admit,
         "vavadadiz: start-bisect NO GameControllerUpdate in admit spin\n"},
        {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", psx_start_bisect_no_tiphold_capture,
         "vavadadiz: start-bisect NO TipHold capture refresh\n"},
        {"PSX_START_BISECT_NO_CATCHUP", psx_start_bisect_no_catchup, "vavadadiz: start-bisect NO catch-up budget\n"},
        {"PSX_START_BISECT_NO_REPLAY_PRODUCE", psx_start_bisect_no_replay_produce,
         "vavadadiz: start-bisect NO Replay tip produce\n"},
        {"PSX_START_BISECT_SPIN", psx_start_bisect_spin_log, ""},
        {"PSX_START_CONSUMER", psx_start_consumer_enabled,
         "vavadadiz: start-consumer ON (PSX_START_CONSUMER=1 \u2014 per-sim Start bit at SIO apply; hold Start offline "
         "+ online; compare game-visible timelines)\n"},
    };
    for (const auto& k : cases) {
        clear();
        setenv(k.var, "1", 1);
        // The capture has to start before the first call of the getter, because that call prints
        // the announcement.
        CaptureStderr();
        EXPECT_EQ(k.get(), 1);
        EXPECT_EQ(k.get(), 1);
        // With the variable gone, a getter that read the environment again would give 0 on the
        // third call.
        unsetenv(k.var);
        EXPECT_EQ(k.get(), 1) << "read once, kept for the run";
        // Comparing the whole output, not searching in it, makes a repeated announcement fail, and
        // any output at all from the silent switch.
        EXPECT_EQ(GetCapturedStderr(), k.announcement) << k.var;
    }
}

TEST_F(StartDiagnostics, BisectLinesNumberTheSamplesAndNameUnknownSources) {
    setenv("PSX_START_BISECT", "1", 1);
    CaptureStderr();
    // A null path is printed as "?", and any negative source as "na", not just -1: -5 and -2 are
    // here for that.
    psx_start_bisect_log(nullptr, 7, -1, -5, -1, -2, 0, 0, 0);
    // Nonzero values are reduced to one bit, so cap 3 and latch 9 both print as 1. The largest sim
    // checks that it is printed unsigned, not as -1.
    psx_start_bisect_log("offline", 4294967295u, 0, 3, 0, 1, 9, 1, 1);
    const std::string err = GetCapturedStderr();
    const std::regex first(
        "vavadadiz: start-bisect n=1 mode=offline path=\\? wall_ms=[0-9]+ sim=7 sdl=na cap=na deb=na sio=na latch=0 "
        "tip_hold=0 resim=0\n");
    const std::regex second(
        "vavadadiz: start-bisect n=2 mode=offline path=offline wall_ms=[0-9]+ sim=4294967295 sdl=0 cap=1 deb=0 "
        "sio=1 latch=1 tip_hold=1 resim=1\n");
    // Cuts just after the newline that ends sample 1. The first part may also hold the
    // announcement, so it is searched; the rest must match sample 2 completely, which rules out
    // further output.
    const size_t split = err.find('\n', err.find("n=1")) + 1;
    EXPECT_TRUE(std::regex_search(err.substr(0, split), first)) << err;
    EXPECT_TRUE(std::regex_match(err.substr(split), second)) << err;
}

TEST_F(StartDiagnostics, ConsumerFramesCountOnlyWhileOn) {
    EXPECT_EQ(psx_start_consumer_offline_frame(), 0u);
    // The call above was answered while the switch was off, and that answer is kept, so it must be
    // dropped before the variable is set.
    clear();
    setenv("PSX_START_CONSUMER", "1", 1);
    CaptureStderr();
    EXPECT_EQ(psx_start_consumer_offline_frame(), 1u);
    EXPECT_EQ(psx_start_consumer_offline_frame(), 2u);
    // Ends the capture and throws away the announcement, which is not checked here.
    GetCapturedStderr();
}

TEST_F(StartDiagnostics, ConsumerNotesEachChangeOfTickOrStart) {
    setenv("PSX_START_CONSUMER", "1", 1);
    // Reading the switch before the capture starts keeps its announcement out of the text, which
    // must match the expected lines from start to end.
    psx_start_consumer_enabled();
    CaptureStderr();
    psx_start_consumer_note(0, 5, 0xFFFF); // first: "-"
    psx_start_consumer_note(0, 5, 0xFFFF); // same tick, same state: nothing
    psx_start_consumer_note(2, 5, 0xFFF7); // no such slot
    psx_start_consumer_note(-1, 5, 0xFFF7);
    psx_start_consumer_note(0, 6, 0xFFF7); // Start pressed (bit 3 clear)
    psx_start_consumer_note(0, 6, 0xFFFF); // released on the same tick
    psx_start_consumer_note(0, 7, 0xFFFF); // new tick, same state
    // The edge is judged per slot. Slot 0 was last seen released, yet slot 1 shows "-" and no
    // press, because it has no earlier state of its own.
    psx_start_consumer_note(1, 7, 0x0000); // slot 1's first, Start held
    const std::string err = GetCapturedStderr();
    const std::string w = "wall_ms=[0-9]+";
    // The numbering counts lines printed, not calls: the eight calls above give n=1 to n=5, as the
    // repeat and the two bad slots use up no number.
    const std::regex lines("vavadadiz: start-consumer n=1 mode=offline sim=5 slot=0 start=0 edge=- buttons=ffff " + w +
                           " resim=0\n"
                           "vavadadiz: start-consumer n=2 mode=offline sim=6 slot=0 start=1 edge=\u2193 buttons=fff7 " +
                           w +
                           " resim=0\n"
                           "vavadadiz: start-consumer n=3 mode=offline sim=6 slot=0 start=0 edge=\u2191 buttons=ffff " +
                           w +
                           " resim=0\n"
                           "vavadadiz: start-consumer n=4 mode=offline sim=7 slot=0 start=0 edge=- buttons=ffff " + w +
                           " resim=0\n"
                           "vavadadiz: start-consumer n=5 mode=offline sim=7 slot=1 start=1 edge=- buttons=0000 " + w +
                           " resim=0\n");
    EXPECT_TRUE(std::regex_match(err, lines)) << err;
}

TEST_F(StartDiagnostics, OffMeansSilent) {
    CaptureStderr();
    // Both calls carry input that would be logged if their switches were on, so the empty output
    // comes from the switches alone.
    psx_start_bisect_log("offline", 1, -1, -1, -1, -1, 0, 0, 0);
    psx_start_consumer_note(0, 1, 0);
    EXPECT_EQ(GetCapturedStderr(), "");
}

} // namespace
