// Replay slots and exports: slot paths and the free-slot search, dated boot names with their
// partial copies, and the rename and export of a real recorded replay, checked byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_session.h"
#include "savestate/replay/replay_session_host.h"
#include "replay_scripted_identity.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::savestate;
namespace fs = std::filesystem;

// The host callbacks in SetUp capture nothing, so they reach the running test's directory through
// this global, which SetUp points at a new fixture's directory each time.
fs::path g_dir;
// Read by the game_title callback at the moment it is called. SetUp does not restore it, so a test
// that changes it has to put "Test" back for the slot info test, which expects that name.
std::string g_title = "Test";

// Little-endian: the bytes 05 03 00 80 give 0x80000305. The casts come before the shifts so that a
// top byte of 0x80 or more is not shifted into the sign bit of an int. The caller must have four
// bytes left at the offset.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Head and padding are kept with the payload, so comparing two entries by their bytes also covers
// the stored length and the fill.
struct Entry {
    uint32_t tag;
    std::vector<uint8_t> bytes; // head, payload and padding
};
// The extension entries in file order, and the bytes after them.
std::vector<Entry> entries_of(const std::vector<uint8_t>& b, std::vector<uint8_t>* rest) {
    std::vector<Entry> out;
    // The word at offset 24 is the byte length of the entry area, which starts right behind it at
    // 28.
    const size_t end = 28 + u32(b, 24);
    for (size_t at = 28; at < end;) {
        // A head is tag and length, 8 bytes. The length leaves out the padding, so it is rounded
        // up to four here: a 9-byte payload takes 12 bytes and the entry 20.
        const size_t total = 8 + ((u32(b, at + 4) + 3) & ~3u);
        out.push_back({u32(b, at), std::vector<uint8_t>(b.begin() + at, b.begin() + at + total)});
        at += total;
    }
    if (rest) rest->assign(b.begin() + end, b.end());
    return out;
}

struct ReplaySlots : ::testing::Test {
    vdz_test::TempDir dir;
    void SetUp() override {
        // Session state is process-wide, so it is cleared before each test as well as after it.
        replay_session_reset();
        g_dir = dir.path();
        ReplaySessionHost& h = replay_session_host();
        h.slot_base = [](char* d, size_t ds, char* base, size_t bs) {
            std::snprintf(d, ds, "%s", g_dir.c_str());
            std::snprintf(base, bs, "replay_0000ABCD_disc2");
            return 1;
        };
        // The callback hands out a bare pointer, so the string is static to outlive the call. The
        // pointer holds until the next call assigns the string again.
        h.export_dir = [] {
            static std::string s;
            s = (g_dir / "replays").string();
            return s.c_str();
        };
        h.disc_serial = [] { return "SLUS_000.01"; };
        // Enough of a machine to record a real file.
        h.osd = [](const char*, int) {};
        h.can_record = [](char*, size_t) { return 1; };
        h.identity = replay_test::scripted_identity;
        h.product = replay_test::scripted_product;
        h.game_title = [] { return g_title.c_str(); };
        h.frame_rate = [] { return 60; };
        h.at_power_on = [] { return 1; };
        h.power_on_begin = [] {};
        // No RAM, a constant cycle and a constant digest: recording needs no emulated machine
        // behind it.
        h.ram = []() -> const uint8_t* { return nullptr; };
        h.cycle = []() -> uint64_t { return 7; };
        h.state_digest = [](ReplayStateDigest* d) {
            *d = {1, 2, 3, 4};
            return 1;
        };
        h.settings_capture = [](char* b, size_t n) { std::snprintf(b, n, "cd_speed=2"); };
        h.cards_capture = [](uint8_t*, uint32_t* mask) {
            *mask = 0;
            return 1;
        };
    }
    void TearDown() override { replay_session_reset(); }

