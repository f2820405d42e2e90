// Emulator-thread cost of run-time code capture: preserving executed code a load is
// about to overwrite, and one autocapture sample. Both report their share of a 16.7 ms
// frame (goal: under 5%); the file work runs on the writer threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "codegen/capture/autocapture.h"
#include "codegen/capture/overlay_capture.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"

namespace {

namespace fs = std::filesystem;
constexpr double kFrameNs = 16.7e6;

uint64_t g_frame = 0, g_ms = 0;
uint64_t frame_now() { return g_frame; }
uint64_t ms_now() { return g_ms; }

struct CaptureSetup {
    fs::path dir;
    CaptureSetup() {
        char tmpl[] = "/tmp/vdz-bench-capture-XXXXXX";
        dir = mkdtemp(tmpl);
        psx::overlay_capture_reset_for_tests();
        psx_ram_reset_size_request();
        psx_ram_apply_size_request();
        psx_memory_reset();
        dirty_ram_reset_for_boot();
        overlay_capture_set_path((dir / "overlay_captures.json").c_str());
        overlay_capture_set_enabled(1);
        fntrace_restore_game_started(1);
        const uint8_t byte = 0;
        overlay_capture_on_dma(0x1F0000, 1, &byte);
        for (uint32_t p = 0; p < g_psx_ram_size; ++p) g_psx_ram[p] = (uint8_t)(p * 13);
    }
    ~CaptureSetup() {
        overlay_capture_wait_pending();
        psx::overlay_capture_reset_for_tests();
        fntrace_restore_game_started(0);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// A page of 64 executed words with one dispatch entry, as an overlay's code leaves it.
void execute_page(uint32_t page) {
    const uint32_t base = page << 12;
    for (uint32_t w = 0; w < 64; ++w) {
        const uint32_t word = (base >> 2) + w;
        g_dirty_ram_exec_pc_bitmap[word >> 3] |= (uint8_t)(1u << (word & 7));
    }
    g_dirty_ram_dispatch_pc_bitmap[base >> 5] |= 1;
    g_dirty_ram_dispatch_seg_bitmap[1][base >> 5] |= 1;
    g_dirty_ram_exec_page_bitmap[page >> 3] |= (uint8_t)(1u << (page & 7));
}

void report_share(benchmark::State& state, double total_ns) {
    const double per_op = state.iterations() ? total_ns / (double)state.iterations() : 0;
    state.counters["frame_share_pct"] = 100.0 * per_op / kFrameNs;
}

// Loads come frames apart: the writer has drained the queue before the next one.
void wait_for_preserve_writer() {
    char report[512];
    for (;;) {
        overlay_capture_queue_report_json(report, sizeof report);
        if (std::strstr(report, "\"held_now\": 0,")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_PreserveOutgoingCode(benchmark::State& state) {
    CaptureSetup setup;
    double total = 0;
    uint32_t page = 0x100;
    for (auto _ : state) {
        state.PauseTiming();
        wait_for_preserve_writer();
        execute_page(page);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        overlay_capture_before_dma(page << 12, 0x800);
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        page = page == 0x1F0 ? 0x100 : page + 1;
    }
    report_share(state, total);
}
BENCHMARK(BM_PreserveOutgoingCode)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_AutocaptureSample(benchmark::State& state) {
    CaptureSetup setup;
    g_frame = 1000;
    g_ms = 100000;
    psx::overlay_autocapture_set_clock({frame_now, ms_now});
    overlay_autocapture_set_enabled(1);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_frame += 300;
        g_ms += 5000;
        g_dirty_window_dispatches += 200;
        execute_page(0x120);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        overlay_autocapture_tick(); // the sample: snapshot of RAM and evidence, writer started
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        psx::overlay_autocapture_join_writer_for_tests();
        ++g_frame;
        overlay_autocapture_tick(); // collects the written snapshot
        overlay_autocapture_tick(); // the provider's request, refused without a compiler, is dropped below
        psx::overlay_capture_reset_for_tests();
        overlay_capture_set_path((setup.dir / "overlay_captures.json").c_str());
        overlay_capture_set_enabled(1);
        const uint8_t byte = 0;
        overlay_capture_on_dma(0x1F0000, 1, &byte);
        overlay_autocapture_set_enabled(1);
        state.ResumeTiming();
    }
    report_share(state, total);
    psx::overlay_autocapture_set_clock({nullptr, nullptr});
}
BENCHMARK(BM_AutocaptureSample)->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace
