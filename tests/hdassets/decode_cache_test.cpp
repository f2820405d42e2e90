// The pack's decode cache over packs of real PNG files: requests and the worker, failed keys,
// the queue limit, the budget and its eviction order, leases that outlive eviction, the
// preload and its stats, and a pack destroyed while its worker decodes. The worker's pace is
// held with FIFOs standing in for files: its read waits until the test writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <thread>

#include "hdassets/hd_texture_pack_internal.h"
#include "image_fixture.h"
#include "pack_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace vdz_test;
using namespace psx::hdpack;

namespace {

// Bounded polling: the worker runs on its own, so the test looks again until it is done.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 120000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

int settled_request(HdTexturePack* pack, uint32_t tex, uint32_t pal) {
    int r = 0;
    eventually([&] { return (r = hd_texture_pack_request_decode(pack, tex, pal)) != 0; });
    return r;
}

struct Lease {
    HdTexturePixels px{};
    ~Lease() { hd_texture_pixels_release(&px); }
};

// The key's file swapped for a FIFO after the scan. The test holds it open at both ends, so
// the worker opens it at once and then waits in its read until the test feeds it and lets go.
struct Fifo {
    fs::path path;
    int fd = -1;
    explicit Fifo(fs::path p) : path(std::move(p)) {
        fs::remove(path);
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("open fifo");
    }
    ~Fifo() {
        if (fd >= 0) ::close(fd);
    }
    // Whether anybody but the test has it open: the worker, about to read or reading.
    bool opened_by_worker() const {
        int count = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (fs::read_symlink(e.path(), ec) == path) ++count;
        }
        return count >= 2;
    }
    void feed(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
        ::close(fd); // the last writer gone: the worker's read ends
        fd = -1;
    }
};

bool stopping(HdTexturePack* pack) {
    std::lock_guard<std::mutex> lock(pack->decode.mutex);
    return pack->decode.stopping;
}

constexpr uint32_t kPal = 0x12345678;

class DecodeCacheTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file(uint32_t tex) const { return dir / key_file_name(tex, kPal); }
    void image(uint32_t tex, int w, int h) { write_png_image(file(tex), w, h, tex); }
    PackPtr open() {
        std::string error;
        PackPtr pack = open_pack(dir.path(), &error);
        EXPECT_TRUE(pack) << error;
        return pack;
    }
};

} // namespace

TEST_F(DecodeCacheTest, FirstRequestQueuesAndStartsTheWorkerThenServesPixels) {
    image(1, 40, 24);
    auto pack = open();
    EXPECT_FALSE(pack->decode.worker_started);
    Lease lease;
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 1, kPal, &lease.px), 0);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 1, kPal), 0);
    EXPECT_TRUE(pack->decode.worker_started);
    ASSERT_EQ(settled_request(pack.get(), 1, kPal), 1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 1, kPal), 1);
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 1, kPal, &lease.px), 1);
    EXPECT_EQ(lease.px.width, 40u);
    EXPECT_EQ(lease.px.height, 24u);
    EXPECT_EQ(lease.px.stride, 160u);
    ASSERT_NE(lease.px.lease, nullptr);
    const auto want = pattern_rgba(40, 24, 1);
    EXPECT_EQ(std::memcmp(lease.px.pixels, want.data(), want.size()), 0);
    hd_texture_pixels_release(&lease.px);
    const HdTexturePixels zero{};
    EXPECT_EQ(std::memcmp(&lease.px, &zero, sizeof zero), 0);
    hd_texture_pixels_release(&lease.px); // an empty record again: nothing happens
    hd_texture_pixels_release(nullptr);
}

TEST_F(DecodeCacheTest, KeysThatCannotBeRequested) {
    image(1, 4, 4);
    write_png(dir / "0000000A-00000001.png");
    write_png(dir / "a-1.png", 0x40); // the same key again: ambiguous
    auto pack = open();
    HdTexturePixels px;
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 0xA, 1), -1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 2, kPal), -1); // unknown
    EXPECT_EQ(hd_texture_pack_request_decode(nullptr, 1, kPal), -1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(nullptr, 1, kPal, &px), -1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 1, kPal, nullptr), -1);
    hd_texture_pack_set_decode_budget(nullptr, 0);
    EXPECT_EQ(hd_texture_pack_preload(nullptr, 0, 1, nullptr), -1);
    EXPECT_FALSE(pack->decode.worker_started);
}

