// The accepted-update replay: the twelve-number clock and its optional files, the port-1
// poll it answers and logs, the watchdog and the failure that ends the run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/reports/crash_trace.h"
#include "debug/input/input_overrides.h"
#include "debug/input/input_route_switches.h"
#include "debug/input/input_update.h"
#include "devices/seams/debug.h"
#include "machine/core/checksums.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "savestate/routes/route_observer.h"
#include "savestate/seams/debug.h"

namespace {

constexpr uint32_t kMaxDecisions = 256;
constexpr size_t kDecisionLine = 128;

struct Decision {
    uint32_t frame;
    uint32_t decision;
};

struct UpdateState {
    bool on = false;
    uint32_t u[12] = {};
    std::vector<uint16_t> words;
    uint32_t accepted = 0;
    bool failed = false;
    bool pending = false; // nothing in this build makes an update pending
    Decision decisions[kMaxDecisions] = {};
    uint32_t decision_count = 0;
    std::vector<uint8_t> contexts;
    uint16_t protected_mask = 0;
    bool predictor = false;
    bool refresh_guard = false;
    std::FILE* log = nullptr;
    PsxSha256Ctx digest{};
};
UpdateState s_update;

// Twelve comma-separated base-0 numbers, each starting with a digit; nothing else.
bool parse_clock(const std::string& text, uint32_t out[12]) {
    const char* p = text.c_str();
    for (int i = 0; i < 12; ++i) {
        if (*p < '0' || *p > '9') return false;
        errno = 0;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(p, &end, 0);
        if (errno || end == p || v > 0xFFFFFFFFull) return false;
        out[i] = static_cast<uint32_t>(v);
        p = end;
        if (i < 11) {
            if (*p != ',') return false;
            ++p;
        } else if (*p != '\0') {
            return false;
        }
    }
    return true;
}

bool clock_fits(const uint32_t* u) {
    const uint32_t U1 = u[0], U2 = u[1], U3 = u[2], U4 = u[3], U5 = u[4], U6 = u[5], U7 = u[6], U8 = u[7],
                   U9 = u[8], U10 = u[9];
    if (U1 % 2 || U1 > 0x1FFFFC || U5 % 2 || U5 > 0x1FFFFC || U6 % 2 || U6 > 0x1FFFFC) return false;
    if (U4 % 4 || U4 > 0x1FFFFC || U2 % 4 || U3 % 4) return false;
    if (U7 > 0xFFFF || U8 < 1 || U8 > 60000 || U9 < 1 || U9 > U8 || U10 > 31) return false;
    return true;
}

// A whole base-0 number starting with a digit.
bool whole_number(const char* p, unsigned long long* out, char stop = '\0', const char** rest = nullptr) {
    if (*p < '0' || *p > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 0);
    if (errno || end == p || *end != stop) return false;
    *out = v;
    if (rest) *rest = end;
    return true;
}

bool read_contexts(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t head[12];
    const size_t frames = s_update.words.size();
    bool ok = std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, "PSXCTX1", 8) == 0;
    std::vector<uint8_t> bytes;
    if (ok) {
        const uint32_t count = head[8] | uint32_t(head[9]) << 8 | uint32_t(head[10]) << 16 | uint32_t(head[11]) << 24;
        ok = count == frames;
    }
    if (ok) {
        bytes.resize(frames);
        ok = std::fread(bytes.data(), 1, frames, f) == frames && std::fgetc(f) == EOF && !std::ferror(f);
    }
    ok = ok && input_update_set_contexts(bytes.data());
    return std::fclose(f) == 0 && ok;
}

bool refresh_guard_fits(const std::string& text) {
    const char* p = text.c_str();
    unsigned long long v[4];
    for (int i = 0; i < 4; ++i) {
        if (!whole_number(p, &v[i], i < 3 ? ',' : '\0', &p)) return false;
        if (i < 3) ++p;
    }
    const auto even_in_ram = [](unsigned long long x) { return x % 2 == 0 && x <= 0x1FFFFE; };
    return even_in_ram(v[0]) && v[1] % 4 == 0 && v[1] <= 0xFFFFFFFFull && even_in_ram(v[2]) && even_in_ram(v[3]);
}

