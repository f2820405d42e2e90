// The START FROM scan over a saves folder that the test writes byte by byte from the file
// layouts (state header, "PSTH" thumbnail, PSXRTI3 replay with its chunks), and the
// hand-over of the chosen row through PSX_LOAD_SLOT and PSX_REPLAY_FILE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_util.h"
#include "launcher/model/launcher_services.h"
#include "launcher/media/start_from_scan.h"
#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The replay test spells the same value as text, codegen=976cef21, so the two have to change
// together.
constexpr uint32_t kThisBuild = 0x976CEF21u;
constexpr const char* kGame = "0A1B2C3D";

// Low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A state file: magic, three words, the codegen hash at byte 16, the header's remaining
// words and some payload.
Bytes state_bytes(uint32_t codegen, uint32_t magic = 0x50535842u) {
    Bytes b;
    put32(b, magic);
    put32(b, 17);
    put32(b, 0x12345678);
    put32(b, 0x80010000);
    put32(b, codegen);
    // Nine words make a header of 36 bytes, and the payload brings the file to 100. The
    // short-header case cuts it to 35, one byte under the header.
    for (int i = 0; i < 4; ++i) put32(b, 0);
    b.resize(b.size() + 64, 0xAB);
    return b;
}

// The pixel count is passed separately from width and height, so a test can write a file whose
// size contradicts its header. A negative height keeps its bit pattern: -3 is stored as
// 0xFFFFFFFD.
Bytes thumb_bytes(int32_t w, int32_t h, size_t pixel_bytes, uint32_t magic = 0x48545350u) {
    Bytes b;
    put32(b, magic);
    put32(b, uint32_t(w));
    put32(b, uint32_t(h));
    b.resize(b.size() + pixel_bytes, 0x40);
    return b;
}

struct Chunk {
    uint32_t tag;
    Bytes payload;
};

// The payload is the text alone, without a terminating zero, so a reader has to go by the chunk's
// size.
Chunk text_chunk(uint32_t tag, const std::string& text) { return {tag, Bytes(text.begin(), text.end())}; }

// Two 16-bit sizes and then the pixels, so the pixels begin 4 bytes into the payload and 12 bytes
// after the chunk's start.
Chunk thumb_chunk(uint16_t w, uint16_t h, size_t pixel_bytes) {
    Chunk c{0x80000304u, {}};
    put16(c.payload, w);
    put16(c.payload, h);
    c.payload.resize(c.payload.size() + pixel_bytes, 0x11);
    return c;
}

