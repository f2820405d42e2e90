// The platform's audio stream on SDL's dummy driver, held paused so only the test moves data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_audio.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// `asks` keeps the size of each request in order, and `next` runs on from one call to the next,
// wrapping after 255.
struct Recorder {
    std::vector<int32_t> asks;
    uint8_t next = 0;
};

// Writes a running byte count so the queue's order can be checked.
void record(void* user, uint8_t* buffer, int32_t bytes) {
    auto* r = static_cast<Recorder*>(user);
    r->asks.push_back(bytes);
    for (int32_t i = 0; i < bytes; ++i) buffer[i] = r->next++;
}

class PlatformAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        // SDL picks its driver when audio is initialised, so the name has to be in place before
        // audio_start.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(psx::platform::audio_start());
    }
    void TearDown() override {
        psx::platform::audio_stop();
        unsetenv("SDL_AUDIODRIVER");
    }

    // A 44100 Hz stereo stream of 16-bit samples, 4 bytes a frame. With a null producer the stream
    // plays only what the test queues.
    static PsxAudioRequest request(PsxAudioProducer producer, void* user) {
        PsxAudioRequest r{};
        r.frequency = 44100;
        r.format = PSX_AUDIO_S16LSB;
        r.channels = 2;
        r.samples = 1024;
        r.producer = producer;
        r.user = user;
        return r;
    }
};

TEST_F(PlatformAudio, TheFeedAsksTheProducerInChunksOfAtMost16384Bytes) {
    Recorder rec;
    const PsxAudioRequest req = request(record, &rec);
    PsxAudioRequest obtained{};
    // Set to something other than null so that the check below shows the open clearing it.
    obtained.user = &rec;
    const uint32_t id = psx_sdl_audio_open(&req, &obtained);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(obtained.frequency, 44100);
    EXPECT_EQ(obtained.format, 0x8010);
    EXPECT_EQ(obtained.channels, 2);
    EXPECT_EQ(obtained.samples, 1024);
    EXPECT_EQ(obtained.producer, nullptr);
    EXPECT_EQ(obtained.user, nullptr);

    psx_sdl_audio_lock(id);
    // Called by hand in the device's place. 40000 = 16384 + 16384 + 7232, and since the stream has
    // not been resumed all of it stays queued.
    psx_sdl3_audio_feed(nullptr, 40000, 40000);
    psx_sdl_audio_unlock(id);
    EXPECT_EQ(rec.asks, (std::vector<int32_t>{16384, 16384, 7232}));
    EXPECT_EQ(psx_sdl_audio_queued_size(), 40000u);
    psx_sdl_audio_close();
}

TEST_F(PlatformAudio, QueueSizeAndClearActOnOurQueue) {
    const PsxAudioRequest req = request(nullptr, nullptr);
    const uint32_t id = psx_sdl_audio_open(&req, nullptr);
    ASSERT_NE(id, 0u);
    std::vector<uint8_t> block(100000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    // Past the queue's first allocation, so it grows with its contents in order.
    EXPECT_EQ(psx_sdl_audio_queue(id, block.data(), 30000), 0);
    EXPECT_EQ(psx_sdl_audio_queue(id, block.data() + 30000, 70000), 0);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 100000u);
    // Null data is refused only when a length comes with it; the refusal leaves the queue's size
    // unchanged, as the next size check shows.
    EXPECT_EQ(psx_sdl_audio_queue(id, nullptr, 4), -1);
    EXPECT_EQ(psx_sdl_audio_queue(id, nullptr, 0), 0);
    // Without a producer the feed asks nobody.
    psx_sdl3_audio_feed(nullptr, 4096, 4096);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 100000u);
    psx_sdl_audio_clear();
    EXPECT_EQ(psx_sdl_audio_queued_size(), 0u);
    psx_sdl_audio_close();
}

TEST_F(PlatformAudio, OneStreamAtATimeAndNothingWithoutOne) {
    const PsxAudioRequest req = request(nullptr, nullptr);
    EXPECT_EQ(psx_sdl_audio_open(nullptr, nullptr), 0u);
    const uint32_t id = psx_sdl_audio_open(&req, nullptr);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(psx_sdl_audio_open(&req, nullptr), 0u) << "a second open fails";
    EXPECT_EQ(psx_sdl_audio_queue(id, "abcd", 4), 0) << "the first stream stays";
    EXPECT_EQ(psx_sdl_audio_resume(), 0);
    psx_sdl_audio_close();

    // From here to the close the old id names nothing: calls with a result report failure or an
    // empty queue, and those without one only have to return.
    EXPECT_EQ(psx_sdl_audio_queue(id, "abcd", 4), -1);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 0u);
    EXPECT_EQ(psx_sdl_audio_resume(), -1);
    psx_sdl_audio_clear();
    psx_sdl_audio_lock(id);
    psx_sdl_audio_unlock(id);
    psx_sdl_audio_set_paused(id, 1);
    psx_sdl_audio_close();
    EXPECT_NE(psx_sdl_audio_open(&req, nullptr), 0u) << "open again after a close";
    psx_sdl_audio_close();
}

} // namespace

