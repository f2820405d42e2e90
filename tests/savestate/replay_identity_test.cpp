// The replay identity: its facts, the boot mode, the build pin, the digest it carries, and
// how the background prefetch follows a disc change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "machine/core/checksums.h"
#include "python_hashlib.h"
#include "savestate/replay/disc_digest_cache.h"
#include "savestate/replay/replay_identity.h"
#include "savestate/replay/replay_host.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ReplayIdentity : public ::testing::Test {
  protected:
    vdz_test::TempDir dir;
    fs::path cache = dir / "disc_digests.tsv";
    void SetUp() override {
        replay_digest_thread_join();
        disc_digest_cache_cancel(0);
        disc_digest_cache_set_path(cache.c_str());
    }
    void TearDown() override {
        replay_digest_thread_join();
        disc_digest_cache_cancel(0);
        disc_digest_cache_set_path(nullptr);
        std::lock_guard<std::mutex> lock(psx::savestate::replay_identity_lock());
        replay_identity_set_product("", "", "");
    }
    static void set_product(const std::string& serial, const std::string& disc, const std::string& bios) {
        std::lock_guard<std::mutex> lock(psx::savestate::replay_identity_lock());
        replay_identity_set_product(serial.c_str(), disc.c_str(), bios.c_str());
    }
    // The identity record, or the refusal.
    static std::string identity(InputRouteMeta& m, int calls_native = 0, int shell_skipped = 0) {
        std::lock_guard<std::mutex> lock(psx::savestate::replay_identity_lock());
        char reason[128] = "unset";
        return replay_identity_identity(&m, calls_native, shell_skipped, reason, sizeof reason) ? "" : reason;
    }
    // The disc digest as the identity has it now (computing it when not cached).
    static std::string disc_digest() {
        std::lock_guard<std::mutex> lock(psx::savestate::replay_identity_lock());
        uint8_t kind, d[32];
        const char* reason = replay_disc_digest(&kind, d);
        return reason ? reason : psx::sha256_hex(d);
    }
    fs::path image(const std::string& name, size_t size) {
        const fs::path p = dir / name;
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 31 + 7);
        vdz_test::write_file(p, bytes);
        return p;
    }
};

TEST_F(ReplayIdentity, FactsBootModesAndPin) {
    const fs::path disc = image("game.iso", 10000);
    struct Bios {
        const char* path;
        const char* name;
    };
    for (const Bios& b : {Bios{"/x/SCPH1001.BIN", "SCPH1001"}, Bios{"/x/.bios", ".bios"},
                          Bios{"C:\\bios\\scph5502.bin", "scph5502"}, Bios{"rel/a.b.c", "a.b"}}) {
        SCOPED_TRACE(b.path);
        set_product("SLES-00001", disc.string(), b.path);
        auto m = std::make_unique<InputRouteMeta>();
        ASSERT_EQ(identity(*m), "");
        EXPECT_STREQ(m->bios_name, b.name);
    }

    const std::string disc_sha = route_test::hashlib_file_sha256(disc.string());
    struct Mode {
        int calls_native, shell_skipped;
        const char* text;
    };
    for (const Mode& mode : {Mode{0, 0, "lle"}, Mode{0, 1, "hle-boot"}, Mode{1, 0, "hle-calls"}, Mode{1, 1, "hle"}}) {
        auto m = std::make_unique<InputRouteMeta>();
        ASSERT_EQ(identity(*m, mode.calls_native, mode.shell_skipped), "");
        EXPECT_STREQ(m->boot_mode, mode.text);
        EXPECT_EQ(m->identity_present, 1);
        EXPECT_STREQ(m->disc_serial, "SLES-00001");
        EXPECT_EQ(m->disc_digest_kind, 2);
        EXPECT_EQ(psx::sha256_hex(m->disc_digest), disc_sha);
    }

    const std::string pin = "89abcdef0123456789abcdef0123456789abcdef";
    for (const auto& [given, kept] : {std::pair<const char*, std::string>{pin.c_str(), pin},
                                      {"89ABCDEF0123456789ABCDEF0123456789ABCDEF", std::string(40, '0')},
                                      {"abc", std::string(40, '0')},
                                      {nullptr, std::string(40, '0')}}) {
        replay_identity_set_build_pin(given);
        auto m = std::make_unique<InputRouteMeta>();
        ASSERT_EQ(identity(*m), "");
        EXPECT_EQ(std::string(m->pin), kept);
    }

    auto m = std::make_unique<InputRouteMeta>();
    set_product("", disc.string(), "/x/SCPH1001.BIN");
    EXPECT_EQ(identity(*m), "a disc with a boot serial and a BIOS file are required");
    set_product("SLES-00001", disc.string(), "");
    EXPECT_EQ(identity(*m), "a disc with a boot serial and a BIOS file are required");
    set_product("SLES-00001", "", "/x/SCPH1001.BIN");
    EXPECT_EQ(identity(*m), "no disc is mounted");
    set_product("SLES-00001", (dir / "gone.iso").string(), "/x/SCPH1001.BIN");
    EXPECT_EQ(identity(*m), "cannot read the disc image");
}