// A replay: the 28-byte header and the chunks, each padded to four bytes; area < 0 gives
// the chunks' own size.
Bytes replay_bytes(const std::vector<Chunk>& chunks, int32_t duration = 90, int32_t version = 3, int64_t area = -1) {
    Bytes body;
    for (const Chunk& c : chunks) {
        put32(body, c.tag);
        // The size is stored without the padding. A payload of 5 bytes is stored as size 5 and
        // followed by 3 zero bytes, so a reader has to round up to find the next chunk.
        put32(body, uint32_t(c.payload.size()));
        body.insert(body.end(), c.payload.begin(), c.payload.end());
        while (body.size() % 4) body.push_back(0);
    }
    // Eight bytes of magic and five words: version at byte 8, duration at 16, chunk area at 24.
    // The chunks start at byte 28.
    Bytes b{'P', 'S', 'X', 'R', 'T', 'I', '3', 0};
    put32(b, uint32_t(version));
    put32(b, 0);
    put32(b, uint32_t(duration));
    put32(b, 0);
    // An explicit area is written as given, even when it does not match the bytes that follow; the
    // limit tests claim 16 MiB this way without writing them.
    put32(b, uint32_t(area < 0 ? int64_t(body.size()) : area));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A temporary tree with the saves folder and the program's base folder side by side. Only base is
// created at once, since this_build() writes into it. The saves folder appears with the first
// write(), so a test that writes nothing scans a folder that is missing.
struct Saves {
    vdz_test::TempDir dir;
    fs::path saves = dir / "saves";
    fs::path base = dir / "game";
    Saves() { fs::create_directories(base); }

    // Writes a file below saves and creates its folders. mtime is in seconds after a fixed base
    // time, so the order of the entries follows the numbers in the test and not the speed or order
    // of the writes.
    fs::path write(const std::string& rel, const Bytes& bytes, int64_t mtime) {
        const fs::path p = saves / rel;
        fs::create_directories(p.parent_path());
        vdz_test::write_bytes(p, bytes);
        // Access and modification time, both on whole seconds; equal mtime arguments therefore
        // give exactly equal times.
        const timespec times[2] = {{1700000000 + mtime, 0}, {1700000000 + mtime, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
        return p;
    }
    // Puts the header into base, where the scan looks for the hash of the running build. Without
    // this call the build is unknown and entries report kBuildNotChecked.
    void this_build(uint32_t hash = kThisBuild) {
        char text[96];
        std::snprintf(text, sizeof text, "#define PSX_OVERLAY_CODEGEN_HASH 0x%08Xu\n", hash);
        vdz_test::write_file(base / "overlay_codegen_hash.h", text);
    }
    // Returns just the rows that were filled. The default capacity of 48 has room for the 24
    // states and 24 replays that the scan keeps at most.
    std::vector<LauncherStartEntry> scan(int32_t report[4], int capacity = 48) const {
        // At least one element, so that data() can be used even for capacity 0; the scan itself
        // still gets the capacity asked for.
        std::vector<LauncherStartEntry> out(size_t(std::max(capacity, 1)));
        const int n = psx_start_scan(saves.c_str(), base.c_str(), out.data(), capacity, report);
        out.resize(size_t(n));
        return out;
    }
};

// Disc 0 stands for a name without a disc part. Slot 9 of disc 3 gives
// state_0A1B2C3D_disc3_slot09.pst, slot 9 of disc 0 gives state_0A1B2C3D_slot09.pst.
std::string state_name(const char* game, int slot, int disc = 0) {
    char name[96];
    if (disc > 0)
        std::snprintf(name, sizeof name, "state_%s_disc%d_slot%02d.pst", game, disc, slot);
    else
        std::snprintf(name, sizeof name, "state_%s_slot%02d.pst", game, slot);
    return name;
}

TEST(StartScan, ThirtyStatesKeepTheTwentyFourNewestAndOtherGamesAreHidden) {
    Saves s;
    for (int i = 0; i < 30; ++i) // discs 1..3, slots 0..9
        s.write("scph1001/" + state_name(kGame, i % 10, 1 + i / 10), state_bytes(kThisBuild), 100 + i);
    // These three are older than the thirty above, so they cannot choose the game or the folder.
    // All three count as hidden: two for their game, one for its BIOS folder.
    s.write("scph1001/" + state_name("DEADBEEF", 4), state_bytes(kThisBuild), 50);
    s.write("scph1001/" + state_name("DEADBEEF", 5), state_bytes(kThisBuild), 51);
    s.write("openbios/" + state_name(kGame, 1), state_bytes(kThisBuild), 60); // the other BIOS folder
    // Preset to 9, so the zeros expected below show that the scan writes those counts itself.
    int32_t report[4] = {9, 9, 9, 9};
    const auto e = s.scan(report);
    ASSERT_EQ(e.size(), 24u);
    EXPECT_EQ(report[kScanDroppedStates], 6);
    EXPECT_EQ(report[kScanHiddenStates], 3);
    EXPECT_EQ(report[kScanDroppedReplays], 0);
    EXPECT_EQ(report[kScanBuildKnown], 0);
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].kind, kStartSaveState);
        // The times run from 129 down to 106; the six states from 100 to 105 are the ones dropped.
        EXPECT_EQ(e[i].mtime, 1700000000 + 129 - int64_t(i)) << "newest first";
        EXPECT_EQ(e[i].build_match, kBuildNotChecked) << "no overlay_codegen_hash.h";
    }
    // The newest file is i = 29: slot 29 % 10 = 9 and disc 1 + 29 / 10 = 3. Slots count from 0 in
    // the entry and from 1 in the label.
    EXPECT_EQ(e[0].slot, 9);
    EXPECT_EQ(e[0].disc, 3);
    EXPECT_STREQ(e[0].label, "Slot 10");
    EXPECT_EQ(fs::path(e[0].path), s.saves / "scph1001" / state_name(kGame, 9, 3));

    // Capacity cuts the copy, not the counts.
    const auto few = s.scan(report, 5);
    // Still 6 dropped and not 25: the count is taken against the limit of 24, before the copy is
    // cut to the caller's array.
    EXPECT_EQ(few.size(), 5u);
    EXPECT_EQ(report[kScanDroppedStates], 6);
}