// On SDL's disk driver (what the device plays goes to a file, SDL_DISKAUDIODELAY=0: no
// waiting), in a child process that sees the driver's environment from its first SDL call.
namespace {

// Counts its calls through `user`, so a refused request whose producer was kept would show as a
// nonzero count.
void never_asked(void* user, uint8_t*, int32_t) { ++*static_cast<int*>(user); }

// The driver the child's environment names, not the dummy one.
class PlatformAudioOnDisk : public PlatformAudio {
  protected:
    // Replaces the base version, which would overwrite the driver name the child was given.
    void SetUp() override { ASSERT_TRUE(psx::platform::audio_start()); }
    void TearDown() override { psx::platform::audio_stop(); }
};

// The device's thread empties the queue, so this yields while it waits. The bound turns a device
// that never plays into a failure instead of a hang.
bool queue_drains() {
    for (uint64_t spins = 0; spins < 200'000'000; ++spins) {
        if (psx_sdl_audio_queued_size() == 0) return true;
        std::this_thread::yield();
    }
    return false;
}

// Disabled so that an ordinary run passes it by; the last test in this file starts it in a child
// with the disk driver set up.
TEST_F(PlatformAudioOnDisk, DISABLED_ASecondOpenLeavesTheFirstStreamPlayingAndAClosedStreamAnswersQuietly) {
    const PsxAudioRequest push = request(nullptr, nullptr);
    const uint32_t id = psx_sdl_audio_open(&push, nullptr);
    ASSERT_NE(id, 0u);
    std::vector<uint8_t> block(10000);
    // Values run from 1 to 251 and are never 0, so the block's start can be told from silence. A
    // period of 251 does not line up with power-of-two chunks, which makes a repeated or misplaced
    // chunk visible.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i % 251 + 1);
    ASSERT_EQ(psx_sdl_audio_queue(id, block.data(), static_cast<uint32_t>(block.size())), 0);

    int asked = 0;
    const PsxAudioRequest pull = request(never_asked, &asked);
    // Tried while the first stream holds unplayed data, so any damage to its queue would show in
    // the file.
    EXPECT_EQ(psx_sdl_audio_open(&pull, nullptr), 0u);
    ASSERT_EQ(psx_sdl_audio_resume(), 0);
    ASSERT_TRUE(queue_drains());
    psx_sdl_audio_close(); // the device's thread has finished writing the file
    EXPECT_EQ(asked, 0) << "the refused request's producer is never used";

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psx_sdl_audio_queue(id, block.data(), 4), -1);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 0u);
    EXPECT_EQ(psx_sdl_audio_resume(), -1);
    psx_sdl_audio_set_paused(id, 0);
    psx_sdl_audio_clear();
    psx_sdl_audio_lock(id);
    psx_sdl_audio_unlock(id);
    psx_sdl_audio_close();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    const std::vector<uint8_t> played = vdz_test::read_bytes(std::getenv("SDL_DISKAUDIOFILE"));
    const auto first = std::find_if(played.begin(), played.end(), [](uint8_t b) { return b != 0; });
    // Ensures a whole block follows the first sounding byte; without that the comparison below
    // would read past the end.
    ASSERT_GE(played.end() - first, static_cast<ptrdiff_t>(block.size()));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), first)) << "the first stream's bytes, in order";
    EXPECT_TRUE(std::all_of(first + static_cast<ptrdiff_t>(block.size()), played.end(),
                            [](uint8_t b) { return b == 0; }))
        << "then silence";
}

TEST(PlatformAudioDisk, OneStreamAtATimeOnARealDevice) {
    // Declared before the child runs because the child both writes and reads the file inside it;
    // the parent looks only at the exit status.
    vdz_test::TempDir dir;
    const auto child = vdz_test::run_child(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests",
         "--gtest_filter=PlatformAudioOnDisk.DISABLED_ASecondOpenLeavesTheFirstStreamPlayingAndAClosedStreamAnswersQuietly"},
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "played.raw").string(), "SDL_DISKAUDIODELAY=0"});
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
}

} // namespace
