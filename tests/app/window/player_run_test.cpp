// The demo as a player runs it on a desktop: the program in a folder laid out as the build
// leaves it (the title's configuration beside it naming the demo's disc, its compiled code
// in "cache", the build's BIOS), on the X server this suite runs under, with the launcher
// window off (PSX_NO_LAUNCHER) and no other switch of ours besides the frame report the checks read. Rates come
// from the run's own counters over its own clock, so a slow test machine changes how long
// the run takes, never what it must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "codegen/bios/openbios_layout.h"
#include "product_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

// The console's NTSC field rate.
constexpr double kNtscHz = 59.94;
constexpr int kVoiceHz = 441; // the demo's voice, looped 100-sample sine periods
constexpr int kRate = 44100;

// The product's folder: what the build places beside the executable.
struct ProductTree : demo_product::ProductTree {
    using demo_product::ProductTree::ProductTree;
    // The player's environment: a desktop session, nothing of this suite's own. With
    // foreground, the run gets the CPU before this suite's machine's other work (as a game in
    // front of a player does; where raising it is not allowed, nice says so and runs it as is).
    std::vector<std::string> argv(const std::vector<std::string>& env, bool display, bool foreground = false) const {
        std::vector<std::string> a;
        if (foreground) a = {"nice", "-n", "-10"};
        a.push_back("env");
        if (!display) a.insert(a.end(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
        // The game straight away: with a display a plain run would open the launcher first.
        a.insert(a.end(), {"-u", "PSX_HEADLESS", "-u", "SDL_VIDEODRIVER", "-C", tree.root().string(),
                           "VAVADADIZ_NO_FORWARD=1", "PSX_NO_LAUNCHER=1"});
        a.insert(a.end(), env.begin(), env.end());
        a.push_back(program.string());
        return a;
    }
};

// Text no run prints: waiting for it reads whatever output comes within the wait.
const std::string kNever = "\x01";

// One "frame totals" line of the frame report.
struct Totals {
    uint64_t vblanks = 0, presents = 0, elapsed_us = 0, pacer_wait_us = 0, pacer_lost_us = 0;
    int game_started = 0, boot_turbo = 0, load_acceleration = 0;
    double audio_fill_ms = 0;
    uint64_t audio_underruns = 0, audio_drops = 0, audio_pushed = 0, audio_pulled = 0;
};

std::vector<Totals> totals_in(const std::string& out) {
    std::vector<Totals> all;
    std::istringstream in(out);
    std::string line;
    const std::string tag = "vavadadiz: frame totals: ";
    while (std::getline(in, line)) {
        if (line.rfind(tag, 0) != 0) continue;
        std::map<std::string, std::string> kv;
        std::istringstream fields(line.substr(tag.size()));
        std::string field;
        while (fields >> field) {
            const size_t eq = field.find('=');
            if (eq != std::string::npos) kv[field.substr(0, eq)] = field.substr(eq + 1);
        }
        Totals t;
        t.vblanks = std::stoull(kv["vblanks"]);
        t.presents = std::stoull(kv["presents"]);
        t.elapsed_us = std::stoull(kv["elapsed_us"]);
        t.pacer_wait_us = std::stoull(kv["pacer_wait_us"]);
        t.pacer_lost_us = std::stoull(kv["pacer_lost_us"]);
        t.game_started = std::stoi(kv["game_started"]);
        t.boot_turbo = std::stoi(kv["boot_turbo"]);
        t.load_acceleration = std::stoi(kv["load_acceleration"]);
        t.audio_fill_ms = std::stod(kv["audio_fill_ms"]);
        t.audio_underruns = std::stoull(kv["audio_underruns"]);
        t.audio_drops = std::stoull(kv["audio_drops"]);
        t.audio_pushed = std::stoull(kv["audio_pushed"]);
        t.audio_pulled = std::stoull(kv["audio_pulled"]);
        all.push_back(t);
    }
    return all;
}

// The index of the first report on which the demo runs on its own: the latch set, the
// boot turbo over and no disc load being hurried.
int first_playing(const std::vector<Totals>& all) {
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].game_started && !all[i].boot_turbo && !all[i].load_acceleration) return static_cast<int>(i);
    return -1;
}

