// Content digests and track-table fingerprints of disc images, and the decision whether an
// image is one of the dumps a build accepts, against sha256sum and chdman.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/disc/disc_content.h"
#include "app/settings/game_config_apply.h"
#include "app_disc_fixtures.h"
#include "devices/disc/disc_identity.h"
#include "devices/disc/iso_reader.h"

namespace fs = std::filesystem;
using namespace VAVAdadizV4;
using app_disc_test::sha256sum;

namespace {

const char kLayoutText[] =
    "Unsupported disc layout. Use the original disc and track layout; apply changes through Mods.";
const char kCannotVerifyLayout[] =
    "Cannot verify the required original disc layout. Select the original supported disc image.";

struct Example {
    fs::path cue, bin;
    std::string fingerprint; // sha256sum of the five lines worked out by hand
};

// The disc is built on the first call and kept for the rest of the process, because the static is
// initialised once. Tests share its files, so none may rewrite them.
const Example& example() {
    static const Example e = [] {
        Example x;
        x.cue = app_disc_test::make_example_disc(disc_test::scratch_dir() / "example", "ABCD_000.01");
        x.bin = x.cue.parent_path() / "example.bin";
        // For the audio track, start is the sector of INDEX 01 (750) and pregap is the sector
        // where INDEX 00 lies (600), not the gap's length of 150. The lead-out is the disc's total
        // of 900 sectors.
        x.fingerprint = app_disc_test::sha256sum_text(
            "vavadadiz-toc-v1\ntracks=2\nleadout=900\n"
            "t=1,a=0,start=0,pregap=0\nt=2,a=1,start=750,pregap=600\n");
        return x;
    }();
    return e;
}

// The digest starts as a word that is no digest, so a call that reports success without writing
// its result fails the caller's comparison.
std::string digest_of(const fs::path& p, std::string* error = nullptr) {
    std::string d = "stale";
    EXPECT_TRUE(disc_content_sha256(p, d, error)) << p;
    return d;
}

} // namespace

TEST(DiscContent, ExampleTrackTableFingerprintsToItsFiveLines) {
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(example().cue.string()));
    EXPECT_EQ(disc_toc_fingerprint(reader), example().fingerprint);
}

// A reader that was never opened still yields a well-formed text: one data track at 0 with the
// lead-out at 0, not a count of zero tracks.
TEST(DiscContent, EmptyTrackTableFingerprintsAsOneTrack) {
    const PS1::ISOReader closed; // no rows, no sectors
    EXPECT_EQ(disc_toc_fingerprint(closed),
              app_disc_test::sha256sum_text("vavadadiz-toc-v1\ntracks=1\nleadout=0\nt=1,a=0,start=0,pregap=0\n"));
}

TEST(DiscContent, CueSheetAndItsBinShareTheBinsDigest) {
    const disc_test::DiscSet& d = disc_test::discs();
    const std::string expected = sha256sum(d.bin);
    EXPECT_EQ(digest_of(d.cue), expected);
    EXPECT_EQ(digest_of(d.bin), expected);
    // A sheet of one file per track is identified by its data track alone.
    EXPECT_EQ(digest_of(d.multi_cue), sha256sum(d.multi_cue.parent_path() / "multi1.bin"));
    EXPECT_EQ(digest_of(d.iso), sha256sum(d.iso));
}

