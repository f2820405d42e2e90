/*
 * Feeds small cue texts to the parser and checks the files, tracks, gaps and errors it reports.
 * Most tests go through parse_text, which writes the text as sheet.cue into the test's own
 * temporary folder and parses it there, so a FILE name counts as existing only if the test created
 * that file first. Tables of cases run in one loop, with SCOPED_TRACE naming the row that failed.
 * The path helpers for resolving names, staying inside the folder and matching extensions are also
 * called directly.
 */
#include <gtest/gtest.h>

#include "devices/disc/cue_sheet.h"
#include "disc_fixtures.h"
#include "support/temp_dir.h"

using namespace VAVAdadizV4;
using disc_test::write_text;

namespace {

// Each call replaces sheet.cue, while other files in the folder stay, so several texts can be
// tried against the same files.
CueSheet parse_text(const vdz_test::TempDir& dir, const std::string& text) {
    write_text(dir / "sheet.cue", text);
    return parse_cue_sheet(dir / "sheet.cue");
}

TEST(CueSheet, FileLinesKeepNamesAndTypes) {
    vdz_test::TempDir dir;
    write_text(dir / "Game (Track 1).bin", "x");
    // binary is true only for the type BINARY, in either case; a missing type counts as not
    // binary. FILE is also picked up inside a REM line and adds an entry.
    struct Case {
        const char* line;
        const char* name;
        bool binary;
    } cases[] = {
        {"FILE \"Game (Track 1).bin\" BINARY", "Game (Track 1).bin", true},
        {"file \"game (track 1).bin\" binary", "game (track 1).bin", true},
        {"FILE plain.bin BINARY", "plain.bin", true},
        {"FILE \"song.wav\" WAVE", "song.wav", false},
        {"FILE \"notype.bin\"", "notype.bin", false},
        {"REM FILE \"notes.txt\"", "notes.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The CRLF ending must not end up in the name or type.
        CueSheet s = parse_text(dir, std::string(c.line) + "\r\n");
        ASSERT_TRUE(s.opened);
        ASSERT_EQ(s.files.size(), 1u);
        EXPECT_EQ(s.files[0].name, c.name);
        EXPECT_EQ(s.files[0].binary, c.binary);
    }
    // The lower-case line resolves to the existing file whatever its case.
    CueSheet s = parse_text(dir, "file \"game (track 1).bin\" binary\n");
    EXPECT_TRUE(s.files[0].exists);
    EXPECT_EQ(s.files[0].path.filename(), "Game (Track 1).bin");
    // No TRACK line is needed for a sheet to be usable.
    EXPECT_TRUE(s.usable());
}

TEST(CueSheet, MalformedFileLinesAreIgnoredButResetTheTrack) {
    vdz_test::TempDir dir;
    CueSheet s = parse_text(dir,
                            "FILE \"a.bin\" BINARY\n"
                            "TRACK 01 MODE2/2352\n"
                            "TITLE \"PROFILE\"\n" // contains FILE, no quote pair after it
                            "INDEX 01 00:00:00\n"
                            "TRACK 02 AUDIO\n"
                            "FILE \"\" BINARY\n" // empty name
                            "INDEX 01 00:00:00\n");
    // Neither bad line adds a file, but both drop the current track. The INDEX lines after them
    // then have no track to belong to, so the list stays empty.
    EXPECT_EQ(s.files.size(), 1u);
    EXPECT_TRUE(s.tracks.empty());
}

TEST(CueSheet, TrackPositionsAndModes) {
    vdz_test::TempDir dir;
    CueSheet s = parse_text(dir,
                            "FILE \"a.bin\" BINARY\n"
                            "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    INDEX 00 03:10:20\n    INDEX 01 03:12:20\n"
                            "  TRACK 03 MODE1/2048\n    INDEX 01 04:00:00\n"
                            "  TRACK 04 CDG\n    INDEX 01 05:00:00\n"
                            "  TRACK 05 MODE2/2336\n    INDEX 01 06:00:00\n");
    ASSERT_EQ(s.tracks.size(), 5u);
    // Track 4's mode gives no sector size: the track is still listed, as non-audio with size 0.
    struct Want {
        int number;
        bool audio;
        uint32_t size;
    } want[] = {{1, false, 2352}, {2, true, 2352}, {3, false, 2048}, {4, false, 0}, {5, false, 2336}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s.tracks[i].number, want[i].number);
        EXPECT_EQ(s.tracks[i].audio, want[i].audio);
        EXPECT_EQ(s.tracks[i].sector_size, want[i].size);
        EXPECT_EQ(s.tracks[i].file_index, 0u);
    }
    // (3 * 60 + 10) * 75 + 20 = 14270 sectors; no 2-second lead-in is added.
    EXPECT_EQ(s.tracks[1].index0, 14270u);
    EXPECT_EQ(s.tracks[1].index1, 14420u);
    EXPECT_TRUE(s.tracks[1].has_index0);
    EXPECT_FALSE(s.tracks[0].has_index0);
    EXPECT_EQ(s.data_file_index(), 0u);
}

TEST(CueSheet, GapsCountOnlyOnTheirSideOfIndex01) {
    vdz_test::TempDir dir;
    CueSheet s = parse_text(dir,
                            "FILE \"a.bin\" BINARY\n"
                            "TRACK 01 AUDIO\nPOSTGAP 00:01:00\nPREGAP 00:02:00\nINDEX 01 00:00:00\nPREGAP 00:03:00\n"
                            "INDEX 01 00:09:00\nPOSTGAP 00:00:10\n"
                            "TRACK 02 AUDIO\nINDEX 01 00:10:00\n");
    ASSERT_EQ(s.tracks.size(), 2u);
    // Only the PREGAP before INDEX 01 counts, 2 * 75 = 150, and only the POSTGAP after it, 10. The
    // two on the wrong side are dropped, and nothing carries over to track 2.
    EXPECT_EQ(s.tracks[0].pregap, 150u);
    EXPECT_EQ(s.tracks[0].postgap, 10u);
    EXPECT_EQ(s.tracks[0].index1, 0u); // the second INDEX 01 of the track is ignored
    EXPECT_EQ(s.tracks[1].pregap, 0u);
    EXPECT_EQ(s.tracks[1].postgap, 0u);
}

TEST(CueSheet, IndexBeforeAnyFileIsIgnoredAndFilesCountFromTheLastFile) {
    vdz_test::TempDir dir;
    CueSheet s = parse_text(dir,
                            "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                            "FILE \"a.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                            "FILE \"b.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    // The first TRACK 01 has no file and is dropped; the one after a.bin is kept.
    ASSERT_EQ(s.tracks.size(), 2u);
    EXPECT_EQ(s.tracks[0].file_index, 0u);
    EXPECT_EQ(s.tracks[1].file_index, 1u);
}

TEST(CueSheet, FileNamesResolveCaseInsensitivelyAndWithBackslashes) {
    vdz_test::TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    write_text(dir / "game.bin", "x");
    write_text(dir / "sub" / "track2.bin", "x");
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), "GAME.BIN"), dir / "game.bin");
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), "sub\\track2.bin"), dir.path() / "sub/track2.bin");
    // A missing file still gives a path, the folder joined with the name as written.
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), "missing.bin"), dir / "missing.bin");
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), (dir / "game.bin").string()), dir / "game.bin");
}

