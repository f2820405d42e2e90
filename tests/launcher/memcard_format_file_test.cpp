// New memory-card images: their bytes against the PS1 card layout, the runtime's card
// code mounting them, and the paths where nothing may be written or replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devices/memcard/memcard.h"
#include "launcher/media/memcard_format_file.h"
#include "support/temp_dir.h"
#include "write_limit_child.h"

namespace {

namespace fs = std::filesystem;

// Creates memory-card images in a temporary folder and checks them from three sides: the raw
// bytes, the runtime's own card code, and what is left in the folder afterwards.
// ostrelui_memcard_format_file returns 0 for a new card and -1 when it refuses or fails. Listing
// the folder's names catches a leftover temporary file as well as a card that should not be there.
// One test mounts a card in the runtime's slots, which outlive a single test, so the fixture
// resets them.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

class LauncherNewMemcard : public ::testing::Test {
  protected:
    // Runs before tmp is destroyed, so the slots are given a null path while the folder of the
    // mounted card still exists.
    void TearDown() override {
        memcard_rebind_path(0, nullptr);
        memcard_rebind_path(1, nullptr);
    }
    vdz_test::TempDir tmp;
};

TEST_F(LauncherNewMemcard, ImageFollowsTheCardLayout) {
    const fs::path path = tmp / "new.mcd";
    ASSERT_EQ(ostrelui_memcard_format_file(path.c_str()), 0);
    const std::vector<uint8_t> card = vdz_test::read_bytes(path);
    // 16 blocks of 8192 bytes, or 1024 frames of 128 bytes.
    ASSERT_EQ(card.size(), 131072u);
    // The last byte of a header frame is the xor of the bytes before it. In frame 0 that is 0x4D ^
    // 0x43 = 0x0E at byte 127. In frame 1 the two 0xFF bytes cancel out and leave 0xA0 at byte
    // 255.
    const std::pair<size_t, uint8_t> bytes[] = {{0, 0x4D},   {1, 0x43},   {127, 0x0E},  {128, 0xA0},    {136, 0xFF},
                                                {137, 0xFF}, {255, 0xA0}, {2048, 0xFF}, {2175, 0x00},   {8192, 0xFF},
                                                {131071, 0xFF}};
    for (const auto& [at, value] : bytes) EXPECT_EQ(card[at], value) << "byte " << at;
    // Frame 63 starts at 63 * 128 = 8064 and ends where the first data block begins, at 8192.
    EXPECT_TRUE(std::equal(card.begin() + 8064, card.begin() + 8192, card.begin())) << "frame 63 copies frame 0";
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"new.mcd"}) << "no temporary file is left";
}

TEST_F(LauncherNewMemcard, TheRuntimeMountsItFormattedAndEmpty) {
    const fs::path path = tmp / "cards" / "fresh.mcd";
    // The folder has to exist first, because formatting does not create missing parents.
    fs::create_directories(path.parent_path());
    ASSERT_EQ(ostrelui_memcard_format_file(path.c_str()), 0);
    // Read before mounting, so that it can show later whether the mount changed the file.
    const std::vector<uint8_t> written = vdz_test::read_bytes(path);

    MemcardSummary summary{};
    ASSERT_EQ(memcard_summary_path(path.c_str(), &summary), 0);
    EXPECT_EQ(summary.formatted, 1);
    EXPECT_EQ(summary.used_blocks, 0);

    // The slot config holds a bare pointer to the path text, so the string needs a name and must
    // live through the init call. The text of a temporary would be gone by then.
    const std::string card = path.string();
    const MemcardSlotConfig config{card.c_str(), 1, nullptr, 0};
    ASSERT_EQ(memcard_init_slots(tmp.path().c_str(), &config), 0);
    ASSERT_TRUE(memcard_is_present(0));
    // The export call is given no size, so the buffer must already hold a whole card.
    std::vector<uint8_t> mounted(131072);
    ASSERT_EQ(memcard_export_raw(0, mounted.data()), 0);
    EXPECT_EQ(mounted, written);
    EXPECT_EQ(vdz_test::read_bytes(path), written) << "mounting leaves the file as it was";
}

TEST_F(LauncherNewMemcard, AnExistingFileIsNeverReplaced) {
    const fs::path path = tmp / "card.mcd";
    ASSERT_EQ(ostrelui_memcard_format_file(path.c_str()), 0);
    const std::vector<uint8_t> first = vdz_test::read_bytes(path);
    EXPECT_EQ(ostrelui_memcard_format_file(path.c_str()), -1);
    EXPECT_EQ(vdz_test::read_bytes(path), first);

    // The second file is no card at all, which shows that any existing file blocks the call,
    // whatever it contains.
    const fs::path other = tmp / "save.bin";
    vdz_test::write_bytes(other, {1, 2, 3});
    EXPECT_EQ(ostrelui_memcard_format_file(other.c_str()), -1);
    EXPECT_EQ(vdz_test::read_bytes(other), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(names_in(tmp.path()).size(), 2u) << "no temporary file is left";
}

TEST_F(LauncherNewMemcard, RefusedPathsCreateNothing) {
    // A missing parent folder is an error and is not created on the way.
    EXPECT_EQ(ostrelui_memcard_format_file((tmp / "missing" / "card.mcd").c_str()), -1);
    EXPECT_FALSE(fs::exists(tmp / "missing"));
    EXPECT_EQ(ostrelui_memcard_format_file(""), -1);
    EXPECT_EQ(ostrelui_memcard_format_file(nullptr), -1);
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST_F(LauncherNewMemcard, AWriteCutShortLeavesNoFile) {
    const fs::path path = tmp / "card.mcd";
    // The limit of 4096 bytes lies far below the 131072 that a card needs, so the write starts and
    // then fails. The child's result is 0 when the function reported -1.
    const int child = launcher_test::run_with_file_size_limit(4096, [&] {
        return ostrelui_memcard_format_file(path.c_str()) == -1 ? 0 : 1;
    });
    EXPECT_EQ(child, 0) << "the short write is reported";
    EXPECT_TRUE(names_in(tmp.path()).empty()) << "neither the card nor a temporary file";
}

} // namespace