TEST(DiscContent, OneTrackChdDigestsToItsBin) {
    const fs::path dir = disc_test::scratch_dir() / "one_track";
    fs::create_directories(dir);
    fs::copy_file(disc_test::discs().multi_cue.parent_path() / "multi1.bin", dir / "one.bin",
                  fs::copy_options::overwrite_existing);
    disc_test::write_text(dir / "one.cue", "FILE \"one.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    const fs::path chd = disc_test::make_chd(dir / "one.cue", "one.chd", "");
    // The reference is the bin, not the compressed file, so the digest has to cover the decoded
    // sectors. A one-track dump then has the same digest as bin or as CHD.
    const std::string expected = sha256sum(dir / "one.bin");
    EXPECT_EQ(digest_of(chd), expected);
    // The extension is matched without regard to case.
    fs::copy_file(chd, dir / "ONE.CHD", fs::copy_options::overwrite_existing);
    EXPECT_EQ(digest_of(dir / "ONE.CHD"), expected);
}

TEST(DiscContent, UnreadableImagesSayWhichFileFailed) {
    const fs::path dir = disc_test::scratch_dir() / "unreadable";
    // A directory with an image's extension is a case of its own: on Linux it can be opened but
    // not read, so the error speaks of finishing, while the missing file fails at the start.
    fs::create_directories(dir / "folder.bin");
    disc_test::write_text(dir / "junk.chd", std::string(4096, 'j'));
    const struct {
        fs::path path;
        std::string error;
    } cases[] = {
        {dir / "missing.bin", "cannot fingerprint image: " + (dir / "missing.bin").string()},
        {dir / "folder.bin", "cannot finish fingerprinting image: " + (dir / "folder.bin").string()},
        {dir / "junk.chd", "cannot decode image fingerprint: " + (dir / "junk.chd").string()},
    };
    for (const auto& c : cases) {
        // A failed call must empty the digest, or its caller could take an old value for this
        // image's.
        std::string digest = "stale", error;
        EXPECT_FALSE(disc_content_sha256(c.path, digest, &error)) << c.path;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(digest, "");
    }
    // No path is not an error: the call succeeds with an empty digest, and the error pointer may
    // be left out.
    std::string digest = "stale";
    EXPECT_TRUE(disc_content_sha256("", digest));
    EXPECT_EQ(digest, "");
}

// Layout is judged before content, so a matching digest with a wrong fingerprint gives the layout
// sentence. An image must pass each list that is not empty, and one matching entry is enough for a
// list. With both lists empty the image is not even looked for, so a missing path passes.
TEST(DiscContent, RequiredListsDecideInOrder) {
    const std::string content = sha256sum(example().bin);
    const std::string fp = example().fingerprint;
    const std::string other(64, '0');
    std::string upper_content = content;
    // Entries are compared as exact text, and the computed digest is lower-case, so the same
    // digest in capitals is a mismatch.
    for (char& c : upper_content) c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::string mismatch =
        "Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc SHA-256: " + content;
    const struct {
        const char* name;
        fs::path image;
        std::vector<std::string> sha, fps;
        bool ok;
        std::string error;
    } cases[] = {
        {"no_lists_missing_image", "/no/such/disc.cue", {}, {}, true, ""},
        {"content_only_no_path",
         "",
         {content},
         {},
         false,
         "Cannot verify the required original disc. Select the original supported disc image."},
        {"layout_only_no_path", "", {}, {fp}, false, kCannotVerifyLayout},
        {"layout_first_even_when_content_matches", example().cue, {content}, {other}, false, kLayoutText},
        {"both_match", example().cue, {other, content}, {other, fp}, true, ""},
        {"bin_chosen_directly", example().bin, {content}, {fp}, true, ""},
        {"upper_case_entry_never_matches", example().cue, {upper_content}, {}, false, mismatch},
        {"content_mismatch_names_the_digest", example().cue, {other}, {fp}, false, mismatch},
        {"no_iso_volume_fails_layout",
         app_disc_test::make_audio_only(disc_test::scratch_dir() / "audio_only" / "tone.bin"),
         {},
         {fp},
         false,
         kCannotVerifyLayout},
        {"missing_image_content_only",
         "/no/such/disc.bin",
         {content},
         {},
         false,
         "Cannot verify the required original disc. cannot fingerprint image: /no/such/disc.bin"},
    };
    for (const auto& c : cases) {
        // On success the error text must stay as the caller left it.
        std::string error = "untouched";
        EXPECT_EQ(required_disc_content_matches(c.image, c.sha, &error, c.fps), c.ok) << c.name;
        EXPECT_EQ(error, c.ok ? "untouched" : c.error) << c.name;
    }
}

// The lists live in process-wide title state, so the test begins and ends with a reset. Fresh
// lists are empty and accept even a missing image; a single fingerprint that is not the disc's is
// enough to refuse.
TEST(DiscContent, OriginalDiscUsesTheTitlesLists) {
    psx::app::game_title_state_reset();
    EXPECT_TRUE(required_original_disc_matches("/no/such/disc.cue"));
    required_disc_fps().push_back(std::string(64, 'f'));
    std::string error;
    EXPECT_FALSE(required_original_disc_matches(example().cue, &error));
    EXPECT_EQ(error, kLayoutText);
    psx::app::game_title_state_reset();
    EXPECT_TRUE(required_disc_fps().empty());
}