bool read_decisions(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char line[kDecisionLine + 2];
    bool ok = std::fgets(line, sizeof line, f) != nullptr;
    int version = 0;
    if (ok && std::strcmp(line, "PSX-UPDATE-DECISIONS1\n") == 0) version = 1;
    if (ok && std::strcmp(line, "PSX-UPDATE-DECISIONS2\n") == 0) version = 2;
    ok = version != 0;
    const uint32_t max_decision = version == 2 ? 3 : 1;
    uint32_t count = 0;
    while (ok && std::fgets(line, static_cast<int>(kDecisionLine + 1), f)) {
        const size_t n = std::strlen(line);
        // A line longer than 128 bytes is refused rather than split.
        if (n == kDecisionLine && line[n - 1] != '\n' && !std::feof(f)) {
            ok = false;
            break;
        }
        unsigned long long frame = 0, decision = 0;
        const char* p = line;
        ok = whole_number(p, &frame, ' ', &p);
        if (ok) ok = whole_number(p + 1, &decision, line[n - 1] == '\n' ? '\n' : '\0');
        if (!ok) break;
        if (count == kMaxDecisions || frame > s_update.u[7] || decision > max_decision ||
            (count > 0 && frame <= s_update.decisions[count - 1].frame)) {
            ok = false;
            break;
        }
        s_update.decisions[count++] = {static_cast<uint32_t>(frame), static_cast<uint32_t>(decision)};
    }
    ok = ok && !std::ferror(f);
    s_update.decision_count = ok ? count : 0;
    return std::fclose(f) == 0 && ok;
}

bool decisions_consistent() {
    const Decision* d = s_update.decisions;
    const uint32_t n = s_update.decision_count;
    for (uint32_t i = 0; i < n; ++i) {
        if (!s_update.refresh_guard) {
            if (d[i].decision > 1) return false;
            continue;
        }
        if (i == 0 && d[i].decision == 3) return false;
        if (d[i].decision == 2 && (i + 1 >= n || d[i + 1].decision != 3 || d[i + 1].frame != d[i].frame + 1))
            return false;
        if (d[i].decision == 3 && (i == 0 || d[i - 1].decision != 2 || d[i - 1].frame + 1 != d[i].frame))
            return false;
    }
    return true;
}

const Decision* decision_for(uint64_t frame) {
    for (uint32_t i = 0; i < s_update.decision_count; ++i)
        if (s_update.decisions[i].frame == frame) return &s_update.decisions[i];
    return nullptr;
}

void log_line(const char* text) {
    if (s_update.log) std::fputs(text, s_update.log);
}

} // namespace

namespace psx::debug {

void update_watchdog() {
    if (!s_update.on) return;
    if (s_update.accepted != s_update.words.size() && (s_frame_count > s_update.u[7] || s_frame_count > s_update.u[8]))
        update_fail("accepted-update watchdog");
}

bool update_mode_on() { return s_update.on; }
uint32_t update_watchdog_frame() { return s_update.u[7]; }
void update_set_log(std::FILE* log) { s_update.log = log; }

} // namespace psx::debug

extern "C" {

int update_configure(uint32_t steps, uint32_t frames) {
    (void)frames;
    const auto clock = psx::switches::kUpdateClock.get();
    if (!clock) return 1;
    UpdateState fresh;
    if (!parse_clock(*clock, fresh.u) || !clock_fits(fresh.u)) return 0;
    const InputRouteStep* route = psx::debug::input_route_steps();
    for (uint32_t i = 0; i < steps; ++i) fresh.words.insert(fresh.words.end(), route[i].count, route[i].buttons);
    if (fresh.words.size() < 2 || fresh.words[0] != 0xFFFF || fresh.words[1] != 0xFFFF) return 0;
    s_update = std::move(fresh);
    const auto contexts = psx::switches::kUpdateContexts.get();
    if (contexts && !read_contexts(*contexts)) return 0;
    if (const auto mask = psx::switches::kUpdateProtectedMask.get()) {
        unsigned long long v = 0;
        if (s_update.contexts.empty() || !whole_number(mask->c_str(), &v) || v < 1 || v > 0xFFFF) return 0;
        s_update.protected_mask = static_cast<uint16_t>(v);
    }
    if (const auto predictor = psx::switches::kUpdatePredictor.get()) {
        if (*predictor != "previous-accept") return 0;
        s_update.predictor = true;
    }
    if (const auto guard = psx::switches::kUpdateRefreshGuard.get()) {
        if (s_update.protected_mask == 0 || !refresh_guard_fits(*guard)) return 0;
        s_update.refresh_guard = true;
    }
    if (const auto decisions = psx::switches::kUpdateDecisions.get(); decisions && !read_decisions(*decisions))
        return 0;
    if (!decisions_consistent()) return 0;
    s_update.on = true;
    psx_sha256_init(&s_update.digest);
    return 1;
}

int input_update_set_contexts(const uint8_t* bytes) {
    const size_t n = s_update.words.size();
    if (!bytes || s_update.pending || s_update.failed || n < 2 || bytes[0] != 0 || bytes[1] != 0) return 0;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] > 1) return 0;
    s_update.contexts.assign(bytes, bytes + n);
    return 1;
}

