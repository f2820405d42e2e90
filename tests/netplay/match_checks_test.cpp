// The match checks a transport relies on: BIOS agreement, boot modes, the mismatch timer,
// LAN join messages, the transport choice and the ICE hub's seat map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/seams/codegen.h"
#include "netplay/bios_agreement.h"
#include "netplay/lan_join.h"
#include "netplay/transport_choice.h"

namespace {

// Checksums made up for the tests, none of a known image.
constexpr uint32_t kDumpA = 0x1234ABCDu, kDumpB = 0x0BADF00Du;

// Index 2 stands for a number outside the two known choices. It is expected to give an empty
// string rather than null, so the result can be compared or printed directly.
TEST(NetplayBios, TokensAndChecksumTexts) {
    EXPECT_STREQ(netplay_bios_token(0), "openbios");
    EXPECT_STREQ(netplay_bios_token(1), "scph1001");
    EXPECT_STREQ(netplay_bios_token(2), "");
    // The buffer starts as "x" so that an empty result proves the call wrote a terminator. A call
    // that returned early would leave the "x" behind.
    char out[32] = "x";
    netplay_bios_format_crc(0, out, sizeof out);
    EXPECT_STREQ(out, "");
    // The leading zeros matter: 0x00ABCDEF has six significant digits but must print as eight,
    // because the parser tested below rejects shorter text.
    netplay_bios_format_crc(0x00ABCDEFu, out, sizeof out);
    EXPECT_STREQ(out, "00abcdef");
    netplay_bios_describe_crc(PSX_SCPH1001_CRC32, out, sizeof out);
    EXPECT_STREQ(out, "SCPH-1001");
    netplay_bios_describe_crc(kDumpA, out, sizeof out);
    EXPECT_STREQ(out, "BIOS 1234abcd");
    // There is nothing to compare here. The call passes if it returns with a null buffer despite
    // the nonzero size.
    netplay_bios_describe_crc(kDumpA, nullptr, 10);
}

// Surrounding blanks and line ends are dropped, then exactly eight hex digits of either case must
// remain. Seven digits, nine digits or a stray character give 0, the same value that formats as
// empty text, so 0 means no checksum on both sides.
TEST(NetplayBios, ParsingChecksumText) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"  1234abcd\r\n", 0x1234ABCDu}, {"\t0BADF00D", 0x0BADF00Du}, {"1234abc", 0},  {"1234abcde", 0},
        {"1234abcd x", 0},               {"x1234abcd", 0},            {"", 0},         {"1234abcd \t", 0x1234ABCDu},
        {"1234-bcd", 0},
    };
    for (const auto& k : cases) EXPECT_EQ(netplay_bios_parse_crc(k.text), k.value) << '"' << k.text << '"';
    EXPECT_EQ(netplay_bios_parse_crc(nullptr), 0u);
}

// Builds the report of a player who answered, which is what the leading 1 says. The third field
// follows from the checksum, so report(0, 0) is a player who has neither OpenBIOS nor a dump. The
// argument order differs from the field order: leans comes before the checksum in the record.
PsxNetplayBiosReport report(int openbios, uint32_t crc, int leans = 0, int ready = 1) {
    return PsxNetplayBiosReport{1, openbios, crc ? 1 : 0, leans, crc, ready};
}

