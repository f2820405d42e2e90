// A mod's derived disc through the real program on the player's path: its own program
// folder with a mods/ of its own, run headless. The first run decodes the disc into
// mods/cache and mounts it, and the demo reads the changed DATA.BIN from it; the next run
// builds nothing; a package installed from a ZIP archive does the same; a selection naming a plugin this build lacks refuses to start; a state
// file that does not read leaves the run unmodded.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "mods/mod_package_manager.h"
#include "player_tree.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kRaw = 2352;
constexpr size_t kUser = 24; // Mode 2 Form 1 user data within a raw sector

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

std::string sha256_hex(const Bytes& bytes) {
    uint8_t digest[32];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string out;
    char two[3];
    for (unsigned i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        out += two;
    }
    return out;
}

// DATA.BIN's first sector and size, from the ISO 9660 root of the raw image.
struct Extent {
    uint32_t lba = 0;
    uint32_t size = 0;
};
Extent data_file(const Bytes& bin) {
    const uint8_t* pvd = &bin[16 * kRaw + kUser];
    const uint8_t* dir = &bin[le32(pvd + 156 + 2) * kRaw + kUser];
    for (size_t off = 0; off < 2048 && dir[off];) {
        const uint8_t* r = dir + off;
        if (std::string(reinterpret_cast<const char*>(r + 33), r[32]) == "DATA.BIN;1") return {le32(r + 2), le32(r + 10)};
        off += r[0];
    }
    return {};
}

struct ModTree : PlayerTree {
    fs::path mods = tree / "mods";

    void put_manifest(const std::string& id, const std::string& text) const {
        tree.write("mods/installed/" + id + "/1.0.0/manifest.toml", text);
    }

