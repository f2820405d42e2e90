// Memory-card files: the blank card written for a missing file, loading with and without
// an extension trailer, write-back, and the paths and files that must never be replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devices/memcard/card_file_publish.h"
#include "devices/memcard/memcard.h"
#include "sio_harness.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
// 1024 frames of 128 bytes, or 128 KiB.
constexpr size_t kCard = 131072;

// Returns a copy. The image must hold at least (frame + 1) * 128 bytes, since nothing checks the
// range.
std::vector<uint8_t> frame_of(const std::vector<uint8_t>& image, size_t frame) {
    return {image.begin() + frame * 128, image.begin() + (frame + 1) * 128};
}

// Looks at the folder itself and not into its subfolders.
bool has_temporary_files(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) return true;
    return false;
}

// A card with one distinctive frame, to tell it from a blank one.
std::vector<uint8_t> marked_card(uint8_t mark) {
    std::vector<uint8_t> image(kCard);
    memcard_format(image.data());
    // Bytes 0x2000 to 0x207F are frame 0x40, the first one after the 8 KiB directory block. The
    // guest helper writes the same frame, so tests can tell old contents from new.
    std::fill(image.begin() + 0x2000, image.begin() + 0x2080, mark);
    return image;
}

class MemcardFiles : public ::testing::Test {
  protected:
    void TearDown() override {
        // The slots are module state that outlives a test. Both are unbound here, before tmp is
        // destroyed, so that no later flush goes to this test's folder.
        memcard_rebind_path(0, nullptr);
        memcard_rebind_path(1, nullptr);
    }
    // A frame written by the guest through the port, as a save does.
    void guest_writes_frame(int slot, uint8_t value) {
        // The port is powered on afresh, so the write doesn't depend on earlier transfers. The
        // card's answers are dropped: callers judge the outcome by memcard_last_flush_result() and
        // by the file.
        sio_test::power_on_port();
        sio_test::select(slot);
        // The last two bytes are the frame address, high byte first: frame 0x0040, at file offset
        // 0x40 * 128 = 0x2000.
        std::vector<uint8_t> bytes = {0x81, 'W', 0x00, 0x00, 0x00, 0x40};
        bytes.insert(bytes.end(), 128, value);
        bytes.insert(bytes.end(), {0x40, 0x00, 0x00, 0x00}); // equal bytes cancel: 0x00 ^ 0x40
        sio_test::transcript(bytes);
        sio_test::deselect();
    }
    // A fresh folder for each test, so no card file carries over from one to the next.
    vdz_test::TempDir tmp;
};

TEST_F(MemcardFiles, MissingCardBecomesABlankFormattedCard) {
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    const std::vector<uint8_t> card = vdz_test::read_bytes(tmp / "card1.mcd");
    ASSERT_EQ(card.size(), kCard);
    EXPECT_EQ(card[0], 'M');
    EXPECT_EQ(card[1], 'C');
    // The checksum byte of the header frame: 'M' ^ 'C' = 0x4D ^ 0x43 = 0x0E, the bytes between
    // being zero.
    EXPECT_EQ(card[127], 0x0E);
    // Frames 1 to 15 are the directory, with one entry for each of the 15 data blocks.
    for (size_t f = 1; f <= 15; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(card[f * 128], 0xA0) << "free directory entry";
        EXPECT_EQ(card[f * 128 + 8], 0xFF);
        EXPECT_EQ(card[f * 128 + 127], 0xA0) << "0xA0 ^ 0xFF ^ 0xFF";
    }
    EXPECT_EQ(card[16 * 128 + 127], 0x00) << "0xFF x4 ^ 0xFF x2";
    // The last frame of the directory block repeats the header frame.
    EXPECT_EQ(frame_of(card, 63), frame_of(card, 0));
    // FAIL() returns at the first wrong byte, which keeps a bad card from printing over a hundred
    // thousand messages.
    for (size_t i = 0x2000; i < kCard; ++i)
        if (card[i] != 0xFF) FAIL() << "byte " << i << " of a blank card's data blocks";
    EXPECT_TRUE(memcard_is_present(0));
    EXPECT_TRUE(memcard_is_present(1));
    EXPECT_TRUE(fs::exists(tmp / "card2.mcd"));
    EXPECT_FALSE(has_temporary_files(tmp.path()));
}

