// The camera fit and placement behind generated frames on two recorded frames of 3,000
// triangles sharing 2,400 vertices (one view, the camera turned 3 degrees and moved a
// little, one vertex in twenty moved on its own, a few 2D triangles without sources).
// Reported: time per call and `share`, the part of a 16.7 ms frame it takes (goal: 0.10).
//
//   ./build/bench/bench_camera_fit --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "render_gl/framegen/fg_camera_fit.h"
#include "render_gl/framegen/fg_prims.h"

namespace {

constexpr int kPoints = 2400;
constexpr int kPrims = 3000;
constexpr double kFrameS = 0.0167;
constexpr float kH = 300;

struct P3 {
    float x, y, z;
};

void build(FgPrimList* list, const std::vector<P3>& pts) {
    const uint32_t area[4] = {0, 0, 319, 239};
    const uint32_t view = fg_hash(2166136261u, area, 4);
    for (int i = 0; i < kPrims; ++i) {
        FgPrim p{};
        p.op = i;
        p.view_key = view;
        p.key = view ^ static_cast<uint32_t>(i);
        for (int k = 0; k < 4; ++k) p.area[k] = static_cast<float>(area[k]);
        const bool flat = i % 100 == 99;
        for (int k = 0; k < 3; ++k) {
            const int j = (i * 4 + k * 5) % kPoints;
            const P3& q = pts[j];
            p.src[k] = flat ? 0 : static_cast<uint32_t>(j + 1);
            p.vx[k] = q.x, p.vy[k] = q.y, p.vz[k] = q.z, p.h[k] = kH;
            p.sx[k] = 160 + kH * q.x / q.z;
            p.sy[k] = 120 + kH * q.y / q.z;
        }
        fg_prims_add(list, &p);
    }
}

struct Frames {
    FgPrimList a{}, b{};
    Frames() {
        std::vector<P3> pa, pb;
        const double r = 3 * 3.14159265358979 / 180, c = std::cos(r), s = std::sin(r);
        for (int i = 0; i < kPoints; ++i) {
            const P3 p{static_cast<float>((i * 37) % 400 - 200), static_cast<float>((i * 53) % 300 - 150),
                       static_cast<float>(300 + (i * 71) % 1500)};
            pa.push_back(p);
            P3 q{static_cast<float>(c * p.x + s * p.z + 4), p.y + 1, static_cast<float>(-s * p.x + c * p.z - 6)};
            if (i % 20 == 0) q.x += 3; // something moving by itself
            pb.push_back(q);
        }
        build(&a, pa);
        build(&b, pb);
    }
    ~Frames() {
        fg_prims_free(&a);
        fg_prims_free(&b);
    }
};

// The part of a 16.7 ms frame one call took, on average (wall clock).
double share(double spent_s, int64_t iterations) {
    return iterations ? spent_s / static_cast<double>(iterations) / kFrameS : 0;
}

void BM_CamFit(benchmark::State& state) {
    Frames f;
    CamFitParams p;
    fg_cam_defaults(&p);
    std::vector<CamVertex> v(3 * kPrims);
    CamFitResult r{};
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(fg_cam_fit(&f.a, &f.b, &p, &r, v.data()));
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (!r.verdict) state.SkipWithError(r.why ? r.why : "fit failed");
    state.counters["share"] = share(spent, state.iterations());
}
BENCHMARK(BM_CamFit)->Unit(benchmark::kMillisecond);

void BM_CamPlace(benchmark::State& state) {
    Frames f;
    CamFitParams p;
    fg_cam_defaults(&p);
    std::vector<CamVertex> v(3 * kPrims);
    CamFitResult r{};
    if (!fg_cam_fit(&f.a, &f.b, &p, &r, v.data())) {
        state.SkipWithError(r.why ? r.why : "fit failed");
        return;
    }
    std::vector<float> xs(3 * kPrims), ys(3 * kPrims);
    CamEdgeGaps gaps{};
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        fg_cam_place(&f.b, &r, v.data(), xs.data(), ys.data(), &gaps, 0.5);
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    benchmark::DoNotOptimize(xs.data());
    state.counters["share"] = share(spent, state.iterations());
}
BENCHMARK(BM_CamPlace)->Unit(benchmark::kMillisecond);

} // namespace