    // A package whose derived disc has DATA.BIN's bytes inverted; returns the file as changed.
    Bytes derived_disc_package() const {
        const fs::path stock = fs::path(VDZ_BINARY_DIR) / "demo.bin";
        const Bytes bin = vdz_test::read_bytes(stock);
        const Extent data = data_file(bin);
        EXPECT_GT(data.size, 0u);
        Bytes target = bin;
        Bytes changed;
        for (uint32_t i = 0; i < data.size; ++i) {
            uint8_t& b = target[(data.lba + i / 2048) * kRaw + kUser + i % 2048];
            b = uint8_t(~b);
            changed.push_back(b);
        }
        const fs::path folder = mods / "installed/ddemo/1.0.0";
        fs::create_directories(folder);
        const fs::path patch = folder / "d.vcdiff";
#ifdef VDZ_XDELTA3_PROGRAM
        const fs::path target_file = tree / "target.bin";
        vdz_test::write_bytes(target_file, target);
        const vdz_test::ChildResult made = vdz_test::run_child(
            {VDZ_XDELTA3_PROGRAM, "-e", "-f", "-s", stock.string(), target_file.string(), patch.string()});
        EXPECT_EQ(made.exit_status, 0) << made.err;
        fs::remove(target_file);
        fs::create_symlink(fs::path(VDZ_BINARY_DIR) / "xdelta3", tree / "xdelta3");
#else
        // The scripted decoder of the mod runtime's tests stands beside the program instead.
        std::string hex;
        char two[3];
        for (uint8_t b : changed) {
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        std::string script;
        for (uint32_t done = 0; done < data.size; done += 2048) {
            const uint32_t n = std::min<uint32_t>(2048, data.size - done);
            script += "edit " + std::to_string((data.lba + done / 2048) * kRaw + kUser) + " " +
                      hex.substr(size_t(done) * 2, size_t(n) * 2) + "\n";
        }
        vdz_test::write_file(patch, script);
        fs::create_symlink(VDZ_FAKE_XDELTA3, tree / "xdelta3");
#endif
        put_manifest("ddemo", "format_version = 1\nid = \"ddemo\"\nversion = \"1.0.0\"\nname = \"Demo data\"\n"
                              "[[target]]\ngame_id = \"*\"\n[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" +
                                  sha256_hex(vdz_test::read_bytes(patch)) + "\"\noutput_size = " +
                                  std::to_string(target.size()) + "\noutput_sha256 = \"" + sha256_hex(target) +
                                  "\"\n");
        tree.write("mods/state.toml", "format_version = 2\n\n[[package]]\nid = \"ddemo\"\nenabled = true\n");
        return changed;
    }
};

TEST(ModDiscRun, DerivedDiscIsBuiltOnceAndMounted) {
    ModTree t;
#ifdef VDZ_XDELTA3_PROGRAM
    ASSERT_TRUE(fs::exists(fs::path(VDZ_BINARY_DIR) / "xdelta3")) << "the build links the decoder beside the program";
#endif
    const Bytes changed = t.derived_disc_package();
    const Extent data = data_file(vdz_test::read_bytes(fs::path(VDZ_BINARY_DIR) / "demo.bin"));
    char line[96];
    std::snprintf(line, sizeof line, "tty: demo: DATA.BIN %u bytes at %u, crc %08x\n", data.size, data.lba,
                  unsigned(crc32(0, changed.data(), uInt(changed.size()))));

    const vdz_test::ChildResult first = t.run_until(line);
    EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("vavadadiz: building derived disc for ddemo...\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("vavadadiz: cached derived disc " + (t.mods / "cache").string() + "/"), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("mounting private mod cache"), std::string::npos) << first.out;

    const vdz_test::ChildResult second = t.run_until(line);
    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_EQ(second.out.find("building derived disc"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("mounting private mod cache"), std::string::npos) << second.out;
}

// A run killed (SIGKILL) while its derived disc is being decoded leaves the decoder's
// temporary image in mods/cache; the next start removes it and says what it freed. The
// scripted decoder hangs after writing part of the image, like a long decode.
TEST(ModDiscRun, AKilledDerivedDiscBuildLeavesNothingAfterTheNextStart) {
    ModTree t;
    const Bytes bin = vdz_test::read_bytes(fs::path(VDZ_BINARY_DIR) / "demo.bin");
    const fs::path folder = t.mods / "installed/dhang/1.0.0";
    fs::create_directories(folder);
    vdz_test::write_file(folder / "d.vcdiff", "hang\n");
    fs::create_symlink(VDZ_FAKE_XDELTA3, t.tree / "xdelta3");
    t.put_manifest("dhang", "format_version = 1\nid = \"dhang\"\nversion = \"1.0.0\"\nname = \"Hangs\"\n"
                            "[[target]]\ngame_id = \"*\"\n[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" +
                                sha256_hex(vdz_test::read_bytes(folder / "d.vcdiff")) + "\"\noutput_size = " +
                                std::to_string(bin.size()) + "\noutput_sha256 = \"" + sha256_hex(bin) + "\"\n");
    t.tree.write("mods/state.toml", "format_version = 2\n\n[[package]]\nid = \"dhang\"\nenabled = true\n");
    const fs::path pidfile = t.tree / "decoder.pid";
    {
        vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
                                     {"VAVADADIZ_NO_FORWARD=1", "FAKE_XDELTA3_PIDFILE=" + pidfile.string()});
        for (int i = 0; i < 600 && !fs::exists(pidfile); ++i) child.wait_for_output("\x01", 1, 100);
        ASSERT_TRUE(fs::exists(pidfile)) << child.out() << child.err();
        // The decoder first: it holds the program's output pipes open.
        long decoder = 0;
        std::ifstream(pidfile) >> decoder;
        child.send(SIGKILL);
        if (decoder > 0) ::kill(pid_t(decoder), SIGKILL);
        (void)child.finish();
    }
    std::vector<std::string> left;
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(t.mods / "cache"))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) {
            left.push_back(e.path().filename().string());
            bytes += fs::file_size(e.path());
        }
    ASSERT_EQ(left.size(), 1u) << "the killed build left its image";