// Kind 0 settles on OpenBIOS, 1 on a shared dump whose checksum is returned, and 2 refuses the
// match. On a refusal, first and second are indexes into the reports, with -1 for none.
TEST(NetplayBios, Settlement) {
    struct Case {
        const char* what;
        std::vector<PsxNetplayBiosReport> reports;
        PsxNetplayBiosSettlement expected;
    };
    // With dumps A, none, B and no OpenBIOS, the result names player 1 alone: a missing dump is
    // reported ahead of the difference at player 2. With A, A, B it names 0 and 2, the first
    // player and the first one to differ. One player who has the dump ready and does not lean to
    // OpenBIOS is enough to choose the shared dump.
    const Case cases[] = {
        {"different dumps, one without OpenBIOS", {report(1, kDumpA), report(0, kDumpB)}, {2, 0, 0, 1}},
        {"different dumps, both with OpenBIOS", {report(1, kDumpA), report(1, kDumpB)}, {0, 0, -1, -1}},
        {"the same dump", {report(0, kDumpA), report(1, kDumpA)}, {1, kDumpA, -1, -1}},
        {"both lean to OpenBIOS without a ready dump",
         {report(1, kDumpA, 1), report(1, kDumpA, 0, 0)},
         {0, 0, -1, -1}},
        {"one leans, the other has a ready dump", {report(1, kDumpA, 1), report(1, kDumpA)}, {1, kDumpA, -1, -1}},
        {"a player without a dump", {report(0, kDumpA), report(0, 0), report(0, kDumpB)}, {2, 0, 1, -1}},
        {"a silent player", {report(1, kDumpA), PsxNetplayBiosReport{0, 0, 0, 0, 0, 0}}, {0, 0, -1, -1}},
        {"the third differs", {report(0, kDumpA), report(0, kDumpA), report(0, kDumpB)}, {2, 0, 0, 2}},
    };
    for (const Case& k : cases) {
        const PsxNetplayBiosSettlement r = netplay_bios_settle(k.reports.data(), int(k.reports.size()));
        EXPECT_EQ(r.kind, k.expected.kind) << k.what;
        EXPECT_EQ(r.crc, k.expected.crc) << k.what;
        EXPECT_EQ(r.first, k.expected.first) << k.what;
        EXPECT_EQ(r.second, k.expected.second) << k.what;
    }
    // The count of 3 must not be trusted when the list is null. The last check is the reverse, a
    // valid list with a count of 0.
    const PsxNetplayBiosSettlement none = netplay_bios_settle(nullptr, 3);
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.first, -1);
    EXPECT_EQ(netplay_bios_settle(cases[0].reports.data(), 0).kind, 0);
}