TEST_F(MemcardFiles, ExistingCardLoadsUnchanged) {
    const std::vector<uint8_t> mine = marked_card(0x5A);
    vdz_test::write_bytes(tmp / "card1.mcd", mine);
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    uint8_t frame[128];
    // Reading through the module shows that the file was really loaded and not taken for a missing
    // card, which would give 0xFF here.
    ASSERT_EQ(memcard_read_sector(0, 0x40, frame), 0);
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 128), std::vector<uint8_t>(128, 0x5A));
    EXPECT_EQ(vdz_test::read_bytes(tmp / "card1.mcd"), mine);
}

TEST_F(MemcardFiles, ShortFileIsNoCardAndIsNeverWritten) {
    const std::vector<uint8_t> short_file(1000, 0x33);
    vdz_test::write_bytes(tmp / "card1.mcd", short_file);
    testing::internal::CaptureStderr();
    // A bad card file is no failure of the init: it still returns 0, reports the path and size on
    // stderr, and leaves the slot empty.
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find((tmp / "card1.mcd").string()), std::string::npos) << err;
    EXPECT_NE(err.find("1000 bytes"), std::string::npos) << err;
    EXPECT_FALSE(memcard_is_present(0));

    // Both ways to the disk are tried, a guest write and an explicit flush. Either would destroy a
    // file that may be something other than a card.
    guest_writes_frame(0, 0x77);
    memcard_flush_all();
    EXPECT_EQ(vdz_test::read_bytes(tmp / "card1.mcd"), short_file);
}

TEST_F(MemcardFiles, TrailerSurvivesAFlush) {
    std::vector<uint8_t> file = marked_card(0x01);
    const std::vector<uint8_t> trailer = {'T', 'R', 'A', 'I', 'L'};
    // With no codec registered the five extra bytes mean nothing to the module, yet a write-back
    // has to carry them along.
    file.insert(file.end(), trailer.begin(), trailer.end());
    vdz_test::write_bytes(tmp / "card1.mcd", file);
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    guest_writes_frame(0, 0x99);
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    const std::vector<uint8_t> after = vdz_test::read_bytes(tmp / "card1.mcd");
    // The size is asserted first because the iterators below count back from the end.
    ASSERT_EQ(after.size(), kCard + 5);
    EXPECT_EQ(std::vector<uint8_t>(after.end() - 5, after.end()), trailer);
    EXPECT_EQ(frame_of(after, 0x40), std::vector<uint8_t>(128, 0x99));
}

// A registered codec derives the trailer from the image; until it has accepted a card's
// trailer, that card is never written, so a trailer it cannot read is never lost.
int refuse_decode(int, const uint8_t*, const uint8_t*, uint32_t) { return -1; }
// Returning 0 accepts the trailer, and a negative result refuses it.
int accept_decode(int, const uint8_t*, const uint8_t*, uint32_t) { return 0; }
// Returns the number of trailer bytes written, or -1 if the buffer is too small. The third byte is
// taken from frame 0x40, so it shows which state of the image the encoder was given.
int encode_xy(int, const uint8_t* image, uint8_t* out, uint32_t capacity) {
    if (capacity < 3) return -1;
    out[0] = 'X';
    out[1] = 'Y';
    out[2] = image[0x40 * 128]; // follows the image
    return 3;
}