    // The next start, the package no longer chosen.
    t.tree.write("mods/state.toml", "format_version = 2\n");
    const vdz_test::ChildResult next = t.run_until("tty: demo: running\n");
    EXPECT_EQ(next.exit_status, 0) << next.err;
    EXPECT_NE(next.out.find("vavadadiz: removed the temporary files of runs that ended early from " + t.mods.string() +
                            " (1 file, " + std::to_string(bytes) + " bytes freed)\n"),
              std::string::npos)
        << next.out;
    for (const auto& e : fs::directory_iterator(t.mods / "cache"))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

// DATA.BIN's first sector as isoinfo lists it on the demo's ISO, whose sectors the raw
// image holds in the same places.
uint32_t isoinfo_data_lba() {
    const vdz_test::ChildResult r =
        vdz_test::run_child({"isoinfo", "-l", "-i", (fs::path(VDZ_DEMO_DISC_DIR) / "demo.iso").string()});
    std::smatch m;
    EXPECT_TRUE(std::regex_search(r.out, m, std::regex("\\[ *([0-9]+) [0-9]+\\]  DATA\\.BIN;1"))) << r.out << r.err;
    return m.empty() ? 0 : uint32_t(std::stoul(m[1].str()));
}

std::string hex(const Bytes& b) {
    std::string out;
    char two[3];
    for (uint8_t v : b) {
        std::snprintf(two, sizeof two, "%02x", v);
        out += two;
    }
    return out;
}

// A declarative package whose disc_user write inverts the first 16 bytes of DATA.BIN,
// guarded by the stock bytes (one of them wrong when asked). Returns the file the game
// should then read.
Bytes disc_write_package(const ModTree& t, bool wrong_guard) {
    const Bytes bin = vdz_test::read_bytes(fs::path(VDZ_BINARY_DIR) / "demo.bin");
    const uint32_t lba = isoinfo_data_lba();
    const Extent data = data_file(bin);
    EXPECT_EQ(lba, data.lba);
    Bytes file;
    for (uint32_t i = 0; i < data.size; ++i) file.push_back(bin[(lba + i / 2048) * kRaw + kUser + i % 2048]);
    Bytes expected(file.begin(), file.begin() + 16), replace = expected;
    for (uint8_t& b : replace) b = uint8_t(~b);
    if (wrong_guard) expected[5] ^= 0x01;
    t.put_manifest("dwrite", "format_version = 1\nid = \"dwrite\"\nversion = \"1.0.0\"\nname = \"Demo write\"\n"
                             "[[target]]\ngame_id = \"*\"\n[[patch]]\ntarget = \"disc_user\"\noffset = " +
                                 std::to_string(uint64_t(lba) * 2048) + "\nexpected = \"" + hex(expected) +
                                 "\"\nreplace = \"" + hex(replace) + "\"\n");
    t.tree.write("mods/state.toml", "format_version = 2\n\n[[package]]\nid = \"dwrite\"\nenabled = true\n");
    if (wrong_guard) return file;
    std::copy(replace.begin(), replace.end(), file.begin());
    return file;
}

std::string data_line(const Bytes& file, uint32_t lba) {
    char line[96];
    std::snprintf(line, sizeof line, "tty: demo: DATA.BIN %zu bytes at %u, crc %08x\n", file.size(), lba,
                  unsigned(crc32(0, file.data(), uInt(file.size()))));
    return line;
}

// A plan's guarded disc write reaches the game's own reads of the disc.
TEST(ModDiscRun, GuardedDiscWriteChangesWhatTheGameReads) {
    ModTree t;
    const Bytes patched = disc_write_package(t, false);
    const vdz_test::ChildResult run = t.run_until(data_line(patched, isoinfo_data_lba()));
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("rejected at LBA"), std::string::npos) << run.err;
}

