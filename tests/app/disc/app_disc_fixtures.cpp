/*
 * Builds small disc images and reference digests for the disc tests. An ISO with a chosen boot
 * executable is the base. The example disc expands that ISO to raw 2352-byte sectors, pads it to a
 * fixed length and appends audio, so its track table is known in advance. Digests come from
 * running the sha256sum program as a child process, and text reaches it through one scratch file
 * that each call writes anew.
 */
#include "app_disc_fixtures.h"

#include <stdexcept>

#include "support/child_process.h"

namespace app_disc_test {

fs::path make_serial_iso(const fs::path& out, const std::string& boot) {
    std::vector<std::pair<std::string, std::string>> files = {{"DATA.BIN", std::string(6000, 'd')}};
    if (!boot.empty()) {
        files.emplace_back("SYSTEM.CNF", "BOOT = cdrom:\\" + boot + ";1\r\nTCB = 4\r\nEVENT = 10\r\n");
        files.emplace_back(boot, "PS-X EXE" + std::string(4000, 'x'));
    }
    return disc_test::make_iso(out, files, "SET DISC");
}

fs::path make_example_disc(const fs::path& dir, const std::string& boot) {
    fs::create_directories(dir);
    const fs::path iso = make_serial_iso(dir / "example.iso", boot);
    disc_test::Bytes data = disc_test::raw_from_iso(disc_test::read_bytes(iso));
    // The cue sheet puts track 2 at sector 600 whatever the ISO's size, so a longer data track
    // would run into it. Exactly 600 sectors pass and need no padding.
    if (data.size() > size_t(600) * 2352) throw std::runtime_error("example ISO too large");
    const uint8_t zeros[2048] = {};
    for (uint32_t lba = uint32_t(data.size() / 2352); lba < 600; ++lba) {
        const disc_test::Bytes s = disc_test::wrap_mode2(lba, zeros);
        data.insert(data.end(), s.begin(), s.end());
    }
    const disc_test::Bytes tone = disc_test::audio(300, 5);
    data.insert(data.end(), tone.begin(), tone.end());
    disc_test::write_bytes(dir / "example.bin", data);
    const fs::path cue = dir / "example.cue";
    // Cue times count 75 sectors a second: 00:08:00 is 8 * 75 = 600, 00:10:00 is 750.
    disc_test::write_text(cue,
                          "FILE \"example.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 00 00:08:00\n    INDEX 01 00:10:00\n");
    return cue;
}

fs::path make_audio_only(const fs::path& out) {
    fs::create_directories(out.parent_path());
    disc_test::write_bytes(out, disc_test::audio(400, 11));
    return out;
}

std::string sha256sum(const fs::path& file) {
    const vdz_test::ChildResult r = vdz_test::run_child({"sha256sum", "-b", file.string()});
    if (r.exit_status != 0 || r.out.size() < 64) throw std::runtime_error("sha256sum failed: " + r.err);
    return r.out.substr(0, 64);
}

std::string sha256sum_text(const std::string& text) {
    const fs::path p = disc_test::scratch_dir() / "text_for_sha256sum";
    disc_test::write_text(p, text);
    return sha256sum(p);
}

} // namespace app_disc_test