TEST_F(DecodeCacheTest, BadFilesFailForGoodAndAreNeverQueuedAgain) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"zero bytes", {}},
        {"not an image", {'n', 'o', 'p', 'e'}},
        {"cut PNG", [] {
             auto v = encode_png(32, 32, pattern_rgba(32, 32));
             v.resize(v.size() / 2);
             return v;
         }()},
    };
    uint32_t tex = 1;
    for (const Case& c : cases) write_bytes(file(tex++), c.bytes);
    // A PNG's start, then holes up to one byte past 64 MiB.
    write_bytes(file(tex), encode_png(4, 4, pattern_rgba(4, 4)));
    fs::resize_file(file(tex++), (uint64_t{64} << 20) + 1);
    auto pack = open();
    for (uint32_t t = 1; t < tex; ++t) {
        SCOPED_TRACE(t <= std::size(cases) ? cases[t - 1].name : "above 64 MiB");
        EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), t, kPal), 0);
        EXPECT_EQ(settled_request(pack.get(), t, kPal), -1);
        // A good file in its place changes nothing: failed is for the pack's life.
        write_png_image(file(t), 4, 4);
        EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), t, kPal), -1);
        HdTexturePixels px;
        EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), t, kPal, &px), -1);
        EXPECT_EQ(px.lease, nullptr);
    }
    std::lock_guard<std::mutex> lock(pack->decode.mutex);
    EXPECT_TRUE(pack->decode.queue.empty());
    EXPECT_EQ(pack->decode.used, 0u);
}

TEST_F(DecodeCacheTest, TheThirtyThirdPendingKeyIsNotQueued) {
    for (uint32_t t = 0; t <= 33; ++t) image(t, 4, 4);
    auto pack = open();
    Fifo held(file(0));
    ASSERT_EQ(hd_texture_pack_request_decode(pack.get(), 0, kPal), 0);
    ASSERT_TRUE(eventually([&] { return held.opened_by_worker(); })); // the worker waits in key 0's read
    for (uint32_t t = 1; t <= 32; ++t) EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), t, kPal), 0);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 33, kPal), 0);
    {
        std::lock_guard<std::mutex> lock(pack->decode.mutex);
        EXPECT_EQ(pack->decode.queue.size(), 32u);
        EXPECT_EQ(pack->decode_slot(make_key(33, kPal))->state, kDecodeAbsent);
    }
    held.feed(encode_png(4, 4, pattern_rgba(4, 4)));
    for (uint32_t t = 0; t <= 32; ++t) EXPECT_EQ(settled_request(pack.get(), t, kPal), 1) << "key " << t;
    HdTexturePixels px;
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 33, kPal, &px), 0); // never queued
    EXPECT_EQ(settled_request(pack.get(), 33, kPal), 1);                      // now it is
}

TEST_F(DecodeCacheTest, BudgetZeroRefusesNewKeysAndEvictsEveryUnpinnedImage) {
    for (uint32_t t = 1; t <= 3; ++t) image(t, 8, 8);
    auto pack = open();
    for (uint32_t t = 1; t <= 2; ++t) {
        hd_texture_pack_request_decode(pack.get(), t, kPal);
        ASSERT_EQ(settled_request(pack.get(), t, kPal), 1);
    }
    Lease kept;
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 1, kPal, &kept.px), 1);
    hd_texture_pack_set_decode_budget(pack.get(), 0);
    HdTexturePixels px;
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 1, kPal, &px), 0);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 2, kPal, &px), 0);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 3, kPal), -1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 1, kPal), -1);
    EXPECT_EQ(pack->decode.used, 0u);
    const auto want = pattern_rgba(8, 8, 1);
    EXPECT_EQ(std::memcmp(kept.px.pixels, want.data(), want.size()), 0); // the lease outlives eviction
}

TEST_F(DecodeCacheTest, SixtyFourMebibytesFitTheDefaultBudgetAndOneColumnMoreFails) {
    write_bytes(file(1), encode_flat_png(4096, 4096));
    write_bytes(file(2), encode_flat_png(4097, 4096));
    auto pack = open();
    hd_texture_pack_request_decode(pack.get(), 1, kPal);
    hd_texture_pack_request_decode(pack.get(), 2, kPal);
    EXPECT_EQ(settled_request(pack.get(), 1, kPal), 1);
    EXPECT_EQ(settled_request(pack.get(), 2, kPal), -1);
    EXPECT_EQ(pack->decode.used, uint64_t{64} << 20);
}