TEST(CueSheet, UsabilityOfSheets) {
    vdz_test::TempDir dir;
    write_text(dir / "a.bin", "x");
    std::filesystem::create_directories(dir / "folder.bin");
    // One bad file spoils the sheet: the a.bin row with notes.txt is not usable although a.bin
    // exists. A directory does not count as a file, and a sheet without FILE lines is not usable.
    struct Case {
        const char* text;
        bool usable, non_binary;
    } cases[] = {
        {"FILE \"a.bin\" BINARY\n", true, false},
        {"FILE \"song.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", false, true},
        {"FILE \"missing.bin\" BINARY\n", false, false},
        {"FILE \"folder.bin\" BINARY\n", false, false},
        {"FILE \"a.bin\" BINARY\nREM FILE \"notes.txt\"\n", false, true},
        {"REM nothing here\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CueSheet s = parse_text(dir, c.text);
        EXPECT_EQ(s.usable(), c.usable);
        EXPECT_EQ(s.has_non_binary_file(), c.non_binary);
        // Also 0 when there are no files, so the index is not proof of an entry.
        EXPECT_EQ(s.data_file_index(), 0u);
    }
}

TEST(CueSheet, UnreadableOrOversizedSheetsAreNotOpened) {
    vdz_test::TempDir dir;
    EXPECT_FALSE(parse_cue_sheet(dir / "none.cue").opened);
    EXPECT_FALSE(parse_cue_sheet(dir.path()).opened);
    write_text(dir / "big.cue", std::string(2u << 20, 'A')); // one 2 MB line
    EXPECT_FALSE(parse_cue_sheet(dir / "big.cue").opened);
}

TEST(CueSheet, ExtremeNumbersAreTakenWithoutFault) {
    vdz_test::TempDir dir;
    CueSheet s = parse_text(dir,
                            "FILE \"a.bin\" BINARY\nTRACK 99999999999999 MODE2/2352\n"
                            "PREGAP 99999999999:-99999999999:5\nINDEX 01 -1:00:00\n");
    ASSERT_EQ(s.tracks.size(), 1u);
    // Too large a number is clamped, not wrapped.
    EXPECT_EQ(s.tracks[0].number, INT32_MAX);
    // A time before the disc's start is no position: the sheet is refused, never wrapped.
    EXPECT_EQ(s.tracks[0].index1, 0u);
    // PREGAP also has a negative part, yet the error names the INDEX line.
    EXPECT_EQ(s.error, "an INDEX line gives a negative time (INDEX 01 -1:00:00)");
    EXPECT_FALSE(s.usable());
}

TEST(CueSheet, NegativeTimesMakeTheSheetMalformed) {
    vdz_test::TempDir dir;
    write_text(dir / "a.bin", "x");
    // The sign of the whole time decides, not that of a part: 00:-60:00 is -60 * 75 = -4500
    // sectors and fails, while the last row's total stays positive.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"INDEX 01 00:-60:00", "an INDEX line gives a negative time (INDEX 01 00:-60:00)"},
        {"INDEX 00 00:00:-1", "an INDEX line gives a negative time (INDEX 00 00:00:-1)"},
        {"PREGAP 00:-02:00", "a PREGAP line gives a negative time (PREGAP 00:-02:00)"},
        {"INDEX 01 00:02:-75", ""}, // 150 - 75 sectors: still on the disc
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CueSheet s =
            parse_text(dir, std::string("FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    ") + c.line + "\n");
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.usable(), c.error[0] == '\0' && !s.tracks.empty());
    }
}