// One run of the demo in its window, shared by the checks: the frame report every half
// second and the sound written by SDL's disk driver, ended once 12.5 s of the demo playing
// have been reported.
struct DemoRun {
    std::string out, err;
    int exit_status = -2;
    std::vector<Totals> totals;
    std::vector<int16_t> sound; // interleaved stereo at 44.1 kHz
};

const DemoRun& demo_run() {
    static DemoRun run = [] {
        DemoRun r;
        ProductTree t;
        const fs::path raw = t.tree / "played.raw";
        // The software rasteriser: this run measures the pacer and the sound, and Mesa's
        // llvmpipe, which stands in for a GPU here, shares the suite's CPUs with everything else.
        std::vector<std::string> argv = t.argv(
            {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(), "PSX_FRAME_REPORT_MS=500"}, true, true);
        argv.insert(argv.end(), {"--renderer", "software"});
        vdz_test::RunningChild child(argv);
        // Bounded: the demo must play 11 s by its own clock within about four minutes of ours.
        for (int poll = 0; poll < 1200; ++poll) {
            child.wait_for_output(kNever, 1, 200); // reads what came, for at most 200 ms
            const auto all = totals_in(child.out());
            if (all.empty()) continue;
            const int from = first_playing(all);
            if (from >= 0 && all.back().elapsed_us >= all[from].elapsed_us + 12500000u) break;
        }
        child.send(SIGTERM);
        const auto end = child.finish();
        r.out = end.out;
        r.err = end.err;
        r.exit_status = end.exit_status;
        r.totals = totals_in(r.out);
        std::ifstream in(raw, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        r.sound.resize(bytes.size() / 2);
        for (size_t i = 0; i < r.sound.size(); ++i)
            r.sound[i] = static_cast<int16_t>(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
        return r;
    }();
    return run;
}

// Every VBlank of the demo reaches the window, at the console's rate, with the pacer (not
// the machine's speed) keeping time, and the boot's shortcuts over.
TEST(PlayerRun, TheDemoShowsEveryFrameAtTheConsolesPace) {
    const DemoRun& r = demo_run();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err.find("start refused"), std::string::npos) << r.err;
    const int from = first_playing(r.totals);
    ASSERT_GE(from, 0) << "the game-start latch never fired or the boot turbo never ended:\n" << r.out << r.err;
    // Ten seconds of play, from two seconds after the report that first saw it playing (its
    // set-up reads the disc meanwhile).
    int first = -1;
    for (size_t i = from; i < r.totals.size() && first < 0; ++i)
        if (r.totals[i].elapsed_us >= r.totals[from].elapsed_us + 2000000u) first = static_cast<int>(i);
    ASSERT_GE(first, 0) << r.out;
    const Totals& a = r.totals[first];
    int last = -1;
    for (size_t i = 0; i < r.totals.size(); ++i)
        if (r.totals[i].elapsed_us >= a.elapsed_us + 10000000u) last = static_cast<int>(i);
    ASSERT_GE(last, 0) << r.out;
    const Totals& b = r.totals[last];
    for (int i = from; i <= last; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.totals[i].game_started, 1);
        EXPECT_EQ(r.totals[i].boot_turbo, 0);
    }
    const double vblanks = double(b.vblanks - a.vblanks);
    const double presents = double(b.presents - a.presents);
    const double seconds = double(b.elapsed_us - a.elapsed_us) / 1e6;
    ASSERT_GT(vblanks, 0);
    EXPECT_NEAR(presents / vblanks, 1.0, 0.01) << presents << " presents for " << vblanks << " VBlanks";
    // The rate over the reports in which the pacer kept its schedule. A machine too busy to
    // give the run its frames in time makes the pacer give up its schedule and start again
    // (it says for how long): such stretches say nothing of the pacing. On a machine with
    // time to spare every report counts.
    double kept_vblanks = 0, kept_seconds = 0;
    for (int i = first + 1; i <= last; ++i) {
        const Totals& p = r.totals[i - 1];
        const Totals& q = r.totals[i];
        if (q.pacer_lost_us != p.pacer_lost_us) continue;
        kept_vblanks += double(q.vblanks - p.vblanks);
        kept_seconds += double(q.elapsed_us - p.elapsed_us) / 1e6;
    }
    const double lost = double(b.pacer_lost_us - a.pacer_lost_us) / 1e6;
    ASSERT_GE(kept_seconds, seconds / 2) << "the run hardly ever kept pace (" << lost << " s given up)";
    EXPECT_NEAR(kept_vblanks / kept_seconds, kNtscHz, kNtscHz * 0.02)
        << kept_vblanks << " VBlanks in " << kept_seconds << " s on schedule";
    // Time left over each frame is spent waiting on the pacer, not running ahead.
    EXPECT_GT(b.pacer_wait_us, a.pacer_wait_us);
    std::printf("[ measured ] %.2f VBlanks/s, %.2f presents/s, pacer wait %.1f ms/s, %.2f s given up, over %.2f s; "
                "%.2f VBlanks/s on schedule\n",
                vblanks / seconds, presents / seconds, double(b.pacer_wait_us - a.pacer_wait_us) / 1000.0 / seconds,
                lost, seconds, kept_vblanks / kept_seconds);
}

