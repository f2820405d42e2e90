// The state identity digests: file and program hashes against hashlib and sha256sum, the
// configuration digest against SHA-256 of the sorted kept "NAME=VALUE" lines computed by
// hashlib, its variants, and the foreign pages of a text image against zlib's CRC-32.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "machine/seams/savestate.h"
#include "python_hashlib.h"
#include "savestate/routes/state_identity_digests.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

// SHA-256 over the given lines, sorted, each ended by a line feed.
std::string hashlib_lines(std::vector<std::string> lines) {
    return route_test::python("import hashlib,sys\n"
                              "print(hashlib.sha256(''.join(l+'\\n' for l in sorted(sys.argv[1:])).encode()).hexdigest())",
                              lines);
}

std::string current_digest() {
    char out[SOURCE_STATEIO_HEX] = "x";
    EXPECT_EQ(source_stateio_config_digest_hex(out), 1);
    return out;
}

std::string legacy_digest() {
    char out[SOURCE_STATEIO_HEX] = "x";
    return source_stateio_config_digest_legacy_hex(out) ? std::string(out) : "failed:" + std::string(out);
}

// Every PSX_ variable of the test's own environment is put aside for the case.
class ConfigDigest : public ::testing::Test {
  protected:
    app_test::ScopedEnv env;
    vdz_test::TempDir dir;
    void SetUp() override {
        std::vector<std::string> names;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "PSX_", 4) == 0) names.emplace_back(*e, std::strchr(*e, '=') - *e);
        for (const std::string& n : names) env.unset(n);
    }
};

TEST_F(ConfigDigest, IsSha256OverTheSortedKeptLines) {
    env.set("PSX_ZETA", "1");
    env.set("PSX_ALPHA", "two words");
    env.set("PSX_MID", "");
    env.set("NOT_PSX", "ignored");
    env.set("PSX_LOAD_SLOT", "3");
    env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", "/tmp/capture");
    env.set("PSX_TAS_RESUME_STATE", "/tmp/state");
    EXPECT_EQ(current_digest(), hashlib_lines({"PSX_ZETA=1", "PSX_ALPHA=two words", "PSX_MID="}));
}

