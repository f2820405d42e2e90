// Derived discs: built once per plan by the decoder (a scripted one here, and Debian's
// xdelta3 when the build found it), cached by size, never leaving a temporary file.
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "runtime_fixture.h"
#include "support/child_process.h"

namespace {

using namespace modrt_test;

std::vector<fs::path> temporaries(const fs::path& cache) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cache, ec))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) out.push_back(e.path());
    return out;
}

// The runtime over a disc, a patch of the scripted decoder's kind, and the decoder's log.
struct DerivedFixture : RuntimeFixture {
    fs::path patch = dir / "d.patch";
    fs::path log = dir / "decoder.log";
    fs::path pidfile = dir / "decoder.pid";
    Bytes target;

    DerivedFixture() {
        setenv("VAVADADIZ_XDELTA3", VDZ_FAKE_XDELTA3, 1);
        setenv("FAKE_XDELTA3_LOG", log.c_str(), 1);
        setenv("FAKE_XDELTA3_PIDFILE", pidfile.c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "cache-home").c_str(), 1);
        target = disc_bytes;
        target[100] = 0x41;
        target[101] = 0x42;
        target[102] = 0x43;
    }

    // The "dd" package whose patch says `text`; it expects `size` bytes hashing to `sha`.
    void use_patch(const std::string& text, uint64_t size, const std::string& sha) {
        vdz_test::write_file(patch, text);
        add(derived_disc_package("dd", patch, size, sha));
        enable("dd");
    }
    void use_good_patch() { use_patch("edit 100 414243\n", target.size(), sha256_hex(target)); }

    fs::path cache() { return mods / "cache"; }
    size_t decoder_runs() { return fs::exists(log) ? vdz_test::read_lines(log).size() : 0; }
};