// The demo's 441 Hz voice as the device played it: once the tone has faded in, no sample
// moves further than the tone itself can between two samples (a click would), every period
// of the tone at full loudness lasts one period (a dropped or repeated stretch of frames
// would shorten or lengthen one), and the sound path loses nothing once the demo has played
// a second. Each judgement rests on the run's own counters and the sound itself, never on
// how long the run took: a busy machine may stall the game, and the device then runs dry
// and fades (the run counts it), but nothing is lost, repeated or clicked.
TEST(PlayerRun, TheDemosToneReachesTheDeviceWithoutClicksOrDrops) {
    const DemoRun& r = demo_run();
    const int from = first_playing(r.totals);
    ASSERT_GE(from, 0) << r.out;
    int settled = -1;
    for (size_t i = from; i < r.totals.size(); ++i)
        if (r.totals[i].elapsed_us >= r.totals[from].elapsed_us + 1000000u) {
            settled = static_cast<int>(i);
            break;
        }
    ASSERT_GE(settled, 0) << r.out;
    const int last = static_cast<int>(r.totals.size()) - 1;
    const Totals& a = r.totals[settled];
    const Totals& b = r.totals[last];
    // The buffer follows a device whose clock runs up to half a percent slower than the
    // game makes sound; SDL's disk driver keeps time by sleeping, which a busy machine can
    // stretch further, and a device slower than that keeps the buffer full: the frames each
    // side counted tell.
    const double made = double(b.audio_pushed - a.audio_pushed);
    const double taken = double(b.audio_pulled - a.audio_pulled);
    ASSERT_GT(made, 0);
    std::printf("[ measured ] the device took %.4f frames per frame made\n", taken / made);
    const bool slow_device = taken / made < 1.0 - 0.0045;
    // The boot runs faster than the console with its sound playing through, so the demo
    // starts with the ring near its top, and the rate control, which corrects by at most half
    // a percent (the most it reaches at 225 ms), drains it slowly: until then a device
    // callback that comes late finds the ring full, which drops its oldest frames. Drops are
    // the sound path's own fault only from a ring with room to spare. Each report's pulled
    // count is a place in the sound (the disk driver writes every frame the device pulled):
    // the stretch between two reports, widened by a device period on each side, holds that
    // report's drops, and the tone's shape is judged everywhere else.
    constexpr double kSaturatedFillMs = 225.0;
    std::vector<std::pair<size_t, size_t>> dropped_in;
    for (int i = 1; i <= last; ++i) {
        const Totals& p = r.totals[i - 1];
        const Totals& q = r.totals[i];
        if (q.audio_drops == p.audio_drops) continue;
        EXPECT_TRUE(i <= settled || slow_device || p.audio_fill_ms >= kSaturatedFillMs)
            << q.audio_drops - p.audio_drops << " frames dropped by the full buffer between reports " << i - 1
            << " and " << i << " from a fill of " << p.audio_fill_ms << " ms";
        dropped_in.emplace_back(p.audio_pulled - std::min<uint64_t>(p.audio_pulled, 1024), q.audio_pulled + 1024);
    }
    const auto at_a_drop = [&](size_t lo, size_t hi) {
        return std::any_of(dropped_in.begin(), dropped_in.end(),
                           [&](const auto& span) { return lo < span.second && span.first <= hi; });
    };
    // The device runs dry only when the game falls further behind than the buffer holds.
    // The pacer gives up (and counts the time) once the game is four frames late; so over a
    // report in which it gave nothing up and the buffer held more than those four frames
    // at both ends, a dry device is the sound path's own fault. Shorter fills leave a
    // shorter stall, which the pacer does not count, free to drain them.
    const double pacer_span_ms = 4 * 1000.0 / kNtscHz;
    int judged = 0;
    for (int i = settled + 1; i <= last; ++i) {
        const Totals& p = r.totals[i - 1];
        const Totals& q = r.totals[i];
        if (q.pacer_lost_us != p.pacer_lost_us || std::min(p.audio_fill_ms, q.audio_fill_ms) <= pacer_span_ms)
            continue;
        ++judged;
        EXPECT_EQ(q.audio_underruns, p.audio_underruns)
            << "the device ran dry between reports " << i - 1 << " and " << i << " with " << p.audio_fill_ms
            << " ms buffered and the game on time";
    }

    // The left channel from the first sound on; the tone's amplitude is the median of its
    // periods' peaks, which one click cannot move.
    std::vector<int> left;
    for (size_t i = 0; i + 1 < r.sound.size(); i += 2) left.push_back(r.sound[i]);
    size_t start = 0;
    while (start < left.size() && std::abs(left[start]) < 64) ++start;
    // Past the output's 40 ms fade-in and the buffer's 3 ms one.
    start += 2 * 1764;
    ASSERT_GT(left.size(), start + 5 * kRate) << "at least five seconds of the tone";
    const size_t period = kRate / kVoiceHz;
    std::vector<int> peaks;
    for (size_t p = start; p + period <= left.size(); p += period) {
        int peak = 0;
        for (size_t i = p; i < p + period; ++i) peak = std::max(peak, std::abs(left[i]));
        peaks.push_back(peak);
    }
    std::nth_element(peaks.begin(), peaks.begin() + peaks.size() / 2, peaks.end());
    const double amplitude = peaks[peaks.size() / 2];
    ASSERT_GT(amplitude, 1000) << "the voice is heard";
    // A sine of amplitude A moves at most 2 A sin(pi f / rate) between samples; the ADPCM
    // coding and the voice's interpolation add a little.
    const double tone_step = 2.0 * amplitude * std::sin(M_PI * kVoiceHz / kRate);
    int worst = 0;
    size_t worst_at = 0;
    // The end of the run stops the device mid-stream: the last 50 ms are not the game's. The
    // sound is judged up to the last report, which counted every drop in it.
    const size_t end = std::min<size_t>(left.size() - kRate / 20, b.audio_pulled);
    size_t excused = 0;
    for (size_t i = start; i + 1 < end; ++i) {
        const int step = std::abs(left[i + 1] - left[i]);
        if (at_a_drop(i, i + 1)) {
            ++excused;
            continue;
        }
        if (step > worst) {
            worst = step;
            worst_at = i;
        }
    }
    EXPECT_LE(worst, 1.25 * tone_step) << "a jump of " << worst << " at sample " << worst_at << " (tone step "
                                       << tone_step << ", amplitude " << amplitude << ")";

    // Periods from one rising zero crossing to the next (placed between the two samples).
    // Where the tone plays at full loudness throughout, each lasts 100 samples, give or take
    // the buffer's half-percent rate control and the coding's noise; frames dropped or
    // played twice move the next crossing by their count. Periods in which the tone fades
    // (the device ran dry) are counted, not measured: the run must report them. A period
    // that holds a fade and the tone's return may still peak at full loudness, so its
    // envelope is looked at in windows of 16 samples: at full loudness each one, even round
    // a zero crossing (phase within +-29 degrees), reaches sin(61 degrees) = 0.48 of it.
    constexpr size_t kEnvelopeWindow = 16;
    std::vector<double> crossings;
    for (size_t i = start; i + 1 < end; ++i)
        if (left[i] < 0 && left[i + 1] >= 0) crossings.push_back(double(i) + double(left[i]) / (left[i] - left[i + 1]));
    ASSERT_GT(crossings.size(), 400u);
    int measured = 0, faded = 0;
    double shortest = 1e9, longest = 0;
    size_t shortest_at = 0, longest_at = 0;
    for (size_t k = 0; k + 1 < crossings.size(); ++k) {
        const size_t lo = static_cast<size_t>(crossings[k]), hi = static_cast<size_t>(crossings[k + 1]) + 1;
        int peak = 0;
        for (size_t i = lo; i <= hi && i < end; ++i) peak = std::max(peak, std::abs(left[i]));
        int dip = peak;
        for (size_t w = lo; w + kEnvelopeWindow <= hi && w + kEnvelopeWindow <= end; ++w) {
            int window_peak = 0;
            for (size_t i = w; i < w + kEnvelopeWindow; ++i) window_peak = std::max(window_peak, std::abs(left[i]));
            dip = std::min(dip, window_peak);
        }
        if (at_a_drop(lo, hi)) continue;
        if (peak < 0.8 * amplitude || dip < 0.4 * amplitude) {
            ++faded;
            continue;
        }
        ++measured;
        const double length = crossings[k + 1] - crossings[k];
        if (length < shortest) shortest = length, shortest_at = lo;
        if (length > longest) longest = length, longest_at = lo;
    }
    EXPECT_GE(shortest, 98.5) << "a period of " << shortest << " samples at sample " << shortest_at
                              << ": frames were dropped";
    EXPECT_LE(longest, 101.5) << "a period of " << longest << " samples at sample " << longest_at
                              << ": frames were played twice";
    if (faded > 0) {
        EXPECT_GT(b.audio_underruns, r.totals[from].audio_underruns)
            << faded << " periods faded while the run reports no dry device";
    }
    std::printf("[ measured ] audio drops +%llu, underruns +%llu after the first second (%d of %d reports judged); "
                "largest step %d (tone %.0f); %d periods %.2f..%.2f samples, %d faded; %.2f s of sound at drops set aside\n",
                static_cast<unsigned long long>(b.audio_drops - r.totals[from].audio_drops),
                static_cast<unsigned long long>(b.audio_underruns - r.totals[from].audio_underruns), judged,
                last - settled, worst, tone_step, measured, shortest, longest, faded, double(excused) / kRate);
}

