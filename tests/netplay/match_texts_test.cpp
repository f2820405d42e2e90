// The texts a player reads when a match ended or could not start, and the masking of
// addresses in reports.
#include <gtest/gtest.h>

#include <string>

#include "netplay/match_texts.h"

namespace {

// Returning a std::string lets the cases compare by content, and 320 bytes leave room for the
// texts expected below without cutting them.
std::string failure(int code, int built, const char* bind, const char* peer, int kind, int err,
                    const char* sys = "") {
    char out[320];
    netplay_start_failure_text(code, built, bind, peer, kind, err, sys, out, sizeof out);
    return out;
}
// The same call for the report variant. It passes no system text, so the expected reports carry at
// most the error number.
std::string report(int code, int built, const char* bind, const char* peer, int kind, int err = 0) {
    char out[320];
    netplay_start_failure_report_text(code, built, bind, peer, kind, err, "", out, sizeof out);
    return out;
}

TEST(NetplayTexts, ExitReasons) {
    EXPECT_STREQ(netplay_exit_reason_text("netplay_peer_disconnect"),
                 "The match ended: the other player left or stopped responding.");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_admit_stall"),
                 "The match ended: the players' games stopped running in step.");
    // A mere prefix of a known reason, or the right word in capitals, gets null instead of a
    // general sentence, so a caller must handle null.
    EXPECT_EQ(netplay_exit_reason_text("netplay_peer"), nullptr);
    EXPECT_EQ(netplay_exit_reason_text("NETPLAY_LOAD_STALL"), nullptr);
    EXPECT_EQ(netplay_exit_reason_text(nullptr), nullptr);
}

TEST(NetplayTexts, ABuildWithoutTheLibrarySaysSoWhateverElseIsPassed) {
    const std::string none = "This build has no netplay: it was built without the netplay library.";
    // The first call passes arguments that would otherwise give a detailed port error, and the
    // second passes null for every text. Both must stop at the missing library before looking at
    // them.
    EXPECT_EQ(failure(-3, 0, "1.2.3.4:5", "peer", 1, 98, "in use"), none);
    EXPECT_EQ(failure(-1, 0, nullptr, nullptr, 0, 0, nullptr), none);
    EXPECT_EQ(report(-4, 0, "0.0.0.0:7777", "10.0.0.1:1", 0), none);
}

TEST(NetplayTexts, StartFailuresByCodeKindAndSystemError) {
    const struct {
        int code, kind, err;
        const char* bind;
        const char* sys;
        const char* text;
    } cases[] = {
        {-3, 1, 13, "0.0.0.0:7777", "",
         "Netplay could not open UDP port 7777 on 0.0.0.0 (system error 13). The operating system does not allow this "
         "port. Choose another port and start again."},
        {-3, 1, 98, ":123456789", "",
         "Netplay could not open UDP port 12345 on 0.0.0.0 (system error 98). Another program or the operating system "
         "holds that port. Choose another port and start again."},
        {-3, 1, 99, "192.168.200.200.1:7", "",
         "Netplay could not listen on 192.168.200.200 (system error 99). That address is not one of this computer's "
         "addresses. Check the listen address and start again."},
        {-3, 1, 5, "h:1", "Input/output error", "Netplay could not open UDP port 1 on h (system error 5: Input/output error)."},
        {-3, 1, 5, "nocolon", "", "Netplay could not open UDP port  on  (system error 5)."},
        {-3, 3, 24, "", "Too many open files", "Netplay could not open a network socket (system error 24: Too many open files)."},
        {-3, 2, 0, "garbage", "", "Netplay could not start: \"garbage\" is not an address and a port to listen on."},
        {-3, 9, 0, "h:1", "", "Netplay could not start its connection on h:1."},
        {-4, 1, 0, "h:1", "", "Netplay could not start the online connection."},
        {-7, 1, 0, "h:1", "", "Netplay could not start (code -7)."},
    };
    for (const auto& k : cases) EXPECT_EQ(failure(k.code, 1, k.bind, "", k.kind, k.err, k.sys), k.text) << k.bind;
    EXPECT_EQ(failure(-3, 1, "h:1", "peer:2", 4, 0),
              "Netplay could not start: the other player's address \"peer:2\" could not be used.");
}