TEST(StartScan, TheNewestStateChoosesTheGameAndTheBiosFolder) {
    Saves s;
    s.write("scph1001/" + state_name(kGame, 0), state_bytes(1), 10);
    // The newest state, so its game and its folder are chosen together. The same game in scph1001
    // and the other game in openbios are both hidden, since an entry has to match in both.
    s.write("openbios/" + state_name(kGame, 1), state_bytes(1), 20);
    s.write("openbios/" + state_name("00000042", 2), state_bytes(1), 15);
    int32_t report[4];
    const auto e = s.scan(report);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(fs::path(e[0].path).parent_path().filename(), "openbios");
    EXPECT_EQ(report[kScanHiddenStates], 2);
}

// The accepted names have one or two slot digits with a value up to 11, and a game id of
// hexadecimal digits in either case. A disc part of 0, a three-digit slot, an empty or ten-digit
// id and a change of case in prefix or extension are refused.
TEST(StartScan, StateNamesFollowTheTemplates) {
    const struct {
        std::string name;
        int slot, disc; // slot -1: not listed
    } cases[] = {
        {"state_0A1B2C3D_slot03.pst", 3, 0},
        {"state_0A1B2C3D_disc0_slot03.pst", -1, 0},
        {"state_0A1B2C3D_disc2_slot03.pst", 3, 2},
        {"state_0A1B2C3D_slot12.pst", -1, 0},
        {"state_0A1B2C3D_slot11.pst", 11, 0},
        {"state_0A1B2C3D_slot7.pst", 7, 0},
        {"state_0A1B2C3D_slot003.pst", -1, 0},
        {"state_0a1b2c3d_slot01.pst", 1, 0},
        {"state_A_slot01.pst", 1, 0},
        {"state_1A0A1B2C3D_slot01.pst", -1, 0},
        {"state__slot01.pst", -1, 0},
        {"state_0A1B2C3D_slot01.pst.bak", -1, 0},
        {"state_0A1B2C3D_slot01.PST", -1, 0},
        {"state_0A1B2C3D_quick.pst", -1, 0},
        {"State_0A1B2C3D_slot01.pst", -1, 0},
    };
    for (const auto& c : cases) {
        // A new tree for each name, because the newest state chooses the game and an earlier case
        // would hide the next one.
        Saves s;
        s.write("scph1001/" + c.name, state_bytes(1), 1);
        int32_t report[4];
        const auto e = s.scan(report);
        if (c.slot < 0) {
            EXPECT_TRUE(e.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(e.size(), 1u) << c.name;
        EXPECT_EQ(e[0].slot, c.slot) << c.name;
        EXPECT_EQ(e[0].disc, c.disc) << c.name;
    }
}

// The files to be refused have later times than the good one in slot 4. If one of them were
// accepted, it would be listed first.
TEST(StartScan, OnlyFilesWithTheStateMagicAreListed) {
    Saves s;
    s.write("scph1001/" + state_name(kGame, 0), state_bytes(1, 0x50535843u), 1); // first byte off
    Bytes short_header = state_bytes(1);
    short_header.resize(35);
    s.write("scph1001/" + state_name(kGame, 1), short_header, 2);
    s.write("scph1001/" + state_name(kGame, 2), {}, 3);
    // The name fits the template, so only the check for a regular, readable file keeps it out.
    fs::create_directories(s.saves / "scph1001" / state_name(kGame, 3)); // a folder of that name
    s.write("scph1001/" + state_name(kGame, 4), state_bytes(1), 0);
    int32_t report[4];
    const auto e = s.scan(report);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].slot, 4);
}