TEST(DerivedDisc, FirstCommitBuildsItSecondReusesIt) {
    DerivedFixture f;
    f.use_good_patch();
    std::string error;
    testing::internal::CaptureStdout();
    const bool ok = f.commit(error);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << error;
    const fs::path cached = f.cache() / (mod_runtime_fingerprint() + ".bin");
    EXPECT_NE(out.find("vavadadiz: building derived disc for dd...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("vavadadiz: cached derived disc " + cached.string() + "\n"), std::string::npos) << out;
    EXPECT_EQ(mod_runtime_effective_disc_path(), cached);
    EXPECT_EQ(sha256_hex(vdz_test::read_bytes(cached)), sha256_hex(f.target));
    ASSERT_EQ(f.decoder_runs(), 1u);
    const fs::path temp = f.cache() / (mod_runtime_fingerprint() + ".tmp." + std::to_string(getpid()));
    EXPECT_EQ(vdz_test::read_lines(f.log)[0],
              "-f -n -d -s " + f.disc.string() + " " + f.patch.string() + " " + temp.string());
    EXPECT_TRUE(temporaries(f.cache()).empty());

    testing::internal::CaptureStdout();
    EXPECT_TRUE(f.commit(error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("building derived disc"), std::string::npos);
    EXPECT_EQ(f.decoder_runs(), 1u) << "the cached disc of the right size is used as it is";
    EXPECT_EQ(mod_runtime_effective_disc_path(), cached);
}

// A cached disc is used only while the stamp written when it was built still describes it:
// a byte changed in place (same size, same time), a stamp lost, or a stamp of another
// decoder each make the next commit build it again, and the cache then holds the target.
TEST(DerivedDisc, ACachedDiscThatIsNotWhatItsPlanMadeIsRebuilt) {
    struct Case {
        const char* name;
        std::function<void(DerivedFixture&, const fs::path&)> spoil;
    } cases[] = {
        {"a byte changed in place",
         [](DerivedFixture&, const fs::path& cached) {
             const auto when = fs::last_write_time(cached);
             Bytes bytes = vdz_test::read_bytes(cached);
             bytes[101] ^= 0x01;
             vdz_test::write_bytes(cached, bytes);
             fs::last_write_time(cached, when);
         }},
        {"stamp missing (a cache from an older build)",
         [](DerivedFixture&, const fs::path& cached) { fs::remove(fs::path(cached.string() + ".stamp")); }},
        {"made by another decoder",
         [](DerivedFixture& f, const fs::path&) {
             const fs::path other = f.dir / "other-xdelta3";
             fs::copy_file(VDZ_FAKE_XDELTA3, other);
             std::ofstream(other, std::ios::app) << "another build";
             fs::permissions(other, fs::perms::owner_all);
             setenv("VAVADADIZ_XDELTA3", other.c_str(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DerivedFixture f;
        f.use_good_patch();
        std::string error;
        ASSERT_TRUE(f.commit(error)) << error;
        const fs::path cached = f.cache() / (mod_runtime_fingerprint() + ".bin");
        ASSERT_TRUE(fs::exists(fs::path(cached.string() + ".stamp")));
        c.spoil(f, cached);
        ASSERT_EQ(fs::file_size(cached), f.target.size());
        testing::internal::CaptureStdout();
        EXPECT_TRUE(f.commit(error)) << error;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("vavadadiz: cached derived disc " + cached.string() +
                           " is not the one this plan made; building it again\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(f.decoder_runs(), 2u);
        EXPECT_EQ(sha256_hex(vdz_test::read_bytes(cached)), sha256_hex(f.target));
        EXPECT_EQ(mod_runtime_effective_disc_path(), cached);
        EXPECT_TRUE(temporaries(f.cache()).empty());
        // Built again, the disc is trusted again.
        EXPECT_TRUE(f.commit(error)) << error;
        EXPECT_EQ(f.decoder_runs(), 2u);
    }
}

TEST(DerivedDisc, EmptyDecoderSwitchUsesTheDecoderBesideTheModsFolder) {
    DerivedFixture f;
    f.use_good_patch();
    setenv("VAVADADIZ_XDELTA3", "", 1);
    fs::copy_file(VDZ_FAKE_XDELTA3, f.dir / "xdelta3");
    std::string error;
    EXPECT_TRUE(f.commit(error)) << error;
    EXPECT_EQ(f.decoder_runs(), 1u);
}

struct FailureCase {
    const char* name;
    std::string patch;
    int64_t size_delta;
    bool wrong_sha;
    const char* decoder; // null: the scripted one
    std::string error;   // "$" stands for the decoder path
};

TEST(DerivedDisc, FailuresLeaveNoTemporaryAndKeepThePlan) {
    const std::string missing = "/nonexistent/xdelta3";
    const FailureCase cases[] = {
        {"decoder exits 1", "exit 1\n", 0, false, nullptr, "trusted xdelta3 decoder failed"},
        {"decoder exits 127", "exit 127\n", 0, false, nullptr, "trusted xdelta3 decoder failed"},
        {"output of another size", "edit 100 414243\n", 1, false, nullptr, "dd: derived disc has the wrong output size"},
        {"output of other bytes", "edit 100 414243\n", 0, true, nullptr, "dd: derived disc checksum failed"},
        {"decoder missing", "edit 100 414243\n", 0, false, "/nonexistent/xdelta3",
         "this mod needs the trusted xdelta3 decoder, but it is missing: /nonexistent/xdelta3"},
        {"decoder is a folder", "edit 100 414243\n", 0, false, "/tmp",
         "this mod needs the trusted xdelta3 decoder, but it is missing: /tmp"},
    };
    for (const FailureCase& c : cases) {
        DerivedFixture f;
        ModPackage plain = package("plain");
        f.add(plain);
        std::string error;
        ASSERT_TRUE(f.commit(error)) << error;
        const std::string earlier = mod_runtime_fingerprint();
        ASSERT_FALSE(earlier.empty());

        if (c.decoder) setenv("VAVADADIZ_XDELTA3", c.decoder, 1);
        f.use_patch(c.patch, f.target.size() + c.size_delta, sha256_hex(c.wrong_sha ? f.disc_bytes : f.target));
        EXPECT_FALSE(f.commit(error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(temporaries(f.cache()).empty()) << c.name;
        EXPECT_EQ(mod_runtime_fingerprint(), earlier) << c.name;
        EXPECT_TRUE(mod_runtime_effective_disc_path().empty()) << c.name;
        EXPECT_TRUE(f.rt().plan_committed) << c.name;
    }
}

TEST(DerivedDisc, ChangedPatchFileIsRefusedBeforeDecoding) {
    DerivedFixture f;
    f.use_good_patch();
    vdz_test::write_file(f.patch, "edit 100 41424344\n");
    std::string error;
    EXPECT_FALSE(f.commit(error));
    EXPECT_EQ(error, "dd: derived-disc patch checksum failed");
    EXPECT_EQ(f.decoder_runs(), 0u);
}

// Without a stock disc there is nothing to decode from: a message, not an empty error.
TEST(DerivedDisc, NoStockDiscIsNamedAsTheReason) {
    DerivedFixture f;
    f.use_good_patch();
    std::string error;
    EXPECT_FALSE(mod_runtime_commit("", error, true));
    EXPECT_EQ(error, "this mod's derived disc needs the stock disc image");
    EXPECT_EQ(f.decoder_runs(), 0u);
}

pid_t read_pid(const fs::path& pidfile) {
    std::ifstream in(pidfile);
    pid_t pid = -1;
    in >> pid;
    return pid;
}

bool gone(pid_t pid) { return pid > 0 && kill(pid, 0) == -1 && errno == ESRCH; }

// The launcher's cancel while the decoder runs: the child is killed and reaped.
TEST(DerivedDisc, CancelMidDecodeKillsTheDecoder) {
    DerivedFixture f;
    f.use_patch("hang\n", f.target.size(), sha256_hex(f.target));
    std::string error;
    const bool ok = mod_runtime_prepare_for_launcher(f.disc.string(), &error, [&](float, const std::string&) {
        return !fs::exists(f.pidfile);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Preparation canceled.");
    EXPECT_TRUE(gone(read_pid(f.pidfile))) << "killed and reaped";
    EXPECT_TRUE(temporaries(f.cache()).empty());
    EXPECT_TRUE(mod_runtime_effective_disc_path().empty());
}

// A decoder that never ends is killed when its bound passes (a clock of the test's own): a
// minute, and a second more per whole 16 MiB of output.
TEST(DerivedDisc, HungDecoderIsKilledAtTheBound) {
    constexpr uint64_t kMiB = uint64_t(1) << 20;
    const struct {
        uint64_t output_size;
        uint64_t bound_ms;
    } cases[] = {{0, 60'000}, {16 * kMiB - 1, 60'000}, {160 * kMiB, 70'000}, {176 * kMiB - 1, 70'000}};
    for (const auto& c : cases) {
        DerivedFixture f;
        const uint64_t size = c.output_size ? c.output_size : f.target.size();
        SCOPED_TRACE("output of " + std::to_string(size) + " bytes");
        f.use_patch("hang\n", size, sha256_hex(f.target));
        DecoderWait& wait = mod_runtime_decoder_wait();
        const DecoderWait saved = wait;
        std::vector<uint64_t> readings;
        uint64_t now = 0;
        wait.now_ms = [&] {
            if (fs::exists(f.pidfile)) now += 1000; // time runs once the child is up
            readings.push_back(now);
            return now;
        };
        wait.pause = [] {};
        std::string error;
        EXPECT_FALSE(f.commit(error));
        wait = saved;
        EXPECT_EQ(error, "trusted xdelta3 decoder failed");
        ASSERT_FALSE(readings.empty());
        EXPECT_EQ(readings.back() - readings.front(), c.bound_ms);
        EXPECT_TRUE(gone(read_pid(f.pidfile))) << "killed and reaped";
        EXPECT_TRUE(temporaries(f.cache()).empty());
    }
}

// A decoder that is there but cannot be run is a decoder that failed, as the child whose
// exec failed would say.
TEST(DerivedDisc, ADecoderThatCannotBeRunFailed) {
    DerivedFixture f;
    f.use_good_patch();
    const fs::path plain = f.dir / "xdelta3-not-executable";
    fs::copy_file(VDZ_FAKE_XDELTA3, plain);
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    setenv("VAVADADIZ_XDELTA3", plain.c_str(), 1);
    std::string error;
    EXPECT_FALSE(f.commit(error));
    EXPECT_EQ(error, "trusted xdelta3 decoder failed");
    EXPECT_TRUE(temporaries(f.cache()).empty());
}

// A descriptor this process holds open without close-on-exec (as a library might leave
// one) is not the decoder's: it starts with stdin, stdout and stderr only.
TEST(DerivedDisc, TheDecoderInheritsNoDescriptorBeyondTheStandardThree) {
    DerivedFixture f;
    f.use_good_patch();
    const fs::path fds = f.dir / "decoder.fds";
    setenv("FAKE_XDELTA3_FDS", fds.c_str(), 1);
    vdz_test::write_file(f.dir / "held.txt", "held");
    const int held = ::open((f.dir / "held.txt").c_str(), O_RDONLY);
    int pipe_ends[2];
    ASSERT_GE(held, 3);
    ASSERT_EQ(::pipe(pipe_ends), 0);
    std::string error;
    const bool committed = f.commit(error);
    unsetenv("FAKE_XDELTA3_FDS");
    ::close(held);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ASSERT_TRUE(committed) << error;
    std::vector<std::string> listed = vdz_test::read_lines(fds);
    std::sort(listed.begin(), listed.end());
    EXPECT_FALSE(listed.empty());
    for (const std::string& fd : listed) EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2") << "inherited fd " << fd;
}

// A wrapper script that starts the real decoder and waits for it: at the bound both the
// wrapper and the decoder it started are gone. The test process adopts orphans, so the
// decoder's end is seen by waiting for it.
TEST(DerivedDisc, AHungWrapperAndTheDecoderItStartedAreEndedTogether) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    DerivedFixture f;
    const fs::path wrapper_pid = f.dir / "wrapper.pid";
    const fs::path wrapper = f.dir / "xdelta3-wrapper";
    vdz_test::write_file(wrapper, "#!/bin/sh\necho $$ > " + wrapper_pid.string() + "\n" + VDZ_FAKE_XDELTA3 +
                                      " \"$@\" &\nwait\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    setenv("VAVADADIZ_XDELTA3", wrapper.c_str(), 1);
    f.use_patch("hang\n", f.target.size(), sha256_hex(f.target));
    DecoderWait& wait = mod_runtime_decoder_wait();
    const DecoderWait saved = wait;
    uint64_t now = 0;
    wait.now_ms = [&] {
        if (fs::exists(f.pidfile)) now += 1000; // time runs once the decoder is up
        return now;
    };
    wait.pause = [] {};
    std::string error;
    EXPECT_FALSE(f.commit(error));
    wait = saved;
    EXPECT_EQ(error, "trusted xdelta3 decoder failed");
    EXPECT_TRUE(gone(read_pid(wrapper_pid))) << "the wrapper was killed and reaped";
    const pid_t decoder = read_pid(f.pidfile);
    ASSERT_GT(decoder, 0);
    // Orphaned by the wrapper, the decoder is ours to reap; a decoder still running would hold this.
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = waitpid(decoder, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    ASSERT_EQ(reaped, decoder);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(temporaries(f.cache()).empty());
}

#ifdef VDZ_XDELTA3_PROGRAM
// A patch from Debian's xdelta3 encoder, decoded by the same program as the build installs it.
TEST(DerivedDisc, XdeltaPatchBuildsTheTargetImage) {
    DerivedFixture f;
    const fs::path target = f.dir / "target.bin";
    vdz_test::write_bytes(target, f.target);
    const vdz_test::ChildResult made = vdz_test::run_child(
        {VDZ_XDELTA3_PROGRAM, "-e", "-f", "-s", f.disc.string(), target.string(), f.patch.string()});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    f.add(derived_disc_package("dd", f.patch, f.target.size(), sha256_hex(f.target)));
    f.enable("dd");
    setenv("VAVADADIZ_XDELTA3", VDZ_XDELTA3_PROGRAM, 1);
    std::string error;
    ASSERT_TRUE(f.commit(error)) << error;
    const vdz_test::ChildResult sum =
        vdz_test::run_child({"sha256sum", mod_runtime_effective_disc_path().string()});
    EXPECT_EQ(sum.out.substr(0, 64), sha256_hex(f.target));
}
#endif

} // namespace