TEST(NetplayTexts, UnsafeSystemTextsAreLeftOut) {
    // Eighty characters is the longest system text still shown, so the pair sits on both sides of
    // the limit.
    const std::string eighty(80, 'e'), eighty_one(81, 'e');
    EXPECT_EQ(failure(-3, 1, "", "", 3, 7, eighty.c_str()),
              "Netplay could not open a network socket (system error 7: " + eighty + ").");
    // One unsuitable character drops the whole system text, not just that character. The error
    // number stays, so the sentence still tells what failed.
    for (const std::string& bad : {eighty_one, std::string("tab\there"), std::string("new\nline"),
                                   std::string("caf\xc3\xa9")})
        EXPECT_EQ(failure(-3, 1, "", "", 3, 7, bad.c_str()), "Netplay could not open a network socket (system error 7).")
            << bad;
}

TEST(NetplayTexts, ReportsMaskTheAddresses) {
    // The port is kept because it helps with a diagnosis, but only when it is a plausible number.
    // Six digits, a trailing letter or nothing after the colon remove it, so odd input cannot
    // carry part of an address into the report.
    EXPECT_EQ(report(-3, 1, "0.0.0.0:7777", "", 9), "Netplay could not start its connection on (address):7777.");
    EXPECT_EQ(report(-3, 1, "10.1.2.3:123456", "", 9), "Netplay could not start its connection on (address).");
    EXPECT_EQ(report(-3, 1, "10.1.2.3:77x", "", 9), "Netplay could not start its connection on (address).");
    EXPECT_EQ(report(-3, 1, "host:", "", 9), "Netplay could not start its connection on (address).");
    EXPECT_EQ(report(-3, 1, nullptr, "", 9), "Netplay could not start its connection on (address).");
    // The other player's address is masked together with its port, unlike the listen address.
    EXPECT_EQ(report(-3, 1, "h:1", "203.0.113.9:7777", 4),
              "Netplay could not start: the other player's address \"(address)\" could not be used.");
    // An empty address stays empty, so the report still shows that none was given.
    EXPECT_EQ(report(-3, 1, "h:1", "", 4), "Netplay could not start: the other player's address \"\" could not be used.");
    EXPECT_EQ(report(-3, 1, "0.0.0.0:7777", "", 1, 98),
              "Netplay could not open UDP port 7777 on (address) (system error 98). Another program or the operating "
              "system holds that port. Choose another port and start again.");
}

TEST(NetplayTexts, TruncatedAndNullBuffers) {
    char small[12] = "xxxxxxxxxxx";
    // Twelve bytes hold eleven characters and the terminator.
    netplay_start_failure_text(-4, 1, "", "", 0, 0, "", small, sizeof small);
    EXPECT_STREQ(small, "Netplay cou");
    netplay_start_failure_text(-4, 1, "", "", 0, 0, "", nullptr, 100);
    char untouched[4] = "abc";
    // With size 0 there is no room even for a terminator, so the first byte must stay as it was.
    netplay_start_failure_text(-4, 1, "", "", 0, 0, "", untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

// Platforms number the same failure differently: an address in use is 48 on macOS, 98 on Linux and
// 10048 in Winsock. All three must give kind 1, as the advice is chosen by kind. Kind 2 is a port
// that is not allowed, 3 an address this computer does not have, and 0 anything else.
TEST(NetplayTexts, BindErrorKinds) {
    const struct {
        int err, kind;
    } cases[] = {{13, 2}, {10013, 2}, {48, 1}, {98, 1}, {10048, 1}, {49, 3}, {99, 3}, {10049, 3}, {0, 0}, {111, 0}};
    for (const auto& k : cases) EXPECT_EQ(bind_error_kind(k.err), k.kind) << k.err;
}

TEST(NetplayTexts, SeatRefusalNamesTheDevice) {
    char text[200] = "x";
    // The result 0 accepts the device and must clear the "x", so old text is not shown for an
    // accepted seat.
    EXPECT_EQ(netplay_seat_refusal(PSX_SEAT_PAD, 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(netplay_seat_refusal(2, 1, text, sizeof text), 1);
    EXPECT_STREQ(text, "Netplay needs a pad or the keyboard: port 1 is set to a neGcon. Change the controller for "
                       "that port and start again.");
    // Device 7 has no name of its own here, so the sentence uses a general description while still
    // naming the port.
    EXPECT_EQ(netplay_seat_refusal(7, 2, text, sizeof text), 1);
    EXPECT_STREQ(text, "Netplay needs a pad or the keyboard: port 2 is set to a device that is not a pad. Change the "
                       "controller for that port and start again.");
    // The verdict does not depend on having a buffer for the text.
    EXPECT_EQ(netplay_seat_refusal(1, 1, nullptr, 0), 1);
}

} // namespace