TEST(StartScan, EqualTimesOrderByPath) {
    Saves s;
    // Written out of order with one common time. The paths differ only in the slot digits, so
    // sorting by path gives 2, 5, 9.
    for (int slot : {5, 2, 9}) s.write("scph1001/" + state_name(kGame, slot), state_bytes(1), 7);
    int32_t report[4];
    const auto e = s.scan(report);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].slot, 2);
    EXPECT_EQ(e[1].slot, 5);
    EXPECT_EQ(e[2].slot, 9);
}

TEST(StartScan, TheBuildIsToldByTheHashBesideTheProgram) {
    Saves s;
    // The word at byte 16 of the state is compared with the hash in the header: slot 0 carries the
    // same value, slot 1 another one.
    s.write("scph1001/" + state_name(kGame, 0), state_bytes(kThisBuild), 2);
    s.write("scph1001/" + state_name(kGame, 1), state_bytes(0x11111111u), 1);
    int32_t report[4];
    // The first scan runs before the header exists, so neither state can be judged; the same files
    // are scanned again after this_build().
    auto e = s.scan(report);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].build_match, kBuildNotChecked);
    EXPECT_EQ(e[1].build_match, kBuildNotChecked);
    s.this_build();
    e = s.scan(report);
    EXPECT_EQ(report[kScanBuildKnown], 1);
    EXPECT_EQ(e[0].build_match, kBuildThis);
    EXPECT_EQ(e[1].build_match, kBuildOther);
}

