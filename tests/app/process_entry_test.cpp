// The program's opening as a separate process: banner, identity and the plugin audit.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// Runs the program as a child process with chosen arguments and checks its exit status, standard
// output and standard error. The tests start it through run, which puts the program's path ahead
// of the arguments and adds the environment settings; identity_of then takes the identity out of
// the error text. The tests share nothing but constants, so they need no order among themselves.
const std::string kProgram = VDZ_PROGRAM;

vdz_test::ChildResult run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    return vdz_test::run_child(argv, {"VAVADADIZ_NO_FORWARD=1", "PSX_HEADLESS=1", "PSX_EXIT_AFTER_MS=1"});
}

// Gives the 64 hex digits, or an empty string when the text does not open with both banner lines.
std::string identity_of(const std::string& err) {
    static const std::regex banner(
        "^vavadadiz: main\\(\\) entered\n"
        "vavadadiz: execution=ENHANCED identity=([0-9a-f]{64})\n");
    std::smatch m;
    // match_continuous accepts a match only from the first character, so anything printed ahead of
    // the banner gives an empty result.
    if (!std::regex_search(err, m, banner, std::regex_constants::match_continuous)) return {};
    return m[1];
}

TEST(ProcessEntry, BannerCarriesAStableIdentity) {
    auto first = run({"--audit-mod-plugins"});
    auto second = run({"--audit-mod-plugins"});
    const std::string id = identity_of(first.err);
    // Two missing banners would give two equal empty strings, so the first identity must be
    // present before the comparison means anything.
    ASSERT_FALSE(id.empty()) << first.err;
    EXPECT_EQ(identity_of(second.err), id);
}

TEST(ProcessEntry, AuditWithoutFoldersFails) {
    auto r = run({"--audit-mod-plugins"});
    EXPECT_EQ(r.exit_status, 1);
    // The program's eleven built-in plugins are registered whatever the folders.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "mod plugin audit: 0 manifest(s), 0 declared id(s), 11 registered id(s)\n");
    EXPECT_NE(r.out.find("  UNDECLARED (can never run): psx.8mb-ram\n"), std::string::npos) << r.out;
    // The summary line has the same prefix as the verdict. rfind takes the last one, and comparing
    // through to the end shows that nothing is printed after the verdict.
    EXPECT_EQ(r.out.substr(r.out.rfind("mod plugin audit: ")), "mod plugin audit: FAIL\n");
}

TEST(ProcessEntry, AuditTakesFoldersUpToTheNextOption) {
    // The audit ends the process before the options behind it are read.
    vdz_test::TempDir empty;
    const std::string bundled = (std::filesystem::path(VDZ_BINARY_DIR) / "mods" / "bundled").string();
    auto r = run({"--audit-mod-plugins", empty.path().string(), bundled, "--bios", "/no/such/bios.bin"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.out.substr(r.out.rfind("mod plugin audit: ")), "mod plugin audit: PASS\n");

    // Options ahead of the audit are accepted too. Only a double dash ends the folder list, so
    // "-x" is tried as a folder.
    r = run({"--renderer", "vulkan", "--audit-mod-plugins", "/no/such/package", "-x"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("  manifest error: /no/such/package"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  manifest error: -x"), std::string::npos) << "a single dash is a folder";
}

TEST(ProcessEntry, OrdinaryRunStartsWithTheBanner) {
    // "a" is the value of --bios, which leaves "b" without an option.
    auto r = run({"--bios", "a", "b"});
    EXPECT_FALSE(identity_of(r.err).empty()) << r.err;
    EXPECT_NE(r.err.find("vavadadiz: ignoring unexpected positional argument after BIOS selection: b\n"),
              std::string::npos)
        << r.err;
}

} // namespace