    // Takes the number in the file name, which starts at 1, while the session functions take an
    // index from 0: slot_file(1) is the file of slot 0. The stem has to match what the slot_base
    // callback writes.
    fs::path slot_file(int n) {
        char name[64];
        std::snprintf(name, sizeof name, "replay_0000ABCD_disc2_slot%02d.zuridi", n);
        return dir / name;
    }
    // A real replay of 30 frames in slot 0.
    void record_slot0() {
        // ASSERT needs a void function and leaves just this helper on failure; the calling test
        // goes on.
        ASSERT_TRUE(replay_session_record_power_on(slot_file(1).c_str()));
        int32_t p;
        uint32_t s;
        // The first ten frames differ from the other twenty in one bit of the pad word (0x0040),
        // so the recorded input is not constant.
        for (int i = 0; i < 30; ++i) replay_session_boundary(i < 10 ? 0xFFBF : 0xFFFF, 0x80808080u, &p, &s);
        replay_session_toggle_record();
        // One more frame boundary follows the toggle that ends the recording, and the file is
        // looked for after it.
        replay_session_boundary(0xFFFF, 0x80808080u, &p, &s);
        ASSERT_TRUE(fs::exists(slot_file(1)));
    }
    // Gives an empty string when the path is refused.
    std::string boot_path(const char* title, time_t t = 0) {
        char out[1024];
        return replay_session_boot_path(dir.path().c_str(), title, t, out, sizeof out) ? out : "";
    }
};

TEST_F(ReplaySlots, TheNextFreeSlotIsTheLowestWithoutAFile) {
    char path[1024];
    // Index 2 is file number 03. The indices run from 0 to 11, so 12 is refused below.
    ASSERT_TRUE(replay_session_slot_path(2, path, sizeof path));
    EXPECT_EQ(fs::path(path), slot_file(3));
    EXPECT_FALSE(replay_session_slot_path(12, path, sizeof path));
    EXPECT_FALSE(replay_session_slot_path(0, path, 10)) << "a path that does not fit";

    EXPECT_EQ(replay_session_next_free_slot(), 0);
    // The content "x" is no replay: a file's presence alone takes the slot. With 01, 02 and 04
    // there, the lowest gap is file 03, index 2.
    for (int n : {1, 2, 4}) vdz_test::write_file(slot_file(n), "x");
    EXPECT_EQ(replay_session_next_free_slot(), 2);
    for (int n = 1; n <= 12; ++n) vdz_test::write_file(slot_file(n), "x");
    EXPECT_EQ(replay_session_next_free_slot(), -1);

    // Index 3 is file 04. The second delete finds no file and reports failure, and the gap becomes
    // the one free slot among twelve.
    EXPECT_TRUE(replay_session_delete_slot(3));
    EXPECT_FALSE(fs::exists(slot_file(4)));
    EXPECT_FALSE(replay_session_delete_slot(3));
    EXPECT_EQ(replay_session_next_free_slot(), 3);
}

TEST_F(ReplaySlots, PartialPaths) {
    char out[64];
    ASSERT_TRUE(replay_session_partial_path("run.zuridi", out, sizeof out));
    // The marker goes in front of a .zuridi ending. Any other ending, as in run.bin, stays and the
    // whole partial suffix is appended.
    EXPECT_STREQ(out, "run.partial.zuridi");
    ASSERT_TRUE(replay_session_partial_path("run.bin", out, sizeof out));
    EXPECT_STREQ(out, "run.bin.partial.zuridi");
    EXPECT_FALSE(replay_session_partial_path("", out, sizeof out));
    // The result needs 19 bytes with its terminator, so 8 must be refused.
    EXPECT_FALSE(replay_session_partial_path("run.zuridi", out, 8));
}

