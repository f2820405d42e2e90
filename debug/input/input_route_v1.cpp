// The first route version: a 24-byte header, then one 8-byte digital record per frame.
#include "debug/input/input_route_v1.h"

#include <cstdio>
#include <cstring>

namespace {
uint32_t u32_at(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
} // namespace

// Returns null on success, else the reason. Both counts are zeroed first and set only at the end,
// so a refusal leaves them 0. The file stays open for the caller to close.
extern "C" const char* input_route_read(FILE* file, InputRouteStep* steps, uint32_t* out_steps, uint32_t* out_frames) {
    if (out_steps) *out_steps = 0;
    if (out_frames) *out_frames = 0;
    uint8_t h[INPUT_ROUTE_V1_V2_HEADER_BYTES];
    if (!file || std::fread(h, 1, sizeof h, file) != sizeof h) return "short header";
    // The tag is compared with its closing zero; the version must be 1 and the record size 8
    // bytes.
    if (std::memcmp(h, "PSXRTI1", 8) != 0 || u32_at(h + 8) != 1 || u32_at(h + 12) != 8) return "header identity";
    const uint32_t frames = u32_at(h + 16);
    if (u32_at(h + 20) != 0 || frames < 1 || frames > INPUT_ROUTE_MAX_FRAMES) return "frame count";
    uint32_t count = 0;
    if (const char* reason = input_route_read_records_capacity(file, frames, steps, &count, INPUT_ROUTE_STEP_CAPACITY))
        return reason;
    if (out_steps) *out_steps = count;
    if (out_frames) *out_frames = frames;
    return nullptr;
}