int input_update_poll(uint64_t, int, uint16_t* out) {
    if (s_update.failed) return 0;
    if (out) *out = 0xFFFF;
    return 1;
}

void update_fail(const char* reason) {
    s_update.failed = true;
    if (s_update.log) {
        std::fprintf(s_update.log, "{\"kind\":\"failure\",\"frame\":%llu,\"accepted\":%u,\"reason\":\"%s\"}\n",
                     static_cast<unsigned long long>(s_frame_count), s_update.accepted, reason);
        std::fflush(s_update.log);
    }
    const uint32_t watched[4] = {s_update.u[0], s_update.u[3], s_update.u[4], s_update.u[5]};
    if (std::FILE* f = input_route_observer_output("update-failure-access.jsonl")) {
        debug_server_dump_watched_writes(f, watched, 4);
        std::fclose(f);
    }
    std::fprintf(stderr, "accepted-update replay failed: %s\n", reason);
    std::fflush(stderr);
    psx_crash_trace_set_exit_origin("input_update_failed");
    std::exit(4);
}

uint16_t debug_server_update_poll(int flag, uint16_t buttons, int non_digital) {
    if (flag != 0 || !s_update.on) return buttons;
    if (non_digital) update_fail("non-digital P1 poll");
    const uint32_t at = s_update.u[3];
    const uint32_t gate = g_psx_ram ? (g_psx_ram[at] | uint32_t(g_psx_ram[at + 1]) << 8 |
                                       uint32_t(g_psx_ram[at + 2]) << 16 | uint32_t(g_psx_ram[at + 3]) << 24)
                                    : 0;
    const int open = gate == 0 ? 1 : 0;
    const Decision* measured = decision_for(s_frame_count);
    const uint32_t decision = measured ? measured->decision : static_cast<uint32_t>(open);
    if (decision >= 2) {
        if (s_update.pending && s_update.log)
            std::fprintf(s_update.log,
                         "{\"kind\":\"decision_failure\",\"decision_frame\":%llu,\"observed_open\":0,\"accepted\":%u}\n",
                         static_cast<unsigned long long>(s_frame_count), s_update.accepted);
        update_fail("poll/acceptance phase mismatch");
    }
    uint16_t word = 0xFFFF;
    if (!input_update_poll(s_frame_count, static_cast<int>(decision), &word)) update_fail("poll after failure");
    char line[160];
    std::snprintf(line, sizeof line, "{\"kind\":\"poll\",\"frame\":%llu,\"accepted\":%u,\"gate\":%u,\"word\":%u}\n",
                  static_cast<unsigned long long>(s_frame_count), s_update.accepted, gate, word);
    log_line(line);
    if (measured) {
        std::snprintf(line, sizeof line, "{\"kind\":\"measured_decision\",\"frame\":%llu,\"open\":%d}\n",
                      static_cast<unsigned long long>(s_frame_count), open);
        log_line(line);
    }
    if (s_update.log && std::fflush(s_update.log) != 0) update_fail("log flush");
    return word;
}

} // extern "C"

namespace psx::debug {
void update_forget() {
    if (s_update.log) std::fclose(s_update.log);
    s_update = UpdateState{};
}
} // namespace psx::debug