TEST_F(ReplaySlots, BootNamesSanitiseTheTitleAndSkipTakenNamesAndPartialCopies) {
    struct Case {
        const char* title;
        const char* name;
    };
    // 2026-12-17 06:30:05 UTC
    const time_t t = 1797489005;
    // A run of unusable characters becomes one underscore (": " in the first title) and is dropped
    // at the ends. Dots survive inside a name but not at its ends, and hyphens are kept. A title
    // with nothing left, or a null one, becomes "replay".
    for (const Case c : {Case{"  My: Game!! ", "My_Game"}, Case{"?!*#", "replay"}, Case{nullptr, "replay"},
                         Case{".hidden.run.", "hidden.run"}, Case{"Gale Crest -2", "Gale_Crest_-2"}}) {
        EXPECT_EQ(fs::path(boot_path(c.title, t)).filename(), std::string(c.name) + "-boot-20261217T063005Z.zuridi")
            << (c.title ? c.title : "null");
    }
    // A partial copy is enough to take a name, so the next boot gets -2. Once -2 exists as a
    // finished file too, the search goes on to -3.
    vdz_test::write_file(dir / "My_Game-boot-20261217T063005Z.partial.zuridi", "x");
    EXPECT_EQ(fs::path(boot_path("My Game", t)).filename(), "My_Game-boot-20261217T063005Z-2.zuridi");
    vdz_test::write_file(dir / "My_Game-boot-20261217T063005Z-2.zuridi", "x");
    EXPECT_EQ(fs::path(boot_path("My Game", t)).filename(), "My_Game-boot-20261217T063005Z-3.zuridi");
    char small[16];
    // The file name alone is 30 characters, so 16 bytes cannot hold the path.
    EXPECT_FALSE(replay_session_boot_path(dir.path().c_str(), "x", t, small, sizeof small));
    EXPECT_FALSE(replay_session_boot_path("", "x", t, small, sizeof small));
}

TEST_F(ReplaySlots, SlotInfoGivesTheNameAndTheEmptySlotRefusesToPlay) {
    record_slot0();
    char name[128];
    ASSERT_TRUE(replay_session_slot_info(0, name, sizeof name, nullptr));
    // rfind with position 0 tests for a prefix. \xC2\xB7 is the middle dot in UTF-8, and 30 frames
    // at 60 a second are half a second, shown as 0:00. What follows changes from run to run and is
    // not compared.
    EXPECT_EQ(std::string(name).rfind("Test \xC2\xB7 0:00 \xC2\xB7 ", 0), 0u) << name;
    EXPECT_TRUE(replay_session_slot_exists(0));
    EXPECT_FALSE(replay_session_slot_info(1, name, sizeof name, nullptr));
    // The buffer still held slot 0's name, so an empty string shows that a failed query clears it.
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(replay_session_play_slot(1));
    EXPECT_EQ(replay_session_last_result(), 4);
}

TEST_F(ReplaySlots, RenameKeepsEveryOtherByteAndMovesTheNameToTheEnd) {
    record_slot0();
    const std::vector<uint8_t> before = vdz_test::read_bytes(slot_file(1));
    ASSERT_TRUE(replay_session_rename_slot(0, "Boss rush"));
    const std::vector<uint8_t> after = vdz_test::read_bytes(slot_file(1));
    EXPECT_FALSE(fs::exists(slot_file(1).string() + ".rename"));

    std::vector<uint8_t> rest_before, rest_after;
    std::vector<Entry> old_entries = entries_of(before, &rest_before);
    const std::vector<Entry> new_entries = entries_of(after, &rest_after);
    EXPECT_EQ(rest_after, rest_before) << "records unchanged";
    // The comparison stops at 24 because the next four bytes hold the length of the entry area,
    // which changes with the length of the name.
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 24),
              std::vector<uint8_t>(before.begin(), before.begin() + 24));
    // 0x80000305 tags the name entry. With the old one taken out, the new file must hold the
    // remaining entries in their old order and exactly one more, the name, at the end.
    std::erase_if(old_entries, [](const Entry& e) { return e.tag == 0x80000305u; });
    ASSERT_EQ(new_entries.size(), old_entries.size() + 1);
    for (size_t i = 0; i < old_entries.size(); ++i) EXPECT_EQ(new_entries[i].bytes, old_entries[i].bytes) << i;
    // Tag, then length 9 for "Boss rush", the text without a terminator, and three zero bytes to
    // fill 12.
    const std::vector<uint8_t> name_entry = {0x05, 0x03, 0x00, 0x80, 9,   0,   0,   0,   'B', 'o',
                                             's',  's',  ' ',  'r',  'u', 's', 'h', 0,   0,   0};
    EXPECT_EQ(new_entries.back().bytes, name_entry);
    char name[128];
    ASSERT_TRUE(replay_session_slot_info(0, name, sizeof name, nullptr));
    EXPECT_STREQ(name, "Boss rush");
}