TEST_F(MemcardFiles, ExtensionCodecOwnsTheTrailer) {
    std::vector<uint8_t> file = marked_card(0x01);
    file.insert(file.end(), {'o', 'l', 'd'});
    vdz_test::write_bytes(tmp / "card1.mcd", file);

    // The codec is registered before the init because the trailer is met when the card loads.
    memcard_set_extension_codec(refuse_decode, encode_xy);
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    testing::internal::CaptureStderr();
    guest_writes_frame(0, 0x99);
    testing::internal::GetCapturedStderr();
    // -2 means that the write was refused and the file never touched, as opposed to -1 for a write
    // that was tried and failed.
    EXPECT_EQ(memcard_last_flush_result(0), -2);
    EXPECT_EQ(vdz_test::read_bytes(tmp / "card1.mcd"), file);

    memcard_set_extension_codec(accept_decode, encode_xy);
    // Loading again offers the same trailer to the codec that accepts it, which lifts the refusal.
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    guest_writes_frame(0, 0x99);
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    const std::vector<uint8_t> after = vdz_test::read_bytes(tmp / "card1.mcd");
    ASSERT_EQ(after.size(), kCard + 3);
    // 0x99 is the byte the guest has just written. A trailer encoded from the image as loaded
    // would end in 0x01. The old trailer is replaced, not extended.
    EXPECT_EQ(std::vector<uint8_t>(after.end() - 3, after.end()), (std::vector<uint8_t>{'X', 'Y', 0x99}));
    // The codec is global and would otherwise stay in force for the tests that follow.
    memcard_set_extension_codec(nullptr, nullptr);
    EXPECT_EQ(memcard_extension_codec_active(), 0);
}

TEST_F(MemcardFiles, OverlongTrailerRefusesEveryFlush) {
    std::vector<uint8_t> file = marked_card(0x01);
    // The trailer is 131073 bytes, one more than the card image itself.
    file.resize(kCard + 131073, 0xEE);
    vdz_test::write_bytes(tmp / "card1.mcd", file);
    testing::internal::CaptureStderr();
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    EXPECT_TRUE(memcard_is_present(0)) << "the image itself loads";
    // The capture still runs here, so err holds the messages of both the load and the refused
    // write.
    guest_writes_frame(0, 0x99);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcard_last_flush_result(0), -2);
    // Asking again changes nothing, because the refusal belongs to the loaded card and not to one
    // attempt.
    memcard_flush_all();
    EXPECT_EQ(memcard_last_flush_result(0), -2);
    EXPECT_EQ(vdz_test::read_bytes(tmp / "card1.mcd"), file);
    EXPECT_NE(err.find("will not be written"), std::string::npos) << err;
}

