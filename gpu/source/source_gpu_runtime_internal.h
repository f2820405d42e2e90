// The cycle-timed model's record, shared by the runtime, its wire formats and its CPU
// boundary. Nothing outside gpu/source_* reaches into it.
#pragma once

#include <cstdint>

#include "gpu/source/source_gpu_runtime.h"

namespace psx::source_gpu {

// Compiled code latches a BLTZ outcome before the boundary that may interrupt its slot.
struct BltzLatch {
    uint8_t valid;
    uint32_t pc;
    uint32_t taken;
};

struct Model {
    SourceServiceSide service;
    SourceRaster draw;
    SourceCommandState cmd;
    SourceServiceSide return_service;
    SourceCommandState return_cmd;
    SourceDispatchSink sink;
    BltzLatch bltz;
};
extern Model s_model;

inline bool on() { return g_source_gpu_runtime_enabled != 0; }

void take_return_copies();
// One service step at `now`; reasons 1 raster due point, 2 slice due point, 3 DMA write,
// 4 CPU boundary.
void service(uint64_t now, int reason);

} // namespace psx::source_gpu