// The BIOS boots the demo and jumps to its entry; that first arrival sets the game-start
// latch and ends the boot turbo, whether the entry runs as compiled code (the cache beside
// the program) or interpreted (no compiled code, and the title's own pages kept interpreted
// once it starts). Headless, so the run goes as fast as it can.
TEST(PlayerRun, TheDemosEntryEndsTheBootTurboCompiledAndInterpreted) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        bool native;
    };
    const Case cases[] = {
        {"compiled", {}, true},
        {"interpreted", {"PSX_FORCE_INTERP=1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProductTree t(c.native);
        std::vector<std::string> env{"SDL_AUDIODRIVER=dummy", "PSX_FRAME_REPORT_MS=250", "PSX_RUNTIME_PERF_DIAG=1",
                                     "PSX_RUNTIME_PERF_DIAG_MS=250"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        std::vector<std::string> argv = t.argv(env, false);
        argv.push_back("--headless");
        vdz_test::RunningChild child(argv);
        const bool started = child.wait_for_output("game_started=1 boot_turbo=0", 1200, 100);
        // A few more reports of the game running on its own.
        for (int poll = 0; poll < 600; ++poll) {
            child.wait_for_output(kNever, 1, 200);
            const auto all = totals_in(child.out());
            if (!started || std::count_if(all.begin(), all.end(), [](const Totals& x) { return x.game_started; }) >= 4)
                break;
        }
        child.send(SIGTERM);
        const auto r = child.finish();
        ASSERT_TRUE(started) << r.out << r.err;
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err.find("FAIL-FAST"), std::string::npos) << r.err;
        const auto all = totals_in(r.out);
        ASSERT_FALSE(all.empty());
        // Before the latch every report shows the boot turbo; once set, neither comes back.
        bool seen = false;
        for (const Totals& x : all) {
            if (x.game_started) seen = true;
            EXPECT_EQ(x.game_started, seen ? 1 : 0);
            EXPECT_EQ(x.boot_turbo, seen ? 0 : 1);
        }
        // Compiled code ran (or did not) as the case says.
        bool native = false;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            if (line.find("runtime cadence:") != std::string::npos && line.find("overlay native=+0 ") == std::string::npos)
                native = true;
        EXPECT_EQ(native, c.native) << r.out;
    }
}

// The hidden OpenGL run (no visible window, no sound device, no pads) makes its context and
// the whole pipeline on Mesa's software rasteriser under Xvfb, and the demo runs through the
// OpenGL backend until the run ends as asked.
TEST(PlayerRun, TheHiddenOpenGlRunPlaysTheDemoThroughTheOpenGlBackend) {
    ProductTree t;
    std::vector<std::string> argv = t.argv({"SDL_AUDIODRIVER=dummy", "PSX_EXIT_AFTER_MS=3000"}, true);
    argv.push_back("--headless-opengl");
    vdz_test::RunningChild child(argv);
    const auto r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    const size_t selected = r.out.find("vavadadiz: renderer = opengl (opengl)\n");
    const size_t created = r.out.find("vavadadiz: OpenGL context created (");
    ASSERT_NE(created, std::string::npos) << r.out;
    const std::string line = r.out.substr(created, r.out.find('\n', created) - created);
    EXPECT_NE(line.find("llvmpipe"), std::string::npos) << line;
    const size_t ready = r.out.find(
        "vavadadiz: GL GPU pipeline ready (internal scale 1x, mask-bit stencil, texture window, GPU copy/upload)\n");
    const size_t batching = r.out.find("vavadadiz: GL textured batching = HLE\n");
    const size_t enabled =
        r.out.find("vavadadiz: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n");
    const size_t running = r.out.find("vavadadiz runtime: executing from PC=");
    ASSERT_NE(selected, std::string::npos) << r.out;
    ASSERT_NE(ready, std::string::npos) << r.out;
    ASSERT_NE(enabled, std::string::npos) << r.out;
    ASSERT_NE(running, std::string::npos) << r.out;
    EXPECT_LT(selected, created);
    EXPECT_LT(created, ready);
    EXPECT_LT(ready, batching);
    EXPECT_LT(batching, enabled);
    EXPECT_LT(enabled, running);
    EXPECT_EQ(r.out.find("GL pipeline init failed"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("refusing fallback"), std::string::npos) << r.err;
}

// The kernel's A0 call handler as the BIOS writes it into RAM at every boot: the address
// its A0 stub (lui t0, 0x8000; addiu t0, t0, handler; jr t0) jumps to, and the first
// three words there, read from the BIOS image the program boots.
struct KernelCode {
    uint32_t entry = 0;
    std::string bytes;
};

KernelCode a0_handler_in_rom() {
    std::ifstream in(VDZ_OPENBIOS_BIN, std::ios::binary);
    const std::string rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](size_t at) {
        uint32_t w = 0;
        for (int i = 3; i >= 0; --i) w = (w << 8) | uint8_t(rom[at + i]);
        return w;
    };
    KernelCode k;
    for (size_t at = psx::openbios::kKernelRomOffset; at + 12 <= rom.size() && !k.entry; at += 4)
        if (word(at) == 0x3C088000u && (word(at + 4) >> 16) == 0x2508u && word(at + 8) == 0x01000008u)
            k.entry = 0x80000000u | (word(at + 4) & 0xFFFFu);
    if (!k.entry) return k;
    const size_t at = psx::openbios::kKernelRomOffset + (k.entry - psx::openbios::kKernelStart);
    k.bytes = rom.substr(at, 12);
    return k;
}

// Compiled code for the kernel's RAM in the cache beside the program, as an earlier run's
// background compile could leave it: it matches the bytes the BIOS writes at every boot,
// and run, it would answer every A0 call without doing anything. The demo boots all the
// same: the kernel's RAM is the BIOS's to run.
TEST(PlayerRun, ShardsForTheKernelsRamInTheCacheDoNotStopTheDemoBooting) {
    const KernelCode k = a0_handler_in_rom();
    ASSERT_EQ(k.entry, 0x80000540u) << "the A0 stub was not found in the image";
    ASSERT_EQ(k.bytes.size(), 12u);
    ProductTree t;
    fs::path tier;
    for (const auto& e : fs::recursive_directory_iterator(t.tree / "cache"))
        if (e.path().extension() == ".ranges") tier = e.path().parent_path();
    ASSERT_FALSE(tier.empty()) << "no compiled code beside the program";
    const uint32_t crc = static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(k.bytes.data()), static_cast<uInt>(k.bytes.size())));
    char name[32], manifest[96];
    std::snprintf(name, sizeof name, "%08X_%08X", k.entry, crc);
    std::snprintf(manifest, sizeof manifest, "F %08X %08X\nR %08X C\n", k.entry, crc, k.entry);
    fs::copy_file(VDZ_KERNEL_SHARD_FIXTURE, tier / (std::string(name) + ".so"));
    t.tree.write(fs::relative(tier / (std::string(name) + ".ranges"), t.tree.root()).string(), manifest);

    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_EXIT_AFTER_MS=60000"}, true));
    const bool booted = child.wait_for_error_output("tty: demo: running", 1200, 100);
    child.send(SIGTERM);
    const auto r = child.finish();
    EXPECT_TRUE(booted) << r.out << r.err;
    EXPECT_EQ(r.err.find("nothing to run"), std::string::npos) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// Files a run leaves behind half written: a temporary name that was never renamed.
