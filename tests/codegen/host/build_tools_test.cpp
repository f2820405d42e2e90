// Build-tool checks, the portable toolchain, BIOS adoption and the file digest.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codegen/bios/known_bios.h"
#include "codegen/host/bios_adoption.h"
#include "codegen/host/build_tools.h"
#include "codegen/host/file_digest.h"
#include "driver_fixture.h"
#include "support/child_process.h"

namespace {

using namespace host_test;
using namespace codegen_host;

// Returns the lines that end in a newline; text after the last newline is dropped, and an empty
// line stays as an empty string. "a\nb\n" gives two entries, "a\nb" gives one. The fake compilers
// below log with printf '%s\n', so every argument they receive ends in a newline and the entry
// count equals the argument count.
std::vector<std::string> lines_of(const fs::path& p) {
    std::vector<std::string> out;
    std::string text = vdz_test::read_file(p), line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return out;
}

// Each row changes one thing in the standard fake tool set and asks for the overall verdict.
// Python and the C++ compiler have accepted substitutes (python, clang++), while cc has none.
TEST(BuildTools, SystemToolCheckNeedsEveryTool) {
    struct Case {
        // Doubles as the failure label, since the rows share one assertion.
        const char* name;
        std::vector<std::string> remove;
        std::vector<std::pair<std::string, std::string>> add;
        bool ready;
    } cases[] = {
        {"all present", {}, {}, true},
        {"no cmake", {"cmake"}, {}, false},
        {"cmake broken", {}, {{"cmake", "exit 1"}}, false},
        {"no ninja", {"ninja"}, {}, false},
        {"python instead of python3", {"python3"}, {{"python", "exit 0"}}, true},
        {"no python", {"python3"}, {}, false},
        {"clang++ instead of c++", {"c++"}, {{"clang++", "exit 0"}}, true},
        {"no c++ compiler", {"c++"}, {}, false},
        // The probe needs the system cc itself; gcc alone does not build it.
        {"gcc without cc", {"cc"}, {{"gcc", "exit 0"}}, false},
        {"cc cannot build the probe", {}, {{"cc", "case \"$*\" in *\" -o \"*) exit 1;; esac\nexit 0"}}, false},
    };
    // A fresh HostRun per row rebuilds the tool folder and resets the host state, so one row's
    // removals cannot leak into the next. In the last row the fake cc fails when its arguments
    // contain " -o " and succeeds otherwise, so a check that merely started cc would wrongly pass.
    for (const Case& c : cases) {
        HostRun run;
        for (const std::string& name : c.remove) run.tools.remove(name);
        for (const auto& [name, body] : c.add) run.tools.add(name, body);
        EXPECT_EQ(host_system_toolchain_ready(), c.ready) << c.name;
    }
}

// The fake cc records what it was called with, which shows where the source and the output were
// placed. The folder itself is gone by the time the call returns, so the log is the evidence left
// to inspect.
TEST(BuildTools, CompilerProbeBuildsInAPrivateFolderAndCleansUp) {
    HostRun run;
    const fs::path log = run.project.temp() / "cc.log";
    run.env.set("FAKE_CC_LOG", log.string());
    // The script exits with 3 unless its first argument is an existing file, so the source must be
    // on disk before the compiler starts. The log goes outside the private folder and therefore
    // survives the cleanup.
    run.tools.add("cc", "[ -f \"$1\" ] || exit 3\nprintf '%s\\n' \"$@\" > \"$FAKE_CC_LOG\"\nexit 0");
    EXPECT_TRUE(host_system_compiler_ready());
    auto args = lines_of(log);
    // Source, "-o" and output. ASSERT stops the test here, because the indexing below would run
    // past a shorter list.
    ASSERT_EQ(args.size(), 3u);
    const fs::path src = args[0];
    EXPECT_EQ(src.filename(), "probe.c");
    // HostRun points TMPDIR at the project's temp folder, so the source sits exactly one folder
    // below it.
    EXPECT_EQ(src.parent_path().parent_path(), run.project.temp());
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the folder name is left open.
    EXPECT_EQ(src.parent_path().filename().string().rfind("vavadadiz-probe-", 0), 0u);
    EXPECT_EQ(args[1], "-o");
    EXPECT_EQ(fs::path(args[2]).parent_path(), src.parent_path());
    // Success must also remove the folder, so no entry with the prefix may remain.
    for (const auto& e : fs::directory_iterator(run.project.temp()))
        EXPECT_EQ(e.path().filename().string().find("vavadadiz-probe-"), std::string::npos) << e.path();
    EXPECT_STREQ(host_toolchain_repair_note(), nullptr);

    // The host state is not reset between the two checks, so the earlier success must not be
    // reused once cc has gone. The failure also has to supply the note that was null a moment ago.
    run.tools.remove("cc");
    EXPECT_FALSE(host_system_compiler_ready());
    EXPECT_STREQ(host_toolchain_repair_note(),
                 "A C compiler is required to build the game. Install your distribution's build tools (on Debian: sudo "
                 "apt install build-essential), then reopen this app.");
}

// A portable toolchain folder: root/bin/cmake and the version file.
fs::path make_toolchain(const fs::path& root, const char* version_json) {
    // This cmake does nothing but exit with 0, which is enough for a check that runs it and looks
    // at the exit status.
    write_executable(root / "bin/cmake", "#!/bin/sh\nexit 0\n");
    // A null version leaves the file out altogether, which the gate treats differently from a file
    // with an empty version only when the gate is switched off.
    if (version_json) vdz_test::write_file(root / "bramcor-toolchain.json", version_json);
    return root;
}

// With no minimum set, 1.0.13 fails and 1.0.14 passes, and an empty minimum acts like an unset
// one. Parts compare as numbers, so 1.1 beats 1.0.14, and a leading "v" is ignored. A missing part
// ranks below a zero: 1.0 fails against 1.0.0, while 1.0.0 passes against 1.0. The values off,
// NONE and 0 disable the gate, even without a version file.
TEST(BuildTools, PortableToolchainVersionGate) {
    struct Case {
        const char* version_json;
        const char* minimum; // null: unset
        bool ready;
    } cases[] = {
        {R"({"version": "1.0.13"})", nullptr, false},
        {R"({"name": "tc", "version": "1.0.14"})", nullptr, true},
        {R"({"version" : "1.1"})", nullptr, true},
        {R"({"version":"v1.0.20"})", nullptr, true},
        {R"({"version": "1.0.13"})", "", false},
        {R"({"version": "1.0"})", "1.0.0", false},
        {R"({"version": "1.0.0"})", "1.0", true},
        {R"({"version": ""})", nullptr, false},
        {nullptr, nullptr, false},
        {nullptr, "off", true},
        {nullptr, "NONE", true},
        {nullptr, "0", true},
    };
    for (const Case& c : cases) {
        HostRun run;
        fs::path tc = make_toolchain(run.project.temp() / "tc", c.version_json);
        run.env.set("BRAMCOR_TOOLCHAIN_DIR", tc.string());
        // A null minimum keeps the variable unset, as HostRun left it, which is a separate case
        // from the empty string.
        if (c.minimum) run.env.set("BRAMCOR_TOOLCHAIN_MIN_VERSION", c.minimum);
        EXPECT_EQ(host_portable_cmake_ready(), c.ready)
            << (c.version_json ? c.version_json : "(no file)") << " min " << (c.minimum ? c.minimum : "(unset)");
    }
}

// A good version file is not sufficient: a cmake has to be found and has to run successfully.
TEST(BuildTools, PortableToolchainNeedsARunningCmake) {
    HostRun run;
    fs::path tc = make_toolchain(run.project.temp() / "tc", R"({"version": "1.0.14"})");
    run.env.set("BRAMCOR_TOOLCHAIN_DIR", tc.string());
    // Takes cmake off the fake PATH. The toolchain folder still holds its own bin/cmake, yet the
    // answer is expected to be no until CMAKE names it.
    run.tools.remove("cmake");
    EXPECT_FALSE(host_portable_cmake_ready());
    // CMAKE naming a file stands in for the PATH lookup.
    run.env.set("CMAKE", (tc / "bin/cmake").string());
    // Clears the host state so that nothing stored by the first check can decide the second.
    reset_host_state();
    EXPECT_TRUE(host_portable_cmake_ready());
    // Same path, but the script now fails. The file still exists and is executable, so a false
    // result proves that it is really run.
    write_executable(tc / "bin/cmake", "#!/bin/sh\nexit 1\n");
    reset_host_state();
    EXPECT_FALSE(host_portable_cmake_ready());
}

// When the toolchain brings its own clang, readiness also depends on linking a test program with
// lld. The three stages are clang without a linker, both working, and a clang that rejects the
// linker option.
TEST(BuildTools, PortableClangMustLinkWithLld) {
    HostRun run;
    // The toolchain folder name would run commands if it ever reached a shell.
    fs::path tc =
        make_toolchain(run.project.temp() / "tc $(touch pwned) `touch pwned2` \"q\"", R"({"version": "1.0.14"})");
    run.env.set("BRAMCOR_TOOLCHAIN_DIR", tc.string());
    const fs::path log = run.project.temp() / "clang.log";
    run.env.set("FAKE_CC_LOG", log.string());
    // Logs PATH first and then the arguments, one per line, so the environment handed to the
    // compiler can be checked along with its command line.
    write_executable(tc / "bin/clang", "#!/bin/sh\nprintf '%s\\n' \"$PATH\" \"$@\" > \"$FAKE_CC_LOG\"\nexit 0\n");
    EXPECT_FALSE(host_portable_cmake_ready()); // clang without ld.lld

    write_executable(tc / "bin/ld.lld", "#!/bin/sh\nexit 0\n");
    reset_host_state();
    EXPECT_TRUE(host_portable_cmake_ready());
    auto args = lines_of(log);
    // PATH plus four arguments.
    ASSERT_EQ(args.size(), 5u);
    // The toolchain's bin folder is put in front and the previous PATH follows unchanged, so the
    // bundled tools are found before the system's.
    EXPECT_EQ(args[0], (tc / "bin").string() + ":" + run.tools.dir().string());
    EXPECT_EQ(args[1], "-fuse-ld=lld");
    EXPECT_EQ(fs::path(args[2]).filename(), "probe.c");

    // Fails when -fuse-ld appears in the arguments and succeeds otherwise, so a check that dropped
    // the linker option would report this clang as ready.
    write_executable(tc / "bin/clang", "#!/bin/sh\ncase \"$*\" in *-fuse-ld*) exit 1;; esac\nexit 0\n");
    reset_host_state();
    EXPECT_FALSE(host_portable_cmake_ready());
    // The working folder is the temp folder, so a touch run by a shell would leave its file
    // somewhere under here.
    for (const auto& e : fs::recursive_directory_iterator(run.project.temp()))
        EXPECT_TRUE(e.path().filename() != "pwned" && e.path().filename() != "pwned2") << e.path();
}

// The search accepts a folder that has bin/cmake itself or in a subfolder. The result is stored in
// the host state as the bin folder, not as the toolchain's root.
TEST(BuildTools, ToolchainFolderSearch) {
    HostRun run;
    const fs::path base = run.project.temp() / "tcs";
    write_executable(base / "versioned/cmake-clang-1.0.14/bin/cmake", "#!/bin/sh\n");
    EXPECT_TRUE(resolve_toolchain_bin_under((base / "versioned").c_str()));
    EXPECT_EQ(std::string(host_state().toolchain_bin), (base / "versioned/cmake-clang-1.0.14/bin").string());

    // Folders whose names start with a dot are passed over, even when they hold a cmake.
    write_executable(base / "hidden/.cache/bin/cmake", "#!/bin/sh\n");
    reset_host_state();
    EXPECT_FALSE(resolve_toolchain_bin_under((base / "hidden").c_str()));

    // Both the folder and a child of it qualify here; the folder's own bin has to win.
    write_executable(base / "direct/bin/cmake", "#!/bin/sh\n");
    write_executable(base / "direct/other/bin/cmake", "#!/bin/sh\n");
    EXPECT_TRUE(resolve_toolchain_bin_under((base / "direct").c_str()));
    EXPECT_EQ(std::string(host_state().toolchain_bin), (base / "direct/bin").string());

    EXPECT_FALSE(resolve_toolchain_bin_under((base / "missing").c_str()));
}

// Candidates are added from the weakest to the strongest and the earlier ones stay in place, so
// each new result shows precedence rather than a lack of alternatives. The state is not reset in
// between, so a previous find must not stop a new search.
TEST(BuildTools, ToolchainFolderSearchOrder) {
    HostRun run;
    // Apply makes the project root known, which the search needs to reach the project's own
    // toolchain folder.
    run.apply();
    // Nothing anywhere.
    EXPECT_FALSE(resolve_toolchain_bin());

    // An install under HOME.
    const fs::path home_tc = run.project.temp() / "home/.local/share/vavadadiz/toolchains/cmake-clang-v1/latest";
    // HostRun sets HOME to this temp folder and unsets XDG_DATA_HOME, so the default place under
    // HOME is the one searched.
    write_executable(home_tc / "bin/cmake", "#!/bin/sh\n");
    EXPECT_TRUE(resolve_toolchain_bin());
    EXPECT_EQ(std::string(host_state().toolchain_bin), (home_tc / "bin").string());

    // The project's own toolchain folder comes before it.
    write_executable(run.project.root() / "toolchain/x/bin/cmake", "#!/bin/sh\n");
    EXPECT_TRUE(resolve_toolchain_bin());
    EXPECT_EQ(std::string(host_state().toolchain_bin), (run.project.root() / "toolchain/x/bin").string());

    // A variable comes before that.
    const fs::path env_tc = run.project.temp() / "env-tc";
    write_executable(env_tc / "bin/cmake", "#!/bin/sh\n");
    run.env.set("TOOLCHAIN_DIR", env_tc.string());
    EXPECT_TRUE(resolve_toolchain_bin());
    EXPECT_EQ(std::string(host_state().toolchain_bin), (env_tc / "bin").string());
}

// A 512 KB image with the given CRC-32: the last four bytes are solved backwards through
// the reflected CRC table, and zlib confirms the result.
std::string image_with_crc(uint32_t target, size_t size = 524288) {
    // Standard byte table for the reflected CRC-32 polynomial, the same CRC that zlib computes, so
    // its entries can be used to step zlib's register by hand.
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    std::string image(size, '\0');
    // The i >> 9 term shifts the pattern in each 512-byte block: byte 0 is 0 and byte 512 is 1.
    // With i * 7 alone the data would repeat every 256 bytes.
    for (size_t i = 0; i < size; ++i) image[i] = (char)(i * 7 + (i >> 9));
    // The size must be at least 4, since the last four bytes are reserved for the correction.
    const size_t head = size - 4;
    // zlib returns the register inverted, so inverting again recovers the raw value after the
    // first size - 4 bytes. The target is inverted for the same reason.
    uint32_t reg = ~(uint32_t)crc32(0, reinterpret_cast<const Bytef*>(image.data()), (uInt)head);
    uint32_t back = ~target;
    uint8_t index[4];
    // A forward step is reg = (reg >> 8) ^ table[index]. The shift clears the top byte, so the top
    // byte of the result comes from the table entry alone, and no two entries share one. That
    // identifies the index used in each of the last four steps, starting from the end.
    for (int k = 3; k >= 0; --k) {
        for (int i = 0; i < 256; ++i)
            if ((table[i] >> 24) == (back >> 24)) {
                index[k] = (uint8_t)i;
                break;
            }
        // Undoes one step. The lowest byte is unknown and becomes zero, which does no harm: four
        // steps back, the top byte is still a known one.
        back = (back ^ table[index[k]]) << 8;
    }
    // Runs forward again from the real register. A step uses index (reg ^ byte) & 0xFF, so the
    // byte that forces the wanted index is reg ^ index.
    for (int k = 0; k < 4; ++k) {
        image[head + k] = (char)((reg ^ index[k]) & 0xFF);
        reg = (reg >> 8) ^ table[index[k]];
    }
    return image;
}

TEST(BiosAdoption, RetailImageNearTheProjectIsAdopted) {
    HostRun run;
    run.apply();
    const std::string image = image_with_crc(PSX_SCPH1001_CRC32);
    // Confirms the constructed image with zlib first, so a failure further down points to the
    // adoption and not to the helper.
    ASSERT_EQ(crc32(0, reinterpret_cast<const Bytef*>(image.data()), (uInt)image.size()), PSX_SCPH1001_CRC32);
    // One folder above the project, in a "firmware" folder.
    const fs::path bios = run.project.temp() / "firmware/SCPH-1001.BIN";
    fs::create_directories(bios.parent_path());
    vdz_test::write_file(bios, image);
    char out[1100];
    ASSERT_TRUE(resolve_bios_arg(out, sizeof out));
    EXPECT_EQ(std::string(out), fs::canonical(bios).string());
    EXPECT_EQ(std::string(host_state().staged_bios), std::string(out));
    // Adoption is remembered in both the project root and the working folder, one path with a
    // newline, so the next start finds it without searching.
    EXPECT_EQ(vdz_test::read_file(run.project.root() / "bios.cfg"), std::string(out) + "\n");
    EXPECT_EQ(vdz_test::read_file(run.project.temp() / "bios.cfg"), std::string(out) + "\n");
}

// Size and CRC must both match. The half-size image has the right CRC and fails by its length, the
// first row has the right length and fails by one CRC bit.
TEST(BiosAdoption, OnlyTheReferenceImageIsAdopted) {
    struct Case {
        const char* name;
        std::string image;
    } cases[] = {
        {"another CRC", image_with_crc(PSX_SCPH1001_CRC32 ^ 1)},
        {"one byte more", image_with_crc(PSX_SCPH1001_CRC32) + "x"},
        {"half size", image_with_crc(PSX_SCPH1001_CRC32, 262144)},
    };
    for (const Case& c : cases) {
        HostRun run;
        run.apply();
        run.project.write("bios/scph1001.bin", c.image);
        // Starts with text in it, so the empty string below proves that a failed search clears the
        // caller's buffer.
        char out[1100] = "unchanged";
        EXPECT_FALSE(resolve_bios_arg(out, sizeof out)) << c.name;
        EXPECT_STREQ(out, "") << c.name;
        EXPECT_FALSE(fs::exists(run.project.root() / "bios.cfg")) << c.name;
    }
}

TEST(BiosAdoption, ThePlayersChoiceStopsTheSearch) {
    const std::string image = image_with_crc(PSX_SCPH1001_CRC32);
    {
        // A bios.cfg that names nothing usable is still a choice.
        HostRun run;
        run.apply();
        run.project.write("bios/scph1001.bin", image);
        run.project.write("bios.cfg", "/no/such/bios.bin\n");
        char out[1100];
        EXPECT_FALSE(resolve_bios_arg(out, sizeof out));
        // The unusable entry has to stay as the player wrote it, although a matching image lies in
        // the bios folder.
        EXPECT_EQ(vdz_test::read_file(run.project.root() / "bios.cfg"), "/no/such/bios.bin\n");
    }
    {
        // Choosing to run without a BIOS.
        HostRun run;
        run.apply();
        run.project.write("bios/scph1001.bin", image);
        // Nulls leave the other settings alone, whereas the empty string is an explicit answer
        // that must keep the nearby image from being adopted.
        host_persist_setup(nullptr, nullptr, "");
        char out[1100];
        EXPECT_FALSE(resolve_bios_arg(out, sizeof out));
    }
    {
        // A working bios.cfg wins over an image found nearby.
        HostRun run;
        run.apply();
        run.project.write("bios/scph1001.bin", image);
        run.project.write("chosen.bin", "mine");
        // A relative entry is resolved against the project root; the working folder is its parent
        // and has no such file. The four-byte content also shows that a named BIOS is not held to
        // the reference size and CRC here.
        run.project.write("bios.cfg", "chosen.bin\n");
        char out[1100];
        ASSERT_TRUE(resolve_bios_arg(out, sizeof out));
        EXPECT_EQ(std::string(out), fs::canonical(run.project.root() / "chosen.bin").string());
    }
}

// Writes the high half of each byte first, so 0xe3 becomes "e3" and 32 bytes give 64 lower-case
// characters, the form sha256sum prints.
std::string hex(const uint8_t d[32]) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// The return value tells the failures apart: 0 for success, 1 when the file cannot be opened, 2
// when it opens but reading fails.
TEST(FileDigest, OpenFailuresReadFailuresAndKnownDigests) {
    vdz_test::TempDir tmp;
    uint8_t d[32];
    EXPECT_EQ(psx_sha256_file((tmp / "missing.bin").c_str(), d), 1);
    fs::create_symlink(tmp / "nowhere", tmp / "dangling");
    EXPECT_EQ(psx_sha256_file((tmp / "dangling").c_str(), d), 1);
    EXPECT_EQ(psx_sha256_file(tmp.path().c_str(), d), 2); // opens, but a folder cannot be read

    // A file without content is a valid input with a digest of its own, not a read failure.
    vdz_test::write_file(tmp / "empty", "");
    ASSERT_EQ(psx_sha256_file((tmp / "empty").c_str(), d), 0);
    EXPECT_EQ(hex(d), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    vdz_test::write_file(tmp / "abc", "abc");
    ASSERT_EQ(psx_sha256_file((tmp / "abc").c_str(), d), 0);
    EXPECT_EQ(hex(d), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileDigest, LargeFilesMatchSha256sumOnBothPaths) {
    vdz_test::TempDir tmp;
    // The fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
    std::mt19937 rng(1234);
    // The extra 17 bytes leave a partial 64-byte SHA-256 block at the end, so padding after a long
    // input is covered too.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (char& c : data) c = (char)rng();
    const fs::path file = tmp / "big.bin";
    vdz_test::write_file(file, data);
    auto tool = vdz_test::run_child({"sha256sum", file.string()});
    ASSERT_EQ(tool.exit_status, 0);
    // sha256sum prints 64 hex digits and then the file name; the digits are what is compared.
    const std::string expected = tool.out.substr(0, 64);

    uint8_t d[32];
    ASSERT_EQ(psx_sha256_file(file.c_str(), d), 0);
    EXPECT_EQ(hex(d), expected);
    // Our own SHA-256, the fallback when the crypto library fails.
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Called directly, because the file-level function above gives no sign of which path it took.
    // The stream stays open for the caller to close.
    ASSERT_TRUE(sha256_stream_own(f, d));
    std::fclose(f);
    EXPECT_EQ(hex(d), expected);
}

} // namespace