// The value is read as hexadecimal with or without 0x, so 1234 means 0x1234. Two to eight digits
// pass, while one digit and nine digits are refused. The #ifndef line names the macro without a
// value and must not end the search.
TEST(StartScan, CodegenHashHeader) {
    const struct {
        const char* text;
        int found;
        uint32_t hash;
    } cases[] = {
        {"#define PSX_OVERLAY_CODEGEN_HASH 0x976CEF21u\n", 1, 0x976CEF21u},
        {"#define PSX_OVERLAY_CODEGEN_HASH\t0Xabc\n", 1, 0xABCu},
        {"#ifndef PSX_OVERLAY_CODEGEN_HASH\n#define PSX_OVERLAY_CODEGEN_HASH 1234\n", 1, 0x1234u},
        {"#define PSX_OVERLAY_CODEGEN_HASH 12\n", 1, 0x12u},
        {"#define PSX_OVERLAY_CODEGEN_HASH 1\n", 0, 0},
        {"#define PSX_OVERLAY_CODEGEN_HASH zz\n", 0, 0},
        {"#define PSX_OVERLAY_CODEGEN_HASH 0x123456789\n", 0, 0},
        {"#define OTHER 0x12345678\n", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        vdz_test::TempDir d;
        vdz_test::write_file(d / "overlay_codegen_hash.h", c.text);
        uint32_t hash = 0;
        EXPECT_EQ(psx_start_codegen_hash(d.path().c_str(), &hash), c.found) << c.text;
        // The output is compared only on success; nothing is promised here about its value after a
        // failure.
        if (c.found) {
            EXPECT_EQ(hash, c.hash) << c.text;
        }
    }
    vdz_test::TempDir empty;
    uint32_t hash = 0;
    EXPECT_EQ(psx_start_codegen_hash(empty.path().c_str(), &hash), 0);
    EXPECT_EQ(psx_start_codegen_hash(nullptr, &hash), 0);
}

// A 4 x 3 picture needs 4 * 3 * 4 = 48 pixel bytes after the 12-byte header. The case of width 513
// carries all its pixels, so it is refused for the width alone; 512 is the last width accepted.
TEST(StartScan, StateThumbnails) {
    const struct {
        Bytes thumb;
        bool counts;
        const char* what;
    } cases[] = {
        {thumb_bytes(4, 3, 48), true, "exactly width x height x 4 + 12 bytes"},
        {thumb_bytes(4, 3, 60), true, "longer"},
        {thumb_bytes(4, 3, 47), false, "one byte short"},
        {thumb_bytes(0, 3, 48), false, "width 0"},
        {thumb_bytes(513, 1, 513 * 4), false, "width 513"},
        {thumb_bytes(512, 1, 512 * 4), true, "width 512"},
        {thumb_bytes(4, -3, 48), false, "negative height"},
        {thumb_bytes(4, 3, 48, 0x48545351u), false, "no PSTH"},
    };
    for (const auto& c : cases) {
        Saves s;
        s.write("scph1001/" + state_name(kGame, 0), state_bytes(1), 1);
        // The thumbnail is found by name: the state's own name with .thumb in place of .pst.
        const fs::path thumb = s.write("scph1001/state_0A1B2C3D_slot00.thumb", c.thumb, 1);
        int32_t report[4];
        const auto e = s.scan(report);
        // A thumbnail that does not count leaves the state itself in the list, only with an empty
        // thumb_path.
        ASSERT_EQ(e.size(), 1u);
        if (!c.counts) {
            EXPECT_STREQ(e[0].thumb_path, "") << c.what;
            continue;
        }
        EXPECT_EQ(fs::path(e[0].thumb_path), thumb) << c.what;
        EXPECT_EQ(e[0].thumb_offset, 12) << c.what;
        // The width is read back from the low two bytes of the word at byte 4. For 512 they are 00
        // 02, giving 0 | 2 << 8 = 512.
        EXPECT_EQ(e[0].thumb_width, int32_t(c.thumb[4] | c.thumb[5] << 8)) << c.what;
    }
}

// Replay numbers run from 1 to 12 in the file name and the label, while the entry's slot is one
// less: slot12 gives "Replay 12" and slot 11. Names with 00 and 13 are therefore left out, as are
// the empty file and the replay of another game.
TEST(StartScan, NumberedReplaysBesideTheStates) {
    Saves s;
    s.write("scph1001/" + state_name(kGame, 0), state_bytes(1), 10);
    s.write("scph1001/replay_0A1B2C3D_slot12.zuridi", replay_bytes({}), 5);
    s.write("scph1001/replay_0A1B2C3D_disc2_slot01.zuridi", replay_bytes({}), 4);
    s.write("scph1001/replay_0A1B2C3D_slot00.zuridi", replay_bytes({}), 6);
    s.write("scph1001/replay_0A1B2C3D_slot13.zuridi", replay_bytes({}), 6);
    s.write("scph1001/replay_DEADBEEF_slot02.zuridi", replay_bytes({}), 7);
    s.write("scph1001/replay_0A1B2C3D_slot03.zuridi", {}, 8);
    int32_t report[4];
    const auto e = s.scan(report);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, kStartSaveState) << "states first";
    EXPECT_EQ(e[1].kind, kStartReplay);
    EXPECT_STREQ(e[1].label, "Replay 12");
    EXPECT_EQ(e[1].slot, 11);
    EXPECT_EQ(e[1].disc, 0);
    EXPECT_STREQ(e[2].label, "Replay 1");
    EXPECT_EQ(e[2].slot, 0);
    EXPECT_EQ(e[2].disc, 2);
    EXPECT_EQ(report[kScanHiddenStates], 0) << "other games' replays are not counted";
}

// The replay at time 9 is newer than the one at 5, so its game is taken and the other replay is
// not listed.
TEST(StartScan, WithoutStatesTheNewestNumberedReplayChoosesTheGame) {
    Saves s;
    s.write("openbios/replay_0A1B2C3D_slot02.zuridi", replay_bytes({}), 5);
    s.write("openbios/replay_00000042_slot03.zuridi", replay_bytes({}), 9);
    int32_t report[4];
    const auto e = s.scan(report);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_STREQ(e[0].label, "Replay 3");
}