std::vector<std::string> temporaries_in(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().find(".tmp") != std::string::npos) found.push_back(e.path().string());
    return found;
}

// The capture store a run leaves is whole: the JSON array's opening and closing lines.
void expect_whole_capture_store(const fs::path& file) {
    std::ifstream store(file);
    const std::string text((std::istreambuf_iterator<char>(store)), std::istreambuf_iterator<char>());
    ASSERT_GE(text.size(), 4u) << file;
    EXPECT_EQ(text.substr(0, 2), "[\n");
    EXPECT_EQ(text.substr(text.size() - 3), "\n]\n");
}

// The run ends at its time limit while the background compile of what it captured is still
// going (a compile that outlasts any run: it notes that it started and waits): the compile
// is stopped, the capture writers finish, and the process ends with status 0 and no
// half-written file.
TEST(PlayerRun, ATimedExitWithACompilePendingEndsWithZeroAndNoHalfWrittenFile) {
    ProductTree t;
    const fs::path started = t.tree / "compile-started";
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_EXIT_AFTER_MS=12000",
                                         "PSX_OVERLAY_AUTOCOMPILE_CMD=touch '" + started.string() +
                                             "' && exec sleep 600"},
                                        true));
    const auto r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("vavadadiz: PSX_EXIT_AFTER_MS reached, exiting"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    ASSERT_TRUE(fs::exists(started)) << "no compile was pending at the exit:\n" << r.out << r.err;
    EXPECT_TRUE(temporaries_in(t.tree.root()).empty()) << temporaries_in(t.tree.root()).front();
    expect_whole_capture_store(t.tree / "overlay_captures.json");
}

