// Stereo-pair dumps: what the arm takes, the three files a pair writes, and the records.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render_gl/passes/stereo_dumps.h"

namespace fs = std::filesystem;

namespace {

// Arms stereo dumps into a temporary directory, writes tiny image pairs and reads back the files,
// the remaining count and the capture records. The arm state and the records are global to the
// process, so SetUp and TearDown both reset them. An arm sets a directory and a number of dumps;
// each pair written uses one up, and once none are left dump() returns false and writes nothing.
class StereoDumpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = fs::path(testing::TempDir()) / ("stereo_dumps_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        psx::gl::stereo_dumps_reset();
        gl_renderer_pass_dump_arm(nullptr, 0);
    }
    void TearDown() override {
        psx::gl::stereo_dumps_reset();
        fs::remove_all(dir_);
    }
    // Writes a 2x1 pair under the given id. The guest cycle is 1000 + id, so id 1 must appear in
    // the records with cycle 1001.
    bool dump(uint64_t id) {
        const int32_t views[2][3] = {{1, 2, 3}, {4, 5, 6}};
        return psx::gl::stereo_dump_pair(id, 1000 + id, views, left_.data(), right_.data(), 2, 1);
    }
    fs::path dir_;
    // Three bytes per pixel: two red pixels on the left and two blue ones on the right, so a
    // swapped or mixed pair shows at once.
    std::vector<uint8_t> left_ = {255, 0, 0, 255, 0, 0}, right_ = {0, 0, 255, 0, 0, 255};
};

TEST_F(StereoDumpsTest, APairWritesLeftRightAndSideBySide) {
    ASSERT_EQ(gl_renderer_stereo_dump_arm(dir_.c_str(), 1), 1);
    EXPECT_TRUE(dump(1));
    int w = 0, h = 0, n = 0;
    unsigned char* sbs = stbi_load((dir_ / "p000001_sbs.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(sbs, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 1);
    // Two 2-pixel images beside each other make 4 pixels, 12 bytes.
    const std::vector<uint8_t> pixels(sbs, sbs + 12);
    stbi_image_free(sbs);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}));
    EXPECT_TRUE(fs::exists(dir_ / "p000001_left.png"));
    EXPECT_TRUE(fs::exists(dir_ / "p000001_right.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 3) << "no temporary left over";

    EXPECT_FALSE(dump(2)) << "the one armed dump is used up";
    EXPECT_FALSE(fs::exists(dir_ / "p000002_left.png"));
    StereoCaptureRecord records[4] = {};
    // One record, although dump() was called twice: the refused pair leaves none.
    ASSERT_EQ(gl_renderer_stereo_capture_records(records, 4), 1u);
    EXPECT_EQ(records[0].pair_id, 1u);
    EXPECT_EQ(records[0].guest_cycle, 1001u);
    EXPECT_EQ(records[0].width, 2u);
    EXPECT_EQ(records[0].views[1][2], 6);
}

// A refused arm must not replace the directory or the count already in force, and it must not
// create the missing folder.
TEST_F(StereoDumpsTest, ADirectoryThatDoesNotFitOrExistIsRefusedAndChangesNothing) {
    ASSERT_EQ(gl_renderer_stereo_dump_arm(dir_.c_str(), 5), 1);
    // 400 characters would be cut to a different folder's name.
    const std::string long_dir = dir_.string() + "/" + std::string(400, 'a');
    EXPECT_EQ(gl_renderer_stereo_dump_arm(long_dir.c_str(), 2), 0);
    EXPECT_EQ(gl_renderer_stereo_dump_arm((dir_ / "missing").c_str(), 2), 0);
    EXPECT_EQ(gl_renderer_pass_dump_arm((dir_ / "missing").c_str(), 2), 0);
    EXPECT_EQ(psx::gl::pass_dumps_left(), 0);
    EXPECT_EQ(psx::gl::stereo_dumps_left(), 5) << "the earlier arm stands";
    EXPECT_TRUE(dump(7));
    EXPECT_TRUE(fs::exists(dir_ / "p000007_sbs.png"));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(StereoDumpsTest, ArmsAreCappedAndDisarmedByZeroOrAnEmptyDirectory) {
    EXPECT_EQ(gl_renderer_stereo_dump_arm(dir_.c_str(), 1000), 1);
    // A request for 1000 is accepted but cut to 100.
    EXPECT_EQ(psx::gl::stereo_dumps_left(), 100);
    // Disarming also returns 1, so the return value tells whether the request was taken, not
    // whether dumps are armed.
    EXPECT_EQ(gl_renderer_stereo_dump_arm(dir_.c_str(), 0), 1);
    EXPECT_EQ(psx::gl::stereo_dumps_left(), 0);
    EXPECT_EQ(gl_renderer_pass_dump_arm(dir_.c_str(), 3), 1);
    EXPECT_STREQ(psx::gl::pass_dump_directory(), dir_.c_str());
    // Reports one pass dump as written, which takes the count from 3 to 2.
    psx::gl::pass_dump_taken();
    EXPECT_EQ(psx::gl::pass_dumps_left(), 2);
    EXPECT_EQ(gl_renderer_pass_dump_arm("", 3), 1);
    EXPECT_EQ(psx::gl::pass_dumps_left(), 0);
}

} // namespace