TEST_F(DecodeCacheTest, EvictionTakesTheLeastRecentlyUsedAndLeasesOutliveIt) {
    // Two 32 x 32 images fit; a third evicts whichever of the first two was used longer ago.
    struct Case {
        const char* name;
        bool acquire_second_last; // else request the first last
        uint32_t evicted;
    } cases[] = {{"first used longer ago", true, 1}, {"second used longer ago", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        for (uint32_t t = 1; t <= 3; ++t) write_png_image(d / key_file_name(t, kPal), 32, 32, t);
        PackPtr pack = open_pack(d.path());
        ASSERT_TRUE(pack);
        hd_texture_pack_set_decode_budget(pack.get(), 2 * 32 * 32 * 4);
        for (uint32_t t = 1; t <= 2; ++t) {
            hd_texture_pack_request_decode(pack.get(), t, kPal);
            ASSERT_EQ(settled_request(pack.get(), t, kPal), 1);
        }
        Lease first, second;
        ASSERT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 1, kPal, &first.px), 1);
        ASSERT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 2, kPal, &second.px), 1);
        if (c.acquire_second_last) {
            Lease again;
            ASSERT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 2, kPal, &again.px), 1);
        } else {
            ASSERT_EQ(hd_texture_pack_request_decode(pack.get(), 1, kPal), 1);
        }
        hd_texture_pack_request_decode(pack.get(), 3, kPal);
        ASSERT_EQ(settled_request(pack.get(), 3, kPal), 1);
        const uint32_t kept = c.evicted == 1 ? 2 : 1;
        HdTexturePixels px;
        EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), c.evicted, kPal, &px), 0);
        Lease still;
        EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), kept, kPal, &still.px), 1);
        EXPECT_EQ(pack->decode.used, uint64_t{2} * 32 * 32 * 4);
        const Lease& evicted = c.evicted == 1 ? first : second;
        const auto want = pattern_rgba(32, 32, c.evicted);
        EXPECT_EQ(std::memcmp(evicted.px.pixels, want.data(), want.size()), 0);
        // Asked for again, an evicted key decodes anew.
        EXPECT_EQ(settled_request(pack.get(), c.evicted, kPal), 1);
    }
}

TEST_F(DecodeCacheTest, PreloadUnderACapOfNothing) {
    for (uint32_t t = 1; t <= 3; ++t) image(t, 8, 8);
    auto pack = open();
    HdTexturePreloadStats s;
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 0, 4, &s), 0);
    EXPECT_EQ(s.usable, 3);
    EXPECT_EQ(s.loaded, 0);
    EXPECT_EQ(s.over_cap, 3);
    EXPECT_EQ(s.failed, 0);
    EXPECT_EQ(s.bytes, 0u);

    TempDir none; // one ambiguous key and nothing else
    write_png(none / "0000000A-00000001.png");
    write_png(none / "a-1.png", 0x40);
    PackPtr empty = open_pack(none.path());
    ASSERT_TRUE(empty);
    EXPECT_EQ(hd_texture_pack_preload(empty.get(), 0, 4, &s), 1);
    EXPECT_EQ(s.usable, 0);
}

TEST_F(DecodeCacheTest, PreloadPinsRepeatsAndRefusesACapBelowWhatIsPinned) {
    for (uint32_t t = 1; t <= 3; ++t) image(t, 16, 16);
    write_bytes(file(4), {}); // usable, but fails
    auto pack = open();
    const uint64_t one = 16 * 16 * 4;
    HdTexturePreloadStats s;
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 2 * one, 1, &s), 0);
    EXPECT_EQ(s.usable, 4);
    EXPECT_EQ(s.loaded, 2);
    EXPECT_EQ(s.over_cap, 1);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.worker_errors, 0);
    EXPECT_EQ(s.bytes, 2 * one);

    // A cap below what is pinned: {usable, already, 0, usable - already, 0, 0, resident}.
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 2 * one - 1, 4, &s), -1);
    const HdTexturePreloadStats want{4, 2, 0, 2, 0, 0, 2 * one};
    EXPECT_EQ(std::memcmp(&s, &want, sizeof s), 0);

    // Pinned images survive budget 0 and are handed out like any other.
    hd_texture_pack_set_decode_budget(pack.get(), 0);
    Lease lease;
    int pinned = 0;
    for (uint32_t t = 1; t <= 3; ++t) {
        HdTexturePixels px;
        if (hd_texture_pack_acquire_decoded(pack.get(), t, kPal, &px) == 1) ++pinned;
        hd_texture_pixels_release(&px);
    }
    EXPECT_EQ(pinned, 2);
}