TEST(StartScan, ReplayChunks) {
    Saves s;
    s.this_build();
    // Twelve bytes, of which 0x01, 0x7F and the tab are control characters. Each becomes one space
    // in the label, which reads "My run ! end" below.
    const Chunk title = text_chunk(0x80000305u, std::string("My\x01run\x7f!\tend", 12));
    // Files in the replays folder have free names. Without a title chunk the label is the file
    // name without .zuridi, and the slot is -1.
    s.write("replays/plain.zuridi", replay_bytes({}, 3725), 9);
    s.write("replays/titled.zuridi",
            replay_bytes({{0x306u, {}}, title, text_chunk(0x80000308u, "platform=linux\ncodegen=976cef21\n")}), 8);
    // The .partial in the name marks the replay as unfinished, and it stays in the label.
    s.write("replays/other.partial.zuridi", replay_bytes({text_chunk(0x80000308u, "codegen=1234abcd\n")}), 7);
    // The unknown chunk in front has to be stepped over by its size, which moves the picture 16
    // bytes further into the file.
    s.write("replays/thumb.zuridi", replay_bytes({{0x99u, Bytes(8, 0)}, thumb_chunk(8, 6, 8 * 6 * 4)}), 6);
    // One pixel byte is missing, so the entry stays in the list without a picture.
    s.write("replays/short_thumb.zuridi", replay_bytes({thumb_chunk(8, 6, 8 * 6 * 4 - 1)}), 5);
    // The content is a valid replay; the extension alone keeps it out, which leaves five entries
    // from six files.
    s.write("replays/notes.txt", replay_bytes({}), 4);
    int32_t report[4];
    const auto e = s.scan(report);
    ASSERT_EQ(e.size(), 5u);

    EXPECT_STREQ(e[0].label, "plain");
    EXPECT_EQ(e[0].slot, -1);
    EXPECT_EQ(e[0].duration_s, 3725);
    EXPECT_EQ(e[0].from_power_on, 0);
    EXPECT_EQ(e[0].build_match, kBuildNotChecked) << "no codegen line";

    EXPECT_STREQ(e[1].label, "My run ! end");
    EXPECT_EQ(e[1].from_power_on, 1);
    EXPECT_EQ(e[1].build_match, kBuildThis);
    EXPECT_EQ(e[1].unfinished, 0);

    EXPECT_STREQ(e[2].label, "other.partial");
    EXPECT_EQ(e[2].unfinished, 1);
    EXPECT_EQ(e[2].build_match, kBuildOther);

    EXPECT_EQ(fs::path(e[3].thumb_path), s.saves / "replays/thumb.zuridi");
    EXPECT_EQ(e[3].thumb_width, 8);
    EXPECT_EQ(e[3].thumb_height, 6);
    EXPECT_EQ(e[3].thumb_offset, 28 + 16 + 12) << "12 bytes after the second chunk's start";

    EXPECT_STREQ(e[4].thumb_path, "");
}

// Nine files are written and three are listed. Refused are version 2, a duration of 0 or 1000001,
// an area over 16 MiB or not a multiple of four, and a wrong magic.
TEST(StartScan, ATitleIsCutTo95BytesAndBadHeadersAreSkipped) {
    Saves s;
    s.write("replays/long.zuridi", replay_bytes({text_chunk(0x80000305u, std::string(2000, 'x'))}), 9);
    s.write("replays/v2.zuridi", replay_bytes({}, 90, 2), 8);
    s.write("replays/zero.zuridi", replay_bytes({}, 0), 7);
    s.write("replays/too_long.zuridi", replay_bytes({}, 1000001), 7);
    // Four bytes over the limit keeps the area a multiple of four, so only the size can be the
    // reason for refusing it.
    s.write("replays/huge_area.zuridi", replay_bytes({}, 90, 3, 16 * 1024 * 1024 + 4), 6);
    s.write("replays/odd_area.zuridi", replay_bytes({}, 90, 3, 6), 6);
    s.write("replays/max_area.zuridi", replay_bytes({}, 90, 3, 16 * 1024 * 1024), 5);
    Bytes bad_magic = replay_bytes({});
    bad_magic[7] = ' ';
    s.write("replays/magic.zuridi", bad_magic, 5);
    // A chunk claiming more than the area ends the walk: the title after it is not read.
    Bytes overrun = replay_bytes({{0x99u, Bytes(4, 0)}, text_chunk(0x80000305u, "late")});
    // The low byte of the first chunk's size, changed from 4 to 64 while the whole area has 24
    // bytes. The replay is still listed, but under its file name instead of the title "late".
    overrun[28 + 4] = 64;
    s.write("replays/overrun.zuridi", overrun, 4);
    int32_t report[4];
    const auto e = s.scan(report);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(std::string(e[0].label), std::string(95, 'x'));
    EXPECT_STREQ(e[1].label, "max_area") << "a chunk area of exactly 16 MiB is accepted";
    EXPECT_STREQ(e[2].label, "overrun");
}