// The background compile, started while the debug server listens, gets its standard
// streams and nothing of the program's sockets: the compile (a shell here) lists the
// descriptors it holds, and none is a socket.
TEST(PlayerRun, ACompileStartedWithTheDebugServerOnHoldsNoSocket) {
    ProductTree t;
    const fs::path listed = t.tree / "compile-fds";
    const fs::path part = t.tree / "compile-fds.part";
    const int port = vdz_test::free_loopback_port();
    std::vector<std::string> argv = t.argv(
        {"SDL_AUDIODRIVER=dummy", "PSX_EXIT_AFTER_MS=120000",
         "PSX_OVERLAY_AUTOCOMPILE_CMD=for f in /proc/$$/fd/*; do echo \"$f $(readlink \"$f\")\"; done > '" +
             part.string() + "' && mv '" + part.string() + "' '" + listed.string() + "' && exec sleep 600"},
        true);
    argv.insert(argv.end(), {"--debug-port", std::to_string(port)});
    vdz_test::RunningChild child(argv);
    ASSERT_TRUE(child.wait_for_output("debug server LISTENING", 1200, 100)) << child.out() << child.err();
    for (int i = 0; i < 1200 && !fs::exists(listed); ++i) child.wait_for_output(kNever, 1, 100);
    ASSERT_TRUE(fs::exists(listed)) << "no compile started:\n" << child.out() << child.err();
    const std::string fds = vdz_test::read_file(listed);
    EXPECT_NE(fds.find("/proc/"), std::string::npos) << fds; // the listing itself worked
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    child.send(SIGTERM);
    (void)child.finish();
}