TEST(NetplayBios, RefusalTexts) {
    const PsxNetplayBiosReport two[] = {report(0, PSX_SCPH1001_CRC32), report(0, kDumpB)};
    PsxNetplayBiosSettlement r = netplay_bios_settle(two, 2);
    // The texts below depend on a refusal, so the test stops here if the reports settle in another
    // way.
    ASSERT_EQ(r.kind, 2);
    char out[200] = "x";
    netplay_bios_describe_refusal(&r, two, 2, out, sizeof out);
    EXPECT_STREQ(out, "Players use different BIOS images (SCPH-1001 and BIOS 0badf00d), and not everyone has OpenBIOS. "
                      "Use the same BIOS dump.");
    // Two reports have indexes 0 and 1, so 2 is one past the end. The text must fall back to the
    // general wording instead of reading a report that is not there.
    r.second = 2; // outside the reports
    netplay_bios_describe_refusal(&r, two, 2, out, sizeof out);
    EXPECT_STREQ(out,
                 "A player has no usable BIOS dump for this game (or an older build), and not everyone has OpenBIOS.");
    // Only kind 2 has a refusal text. Other kinds must clear the buffer, which still holds the
    // previous sentence.
    r.kind = 1;
    netplay_bios_describe_refusal(&r, two, 2, out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST(NetplayBoot, ModeSettlementComparesTruthValues) {
    const PsxNetplayBootMode agreed{5, 0, 1};
    PsxNetplayBootMode local{1, 0, 7};
    EXPECT_EQ(netplay_boot_mode_settle(&agreed, &local), 0) << "5 and 1 are both on";
    EXPECT_EQ(local.kernel_calls, 1);
    EXPECT_EQ(local.fast_boot, 1);
    // Now the modes really differ, so the result is 1 and the local record takes the agreed
    // setting. It is stored as 1, not as the 5 it came from.
    local = {0, 0, 1};
    EXPECT_EQ(netplay_boot_mode_settle(&agreed, &local), 1);
    EXPECT_EQ(local.kernel_calls, 1);
    EXPECT_EQ(netplay_boot_mode_settle(nullptr, &local), 0);
    EXPECT_EQ(netplay_boot_mode_settle(&agreed, nullptr), 0);
}

// Times are unsigned 32-bit milliseconds, and a start of 0 means no mismatch is running. From
// 4294967000 to the wrap at 4294967296 is 296 ms, and 100 more make 396. The limit is inclusive:
// 396 is reached, 397 is not.
TEST(NetplayBoot, MismatchTimerMeasuresAcrossTheWrap) {
    EXPECT_EQ(netplay_boot_mismatch_final(0, 4000000000u, 1), 0) << "no mismatch";
    EXPECT_EQ(netplay_boot_mismatch_final(4294967000u, 100, 396), 1) << "296 + 100 ms";
    EXPECT_EQ(netplay_boot_mismatch_final(4294967000u, 100, 397), 0);
    EXPECT_EQ(netplay_boot_mismatch_final(1000, 2999, 2000), 0);
    EXPECT_EQ(netplay_boot_mismatch_final(1000, 3000, 2000), 1);
}

// Lines: six before the version, then the version and the game.
const char kJoin[] = "JOIN\na\nb\nc\nd\ne\n v1.2\x01\xc3\xa9\r\nGale Crest \xc3\xa9\x7f\nrest";

TEST(NetplayLan, JoinMessageLines) {
    char out[32] = "x";
    // The carriage return is dropped, while the control byte and both bytes of the accented letter
    // each become a question mark. The leading space stays, since trimming belongs to the
    // comparison. The result points at the line feed before the version, not at its text.
    const char* at = netplay_lan_join_version(kJoin, out, sizeof out);
    EXPECT_STREQ(out, " v1.2???");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at - kJoin, 14) << "the sixth line feed";
    // The game line keeps bytes above 0x7F, so an accented title survives, and only the 0x7F byte
    // is replaced.
    at = netplay_lan_join_game(kJoin, out, sizeof out);
    EXPECT_STREQ(out, "Gale Crest \xc3\xa9?");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(*at, '\n');
    EXPECT_EQ(std::string(at + 1).rfind("Gale", 0), 0u);

    // Four bytes hold three characters and the terminator, so the version is cut to " v1".
    char small[4];
    netplay_lan_join_version(kJoin, small, sizeof small);
    EXPECT_STREQ(small, " v1");
    EXPECT_EQ(netplay_lan_join_version(kJoin, nullptr, 8), kJoin);
    // Five line feeds are one too few to reach the version, and the output must be cleared. The
    // next message has six, so it has a version but no game line.
    EXPECT_EQ(netplay_lan_join_version("a\nb\nc\nd\ne\n", out, sizeof out), nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(netplay_lan_join_game("a\nb\nc\nd\ne\nf\nv", out, sizeof out), nullptr);
    EXPECT_EQ(netplay_lan_join_game(nullptr, out, sizeof out), nullptr);
}

// A blank or null version counts as "dev", and blanks around either side are ignored. What remains
// must match exactly, including case, so "DEV" does not agree with a blank version.
TEST(NetplayLan, VersionAndGameAgreement) {
    EXPECT_EQ(netplay_lan_version_ok("   ", "dev"), 1);
    EXPECT_EQ(netplay_lan_version_ok(nullptr, "\tdev\r\n"), 1);
    EXPECT_EQ(netplay_lan_version_ok("1.0", "1.0 "), 1);
    EXPECT_EQ(netplay_lan_version_ok("1.0", "1.0.1"), 0);
    EXPECT_EQ(netplay_lan_version_ok("DEV", ""), 0);
    // Unlike versions, two empty game names do not agree: a missing name must not pass as a match.
    EXPECT_EQ(netplay_lan_game_ok("", ""), 0);
    EXPECT_EQ(netplay_lan_game_ok(" Gale", "Gale\n"), 1);
    EXPECT_EQ(netplay_lan_game_ok("Gale", "gale"), 0);
}

// Result 2 is the hub, 1 is ICE, 0 is a direct connection and -1 is a refusal. A hub match is
// refused if the preference is 2 or ICE is not available. Without a hub, preference 1 gives 1 when
// available and falls back to 0 when not.
TEST(NetplayTransport, Decision) {
    const struct {
        int pref, hub, direct, c1, c2, allow, available, result;
    } cases[] = {
        {0, 1, 0, 0, 0, 0, 1, 2},  {2, 1, 0, 0, 0, 0, 1, -1}, {1, 1, 0, 0, 0, 0, 0, -1}, {1, 0, 1, 0, 0, 0, 1, 0},
        {2, 0, 0, 1, 0, 0, 1, 0},  {1, 0, 0, 1, 0, 1, 1, 0},  {1, 0, 0, 0, 1, 0, 1, -1}, {1, 0, 0, 0, 0, 0, 1, 1},
        {1, 0, 0, 0, 0, 0, 0, 0},  {0, 0, 0, 0, 0, 0, 1, 0},
    };
    for (const auto& k : cases)
        EXPECT_EQ(psx_transport_decide(k.pref, k.hub, k.direct, k.c1, k.c2, k.allow, k.available), k.result)
            << k.pref << k.hub << k.direct << k.c1 << k.c2 << k.allow << k.available;
}

TEST(NetplayTransport, IceHubSeatMap) {
    struct Case {
        const char* what;
        std::vector<int> table;
        int slot_count, offset;
        std::vector<int> seats;
        int result, error;
        std::vector<int> slots;
    };
    // Without a table the slot is seat plus offset, so seat 2 with offset 1 gives slot 3, outside
    // three slots. With a table the slot is the index where the seat stands: in {-1, 5, 3}, seat 3
    // gives 2 and seat 5 gives 1. Slot 0 is the hub's, so three slots need two connections.
    const Case cases[] = {
        {"seats 0 and 1 with the offset", {}, 3, 1, {0, 1}, 0, 0, {1, 2}},
        {"one seat twice", {}, 3, 1, {0, 0}, -1, 3, {1, -9}},
        {"a slot left without a connection", {}, 3, 1, {0}, -1, 4, {1}},
        {"seat 0 without the offset is the hub's", {}, 3, 0, {0, 1}, -1, 2, {-9, -9}},
        {"a negative seat", {}, 3, 1, {-1, 0}, -1, 2, {-9, -9}},
        {"beyond the slots", {}, 3, 1, {0, 2}, -1, 2, {1, -9}},
        {"by the table", {-1, 5, 3}, 3, 0, {3, 5}, 0, 0, {2, 1}},
        {"a seat the table lacks", {-1, 5, 3}, 3, 0, {3, 4}, -1, 2, {2, -9}},
        {"too few slots", {}, 1, 1, {0}, -1, 1, {-9}},
        {"too many connections", {}, 32, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, -1, 1, {-9, -9, -9, -9, -9, -9, -9, -9, -9}},
    };
    for (const Case& k : cases) {
        // The -9 marks entries that were not written. Seats are mapped in order, so a failure at
        // the second seat leaves the first slot filled in; callers must look at the result before
        // using the output.
        std::vector<int> out(k.seats.size(), -9);
        // Starting from -5 shows that success stores 0 in the error as well.
        int error = -5;
        const bool table = !k.table.empty();
        EXPECT_EQ(psx_ice_hub_map_seats(table ? k.table.data() : nullptr, table ? 1 : 0, k.slot_count, k.offset,
                                        k.seats.data(), int(k.seats.size()), out.data(), &error),
                  k.result)
            << k.what;
        EXPECT_EQ(error, k.error) << k.what;
        EXPECT_EQ(out, k.slots) << k.what;
    }
    int out[2];
    const int seats[] = {0};
    int error = 0;
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 1, 3, 0, seats, 1, out, &error), -1) << "a table flag without a table";
    EXPECT_EQ(error, 1);
    // The error pointer is optional. Two slots, one of them the hub's, are filled by this single
    // seat.
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 0, 2, 1, seats, 1, out, nullptr), 0);
    EXPECT_STREQ(psx_ice_hub_map_error_text(3), "two connections for one seat");
    EXPECT_STREQ(psx_ice_hub_map_error_text(0), "ok");
    EXPECT_STREQ(psx_ice_hub_map_error_text(5), "unknown");
    EXPECT_STREQ(psx_ice_hub_map_error_text(-1), "unknown");
}

} // namespace
