// A damaged CHD through the real program on the player's path (headless, the demo's disc
// made into a CHD by chdman with one frame a hunk, so hunk n holds sector n of the data
// track). One byte of the compressed data is changed, found by asking chdman's own
// extractcd which sector the change loses: once in DATA.BIN, once in the executable (their
// sectors read from the disc's ISO9660 directory by this test). Start-up warns naming the
// hunk, the drive logs the unreadable sector, and the guest is told: the demo reports its
// read error, the BIOS that cannot load the executable says the disc is unreadable, and
// nothing blames the compiled code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "player_tree.h"
#include "support/child_process.h"
#include "support/running_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint64_t be(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + size_t(i)];
    return v;
}

// First sector of a root-directory file of the 2048-byte image.
uint32_t file_lba(const Bytes& iso, const std::string& name) {
    const uint8_t* pvd = &iso[16 * 2048];
    const uint32_t root = le32(pvd + 158), size = le32(pvd + 166);
    for (uint32_t at = 0; at < size;) {
        const uint8_t* r = &iso[size_t(root) * 2048 + at];
        if (r[0] == 0) {
            at = (at / 2048 + 1) * 2048;
            continue;
        }
        if (std::string(reinterpret_cast<const char*>(r + 33), r[32]) == name + ";1") return le32(r + 2);
        at += r[0];
    }
    return 0;
}

Bytes extract(const fs::path& dir, const Bytes& chd) {
    vdz_test::write_bytes(dir / "probe.chd", chd);
    vdz_test::run_child({"chdman", "extractcd", "-i", (dir / "probe.chd").string(), "-o", (dir / "probe.cue").string(),
                         "-ob", (dir / "probe.bin").string(), "-f"});
    return vdz_test::read_bytes(dir / "probe.bin");
}

// The first sector chdman loses with byte `at` changed (-1: none).
long first_lost(const fs::path& dir, const Bytes& good, const Bytes& ref, size_t at, Bytes& damaged) {
    damaged = good;
    damaged[at] ^= 0xFF;
    const Bytes got = extract(dir, damaged);
    for (size_t s = 0; (s + 1) * 2352 <= ref.size(); ++s)
        if (got.size() < (s + 1) * 2352 || std::memcmp(&got[s * 2352], &ref[s * 2352], 2352) != 0) return long(s);
    return -1;
}

// A copy of the good CHD that loses exactly sector `target`; the hunks are stored in order,
// so the byte is found by halving the span of compressed data.
Bytes damaged_at(const fs::path& dir, const Bytes& good, long target) {
    const Bytes ref = extract(dir, good);
    const uint64_t map = be(good, 40, 8);
    uint64_t lo = be(good, size_t(map) + 4, 6), hi = map - 1;
    Bytes damaged;
    while (lo <= hi) {
        const uint64_t mid = (lo + hi) / 2;
        const long lost = first_lost(dir, good, ref, size_t(mid), damaged);
        if (lost == target) return damaged;
        if (lost >= 0 && lost > target)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return {};
}

struct DiscDamage {
    const char* name;
    const char* file; // on the disc
    const char* guest_says;
};

class DamagedDiscRun : public ::testing::TestWithParam<DiscDamage> {};

TEST_P(DamagedDiscRun, StartUpNamesTheHunkAndTheGuestGetsTheReadError) {
    const DiscDamage& c = GetParam();
    PlayerTree t;
    const fs::path dir = t.tree.root();
    const fs::path disc(VDZ_DEMO_DISC_DIR);
    const long lba = long(file_lba(vdz_test::read_bytes(disc / "demo.iso"), c.file));
    ASSERT_GT(lba, 16);
    const vdz_test::ChildResult made = vdz_test::run_child(
        {"chdman", "createcd", "-i", (disc / "demo.cue").string(), "-o", (dir / "good.chd").string(), "-hs", "2448"});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const Bytes damaged = damaged_at(dir, vdz_test::read_bytes(dir / "good.chd"), lba);
    ASSERT_FALSE(damaged.empty()) << "no single byte loses sector " << lba;
    vdz_test::write_bytes(dir / "damaged.chd", damaged);

    vdz_test::RunningChild child({"env", "-C", dir.string(), t.program.string(), "--headless", "--disc",
                                  (dir / "damaged.chd").string()},
                                 {"VAVADADIZ_NO_FORWARD=1"});
    EXPECT_TRUE(child.wait_for_error_output(c.guest_says)) << child.out() << child.err();
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    const std::string hunk = std::to_string(lba);
    EXPECT_NE(r.err.find("Disc Image Warning: The CHD image is damaged: hunk " + hunk + " does not decode."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("cdrom: sector " + hunk + " cannot be read: CHD hunk " + hunk), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ravedailer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("FAIL-FAST"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Hunks, DamagedDiscRun,
    ::testing::Values(DiscDamage{"data_file", "DATA.BIN", "tty: demo: DATA.BIN not read (error 5)\n"},
                      DiscDamage{"executable", "VDZD_000.42", "tty: openbios: cannot load cdrom:\\VDZD_000.42;1: disc "
                                                             "unreadable\n"}),
    [](const ::testing::TestParamInfo<DiscDamage>& i) { return std::string(i.param.name); });

// A cue sheet whose FILE climbs out of its folder to a good image: the start is refused with
// the sheet's own complaint, and the image outside is never opened (inotify sees every open
// of it, by any process).
TEST(DamagedDiscRun, ACueNamingAFileOutsideItsFolderIsRefusedAndTheFileIsNeverOpened) {
    PlayerTree t;
    const fs::path dir = t.tree.root();
    fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / "demo.bin", dir / "demo.bin");
    fs::create_directories(dir / "discs");
    vdz_test::write_file(dir / "discs" / "game.cue",
                         "FILE \"../demo.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, (dir / "demo.bin").c_str(), IN_OPEN | IN_ACCESS), 0);
    const vdz_test::ChildResult r = vdz_test::run_child(
        {"env", "-C", dir.string(), t.program.string(), "--headless", "--disc", (dir / "discs" / "game.cue").string()},
        {"VAVADADIZ_NO_FORWARD=1"});
    EXPECT_NE(r.exit_status, 0);
    EXPECT_NE(r.err.find("The cue sheet \"game.cue\" references files that are not next to it: \"../demo.bin\"."),
              std::string::npos)
        << r.out << r.err;
    alignas(inotify_event) char events[4096];
    EXPECT_LE(read(fd, events, sizeof events), 0) << "the image outside the sheet's folder was opened";
    close(fd);
}

} // namespace
