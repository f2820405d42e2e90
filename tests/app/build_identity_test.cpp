// The build identity comes from the commit and the build type only: the same inputs give
// the same 64 digits, with or without git.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// Runs the CMake script, which writes a C++ source, and takes the first quoted run of 64 lowercase
// hex digits from it. The result is empty when there is none, which the callers' size check
// catches. Each call for the same dir writes the same output file again.
std::string identity(const vdz_test::TempDir& dir, const std::string& source_dir, const std::string& build_type,
                     const std::string& git) {
    const std::string out = (dir / "identity.cpp").string();
    auto r = vdz_test::run_child({VDZ_CMAKE, "-DSOURCE_DIR=" + source_dir, "-DOUTPUT=" + out,
                                  "-DBUILD_TYPE=" + build_type, "-DGIT_EXECUTABLE=" + git, "-P",
                                  std::string(VDZ_SOURCE_DIR) + "/cmake/BuildIdentity.cmake"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    static const std::regex digits("\"([0-9a-f]{64})\"");
    std::smatch m;
    const std::string text = vdz_test::read_file(out);
    return std::regex_search(text, m, digits) ? std::string(m[1]) : std::string();
}

TEST(BuildIdentity, FixedByCommitAndBuildType) {
    vdz_test::TempDir dir;
    const std::string checkout = VDZ_SOURCE_DIR;
    const std::string a = identity(dir, checkout, "Release", VDZ_GIT);
    ASSERT_EQ(a.size(), 64u);
    EXPECT_EQ(identity(dir, checkout, "Release", VDZ_GIT), a);
    EXPECT_NE(identity(dir, checkout, "Debug", VDZ_GIT), a);

    // No git, or a tree that is no checkout: still 64 digits, and still stable.
    const std::string no_git = identity(dir, checkout, "Release", "");
    ASSERT_EQ(no_git.size(), 64u);
    // The source folder differs from the checkout and still gives the same digits, so neither its
    // path nor its content counts once no commit is found. The temporary folder must lie outside
    // any checkout, since git also searches the parent folders.
    EXPECT_EQ(identity(dir, dir.path().string(), "Release", VDZ_GIT), no_git);
}

// The pin replays carry: the checkout's commit as git names it, 40 zeros outside one.
TEST(BuildIdentity, PinIsTheCommitOrZeros) {
    vdz_test::TempDir dir;
    auto pin = [&](const std::string& source_dir, const std::string& git) {
        const std::string out = (dir / "pin.cpp").string();
        auto r = vdz_test::run_child({VDZ_CMAKE, "-DSOURCE_DIR=" + source_dir, "-DOUTPUT=" + out,
                                      "-DBUILD_TYPE=Release", "-DGIT_EXECUTABLE=" + git, "-P",
                                      std::string(VDZ_SOURCE_DIR) + "/cmake/BuildIdentity.cmake"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        // Matches the generated function to the character, spaces included. An empty pin would
        // match as well and return "", while "(none)" means that the line itself was not found.
        static const std::regex pin_line("build_commit_pin\\(\\) \\{ return \"([^\"]*)\"; \\}");
        std::smatch m;
        const std::string text = vdz_test::read_file(out);
        return std::regex_search(text, m, pin_line) ? std::string(m[1]) : std::string("(none)");
    };
    // The expected commit comes from git directly and not through the script, so the two can be
    // compared. The test therefore needs git and a real checkout, and stops here without them.
    const auto head = vdz_test::run_child({VDZ_GIT, "-C", VDZ_SOURCE_DIR, "rev-parse", "HEAD"});
    ASSERT_EQ(head.exit_status, 0) << head.err;
    const std::string commit = head.out.substr(0, head.out.find('\n'));
    // 40 digits is the length of a SHA-1 commit name, the same length as the zeros expected below.
    ASSERT_TRUE(std::regex_match(commit, std::regex("[0-9a-f]{40}"))) << commit;
    EXPECT_EQ(pin(VDZ_SOURCE_DIR, VDZ_GIT), commit);
    EXPECT_EQ(pin(dir.path().string(), VDZ_GIT), std::string(40, '0'));
    EXPECT_EQ(pin(VDZ_SOURCE_DIR, ""), std::string(40, '0'));
}

} // namespace
