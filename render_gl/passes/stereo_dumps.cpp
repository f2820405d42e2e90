// Dumps of stereo pairs and generations.
#include "render_gl/passes/stereo_dumps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/png_writer.h"

namespace psx::gl {
namespace {

// Writes stereo pairs as PNG files and logs what was dumped, rationed by a countdown that arming
// sets. One static state holds two independent arms. The pair arm is spent here by
// stereo_dump_pair, while the generation arm is handed out as a directory and a count, and its
// user reports back through pass_dump_taken. An arm call has to accept a directory first, since
// both countdowns start at 0.
struct Arm {
    char directory[PSX_DUMP_DIR_CHARS] = {};
    int left = 0;
};

struct Dumps {
    Arm pairs, generations;
    StereoCaptureRecord records[PSX_STEREO_CAPTURE_RECORDS] = {};
    uint32_t record_count = 0;
};
Dumps s_d;

// A cut path would name another folder, and a missing one would fail every dump: refuse both.
int arm(Arm& a, const char* directory, int n) {
    if (n <= 0 || !directory || !*directory) {
        a = Arm{};
        return 1;
    }
    const size_t length = std::strlen(directory);
    std::error_code ec;
    // The length test comes first and counts the terminator: 399 characters fit the 400 byte
    // array, 400 do not. A refusal leaves the earlier arm as it was.
    if (length >= sizeof a.directory || !std::filesystem::is_directory(directory, ec)) {
        std::fprintf(stderr, "vavadadiz: dump directory refused (%s)\n",
                     length >= sizeof a.directory ? "longer than 399 characters" : "not an existing directory");
        return 0;
    }
    std::memcpy(a.directory, directory, length + 1);
    a.left = std::min(n, PSX_STEREO_CAPTURE_RECORDS);
    return 1;
}

bool write_png(const Arm& a, uint64_t id, const char* name, const uint8_t* rgb, uint32_t w, uint32_t h) {
    // The worst case fits the 40 extra bytes: 399 for the directory, 2 for "/p", 20 digits, 10 for
    // "_right.png" and the terminator make 432 of 440.
    char file[PSX_DUMP_DIR_CHARS + 40];
    std::snprintf(file, sizeof file, "%s/p%06llu_%s.png", a.directory, static_cast<unsigned long long>(id), name);
    std::string why;
    if (platform::png_write_rgb(file, rgb, w, h, &why)) return true;
    std::fprintf(stderr, "vavadadiz: stereo dump %s not written: %s\n", file, why.c_str());
    return false;
}

} // namespace

int stereo_dumps_left() { return s_d.pairs.left; }

bool stereo_dump_pair(uint64_t pair_id, uint64_t guest_cycle, const int32_t views[2][3], const uint8_t* left,
                      const uint8_t* right, uint32_t w, uint32_t h) {
    if (s_d.pairs.left <= 0 || !left || !right || w == 0 || h == 0) return false;
    // Spent before any work, so a dump that fails still counts and a full disk cannot cause
    // endless retries.
    --s_d.pairs.left;
    const size_t row = size_t{w} * 3;
    std::vector<uint8_t> sbs;
    try {
        sbs.resize(row * 2 * h);
    } catch (const std::bad_alloc&) {
        return false; // no memory: this dump is skipped
    }
    for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(&sbs[y * row * 2], left + y * row, row);
        std::memcpy(&sbs[y * row * 2 + row], right + y * row, row);
    }
    bool ok = write_png(s_d.pairs, pair_id, "left", left, w, h);
    // The call stands left of && so that a failed file does not stop the next one from being
    // tried.
    ok = write_png(s_d.pairs, pair_id, "right", right, w, h) && ok;
    ok = write_png(s_d.pairs, pair_id, "sbs", sbs.data(), 2 * w, h) && ok;
    // Recorded even when a file failed; the return value alone tells the caller about that.
    if (s_d.record_count < PSX_STEREO_CAPTURE_RECORDS) {
        StereoCaptureRecord& r = s_d.records[s_d.record_count++];
        r.pair_id = pair_id;
        r.guest_cycle = guest_cycle;
        r.width = w;
        r.height = h;
        std::memcpy(r.views, views, sizeof r.views);
    }
    return ok;
}

void stereo_dumps_reset() {
    // The generation arm is left untouched.
    s_d.pairs.left = 0;
    s_d.record_count = 0;
}

const char* pass_dump_directory() { return s_d.generations.directory; }
int pass_dumps_left() { return s_d.generations.left; }
void pass_dump_taken() {
    if (s_d.generations.left > 0) --s_d.generations.left;
}

} // namespace psx::gl

extern "C" {

int gl_renderer_stereo_dump_arm(const char* directory, int n) {
    if (!psx::gl::arm(psx::gl::s_d.pairs, directory, n)) return 0;
    // Cleared after the arm call succeeds, so a refused directory keeps the old records readable.
    psx::gl::s_d.record_count = 0;
    return 1;
}

int gl_renderer_pass_dump_arm(const char* directory, int n) { return psx::gl::arm(psx::gl::s_d.generations, directory, n); }

uint32_t gl_renderer_stereo_capture_records(StereoCaptureRecord* out, uint32_t max) {
    if (!out) return 0;
    const uint32_t n = std::min(max, psx::gl::s_d.record_count);
    std::memcpy(out, psx::gl::s_d.records, n * sizeof *out);
    return n;
}

} // extern "C"
