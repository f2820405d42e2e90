// Emoji in launcher texts: the display form of a 200-byte chat line holding five emoji
// whose sprites are cached (goal: under 1 % of a 16.7 ms frame), and one uncached render
// of a smiley at 24 pixels from the colour font's largest strike. Counter "frame_pct":
// the share of a 60 Hz frame one call takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "launcher/emoji/emoji.h"
#include "launcher_ui/widgets/emoji_display.h"

namespace {

constexpr double kFrameNs = 16.7e6;

std::string chat_line() {
    const char* emoji[5] = {"\xF0\x9F\x98\x80", "\xF0\x9F\x91\x8D", "\xE2\x9D\xA4\xEF\xB8\x8F", "\xF0\x9F\x8E\x89",
                            "\xF0\x9F\x94\xA5"};
    std::string line;
    for (int i = 0; line.size() < 200; ++i) {
        line += "well played, that was close ";
        if (i < 5) line += emoji[i];
    }
    line.resize(200);
    return line;
}

void set_frame_pct(benchmark::State& state, double total_ns) {
    state.counters["frame_pct"] = total_ns / static_cast<double>(state.iterations()) / kFrameNs * 100.0;
}

void BM_CachedChatLine(benchmark::State& state) {
    emoji_cache_clear();
    emoji_size = 24;
    const std::string line = chat_line();
    char out[512];
    emoji_display(line.c_str(), out, sizeof out); // renders the five sprites once
    if (emoji_sprites().size() != 5 || !emoji_sprites()[0].ready) {
        state.SkipWithError("the five emoji did not render (no colour emoji font?)");
        return;
    }
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        emoji_display(line.c_str(), out, sizeof out);
        benchmark::DoNotOptimize(out);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    set_frame_pct(state, ns);
    emoji_cache_clear();
}
BENCHMARK(BM_CachedChatLine);

void BM_UncachedRender24(benchmark::State& state) {
    EmojiBitmap bmp;
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int ok = ostrel_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 24, &bmp);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("no colour emoji font");
            return;
        }
        ostrel_emoji_free(&bmp);
    }
    set_frame_pct(state, ns);
}
BENCHMARK(BM_UncachedRender24);

} // namespace