// One wrong expected byte: the plan's disc side is turned off at that sector, which the game
// reads as the stock disc has it.
TEST(ModDiscRun, FailedDiscGuardLeavesTheStockDisc) {
    ModTree t;
    const Bytes stock = disc_write_package(t, true);
    const uint32_t lba = isoinfo_data_lba();
    const vdz_test::ChildResult run = t.run_until(data_line(stock, lba));
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    const std::regex rejected("vavadadiz: disc mod plan [0-9a-f]{64} rejected at LBA " + std::to_string(lba) +
                              "\\+0 \\(expected-byte guard failed; disc overlay disabled\\)\n");
    EXPECT_TRUE(std::regex_search(run.err, rejected)) << run.err;
}

// The EDC of a Mode 2 Form 1 sector: CRC-32 over the subheader and the user data with the
// CD-ROM polynomial (x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, bits reflected), no
// inversion; stored little-endian after the data.
uint32_t form1_edc(const uint8_t* sector) {
    uint32_t edc = 0;
    for (size_t i = 16; i < 2072; ++i) {
        edc ^= sector[i];
        for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ (edc & 1 ? 0xD8018001u : 0);
    }
    return edc;
}

std::string sha256sum(const fs::path& file) {
    const vdz_test::ChildResult sum = vdz_test::run_child({"sha256sum", file.string()});
    EXPECT_EQ(sum.exit_status, 0) << sum.err;
    return sum.out.substr(0, 64);
}

std::string data_line(const Extent& data, const Bytes& bytes) {
    char line[96];
    std::snprintf(line, sizeof line, "tty: demo: DATA.BIN %u bytes at %u, crc %08x\n", data.size, data.lba,
                  unsigned(crc32(0, bytes.data(), uInt(bytes.size()))));
    return line;
}