TEST_F(DecodeCacheTest, PreloadTakesOverImagesDecodedOnDemand) {
    for (uint32_t t = 1; t <= 2; ++t) image(t, 16, 16);
    auto pack = open();
    hd_texture_pack_request_decode(pack.get(), 1, kPal);
    ASSERT_EQ(settled_request(pack.get(), 1, kPal), 1);
    EXPECT_EQ(pack->decode.used, 16u * 16 * 4);
    HdTexturePreloadStats s;
    ASSERT_EQ(hd_texture_pack_preload(pack.get(), 1 << 20, 2, &s), 1);
    EXPECT_EQ(s.loaded, 2);
    std::lock_guard<std::mutex> lock(pack->decode.mutex);
    EXPECT_EQ(pack->decode.used, 0u); // pinned images sit outside the budget
    EXPECT_TRUE(pack->decode_slot(make_key(1, kPal))->pinned);
}

TEST_F(DecodeCacheTest, ASecondPreloadFindsTheFirstsImages) {
    for (uint32_t t = 1; t <= 5; ++t) image(t, 16, 16);
    auto pack = open();
    HdTexturePreloadStats s;
    ASSERT_EQ(hd_texture_pack_preload(pack.get(), 1 << 20, 4, &s), 1);
    EXPECT_EQ(s.loaded, 5);
    EXPECT_EQ(s.bytes, 5u * 16 * 16 * 4);
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 1 << 20, 4, &s), 1);
    const HdTexturePreloadStats want{5, 5, 0, 0, 0, 0, 5u * 16 * 16 * 4};
    EXPECT_EQ(std::memcmp(&s, &want, sizeof s), 0);
    for (uint32_t t = 1; t <= 5; ++t) {
        Lease lease;
        ASSERT_EQ(hd_texture_pack_acquire_decoded(pack.get(), t, kPal, &lease.px), 1);
        const auto px = pattern_rgba(16, 16, t);
        EXPECT_EQ(std::memcmp(lease.px.pixels, px.data(), px.size()), 0);
    }
    EXPECT_FALSE(pack->decode.worker_started); // the preload never needs the worker
}

TEST_F(DecodeCacheTest, StoppingFinishesTheDecodeInHandAndAbandonsTheQueue) {
    for (uint32_t t = 1; t <= 3; ++t) image(t, 4, 4);
    auto pack = open();
    Fifo held(file(1));
    ASSERT_EQ(hd_texture_pack_request_decode(pack.get(), 1, kPal), 0);
    ASSERT_TRUE(eventually([&] { return held.opened_by_worker(); }));
    ASSERT_EQ(hd_texture_pack_request_decode(pack.get(), 2, kPal), 0);
    ASSERT_EQ(hd_texture_pack_request_decode(pack.get(), 3, kPal), 0);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        pack->decode.stop_worker(); // the first step of destroying the pack
        stopped = true;
    });
    ASSERT_TRUE(eventually([&] { return stopping(pack.get()); }));
    held.feed(encode_png(4, 4, pattern_rgba(4, 4, 1)));
    stopper.join();
    ASSERT_TRUE(stopped);
    std::lock_guard<std::mutex> lock(pack->decode.mutex);
    EXPECT_EQ(pack->decode_slot(make_key(1, kPal))->state, kDecodeReady);
    EXPECT_EQ(pack->decode_slot(make_key(2, kPal))->state, kDecodeQueued);
    EXPECT_EQ(pack->decode_slot(make_key(3, kPal))->state, kDecodeQueued);
}

TEST_F(DecodeCacheTest, DestroyingAPackWhileItsWorkerDecodesJoinsIt) {
    for (uint32_t t = 1; t <= 2; ++t) image(t, 4, 4);
    auto pack = open();
    Fifo held(file(1));
    Fifo queued(file(2)); // if the worker ever took this key it would wait here for good
    ASSERT_EQ(hd_texture_pack_request_decode(pack.get(), 1, kPal), 0);
    ASSERT_TRUE(eventually([&] { return held.opened_by_worker(); }));
    ASSERT_EQ(hd_texture_pack_request_decode(pack.get(), 2, kPal), 0);
    HdTexturePack* raw = pack.release();
    std::thread destroyer([raw] { hd_texture_pack_destroy(raw); });
    // The destroyer waits for the worker, which waits for the FIFO: the pack is still there.
    ASSERT_TRUE(eventually([&] { return stopping(raw); }));
    held.feed(encode_png(4, 4, pattern_rgba(4, 4, 1)));
    destroyer.join();
    EXPECT_FALSE(queued.opened_by_worker());
}
