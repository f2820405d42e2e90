/*
 * Builds small PlayStation discs for the tests in one temporary directory shared by the whole
 * process. The first call to discs() writes a file tree, has genisoimage turn it into an ISO,
 * wraps its sectors into raw 2352-byte ones, and lays them out with generated audio as several BIN
 * and CUE images. The other helpers make further ISOs and CHDs from a test's own input. Contents
 * come from fixed seeds, and a tool that exits with an error throws.
 */
#include "disc_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "devices/disc/cd_sector.h"
#include "support/child_process.h"

namespace disc_test {

namespace {

// The caller holds the state, so a fixed seed gives the same bytes on each run. The multiplication
// wraps at 32 bits, and the low 8 bits of the state are dropped from the result.
uint32_t rng(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

std::string noise_text(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) c = char(rng(seed));
    return s;
}

void run(const std::vector<std::string>& argv) {
    vdz_test::ChildResult r = vdz_test::run_child(argv);
    if (r.exit_status != 0) throw std::runtime_error(argv[0] + " failed: " + r.err);
}

// Made on first use and kept until the process exits, so paths handed out earlier stay valid for
// later tests.
std::unique_ptr<vdz_test::TempDir>& dir_holder() {
    static std::unique_ptr<vdz_test::TempDir> d;
    if (!d) d = std::make_unique<vdz_test::TempDir>();
    return d;
}

DiscSet build() {
    DiscSet d;
    const fs::path dir = scratch_dir();
    const fs::path root = dir / "root";
    fs::create_directories(root / "MOVIE");
    fs::create_directories(root / "A" / "B");
    d.system_cnf = "BOOT = cdrom:\\SLUS_000.01;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
    // 8 bytes of magic and 69,992 of noise make 70,000, which takes 35 ISO sectors with the last
    // only partly filled.
    d.exe = "PS-X EXE" + noise_text(70000 - 8, 7);
    d.intro = noise_text(5000, 9);
    write_text(root / "SYSTEM.CNF", d.system_cnf);
    write_text(root / "SLUS_000.01", d.exe);
    write_text(root / "MOVIE" / "INTRO.STR", d.intro);
    write_text(root / "A" / "B" / "C.DAT", "deep");
    write_text(root / "A" / "TOP.DAT", "top");
    d.iso = dir / "game.iso";
    run({"genisoimage", "-quiet", "-V", "GALE CREST", "-o", d.iso.string(), root.string()});

    const Bytes iso = read_bytes(d.iso);
    d.data_sectors = uint32_t(iso.size() / 2048);
    Bytes data;
    for (uint32_t i = 0; i < d.data_sectors; ++i) {
        Bytes s = wrap_mode2(i, &iso[size_t(i) * 2048]);
        data.insert(data.end(), s.begin(), s.end());
    }
    // Track 2's pregap is stored in the file as part of its audio. Track 3's is not, and its
    // sheets declare it with PREGAP instead.
    const Bytes a2 = audio(d.audio2_pregap + d.audio2_sectors, 1);
    const Bytes a3 = audio(d.audio3_sectors, 2);

    Bytes all = data;
    all.insert(all.end(), a2.begin(), a2.end());
    all.insert(all.end(), a3.begin(), a3.end());
    d.bin = dir / "Game (Track 1).bin";
    write_bytes(d.bin, all);
    const uint32_t n = d.data_sectors;
    d.cue = dir / "game.cue";
    // The literal 150 is track 2's stored pregap and 450 is that plus its 300 sectors. They must
    // agree with audio2_pregap and audio2_sectors, or the indexes point into the wrong track.
    write_text(d.cue,
               "FILE \"Game (Track 1).bin\" BINARY\r\n"
               "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
               "  TRACK 02 AUDIO\r\n    INDEX 00 " +
                   msf(n) + "\r\n    INDEX 01 " + msf(n + 150) +
                   "\r\n"
                   "  TRACK 03 AUDIO\r\n    PREGAP " +
                   msf(d.audio3_pregap) + "\r\n    INDEX 01 " + msf(n + 450) + "\r\n");

    write_bytes(dir / "multi1.bin", data);
    write_bytes(dir / "multi2.bin", a2);
    write_bytes(dir / "multi3.bin", a3);
    d.multi_cue = dir / "multi.cue";
    // The same tracks, one file each, so each index counts from the start of its own file:
    // 00:02:00 is 150 sectors into multi2.bin.
    write_text(d.multi_cue,
               "FILE \"multi1.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
               "FILE \"multi2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
               "FILE \"multi3.bin\" BINARY\n  TRACK 03 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");

    Bytes m1;
    for (uint32_t i = 0; i < n; ++i) {
        Bytes s(2352);
        PS1::cd::build_mode1(i, &iso[size_t(i) * 2048], s.data());
        m1.insert(m1.end(), s.begin(), s.end());
    }
    // Track 2's audio is left out here, so the a3 samples become track 2 and start right at sector
    // n.
    m1.insert(m1.end(), a3.begin(), a3.end());
    write_bytes(dir / "mode1.bin", m1);
    d.mode1_cue = dir / "mode1.cue";
    write_text(d.mode1_cue,
               "FILE \"mode1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 " +
                   msf(n) + "\n");

    d.mode1_cooked_cue = dir / "cooked.cue";
    write_text(d.mode1_cooked_cue, "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");

    // Here the sectors come from the cd_sector builders instead of wrap_mode2, and Form 2 sectors
    // extend the data track. The audio indexes therefore count from data_end, not from n.
    Bytes pressed;
    for (uint32_t i = 0; i < n; ++i) {
        Bytes s(2352);
        PS1::cd::build_mode2_form1(i, &iso[size_t(i) * 2048], s.data());
        pressed.insert(pressed.end(), s.begin(), s.end());
    }
    uint32_t seed = 77;
    for (uint32_t i = 0; i < d.pressed_form2_sectors; ++i) {
        Bytes payload(2324), s(2352);
        for (uint8_t& b : payload) b = uint8_t(rng(seed) & 0x7F);
        // The address goes on from the last ISO sector, so the headers run without a gap across
        // the change of form.
        PS1::cd::build_mode2_form2(n + i, payload.data(), s.data());
        pressed.insert(pressed.end(), s.begin(), s.end());
    }
    const uint32_t data_end = n + d.pressed_form2_sectors;
    pressed.insert(pressed.end(), a2.begin(), a2.end());
    pressed.insert(pressed.end(), a3.begin(), a3.end());
    d.pressed_bin = dir / "pressed.bin";
    write_bytes(d.pressed_bin, pressed);
    d.pressed_cue = dir / "pressed.cue";
    write_text(d.pressed_cue,
               "FILE \"pressed.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    INDEX 00 " +
                   msf(data_end) + "\n    INDEX 01 " + msf(data_end + 150) +
                   "\n  TRACK 03 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 " + msf(data_end + 450) + "\n");
    return d;
}

} // namespace

fs::path scratch_dir() { return dir_holder()->path(); }

// The static is built once. If build throws, it stays unset and the next call tries again.
const DiscSet& discs() {
    static const DiscSet d = build();
    return d;
}

// An empty codec or a hunk size of 0 leaves the option out, and chdman uses its default. A hunk
// holds whole 2448-byte frames, so eight of them are 19,584 bytes. With -f, an existing file of
// that name is replaced.
fs::path make_chd(const fs::path& cue, const std::string& name, const std::string& codec, uint32_t hunk_bytes) {
    const fs::path out = scratch_dir() / name;
    std::vector<std::string> argv = {"chdman", "createcd", "-i", cue.string(), "-o", out.string(), "-f"};
    if (!codec.empty()) {
        argv.push_back("-c");
        argv.push_back(codec);
    }
    if (hunk_bytes) {
        argv.push_back("-hs");
        argv.push_back(std::to_string(hunk_bytes));
    }
    run(argv);
    return out;
}

// The child stores its parent's identity and not its data, so the parent file has to stay
// available to whoever opens the child.
fs::path make_child_chd(const fs::path& cue, const std::string& name, const fs::path& parent,
                        const std::string& codec) {
    const fs::path out = scratch_dir() / name;
    std::vector<std::string> argv = {"chdman", "createcd",      "-i", cue.string(), "-o", out.string(),
                                     "-op",    parent.string(), "-f"};
    if (!codec.empty()) {
        argv.push_back("-c");
        argv.push_back(codec);
    }
    run(argv);
    return out;
}

// A file that cannot be opened gives an empty result, not an exception.
Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void write_text(const fs::path& p, const std::string& s) { write_bytes(p, Bytes(s.begin(), s.end())); }

// Decimal digits, with no 150-sector offset added, since a CUE index is a position in the file:
// 450 gives 00:06:00.
std::string msf(uint32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", n / 4500, (n / 75) % 60, n % 75);
    return buf;
}

fs::path make_iso(const fs::path& out, const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& volume) {
    const fs::path root = out.parent_path() / (out.filename().string() + ".root");
    // Files left from an earlier call with the same output name would otherwise end up in the
    // image.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [name, text] : files) write_text(root / name, text);
    run({"genisoimage", "-quiet", "-V", volume, "-o", out.string(), root.string()});
    fs::remove_all(root);
    return out;
}

Bytes raw_from_iso(const Bytes& iso) {
    Bytes out;
    out.reserve(iso.size() / 2048 * 2352);
    // An incomplete sector at the end is dropped; empty input gives empty output.
    for (size_t i = 0; i + 2048 <= iso.size(); i += 2048) {
        const Bytes s = wrap_mode2(uint32_t(i / 2048), &iso[i]);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// Reads exactly 2048 bytes from user. The sync's last byte and the checksum area behind the data
// stay zero from the initial fill.
Bytes wrap_mode2(uint32_t lba, const uint8_t* user) {
    Bytes s(2352, 0);
    s[0] = 0x00;
    for (int i = 1; i < 11; ++i) s[i] = 0xFF;
    // Disc addresses start 150 sectors before sector 0, and the header holds them in BCD: sector
    // 16 becomes 166, stored as 00 02 16.
    const uint32_t t = lba + 150;
    auto bcd = [](uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); };
    s[12] = bcd(t / 4500);
    s[13] = bcd((t / 75) % 60);
    s[14] = bcd(t % 75);
    s[15] = 2;
    // The subheader is stored twice, so its data flag is set in both copies.
    s[18] = s[22] = 0x08;
    std::copy(user, user + 2048, s.begin() + 24);
    return s;
}

// A sector is 588 stereo frames, 16-bit little-endian, left first. The seed sets the noise and the
// right channel's phase. Noise runs from -100 to 99, so the peaks stay far below the 16-bit limit.
Bytes audio(uint32_t sectors, uint32_t seed) {
    Bytes b(size_t(sectors) * 2352);
    for (size_t i = 0; i < b.size() / 4; ++i) {
        const double t = double(i) / 44100.0;
        const int l = int(9000 * std::sin(2 * M_PI * 440 * t)) + int(rng(seed) % 200) - 100;
        const int r = int(7000 * std::sin(2 * M_PI * 660 * t + seed)) + int(rng(seed) % 200) - 100;
        b[i * 4 + 0] = uint8_t(l);
        b[i * 4 + 1] = uint8_t(uint16_t(l) >> 8);
        b[i * 4 + 2] = uint8_t(r);
        b[i * 4 + 3] = uint8_t(uint16_t(r) >> 8);
    }
    return b;
}

} // namespace disc_test