TEST(CueSheet, FileNamesStayInsideTheSheetsFolder) {
    vdz_test::TempDir dir;
    std::filesystem::create_directories(dir / "discs" / "sub");
    // This file really exists, so a false exists below comes from the folder rule and not from a
    // missing file.
    write_text(dir / "outside.bin", "x");
    write_text(dir / "discs" / "a.bin", "x");
    write_text(dir / "discs" / "sub" / "b.bin", "x");
    // A .. is allowed while the path stays at or below the folder: sub\..\a.bin goes down and back
    // up, sub/../../outside.bin climbs one level too far.
    struct Case {
        const char* name;
        bool inside, exists;
    } cases[] = {
        {"a.bin", true, true},
        {"sub/b.bin", true, true},
        {"sub\\..\\a.bin", true, true},
        {"../outside.bin", false, false},
        {"..\\outside.bin", false, false},
        {"sub/../../outside.bin", false, false},
        {"/etc/passwd", false, false},
        {"..", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cue_name_inside_folder(c.name), c.inside);
        write_text(dir / "discs" / "sheet.cue", std::string("FILE \"") + c.name + "\" BINARY\n");
        const CueSheet s = parse_cue_sheet(dir / "discs" / "sheet.cue");
        // A refused name is still listed, marked as not existing.
        ASSERT_EQ(s.files.size(), 1u);
        EXPECT_EQ(s.files[0].exists, c.exists);
        EXPECT_EQ(s.usable(), c.exists);
    }
}

TEST(CueSheet, ExtensionTest) {
    // Case is ignored on both sides, only the last extension counts, and a bare name without a dot
    // has none.
    EXPECT_TRUE(path_has_extension_ci("x/Game.CuE", ".cue"));
    EXPECT_TRUE(path_has_extension_ci("a.chd", ".CHD"));
    EXPECT_FALSE(path_has_extension_ci("a.cue.bin", ".cue"));
    EXPECT_FALSE(path_has_extension_ci("cue", ".cue"));
}

} // namespace
