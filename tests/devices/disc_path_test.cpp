/*
 * Checks how a chosen disc path becomes the path to mount, the data file and the message for the
 * player. The table rows each build a small folder, run resolve_disc_path once and compare the
 * whole result; a chosen track may be replaced by the sheet that lists it, and a chosen sheet that
 * cannot be used may be replaced by a track file. Plain tests then cover the path helpers and the
 * search for an owning sheet on their own. The last test puts an inotify watch on files outside
 * the sheet's folder before it calls the resolver, the reader and the identification, and counts
 * the events afterwards.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devices/disc/disc_identity.h"
#include "devices/disc/disc_path.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"
#include "support/temp_dir.h"

using namespace disc_test;
using VAVAdadizV4::DiscPathResolution;
using VAVAdadizV4::resolve_disc_path;

namespace {

// Holds a TRACK and its INDEX but no FILE, so it has to follow a file_line() to make a usable
// sheet. The row cue_without_file uses it after a REM line for just that reason.
const std::string kOneTrack = "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";

// The name goes between the quotes unescaped, so backslashes reach the sheet as written, and a
// name holding a quote would end the field early.
std::string file_line(const std::string& name, const std::string& type = "BINARY") {
    return "FILE \"" + name + "\" " + type + "\n";
}

// Folder contents (name, text; a name ending in "/" is a folder), the chosen
// name, and what the resolution must hold. Names are relative to the folder.
struct Case {
    // Also serves as the gtest parameter name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    std::string name;
    // Created in the listed order. An empty list leaves the folder empty, which is how
    // cue_unreadable gets a chosen sheet that does not exist.
    std::vector<std::pair<std::string, std::string>> files;
    std::string chosen;
    // Both equal the chosen name when nothing could be improved, even for a broken sheet:
    // cue_wave_file expects game.cue in both fields.
    std::string mount, data_file;
    // is_cue means a usable sheet is being mounted, not that the name ends in .cue. redirected
    // goes from a chosen track to its sheet, fell_back from a chosen sheet to a track file, so no
    // row sets both.
    bool is_cue, redirected, fell_back;
    // Compared word for word, so a change to the player's text must be made here too. Empty means
    // the resolution has to stay silent.
    std::string message;
};

// Built at start-up from kOneTrack, which must therefore stay defined above it in this file. Track
// 2 has its own file and starts at 00:02:00, which is 2 * 75 = 150 frames after its INDEX 00.
const std::string kTwoTrackCue = file_line("game.bin") + kOneTrack + file_line("game (Track 2).bin") +
                                 "  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n";

// The rows go from chosen tracks to chosen sheets and end with extensions that are left alone. A
// new rule needs a row for the case where it applies and one for the nearest case where it must
// not, as bin_with_two_file_cue and unusable_cue_does_not_own do for redirection.
std::vector<Case> cases() {
    // Worked example, fallback_prefers_data_track_file: game.cue lists a.bin (audio), d.bin (data)
    // and gone.bin, which is absent, so the sheet is unusable. The expected fallback is d.bin,
    // ahead of a.bin, which is listed first, and of game.bin, which shares the sheet's stem. With
    // no listed file present the stem decides, and fallback_extension_order expects game.img
    // before game.iso.
    return {
        {"bin_with_two_file_cue",
         {{"game.bin", "d"}, {"game (Track 2).bin", "a"}, {"game.cue", kTwoTrackCue}},
         "game.bin",
         "game.cue",
         "game.bin",
         true,
         true,
         false,
         "Mounting \"game.cue\" instead of \"game.bin\" so the disc's 2 tracks (including CD audio) are available."},
        {"bin_listed_by_other_cue",
         {{"game.bin", "d"},
          {"game.cue", file_line("else.bin") + kOneTrack},
          {"else.bin", "x"},
          {"other.cue", file_line("game.bin") + kOneTrack}},
         "game.bin",
         "other.cue",
         "game.bin",
         true,
         true,
         false,
         ""},
        {"bin_with_one_track_cue_is_silent",
         {{"game.bin", "d"}, {"game.cue", file_line("game.bin") + kOneTrack}},
         "game.bin",
         "game.cue",
         "game.bin",
         true,
         true,
         false,
         ""},
        {"bin_without_cue", {{"game.bin", "d"}}, "game.bin", "game.bin", "game.bin", false, false, false, ""},
        {"upper_case_track_extension",
         {{"GAME.BIN", "d"}, {"GAME.cue", file_line("GAME.BIN") + kOneTrack}},
         "GAME.BIN",
         "GAME.cue",
         "GAME.BIN",
         true,
         true,
         false,
         ""},
        {"cue_listed_file_case_insensitively",
         {{"game.img", "d"}, {"disc.cue", file_line("GAME.IMG") + kOneTrack}},
         "game.img",
         "disc.cue",
         "game.img",
         true,
         true,
         false,
         ""},
        // A sheet that names the file but cannot itself be mounted does not own it.
        {"unusable_cue_does_not_own",
         {{"game.bin", "d"}, {"game.cue", file_line("game.bin") + kOneTrack + file_line("gone.bin") + kOneTrack}},
         "game.bin",
         "game.bin",
         "game.bin",
         false,
         false,
         false,
         ""},
        {"usable_cue",
         {{"game.bin", "d"}, {"game.cue", kTwoTrackCue}, {"game (Track 2).bin", "a"}},
         "game.cue",
         "game.cue",
         "game.bin",
         true,
         false,
         false,
         ""},
        {"data_file_is_first_data_track",
         {{"a.bin", "a"},
          {"d.bin", "d"},
          {"x.cue", file_line("a.bin") + "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n" + file_line("d.bin") +
                        "  TRACK 02 MODE2/2352\n    INDEX 01 00:00:00\n"}},
         "x.cue",
         "x.cue",
         "d.bin",
         true,
         false,
         false,
         ""},
        {"cue_missing_file_falls_back_to_bin",
         {{"game.bin", "d"}, {"game.cue", file_line("missing.bin") + kOneTrack}},
         "game.cue",
         "game.bin",
         "game.bin",
         false,
         false,
         true,
         "The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to \"game.bin\". CD "
         "audio tracks described by the cue will not be available."},
        {"fallback_prefers_data_track_file",
         {{"a.bin", "a"},
          {"d.bin", "d"},
          {"game.bin", "g"},
          {"game.cue", file_line("a.bin") + "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n" + file_line("d.bin") +
                           "  TRACK 02 MODE2/2352\n    INDEX 01 00:00:00\n" + file_line("gone.bin") +
                           "  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"}},
         "game.cue",
         "d.bin",
         "d.bin",
         false,
         false,
         true,
         "The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to \"d.bin\". CD "
         "audio tracks described by the cue will not be available."},
        {"fallback_extension_order",
         {{"game.iso", "i"}, {"game.img", "m"}, {"game.cue", file_line("x.bin") + kOneTrack}},
         "game.cue",
         "game.img",
         "game.img",
         false,
         false,
         true,
         "The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to \"game.img\". CD "
         "audio tracks described by the cue will not be available."},
        {"fallback_walk_matches_extension_case",
         {{"game.CAR", "c"}, {"game.cue", file_line("x.bin") + kOneTrack}},
         "game.cue",
         "game.CAR",
         "game.CAR",
         false,
         false,
         true,
         "The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to \"game.CAR\". CD "
         "audio tracks described by the cue will not be available."},
        {"folder_is_no_payload",
         {{"game.bin/", ""}, {"game.cue", file_line("missing.bin") + kOneTrack}},
         "game.cue",
         "game.cue",
         "game.cue",
         false,
         false,
         false,
         "The cue sheet \"game.cue\" references files that are not next to it: \"missing.bin\"."},
        {"cue_missing_file_named",
         {{"game.cue", file_line("missing.bin") + kOneTrack}},
         "game.cue",
         "game.cue",
         "game.cue",
         false,
         false,
         false,
         "The cue sheet \"game.cue\" references files that are not next to it: \"missing.bin\"."},
        {"missing_name_as_written",
         {{"game.cue", file_line("SUB\\one.bin") + kOneTrack}},
         "game.cue",
         "game.cue",
         "game.cue",
         false,
         false,
         false,
         "The cue sheet \"game.cue\" references files that are not next to it: \"SUB\\one.bin\"."},
        {"cue_several_missing",
         {{"game.cue", file_line("one.bin") + kOneTrack + file_line("Two (Track 2).bin") +
                           "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"}},
         "game.cue",
         "game.cue",
         "game.cue",
         false,
         false,
         false,
         "The cue sheet \"game.cue\" references files that are not next to it: \"one.bin\", \"Two (Track 2).bin\"."},
        {"cue_wave_file",
         {{"song.wav", "w"}, {"game.cue", file_line("song.wav", "WAVE") + kOneTrack}},
         "game.cue",
         "game.cue",
         "game.cue",
         false,
         false,
         false,
         "The cue sheet \"game.cue\" references a non-BINARY track payload (WAVE/MP3), which has no fixed sector "
         "geometry and cannot be mounted."},
        {"cue_without_file",
         {{"game.cue", "REM nothing here\n" + kOneTrack}},
         "game.cue",
         "game.cue",
         "game.cue",
         false,
         false,
         false,
         "The cue sheet \"game.cue\" names no FILE."},
        {"cue_unreadable",
         {},
         "game.cue",
         "game.cue",
         "game.cue",
         false,
         false,
         false,
         "The cue sheet \"game.cue\" could not be read."},
        {"chd_is_never_redirected",
         {{"game.chd", "c"}, {"game.cue", file_line("game.chd") + kOneTrack}},
         "game.chd",
         "game.chd",
         "game.chd",
         false,
         false,
         false,
         ""},
        {"other_extension_unchanged",
         {{"game.mds", "m"}, {"game.cue", file_line("game.mds") + kOneTrack}},
         "game.mds",
         "game.mds",
         "game.mds",
         false,
         false,
         false,
         ""},
    };
}

// Keeps no state: each row gets a new instance and its own temporary folder, so files of one row
// cannot own or replace those of another.
class ResolveRow : public ::testing::TestWithParam<Case> {};

TEST_P(ResolveRow, Resolves) {
    const Case& c = GetParam();
    vdz_test::TempDir dir;
    for (const auto& [name, text] : c.files) {
        // The slash makes a real directory with a track's name. folder_is_no_payload needs it to
        // show that a path which merely exists is not accepted as a fallback.
        if (!name.empty() && name.back() == '/')
            fs::create_directories(dir.path() / name);
        else
            write_text(dir.path() / name, text);
    }
    const DiscPathResolution r = resolve_disc_path(dir.path() / c.chosen);
    // The choice must come back exactly as passed in, so this comparison is not normalised, unlike
    // the two below.
    EXPECT_EQ(r.requested, dir.path() / c.chosen);
    // lexically_normal() only tidies the text of a path, for example "./game.cue" to "game.cue".
    // It neither follows links nor folds case, so a name in the wrong case still fails.
    EXPECT_EQ(r.mount.lexically_normal(), (dir.path() / c.mount).lexically_normal());
    // The name on disk is expected, not the spelling in the sheet:
    // cue_listed_file_case_insensitively lists GAME.IMG but wants game.img here.
    EXPECT_EQ(r.data_file.lexically_normal(), (dir.path() / c.data_file).lexically_normal());
    EXPECT_EQ(r.is_cue, c.is_cue);
    EXPECT_EQ(r.redirected, c.redirected);
    EXPECT_EQ(r.fell_back, c.fell_back);
    EXPECT_EQ(r.message, c.message);
}

// The lambda puts the row name into the test name, as in DiscPath/ResolveRow.Resolves/usable_cue,
// so a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(DiscPath, ResolveRow, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// The table passes the folder along with each name; here a bare file name must be completed from
// the working directory before the search for a sheet can start.
TEST(DiscPath, RelativeChoiceComesBackAbsolute) {
    vdz_test::TempDir dir;
    write_text(dir.path() / "game.bin", "d");
    write_text(dir.path() / "game.cue", file_line("game.bin") + kOneTrack);
    // Declared after dir, so it is destroyed before dir is.
    vdz_test::ScopedCwd cwd(dir.path());
    const DiscPathResolution r = resolve_disc_path("game.bin");
    EXPECT_TRUE(r.requested.is_absolute());
    EXPECT_TRUE(r.mount.is_absolute());
    // Compared as files and not as text, because the working directory may be reported under
    // another spelling than dir.path(), for instance when a link is part of it.
    EXPECT_TRUE(VAVAdadizV4::same_file_path(r.mount, dir.path() / "game.cue"));
    EXPECT_TRUE(r.redirected);
}

// An empty choice must not be completed to the working directory, which would turn "nothing
// chosen" into a folder to mount.
TEST(DiscPath, EmptyChoiceIsReturnedEmpty) {
    const DiscPathResolution r = resolve_disc_path("");
    EXPECT_TRUE(r.mount.empty());
    EXPECT_TRUE(r.message.empty());
    EXPECT_FALSE(r.is_cue);
}

TEST(DiscPath, AbsoluteOrSelf) {
    // An absolute path comes back unchanged, and the file need not exist.
    EXPECT_EQ(VAVAdadizV4::absolute_or_self("/x/y.bin"), fs::path("/x/y.bin"));
    vdz_test::TempDir dir;
    vdz_test::ScopedCwd cwd(dir.path());
    // a/b.cue is never created, so the result cannot depend on finding it. The expectation uses
    // current_path() because that is the spelling a relative path is completed with.
    EXPECT_EQ(VAVAdadizV4::absolute_or_self("a/b.cue"), fs::current_path() / "a/b.cue");
}

TEST(DiscPath, SameFilePath) {
    vdz_test::TempDir dir;
    write_text(dir.path() / "a.bin", "a");
    write_text(dir.path() / "b.bin", "b");
    // The folder has to exist: when the file system itself resolves "sub/..", it must be able to
    // enter sub first.
    fs::create_directories(dir.path() / "sub");
    // Two spellings of one existing file are the same, while the next line shows that two existing
    // files in one folder are not.
    EXPECT_TRUE(VAVAdadizV4::same_file_path(dir.path() / "a.bin", dir.path() / "sub" / ".." / "a.bin"));
    EXPECT_FALSE(VAVAdadizV4::same_file_path(dir.path() / "a.bin", dir.path() / "b.bin"));
    // Neither exists: the lexical forms decide.
    EXPECT_TRUE(VAVAdadizV4::same_file_path(dir.path() / "x" / ".." / "n.bin", dir.path() / "n.bin"));
    EXPECT_FALSE(VAVAdadizV4::same_file_path(dir.path() / "n.bin", dir.path() / "m.bin"));
}

// Removes the sheets one at a time, so each step shows which one is next in line.
TEST(DiscPath, FindOwningCuePrefersTheSameStem) {
    vdz_test::TempDir dir;
    write_text(dir.path() / "game.bin", "d");
    // a.cue is written first and also sorts first, so getting game.cue below can only come from
    // the preference for the track's own stem.
    write_text(dir.path() / "a.cue", file_line("game.bin") + kOneTrack);
    write_text(dir.path() / "game.cue", file_line("game.bin") + kOneTrack);
    EXPECT_EQ(VAVAdadizV4::find_owning_cue(dir.path() / "game.bin"), dir.path() / "game.cue");
    fs::remove(dir.path() / "game.cue");
    // Without a sheet of the same stem, another sheet that lists the track is accepted.
    EXPECT_EQ(VAVAdadizV4::find_owning_cue(dir.path() / "game.bin"), dir.path() / "a.cue");
    fs::remove(dir.path() / "a.cue");
    // No owner is reported as an empty path, which callers have to test for.
    EXPECT_TRUE(VAVAdadizV4::find_owning_cue(dir.path() / "game.bin").empty());
    // A track in a folder that does not exist has no owner, and nothing throws.
    EXPECT_TRUE(VAVAdadizV4::find_owning_cue(dir.path() / "nowhere" / "game.bin").empty());
}

} // namespace

// A sheet that names a file outside its own folder: the player is told the files are not
// next to it, and nothing outside the folder is opened on the way (inotify sees every open
// of the watched files by this process; a stat is no open and none is made either).
namespace {

// Empties the event queue of fd and returns the number of open and access events. The descriptor
// must be non-blocking: the loop ends when read() returns -1 on an empty queue, and a blocking one
// would wait there forever.
int opens_seen(int fd) {
    // The bytes are read through inotify_event pointers, so the buffer needs that type's
    // alignment.
    alignas(inotify_event) char buf[4096];
    int opens = 0;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return opens;
        // read() hands out whole events only, so no event is split between two passes of the outer
        // loop.
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            // One open followed by a read can count twice, so the result tells "none" from "some"
            // and is no exact number of opens.
            if (e->mask & (IN_OPEN | IN_ACCESS)) ++opens;
            // Events vary in size: the name after the header takes len bytes, and len is 0 when
            // the watched object is itself a file. Two such events of 16 bytes move at from 0 to
            // 16 to 32.
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
}

TEST(DiscPath, ACueNamingFilesOutsideItsFolderIsRefusedWithoutOpeningThem) {
    vdz_test::TempDir dir;
    fs::create_directories(dir / "discs");
    // Sits one level above discs, the folder that holds the sheet.
    const fs::path outside = dir / "outside.bin";
    // Real disc content, so that the refusal has to come from where the file lies and not from
    // what it holds.
    disc_test::write_bytes(outside, disc_test::raw_from_iso(disc_test::read_bytes(disc_test::discs().iso)));
    struct Case {
        const char* name;
        std::string file_name;
        // The file that file_name leads to from discs. "sub/../../outside.bin" leaves sub and then
        // discs, and an absolute name replaces the folder altogether when the two are joined.
        fs::path watched;
    } cases[] = {
        {"parent", "../outside.bin", outside},
        {"climbing_subfolder", "sub/../../outside.bin", outside},
        {"absolute", outside.string(), outside},
        {"system_file", "/etc/passwd", "/etc/passwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cue = dir / "discs" / "game.cue";
        disc_test::write_text(cue, "FILE \"" + c.file_name + "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        // A new descriptor for each row starts with an empty queue, so events of one row are not
        // counted in the next.
        const int fd = inotify_init1(IN_NONBLOCK);
        ASSERT_GE(fd, 0);
        // Set after the fixture files are written, so those writes are not counted, and before the
        // first call that reads the sheet.
        ASSERT_GE(inotify_add_watch(fd, c.watched.c_str(), IN_OPEN | IN_ACCESS), 0);

        const VAVAdadizV4::DiscPathResolution r = VAVAdadizV4::resolve_disc_path(cue);
        EXPECT_FALSE(r.is_cue);
        // The name is quoted as the sheet spells it, "../outside.bin" for instance, and not as a
        // resolved path.
        EXPECT_EQ(r.message, "The cue sheet \"game.cue\" references files that are not next to it: \"" + c.file_name +
                                 "\".");
        // The reader and the identification get the sheet directly, without the resolver's
        // verdict, so each has to refuse the outside file by itself.
        PS1::ISOReader reader;
        EXPECT_FALSE(reader.Open(cue.string()));
        const VAVAdadizV4::DiscIdentity id = VAVAdadizV4::identify_disc(cue, "", 0, false, true, nullptr);
        EXPECT_FALSE(id.toc_mounted);
        EXPECT_FALSE(id.crc_computed);

        // One count covers all three calls above. It is an EXPECT because a failing ASSERT would
        // leave the test before close().
        EXPECT_EQ(opens_seen(fd), 0) << "a file outside the sheet's folder was opened";
        close(fd);
    }
}

} // namespace