TEST(StartScan, ThirtyReplaysKeepTwentyFour) {
    Saves s;
    // The number in the name is also the time, so r29 is the newest and r0 to r5 are dropped.
    for (int i = 0; i < 30; ++i) s.write("replays/r" + std::to_string(i) + ".zuridi", replay_bytes({}), i);
    int32_t report[4];
    const auto e = s.scan(report);
    ASSERT_EQ(e.size(), 24u);
    EXPECT_EQ(report[kScanDroppedReplays], 6);
    EXPECT_STREQ(e[0].label, "r29");
}

// Nothing is written below saves, so the folder does not exist. An empty path, a capacity of 0, a
// null array and a null report each have to give 0 entries without a crash.
TEST(StartScan, NothingToScan) {
    Saves s;
    s.this_build();
    int32_t report[4] = {5, 5, 5, 5};
    LauncherStartEntry e[2];
    EXPECT_EQ(psx_start_scan("", s.base.c_str(), e, 2, report), 0);
    EXPECT_EQ(report[kScanBuildKnown], 1) << "the build is still read";
    EXPECT_EQ(report[kScanHiddenStates], 0);
    EXPECT_EQ(psx_start_scan(s.saves.c_str(), s.base.c_str(), e, 0, report), 0);
    EXPECT_EQ(psx_start_scan(s.saves.c_str(), s.base.c_str(), nullptr, 2, report), 0);
    EXPECT_EQ(psx_start_scan(s.saves.c_str(), s.base.c_str(), e, 2, nullptr), 0) << "missing folder";
}

// The hand-over through the environment, in one model as the launcher keeps it.
class StartHandOver : public ::testing::Test {
  protected:
    // Both variables start unset and nothing is selected. The console has to be the PlayStation
    // one, since other profiles offer no list and the rows set here would not be kept.
    void SetUp() override {
        env_.unset("PSX_LOAD_SLOT");
        env_.unset("PSX_REPLAY_FILE");
        g_.d.system_name = "PLAYSTATION";
        launcher_model_init(m_.get(), nullptr, g_.get(), nullptr);
        ASSERT_TRUE(launcher_model_start_from_available(m_.get()));
        // Row 0 is a state in slot 2, row 1 a replay with a usable path, and row 2 a replay whose
        // path fills the field without a terminator. The tests select them by these indexes.
        LauncherStartEntry rows[3]{};
        rows[0].kind = kStartSaveState;
        rows[0].slot = 2;
        rows[1].kind = kStartReplay;
        rows[1].slot = -1;
        std::snprintf(rows[1].path, sizeof rows[1].path, "/saves/replays/run.zuridi");
        rows[2].kind = kStartReplay;
        std::memset(rows[2].path, 'a', sizeof rows[2].path); // 512 characters, no end
        launcher_model_set_start_entries(m_.get(), rows, 3, nullptr);
    }
    void TearDown() override { psx_start_from_apply(nullptr, 1); } // drops what this process set
    // Tells a variable that is missing from one that is set to an empty string.
    static std::string var(const char* name) {
        const char* v = std::getenv(name);
        return v ? v : "(unset)";
    }
    app_test::ScopedEnv env_;
    launcher_test::GameInfo g_;
    std::unique_ptr<LauncherModel> m_ = launcher_test::new_model();
};

TEST_F(StartHandOver, ASlotIsSetAndALaterPowerOnRemovesIt) {
    launcher_model_select_start(m_.get(), 0);
    psx_start_from_apply(m_.get(), 0);
    EXPECT_EQ(var("PSX_LOAD_SLOT"), "2");
    EXPECT_EQ(var("PSX_REPLAY_FILE"), "(unset)");
    // Index -1 is the power-on choice. Applying it removes the slot that the previous apply had
    // set.
    launcher_model_select_start(m_.get(), -1);
    psx_start_from_apply(m_.get(), 0);
    EXPECT_EQ(var("PSX_LOAD_SLOT"), "(unset)");
}