TEST_F(MemcardFiles, PathsTooLongAreRefusedNotCut) {
    // Three folder names of 200 characters make a path of more than 600, while each name alone
    // stays within the usual limit of 255. Only the total length can be the cause of the refusal.
    const std::string d(200, 'c');
    const std::string long_path = (tmp / d / d / d / "card1.mcd").string();
    // Slot 0 gets the long path and is enabled; slot 1 has no path and is disabled.
    const MemcardSlotConfig config{long_path.c_str(), 1, nullptr, 0};
    testing::internal::CaptureStderr();
    ASSERT_EQ(memcard_init_slots(tmp.path().c_str(), &config), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(memcard_is_present(0));
    EXPECT_FALSE(memcard_is_present(1)) << "disabled";
    EXPECT_NE(err.find("longer than"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "nothing created under a cut name";
}

TEST_F(MemcardFiles, SomethingElseAtTheCardPathIsLeftAlone) {
    fs::create_directory(tmp / "card1.mcd");
    // The inner folder makes the directory non-empty and shows that its contents survive as well.
    fs::create_directory(tmp / "card1.mcd" / "keep");
    testing::internal::CaptureStderr();
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(memcard_is_present(0));
    EXPECT_TRUE(fs::is_directory(tmp / "card1.mcd" / "keep"));
}

// A blank card is only ever created where no file is: one that appears between the failed
// open and the rename stays.
TEST_F(MemcardFiles, CreatingACardNeverReplacesOneThatAppeared) {
    const std::vector<uint8_t> theirs = marked_card(0x44);
    vdz_test::write_bytes(tmp / "card1.mcd", theirs);
    std::vector<uint8_t> blank(kCard);
    memcard_format(blank.data());
    // Calling the publish step directly, with the file already there, gives the same situation as
    // the race without depending on timing.
    const psx::memcard::PublishResult r = psx::memcard::publish_card_file((tmp / "card1.mcd").string(), blank.data(),
                                                                          nullptr, 0, psx::memcard::IfExists::Keep);
    EXPECT_EQ(r.outcome, psx::memcard::PublishOutcome::AlreadyExists);
    EXPECT_EQ(vdz_test::read_bytes(tmp / "card1.mcd"), theirs);
    EXPECT_FALSE(has_temporary_files(tmp.path()));
}

TEST_F(MemcardFiles, FormatFilePublishesABlankCard) {
    const std::vector<uint8_t> old(kCard, 0x42);
    vdz_test::write_bytes(tmp / "x.mcd", old);
    // Formatting is an explicit request, so unlike the creation of a missing card it does replace
    // the file that is there.
    ASSERT_EQ(memcard_format_file((tmp / "x.mcd").c_str()), 0);
    std::vector<uint8_t> blank(kCard);
    memcard_format(blank.data());
    EXPECT_EQ(vdz_test::read_bytes(tmp / "x.mcd"), blank);
    EXPECT_FALSE(has_temporary_files(tmp.path()));
    EXPECT_EQ(memcard_format_file(""), -1);
}

TEST_F(MemcardFiles, RebindingKeepsADifferentCardAlreadyInTheNewFolder) {
    ASSERT_EQ(memcard_init((tmp / "old").c_str()), 0);
    fs::create_directories(tmp / "new");
    const std::vector<uint8_t> theirs = marked_card(0x6B);
    vdz_test::write_bytes(tmp / "new" / "card1.mcd", theirs);
    testing::internal::CaptureStderr();
    // The result is -1 as soon as one slot could not move, even though the other did. Callers have
    // to look at the slots one by one to learn where each card now lives.
    EXPECT_EQ(memcard_rebind_dir((tmp / "new").c_str()), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("different card"), std::string::npos) << err;
    EXPECT_EQ(vdz_test::read_bytes(tmp / "new" / "card1.mcd"), theirs);
    // The string belongs to the module, so it is copied into a std::string before the next call.
    // Outputs that are not wanted may be null.
    const char* path = nullptr;
    memcard_debug_info(0, &path, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(path), (tmp / "old" / "card1.mcd").string()) << "card 1 stays where it was";
    memcard_debug_info(1, &path, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(path), (tmp / "new" / "card2.mcd").string()) << "card 2 moved: nothing was there";
    std::vector<uint8_t> blank(kCard);
    memcard_format(blank.data());
    // The moved card takes its contents along: the blank image made in the old folder is now in
    // the new one.
    EXPECT_EQ(vdz_test::read_bytes(tmp / "new" / "card2.mcd"), blank);
}

TEST_F(MemcardFiles, ImportExportAndSummary) {
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    std::vector<uint8_t> image = marked_card(0x10);
    // Only the state byte changes and the frame's checksum stays at 0xA0. The import takes the
    // image as it is, and the summary still counts the block as used.
    image[128] = 0x51; // directory entry 1 in use
    ASSERT_EQ(memcard_import_raw(1, image.data()), 0);
    EXPECT_EQ(vdz_test::read_bytes(tmp / "card2.mcd"), image);
    std::vector<uint8_t> out(kCard);
    ASSERT_EQ(memcard_export_raw(1, out.data()), 0);
    EXPECT_EQ(out, image);

    MemcardSummary summary{};
    ASSERT_EQ(memcard_summary_path((tmp / "card2.mcd").c_str(), &summary), 0);
    EXPECT_EQ(summary.file_opened, 1);
    EXPECT_EQ(summary.formatted, 1);
    EXPECT_EQ(summary.used_blocks, 1);
    EXPECT_EQ(summary.total_blocks, 15);
    // The array starts at the first data block, so directory entry 1 is index 0.
    EXPECT_EQ(summary.block_used[0], 1);
    EXPECT_EQ(summary.size, (int64_t)kCard);
    // A missing file is not an error here; file_opened tells the two cases apart.
    ASSERT_EQ(memcard_summary_path((tmp / "none.mcd").c_str(), &summary), 0);
    EXPECT_EQ(summary.file_opened, 0);
}

TEST_F(MemcardFiles, ReplayCardsNeverReachTheDisk) {
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    const std::vector<uint8_t> before = vdz_test::read_bytes(tmp / "card1.mcd");
    std::vector<uint8_t> replay = marked_card(0x20);
    // The replay buffer has room for both cards, one after the other, even when only the first is
    // in use.
    replay.resize(2 * kCard, 0);
    ASSERT_EQ(memcard_replay_begin(replay.data(), 1), 0);
    EXPECT_TRUE(memcard_is_present(0));
    EXPECT_FALSE(memcard_is_present(1));
    guest_writes_frame(0, 0x31);
    memcard_replay_end();
    EXPECT_EQ(vdz_test::read_bytes(tmp / "card1.mcd"), before);
    uint8_t frame[128];
    ASSERT_EQ(memcard_read_sector(0, 0x40, frame), 0);
    // A blank card has 0xFF in this frame, the replay card had 0x20 and the guest wrote 0x31, so
    // the value shows which image is in the slot.
    EXPECT_EQ(frame[0], 0xFF) << "the player's own card is back";
    EXPECT_TRUE(memcard_is_present(1));
}

TEST_F(MemcardFiles, EnsureDirCreatesParentsAndRefusesLongPaths) {
    // The trailing slash must not stop the last folder from being made.
    memcard_ensure_dir((tmp / "a" / "b" / "c/").c_str());
    EXPECT_TRUE(fs::is_directory(tmp / "a" / "b" / "c"));
    testing::internal::CaptureStderr();
    const std::string d(200, 'd');
    memcard_ensure_dir((tmp / d / d / d).c_str());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("longer than"), std::string::npos);
    // Checking the first long folder is enough, since the deeper ones could not exist without it.
    EXPECT_FALSE(fs::exists(tmp / d)) << "no folder made from a cut path";
}

} // namespace

namespace {

// A write-back keeps the permissions the player gave the card file.
TEST_F(MemcardFiles, AWriteKeepsTheCardsMode) {
    // A new file under the common umask of 022 would come out as 0644, so 0640 and 0664 are the
    // modes that show whether the old one is carried over.
    for (const mode_t mode : {0644u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        const fs::path card = tmp / "card1.mcd";
        vdz_test::write_bytes(card, marked_card(0x11));
        // chmod is not subject to the umask, unlike the mode given when a file is created.
        ASSERT_EQ(::chmod(card.c_str(), mode), 0);
        ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
        guest_writes_frame(0, 0x5A);
        ASSERT_EQ(memcard_last_flush_result(0), 0);
        struct stat st {};
        ASSERT_EQ(::stat(card.c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permissions.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(frame_of(vdz_test::read_bytes(card), 0x40), std::vector<uint8_t>(128, 0x5A));
    }
}

// The pid of a process that has ended.
pid_t ended_process() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the buffered output that the child copied from the test
    // process.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been waited for by now. Until then it would remain as a zombie, and its pid
    // would still count as an existing process.
    return child;
}

// What a killed writer left beside the cards goes when they load; the temporary file of a
// writer that still runs, and files of other names, stay.
TEST_F(MemcardFiles, StaleTemporariesOfKilledWritersAreCleared) {
    const pid_t gone = ended_process();
    // The names are the card's file name, ".tmp.", the writer's pid and a running number.
    const std::string gone_tmp = "card1.mcd.tmp." + std::to_string(gone) + ".";
    std::vector<std::string> stale, kept;
    for (int n = 0; n < 5; ++n) stale.push_back(gone_tmp + std::to_string(n));
    stale.push_back("card2.mcd.tmp." + std::to_string(gone) + ".17");
    kept.push_back("card1.mcd.tmp." + std::to_string(::getppid()) + ".0"); // a live process
    kept.push_back("card1.mcd.tmp.notes");
    // The number has to be digits to the end, so "3x" doesn't match even though the pid is that of
    // an ended process.
    kept.push_back("card1.mcd.tmp." + std::to_string(gone) + ".3x");
    // The pid and number fit, but no slot uses a card of this name.
    kept.push_back("other.mcd.tmp." + std::to_string(gone) + ".0");
    for (const auto& name : stale) vdz_test::write_bytes(tmp / name, std::vector<uint8_t>(kCard, 0xEE));
    for (const auto& name : kept) vdz_test::write_bytes(tmp / name, std::vector<uint8_t>(16, 0xEE));
    // Its name matches in full, so only the check for a regular file can spare it.
    fs::create_directory(tmp / (gone_tmp + "99")); // not a file this writer makes

    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(tmp / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(tmp / name)) << name;
    EXPECT_TRUE(fs::is_directory(tmp / (gone_tmp + "99")));
    EXPECT_EQ(fs::file_size(tmp / "card1.mcd"), kCard);
}

} // namespace
