// A package's write to the main executable through the real program: it changes the text
// the demo prints once the BIOS has loaded it, and one wrong guard byte boots the demo
// unmodified with the refusal naming that byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "player_tree.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string hex(const std::string& text) {
    std::string out;
    char two[3];
    for (unsigned char c : text) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// Where the loaded demo holds "running" of "demo: running": the PS-X EXE header's load
// address plus the text's place in the file after the 2 KiB header.
uint32_t running_address() {
    const Bytes exe = vdz_test::read_bytes(VDZ_DEMO_EXE);
    const std::string text(exe.begin(), exe.end());
    const size_t at = text.find("demo: running");
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("demo: running", at + 1), std::string::npos) << "one copy";
    const uint32_t load = exe[0x18] | exe[0x19] << 8 | exe[0x1A] << 16 | uint32_t(exe[0x1B]) << 24;
    return load + uint32_t(at + 6) - 0x800;
}

struct ExeTree : PlayerTree {
    void package(const std::string& expected) const {
        tree.write("mods/installed/patched/1.0.0/manifest.toml",
                   "format_version = 1\nid = \"patched\"\nversion = \"1.0.0\"\nname = \"Patched\"\n"
                   "[[target]]\ngame_id = \"*\"\n[[patch]]\ntarget = \"main_exe\"\naddress = " +
                       std::to_string(running_address()) + "\nexpected = \"" + hex(expected) + "\"\nreplace = \"" +
                       hex("patched") + "\"\n");
        tree.write("mods/state.toml", "format_version = 2\n\n[[package]]\nid = \"patched\"\nenabled = true\n");
    }
};

TEST(ModExeRun, PackageRewritesTheDemosText) {
    ExeTree t;
    t.package("running");
    const vdz_test::ChildResult run = t.run_until("tty: demo: patched\n");
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("vavadadiz: applied mod plan [0-9a-f]{64}\n"))) << run.out;
    EXPECT_EQ(run.err.find("tty: demo: running"), std::string::npos) << run.err;
}

TEST(ModExeRun, WrongGuardByteBootsTheDemoUnmodified) {
    ExeTree t;
    t.package("runXing");
    const vdz_test::ChildResult run = t.run_until("tty: demo: running\n");
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    char address[16];
    std::snprintf(address, sizeof address, "0x%08X", running_address() + 3);
    const std::regex rejected(std::string("vavadadiz: mod plan [0-9a-f]{64} rejected at ") + address +
                              " \\(expected-byte guard failed; booting unmodified\\)\n");
    EXPECT_TRUE(std::regex_search(run.err, rejected)) << run.out << run.err;
    EXPECT_EQ(run.out.find("applied mod plan"), std::string::npos) << run.out;
}

} // namespace