TEST_F(StartHandOver, AVariableTheLauncherDidNotSetIsLeftAlone) {
    // Set outside psx_start_from_apply, so the launcher does not own it. With nothing selected it
    // survives; once a chosen replay has overwritten it, the launcher owns it and the next choice
    // without a replay removes it.
    env_.set("PSX_REPLAY_FILE", "/elsewhere/given.zuridi");
    psx_start_from_apply(m_.get(), 0);
    EXPECT_EQ(var("PSX_REPLAY_FILE"), "/elsewhere/given.zuridi");
    launcher_model_select_start(m_.get(), 1);
    psx_start_from_apply(m_.get(), 0);
    EXPECT_EQ(var("PSX_REPLAY_FILE"), "/saves/replays/run.zuridi");
    EXPECT_EQ(var("PSX_LOAD_SLOT"), "(unset)");
    launcher_model_select_start(m_.get(), 0);
    psx_start_from_apply(m_.get(), 0);
    EXPECT_EQ(var("PSX_REPLAY_FILE"), "(unset)") << "now it was the launcher's";
    EXPECT_EQ(var("PSX_LOAD_SLOT"), "2");
}

TEST_F(StartHandOver, SuppressedAndOverlongChoicesHandNothingOver) {
    launcher_model_select_start(m_.get(), 0);
    PsxStartFromVars v;
    // The second argument suppresses the choice: the names are still filled in, but the values are
    // empty.
    psx_start_from_vars(m_.get(), 1, &v);
    EXPECT_STREQ(v.var[0].name, "PSX_LOAD_SLOT");
    EXPECT_STREQ(v.var[1].name, "PSX_REPLAY_FILE");
    EXPECT_STREQ(v.var[0].value, "");
    psx_start_from_vars(m_.get(), 0, &v);
    EXPECT_STREQ(v.var[0].value, "2");
    EXPECT_EQ(var("PSX_LOAD_SLOT"), "(unset)") << "the values alone touch nothing";

    psx_start_from_apply(m_.get(), 0);
    ASSERT_EQ(var("PSX_LOAD_SLOT"), "2");
    psx_start_from_apply(m_.get(), 1);
    EXPECT_EQ(var("PSX_LOAD_SLOT"), "(unset)") << "a suppressed run removes the launcher's choice";

    launcher_model_select_start(m_.get(), 2);
    // The path has no room for a terminator, so it is not handed over at all instead of being cut
    // short.
    psx_start_from_vars(m_.get(), 0, &v);
    EXPECT_STREQ(v.var[1].value, "") << "a path over 511 characters";
}

TEST(StartFromLoad, ScansTheSavesFolderUnderTheBaseFolder) {
    Saves s;
    s.write("scph1001/" + state_name(kGame, 0), state_bytes(kThisBuild), 1);
    // psx_start_from_load gets only the base folder and looks for "saves" in it, so the tree is
    // moved there. After this s.saves no longer exists and write() must not be relied on for this
    // folder.
    fs::rename(s.saves, s.base / "saves");
    s.this_build();
    launcher_test::GameInfo g;
    g.d.system_name = "PLAYSTATION";
    auto m = launcher_test::new_model();
    launcher_model_init(m.get(), nullptr, g.get(), nullptr);
    // Here the base folder ends in a slash, in the second call below it does not.
    psx_start_from_load(m.get(), (s.base.string() + "/").c_str(), nullptr);
    ASSERT_EQ(launcher_model_start_count(m.get()), 1);
    EXPECT_EQ(launcher_model_start_entry(m.get(), 0)->build_match, kBuildThis);
    EXPECT_EQ(m->start_scan_summary[kScanBuildKnown], 1);

    g.d.system_name = "SUPER NINTENDO";
    auto snes = launcher_test::new_model();
    launcher_model_init(snes.get(), nullptr, g.get(), nullptr);
    // The folder still holds the state that the first model listed, so the empty list comes from
    // the console profile and not from the files.
    psx_start_from_load(snes.get(), s.base.c_str(), nullptr);
    EXPECT_EQ(snes->start_count, 0) << "a console without START FROM is not scanned";
}

} // namespace