// The player's road for a downloaded package: a .dozize archive installed into the
// program's mods folder and switched on, then the game started on the stock cue.
TEST(ModDiscRun, PackageInstalledFromAnArchiveBuildsItsDiscOnce) {
#ifndef VDZ_XDELTA3_PROGRAM
    GTEST_SKIP() << "the build found no xdelta3";
#else
    ModTree t;
    fs::create_symlink(fs::path(VDZ_BINARY_DIR) / "xdelta3", t.tree / "xdelta3");
    const fs::path stock = fs::path(VDZ_BINARY_DIR) / "demo.bin";
    Bytes bin = vdz_test::read_bytes(stock);
    const Extent data = data_file(bin);
    ASSERT_EQ(data.size, 9000u);
    Bytes original, changed;
    const uint32_t last = data.lba + (data.size + 2047) / 2048;
    for (uint32_t lba = data.lba; lba < last; ++lba) {
        uint8_t* sector = &bin[size_t(lba) * kRaw];
        ASSERT_EQ(le32(sector + 2072), form1_edc(sector)) << "the stock sector's EDC, sector " << lba;
        for (uint32_t i = 0; i < 2048 && (lba - data.lba) * 2048 + i < data.size; ++i) {
            original.push_back(sector[kUser + i]);
            sector[kUser + i] ^= 0x5A;
            changed.push_back(sector[kUser + i]);
        }
        const uint32_t edc = form1_edc(sector);
        for (int i = 0; i < 4; ++i) sector[2072 + i] = uint8_t(edc >> (8 * i));
    }

    // Without the package the game reads the stock file.
    const vdz_test::ChildResult plain = t.run_until(data_line(data, original));
    EXPECT_EQ(plain.exit_status, 0) << plain.out << plain.err;
    EXPECT_EQ(plain.out.find("building derived disc"), std::string::npos) << plain.out;

    const fs::path work = t.tree / "work";
    fs::create_directories(work / "package");
    const fs::path target = work / "target.bin", patch = work / "package" / "demo-data.vcdiff";
    vdz_test::write_bytes(target, bin);
    const vdz_test::ChildResult encoded = vdz_test::run_child(
        {"timeout", "60", VDZ_XDELTA3_PROGRAM, "-e", "-s", stock.string(), target.string(), patch.string()});
    ASSERT_EQ(encoded.exit_status, 0) << encoded.err;
    vdz_test::write_file(work / "package" / "manifest.toml",
                         "format_version = 1\nid = \"demo-data\"\nversion = \"1.0.0\"\nname = \"Demo data\"\n"
                         "[[target]]\ngame_id = \"VDZD-00042\"\n[[derived_disc]]\npatch = \"demo-data.vcdiff\"\n"
                         "patch_sha256 = \"" + sha256sum(patch) + "\"\noutput_size = " + std::to_string(bin.size()) +
                             "\noutput_sha256 = \"" + sha256sum(target) + "\"\n");
    const fs::path archive = work / "demo-data.dozize";
    const vdz_test::ChildResult zipped = vdz_test::run_child(
        {vdz_test::python_interpreter(), "-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "    for name in ('manifest.toml', 'demo-data.vcdiff'):\n"
         "        z.write(sys.argv[1] + '/' + name, name)\n",
         (work / "package").string(), archive.string()});
    ASSERT_EQ(zipped.exit_status, 0) << zipped.err;

    {
        VAVAdadizV4::ModPackageManager manager(t.mods);
        std::string id, version, error;
        ASSERT_TRUE(manager.scan(&error)) << error;
        ASSERT_TRUE(manager.install_archive(archive, &id, &version, &error)) << error;
        ASSERT_TRUE(manager.scan(&error)) << error;
        ASSERT_TRUE(manager.select_version(id, version, &error)) << error;
        ASSERT_TRUE(manager.set_enabled(id, true, &error)) << error;
        ASSERT_TRUE(manager.save_state(&error)) << error;
    }
    EXPECT_TRUE(fs::is_regular_file(t.mods / "installed/demo-data/1.0.0/demo-data.vcdiff"));
    fs::remove_all(work);

    const std::string modded = data_line(data, changed);
    const vdz_test::ChildResult first = t.run_until(modded);
    EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("vavadadiz: building derived disc for demo-data"), std::string::npos) << first.out;
    EXPECT_TRUE(std::regex_search(first.out, std::regex("vavadadiz: cached derived disc " +
                                                        (t.mods / "cache").string() + "/[0-9a-f]{64}\\.bin\n")))
        << first.out;

    const vdz_test::ChildResult second = t.run_until(modded);
    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_EQ(second.out.find("building derived disc"), std::string::npos) << second.out;

    // A broken manifest elsewhere in the tree is reported and passed over.
    t.tree.write("mods/installed/broken/1.0.0/manifest.toml", "format_version = 1\nid = \"broken\"\n");
    const vdz_test::ChildResult third = t.run_until(modded);
    EXPECT_EQ(third.exit_status, 0) << third.out << third.err;
    const std::string ignored =
        "vavadadiz: mod manifest ignored: " + (t.mods / "installed/broken/1.0.0/manifest.toml").string() + ": ";
    const size_t at = third.err.find(ignored);
    ASSERT_NE(at, std::string::npos) << third.err;
    EXPECT_NE(third.err[at + ignored.size()], '\n') << "a message follows the path: " << third.err;
#endif
}

// A replay names the mods it was recorded with: the committed plan's fingerprint, the same
// one that names the derived disc in mods/cache, so a playback without them is told.
TEST(ModDiscRun, AReplayRecordsThePlansFingerprint) {
    ModTree t;
    t.derived_disc_package();
    const vdz_test::ChildResult rec = vdz_test::run_child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless"},
        {"VAVADADIZ_NO_FORWARD=1", "PSX_REPLAY_RECORD_BOOT=1", "PSX_REPLAY_RECORD_FRAMES=60",
         "PSX_REPLAY_EXIT_AT_END=1"});
    ASSERT_EQ(rec.exit_status, 0) << rec.out << rec.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(rec.out, m, std::regex("replay_recorded: path=(\\S+) "))) << rec.out;
    std::string plan;
    for (const auto& entry : fs::directory_iterator(t.mods / "cache"))
        if (entry.path().extension() == ".bin") plan = entry.path().stem().string();
    ASSERT_EQ(plan.size(), 64u) << "the derived disc is named by the plan's fingerprint";
    const Bytes file = vdz_test::read_bytes(m[1].str());
    const std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("\nmods=" + plan + "\n"), std::string::npos);
    EXPECT_EQ(text.find("\nmods=none\n"), std::string::npos);
}