TEST_F(ReplaySlots, RenameRefusesBadNames) {
    record_slot0();
    const std::vector<uint8_t> before = vdz_test::read_bytes(slot_file(1));
    const std::string n96(96, 'a'), n97(97, 'a');
    // One byte over the limit, empty, and two control characters, tab and DEL. Slot 5 below has no
    // file to rename.
    for (const char* bad : {n97.c_str(), "", "tab\there", "del\x7f"}) EXPECT_FALSE(replay_session_rename_slot(0, bad));
    EXPECT_FALSE(replay_session_rename_slot(0, nullptr));
    EXPECT_FALSE(replay_session_rename_slot(5, "empty slot"));
    EXPECT_EQ(vdz_test::read_bytes(slot_file(1)), before);
    // Accepting 96 bytes shows that the limit is inclusive, and that the earlier refusals came
    // from the names and not from the file.
    EXPECT_TRUE(replay_session_rename_slot(0, n96.c_str()));
}

// A temporary that cannot be written in full (the file size limit) leaves the slot as it
// was and no temporary behind.
TEST_F(ReplaySlots, ARenameWhoseTemporaryCannotBeWrittenLeavesTheSlotUntouched) {
    record_slot0();
    const std::vector<uint8_t> before = vdz_test::read_bytes(slot_file(1));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Copying keeps the hard limit. Lowering just the soft one lets the process raise it again
    // afterwards.
    rlimit small = old;
    // The renamed copy is about as large as the replay, so it hits this limit midway through.
    small.rlim_cur = before.size() / 2;
    // SIGXFSZ ends the process by default. Ignored, it lets the write past the limit fail with an
    // error the rename can handle.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int renamed = replay_session_rename_slot(0, "Never");
    // Limit and signal handler go back before any check, so that a failure report or a later test
    // is not cut short by them.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(renamed);
    EXPECT_EQ(vdz_test::read_bytes(slot_file(1)), before);
    EXPECT_FALSE(fs::exists(slot_file(1).string() + ".rename"));
}

TEST_F(ReplaySlots, ExportTurnsMiddleDotsIntoHyphensAndColonsIntoUnderscores) {
    g_title = "Gale Crest";
    record_slot0();
    char name[128];
    ASSERT_TRUE(replay_session_slot_info(0, name, sizeof name, nullptr));
    std::string expected = name; // "Gale Crest · 0:00 · YYYY-MM-DD HH:MM"
    // The dot is two bytes in UTF-8 and the hyphen one, hence the length 2. The loop ends because
    // each pass removes a dot and adds none.
    for (size_t at; (at = expected.find("\xC2\xB7")) != std::string::npos;) expected.replace(at, 2, "-");
    // This covers both the duration and the time of day: the name ends up as "Gale Crest - 0_00 -
    // YYYY-MM-DD HH_MM".
    for (char& c : expected)
        if (c == ':') c = '_';
    char path[1024];
    ASSERT_TRUE(replay_session_export_slot(0, path, sizeof path));
    EXPECT_EQ(fs::path(path), dir / "replays" / (expected + ".zuridi"));
    EXPECT_EQ(vdz_test::read_bytes(path), vdz_test::read_bytes(slot_file(1)));
    // The same slot again: the name is taken now, so the second copy gets -1 and the first is not
    // overwritten.
    ASSERT_TRUE(replay_session_export_slot(0, path, sizeof path));
    EXPECT_EQ(fs::path(path), dir / "replays" / (expected + "-1.zuridi")) << "an existing export stays";
    EXPECT_FALSE(replay_session_export_slot(4, path, sizeof path));
    g_title = "Test";
}

} // namespace