TEST_F(ConfigDigest, WithNoKeptVariableIsTheDigestOfNothing) {
    EXPECT_EQ(current_digest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(ConfigDigest, IgnoresTheExcludedNamesAndTheOrderAndFollowsEveryOtherVariable) {
    env.set("PSX_B", "b");
    env.set("PSX_A", "a");
    const std::string base = current_digest();
    env.unset("PSX_A");
    env.set("PSX_A", "a"); // now after PSX_B in the environment
    EXPECT_EQ(current_digest(), base);
    env.set("PSX_LOAD_SLOT", "7");
    env.set("PSX_INPUT_ROUTE_CAPTURE_DIR", "/somewhere");
    EXPECT_EQ(current_digest(), base);
    env.set("PSX_ANYTHING_NEW", "0");
    EXPECT_NE(current_digest(), base);
}

TEST_F(ConfigDigest, AMovedReplayFileKeepsTheCurrentDigestAndChangesTheLegacyOne) {
    const auto a = dir / "a.zuridi", b = dir / "b.zuridi";
    vdz_test::write_file(a, "replay bytes");
    vdz_test::write_file(b, "replay bytes");
    env.set("PSX_REPLAY_FILE", a.string());
    const std::string current_a = current_digest(), legacy_a = legacy_digest();
    const std::string binding = "content:" + route_test::hashlib_file_sha256(a.string()) + ":12";
    EXPECT_EQ(current_a, hashlib_lines({"PSX_REPLAY_FILE=" + binding}));
    EXPECT_EQ(legacy_a, hashlib_lines({"PSX_REPLAY_FILE=" + a.string()}));
    env.set("PSX_REPLAY_FILE", b.string());
    EXPECT_EQ(current_digest(), current_a);
    EXPECT_NE(legacy_digest(), legacy_a);

    int variant = -1;
    EXPECT_EQ(source_stateio_config_digest_accepts(current_a.c_str(), &variant), 1);
    EXPECT_EQ(variant, 0);
    const std::string legacy_b = legacy_digest();
    EXPECT_EQ(source_stateio_config_digest_accepts(legacy_b.c_str(), &variant), 1);
    EXPECT_EQ(variant, 1);
    EXPECT_EQ(source_stateio_config_digest_accepts(std::string(64, '0').c_str(), &variant), 0);
}

TEST_F(ConfigDigest, TheLegacyClockNeedsTheTapesExactLowerCaseDigest) {
    const auto tape = dir / "clock.tape";
    vdz_test::write_file(tape, "tape");
    const std::string sha = route_test::hashlib_file_sha256(tape.string());
    env.set("PSX_CD_SOURCE_CLOCK_TAPE", tape.string());
    env.set("PSX_TAS_RESUME_LEGACY_CLOCK_PATH", "/recorded/clock.tape");
    env.set("PSX_TAS_RESUME_LEGACY_CLOCK_SHA256", sha);
    EXPECT_EQ(legacy_digest(), hashlib_lines({"PSX_CD_SOURCE_CLOCK_TAPE=/recorded/clock.tape"}));
    std::string upper = sha;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    env.set("PSX_TAS_RESUME_LEGACY_CLOCK_SHA256", upper);
    EXPECT_EQ(legacy_digest(), "failed:");
}

TEST_F(ConfigDigest, TheSpuKeyoffVariantDropsTheModelOnlyForACompatibleResume) {
    env.set("PSX_SPU_KEYOFF_MODEL", "octoshock-1.11.9");
    env.set("PSX_OTHER", "x");
    char out[SOURCE_STATEIO_HEX] = "x";
    EXPECT_EQ(source_stateio_config_digest_spu_keyoff_legacy_hex(out, 0), 0);
    EXPECT_STREQ(out, "");
    env.set("PSX_TAS_RESUME_SPU_KEYOFF_FROM", "unversioned");
    env.set("PSX_TAS_RESUME_COMPATIBLE_BUILD", "1");
    env.set("PSX_TAS_RESUME_STATE", "/s.state");
    ASSERT_EQ(source_stateio_config_digest_spu_keyoff_legacy_hex(out, 0), 1);
    EXPECT_EQ(std::string(out), hashlib_lines({"PSX_OTHER=x"}));
    int variant = -1;
    EXPECT_EQ(source_stateio_config_digest_accepts(out, &variant), 1);
    EXPECT_EQ(variant, 2);
}

TEST(StateFileHashes, FileAndProgramHashesMatchHashlibAndSha256sum) {
    vdz_test::TempDir dir;
    const auto f = dir / "f.bin";
    vdz_test::write_file(f, std::string(200000, 'q'));
    char out[SOURCE_STATEIO_HEX] = "x";
    ASSERT_EQ(source_stateio_file_sha256(f.c_str(), out), 1);
    EXPECT_EQ(std::string(out), route_test::hashlib_file_sha256(f.string()));
    EXPECT_EQ(source_stateio_file_sha256((dir / "missing").c_str(), out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(source_stateio_file_sha256("", out), 0);

    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const vdz_test::ChildResult sum = vdz_test::run_child({"sha256sum", self});
    ASSERT_EQ(sum.exit_status, 0) << sum.err;
    ASSERT_EQ(source_stateio_exe_sha256(out), 1);
    EXPECT_EQ(std::string(out), sum.out.substr(0, 64));
}

TEST(StateFileHashes, TheRouteHashIsTheRouteFilesAndIsKeptOnceTaken) {
    vdz_test::TempDir dir;
    app_test::ScopedEnv env;
    char out[SOURCE_STATEIO_HEX] = "x";
    env.set("PSX_INPUT_ROUTE_FILE", (dir / "missing.route").string());
    EXPECT_EQ(source_stateio_route_sha256(out), 0);
    const auto route = dir / "r.route";
    vdz_test::write_file(route, "route bytes");
    env.set("PSX_INPUT_ROUTE_FILE", route.string());
    ASSERT_EQ(source_stateio_route_sha256(out), 1);
    const std::string first = out;
    EXPECT_EQ(first, route_test::hashlib_file_sha256(route.string()));
    vdz_test::write_file(route, "other bytes");
    ASSERT_EQ(source_stateio_route_sha256(out), 1);
    EXPECT_EQ(std::string(out), first);
}

TEST(StateFileHashes, TheContentBindingNamesDigestAndSize) {
    vdz_test::TempDir dir;
    const auto f = dir / "tape";
    vdz_test::write_file(f, "12345");
    char text[128];
    ASSERT_EQ(source_stateio_content_binding(f.c_str(), text, sizeof text), 1);
    const std::string want = "content:" + route_test::hashlib_file_sha256(f.string()) + ":5";
    EXPECT_EQ(std::string(text), want);
    EXPECT_EQ(source_stateio_content_binding(f.c_str(), text, want.size()), 0) << "no room for the NUL";
    EXPECT_EQ(source_stateio_content_binding("", text, sizeof text), 0);
    EXPECT_EQ(source_stateio_content_binding(std::string(1024, 'a').c_str(), text, sizeof text), 0);
}

// Foreign pages of a text image: 32 pages a bitmap word, page = address / 4096.
struct TextImage {
    static constexpr uint32_t kBase = 0x10000; // page 16: word 0, bit 16
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> checksums; // zlib's crc32 of each piece up to a page boundary
    uint32_t bitmap[4] = {};
    uint32_t first = 0xDEAD;
    explicit TextImage(uint32_t size) : bytes(size) {
        for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + 3);
        for (uint32_t at = 0; at < size; at += 4096) {
            const uint32_t len = std::min<uint32_t>(4096, size - at);
            checksums.push_back(uint32_t(::crc32(0, bytes.data() + at, len)));
        }
    }
    uint32_t run(uint32_t image_addr, uint32_t image_len, uint32_t table_len) {
        return psx_text_source_mismatch(bytes.data(), image_addr, image_len, checksums.data(),
                                        uint32_t(checksums.size()), kBase, table_len, bitmap, 4, &first);
    }
};

TEST(TextSourcePages, AMatchingImageHasNoForeignPage) {
    TextImage t(3 * 4096 + 100);
    EXPECT_EQ(t.run(TextImage::kBase, 3 * 4096 + 100, 3 * 4096 + 100), 0u);
    EXPECT_EQ(t.bitmap[0], 0u);
    EXPECT_EQ(t.first, 0u);
}

TEST(TextSourcePages, AnImageOneByteOffTheTableMarksEveryPageItTouches) {
    TextImage t(2 * 4096);
    // [0x10001, 0x12001) touches pages 16, 17 and 18.
    EXPECT_EQ(t.run(TextImage::kBase + 1, 2 * 4096, 2 * 4096), 3u);
    EXPECT_EQ(t.bitmap[0], 0x7u << 16);
    EXPECT_EQ(t.first, 0x10000u);
    // Marked pages are not counted again.
    EXPECT_EQ(t.run(TextImage::kBase + 1, 2 * 4096, 2 * 4096), 0u);
}

TEST(TextSourcePages, ALastPartialPagePastTheImageIsForeignAndAChangedByteMarksItsPage) {
    TextImage t(2 * 4096 + 10);
    // The table covers the partial third page, the image stops before its end.
    EXPECT_EQ(t.run(TextImage::kBase, 2 * 4096 + 5, 2 * 4096 + 10), 1u);
    EXPECT_EQ(t.bitmap[0], 1u << 18);
    EXPECT_EQ(t.first, 0x12000u);
    TextImage u(2 * 4096);
    u.bytes[4096 + 9] ^= 1;
    EXPECT_EQ(u.run(TextImage::kBase, 2 * 4096, 2 * 4096), 1u);
    EXPECT_EQ(u.bitmap[0], 1u << 17);
}

TEST(TextSourcePages, NullOrZeroArgumentsMarkNothing) {
    TextImage t(4096);
    uint32_t first = 5;
    EXPECT_EQ(psx_text_source_mismatch(nullptr, 0x10001, 4096, t.checksums.data(), 1, 0x10000, 4096, t.bitmap, 4,
                                       &first),
              0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(psx_text_source_mismatch(t.bytes.data(), 0x10001, 4096, t.checksums.data(), 1, 0x10000, 0, t.bitmap, 4,
                                       &first),
              0u);
    EXPECT_EQ(t.bitmap[0], 0u);
    // A page whose bitmap word lies beyond the bitmap is never marked.
    EXPECT_EQ(psx_text_source_mismatch(t.bytes.data(), 0x80001, 4096, t.checksums.data(), 1, 0x80000, 4096, t.bitmap,
                                       4, &first),
              0u);
}

} // namespace