// The process may exit while the background thread is still hashing: the exit-time join
// must run while the thread can still use the crypto library.
TEST_F(ReplayIdentity, AnExitDuringThePrefetchWaitsForItAndEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path first = image("first.exe", 64 << 10), second = image("second.exe", 64 << 10);
    const fs::path disc = image("game.bin", 8u << 20);
    EXPECT_EXIT(
        {
            // A first prefetch registers the join before anything has set the library up.
            replay_host_set_product_files(first.c_str(), "");
            replay_digest_prefetch_start();
            replay_digest_thread_join();
            // The next one hashes a disc, cancelled at exit, and then the program.
            replay_host_set_product_files(second.c_str(), "");
            set_product("SLES-00001", disc.string(), "/x/SCPH1001.BIN");
            replay_digest_prefetch_start();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ReplayIdentity, ACancelledPrefetchLeavesTheDigestUncached) {
    const fs::path disc = image("game.bin", 3u << 20);
    set_product("SLES-00001", disc.string(), "/x/SCPH1001.BIN");
    disc_digest_cache_cancel(1);
    replay_digest_prefetch_start();
    replay_digest_thread_join();
    disc_digest_cache_cancel(0);
    EXPECT_FALSE(fs::exists(cache));
    const uint64_t reads = disc_digest_file_reads();
    EXPECT_EQ(disc_digest(), route_test::hashlib_file_sha256(disc.string()));
    EXPECT_EQ(disc_digest_file_reads(), reads + 3) << "hashed again, whole";
}

TEST_F(ReplayIdentity, ADiscChangeStopsTheRunningPrefetch) {
    // 64 GiB that take no disk: hashed whole they would take minutes.
    const fs::path big = dir / "big.bin";
    vdz_test::write_file(big, "");
    ASSERT_EQ(truncate(big.c_str(), off_t(64) << 30), 0);
    const fs::path small = image("small.iso", 2u << 20);
    const fs::path missing = dir / "not-yet.iso";
    auto wait_for_reads = [](uint64_t above) {
        for (int i = 0; i < 200000 && disc_digest_file_reads() <= above; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return disc_digest_file_reads() > above;
    };

    // With the flag already set, the hash in flight ends after at most the read it is in.
    set_product("SLES-00001", big.string(), "/x/SCPH1001.BIN");
    uint64_t before = disc_digest_file_reads();
    replay_digest_prefetch_start();
    ASSERT_TRUE(wait_for_reads(before));
    disc_digest_cache_cancel(1);
    const uint64_t at_cancel = disc_digest_file_reads();
    replay_identity_follow_disc("SLES-00002", missing.c_str());
    replay_digest_thread_join();
    EXPECT_LE(disc_digest_file_reads() - at_cancel, 1u);
    EXPECT_STREQ(replay_identity_mounted_serial(), "SLES-00002");
    disc_digest_cache_cancel(0);
    EXPECT_EQ(disc_digest(), "cannot read the disc image") << "the new disc is the one set";

    // follow_disc itself stops a running hash, which then leaves no line and no digest.
    set_product("SLES-00001", big.string(), "/x/SCPH1001.BIN");
    before = disc_digest_file_reads();
    replay_digest_prefetch_start();
    ASSERT_TRUE(wait_for_reads(before));
    replay_identity_follow_disc("SLES-00003", small.c_str());
    // The new disc's prefetch writes its line; joining earlier would cancel it.
    for (int i = 0; i < 200000 && !(fs::exists(cache) && vdz_test::read_file(cache).find(small.string()) !=
                                                             std::string::npos);
         ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    replay_digest_thread_join();
    EXPECT_LT(disc_digest_file_reads() - before, 65536u);
    disc_digest_cache_cancel(0);
    ASSERT_TRUE(fs::exists(cache));
    const std::string lines = vdz_test::read_file(cache);
    EXPECT_EQ(lines.find(big.string()), std::string::npos);
    EXPECT_NE(lines.find(small.string()), std::string::npos);

    // The same image again: the digest comes from the cache file, not a whole hash.
    const uint64_t reads = disc_digest_file_reads();
    {
        std::lock_guard<std::mutex> lock(psx::savestate::replay_identity_lock());
        replay_identity_set_disc("SLES-00003", small.c_str());
    }
    EXPECT_EQ(disc_digest(), route_test::hashlib_file_sha256(small.string()));
    EXPECT_EQ(disc_digest_file_reads(), reads);
}

} // namespace
