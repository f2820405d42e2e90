// The mods view's Features page fetches and sorts every feature on every frame: one
// headless ImGui frame of the page over a provider of 200 features with 10 options each
// (the selected one's options drawn), goal under 20 % of a 16.7 ms frame. Counter
// "frame_pct": the share of a 60 Hz frame one page frame takes.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "fake_mod_provider.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/screens/crt_background.h"
#include "launcher_ui/mods/mods_view.h"
#include "runtime_ui/launcher_theme.h"

namespace {

constexpr double kFrameNs = 16.7e6;

void BM_FeaturesPageFrame(benchmark::State& state) {
    mods_test::FakeMods mods;
    char pkg[32], id[32], name[64], group[32], opt[32];
    for (int i = 0; i < 200; ++i) {
        std::snprintf(pkg, sizeof pkg, "pkg.%02d", i % 40);
        std::snprintf(id, sizeof id, "feature-%03d", i);
        std::snprintf(name, sizeof name, "Feature %03d", (i * 37) % 200);
        std::snprintf(group, sizeof group, "Group %d", i % 7);
        mods_test::FakeFeature& f = mods.add_feature(pkg, id, name, group);
        f.record.channel = i % 3;
        f.record.option_count = 10;
        for (int o = 0; o < 10; ++o) {
            std::snprintf(opt, sizeof opt, "option-%d", o);
            f.options.push_back(mods_test::option(opt, o % 4, o % 4 == 0 ? "true" : "5"));
            f.options.back().maximum = 100;
        }
    }
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    m->mod_provider = &mods.table;

    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1100.0f, 880.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    const LauncherTheme theme = launcher_theme_by_name("psx");
    g_th = &theme;
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
        mods_view_draw(m.get(), &theme, io.DisplaySize.x);
        ImGui::End();
        ImGui::Render();
    };
    frame();
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    if (!mods.log.empty()) state.SkipWithError("a frame without input changed the catalogue");
    state.counters["frame_pct"] = ns / static_cast<double>(state.iterations()) / kFrameNs * 100.0;
    g_th = nullptr;
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_FeaturesPageFrame)->Unit(benchmark::kMicrosecond);

} // namespace