// A state file that does not read costs the run its mod choices, not the run itself nor its
// save states: it is set aside, and the notice names it.
TEST(ModDiscRun, UnreadableStateFileRunsUnmodded) {
    ModTree t;
    t.tree.write("mods/state.toml", "format_version = \"not a number\"\n");
    const vdz_test::ChildResult run = t.run_until("tty: demo: DATA.BIN ");
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("vavadadiz: mod choices ignored this run: " + (t.mods / "state.toml").string() + ": "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("mods unavailable"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot establish save-state scope"), std::string::npos) << run.err;
    EXPECT_EQ(vdz_test::read_file(t.mods / "state.toml.bad"), "format_version = \"not a number\"\n");
    EXPECT_EQ(run.out.find("mounting private mod cache"), std::string::npos) << run.out;
}

TEST(ModDiscRun, UnregisteredPluginRefusesTheStart) {
    ModTree t;
    t.put_manifest("ghost", "format_version = 11\nid = \"ghost\"\nversion = \"1.0.0\"\nname = \"Ghost\"\n"
                            "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n"
                            "[[plugin]]\nfeature = \"f\"\nid = \"no.such-plugin\"\n");
    const vdz_test::ChildResult run = vdz_test::run_child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, {"VAVADADIZ_NO_FORWARD=1"});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("vavadadiz: cannot launch with selected mods: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no.such-plugin"), std::string::npos) << run.err;
}

// A cached derived disc damaged in place, same size and time: the next run sees it is not
// the disc its plan made, builds it again, and the game reads the mod's bytes.
TEST(ModDiscRun, DamagedCachedDiscOfTheRightSizeIsRebuilt) {
    ModTree t;
    const Bytes changed = t.derived_disc_package();
    const Extent data = data_file(vdz_test::read_bytes(fs::path(VDZ_BINARY_DIR) / "demo.bin"));
    const std::string line = data_line(changed, data.lba);
    const vdz_test::ChildResult first = t.run_until(line);
    ASSERT_EQ(first.exit_status, 0) << first.out << first.err;
    fs::path cached;
    for (const auto& e : fs::directory_iterator(t.mods / "cache"))
        if (e.path().extension() == ".bin") cached = e.path();
    ASSERT_FALSE(cached.empty());
    const auto size = fs::file_size(cached);
    const auto when = fs::last_write_time(cached);
    Bytes damaged = vdz_test::read_bytes(cached);
    damaged[size_t(data.lba) * kRaw + kUser + 7] ^= 0x5A;
    vdz_test::write_bytes(cached, damaged);
    fs::last_write_time(cached, when);
    ASSERT_EQ(fs::file_size(cached), size);

    const vdz_test::ChildResult second = t.run_until(line);
    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("is not the one this plan made; building it again\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("vavadadiz: building derived disc for ddemo...\n"), std::string::npos) << second.out;
    EXPECT_EQ(sha256_hex(vdz_test::read_bytes(cached)), sha256_hex([&] {
                  Bytes bin = vdz_test::read_bytes(fs::path(VDZ_BINARY_DIR) / "demo.bin");
                  for (uint32_t i = 0; i < data.size; ++i) bin[(data.lba + i / 2048) * kRaw + kUser + i % 2048] ^= 0xFF;
                  return bin;
              }()));
}

} // namespace