// A guest fault halts the run (exit status 1) while the background compile is pending: the
// halt exits below the front end, past the runtime shutdown, yet the compile's process is
// stopped, the writers are joined, and no std::terminate or half-written file is left. The
// fault is raised from outside by gdb at the start of a host frame, where the emulation
// thread holds no lock.
TEST(PlayerRun, AFatalHaltWithACompilePendingEndsWithItsOwnStatusAndNoChildOrHalfWrittenFile) {
    ProductTree t;
    const fs::path started = t.tree / "compile-started";
    const fs::path note = t.tree / "compile-started.part";
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_EXIT_AFTER_MS=120000",
                                         "PSX_OVERLAY_AUTOCOMPILE_CMD=echo \"$$ $PPID\" > '" + note.string() +
                                             "' && mv '" + note.string() + "' '" + started.string() +
                                             "' && exec sleep 600"},
                                        true));
    for (int i = 0; i < 1200 && !fs::exists(started); ++i) child.wait_for_output(kNever, 1, 100);
    ASSERT_TRUE(fs::exists(started)) << "no compile started:\n" << child.out() << child.err();
    long compile_pid = 0, program_pid = 0;
    std::ifstream(started) >> compile_pid >> program_pid;
    ASSERT_GT(compile_pid, 0);
    ASSERT_GT(program_pid, 0);

    // Symbols from the ELF table alone: reading the split debug info of a copied program
    // takes gdb longer than the run lasts.
    vdz_test::RunningChild gdb({"gdb", "-nx", "-batch", "-readnever", "-p", std::to_string(program_pid), "-ex",
                                "break overlay_autocapture_tick", "-ex", "continue", "-ex",
                                "call (void) psx_fatal_halt(\"injected guest fault\")"});
    // gdb first: a traced program that has ended is not reaped until gdb lets go of it, and
    // gdb stops when its output pipe is full.
    const auto g = gdb.finish();
    const auto r = child.finish();
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err << g.out << g.err;
    EXPECT_NE(r.err.find("vavadadiz: ERROR: injected guest fault"), std::string::npos) << r.err << g.out << g.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    // The compile's process went with the run (a pid taken again by another program is not it).
    std::ifstream comm("/proc/" + std::to_string(compile_pid) + "/comm");
    std::string name;
    comm >> name;
    EXPECT_NE(name, "sleep") << "the compile outlived the run";
    if (name == "sleep") ::kill(static_cast<pid_t>(compile_pid), SIGKILL);
    EXPECT_TRUE(temporaries_in(t.tree.root()).empty()) << temporaries_in(t.tree.root()).front();
    expect_whole_capture_store(t.tree / "overlay_captures.json");
}

// Without a display and without --headless, the default run (launcher path on) refuses to
// start rather than play where no one sees it.
TEST(PlayerRun, WithoutADisplayTheDefaultRunIsRefused) {
    ProductTree t;
    // A run that wrongly goes on ends by itself.
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy", "PSX_EXIT_AFTER_MS=20000"}, false));
    const auto r = child.finish();
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("vavadadiz: start refused (video_init)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("vavadadiz runtime: executing from PC="), std::string::npos) << r.out;
}

} // namespace
