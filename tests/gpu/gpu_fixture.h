// A fresh machine with the real GPU, drawing through a backend that records every call
// and keeps VRAM in the GPU's own array.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "machine/cpu/cpu_state.h"

namespace gpu_test {

struct Call {
    std::string op;
    std::vector<int64_t> args;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c);

struct Recording {
    std::vector<Call> calls;
    // Pixels of every vram_transfer_in, in order.
    std::vector<std::vector<uint16_t>> transfers;
    std::vector<Call> of(const std::string& op) const;
};
extern Recording g_rec;

// The recording table (backend number 0).
const GpuRendererBackend& recording_backend();

class GpuTest : public ::testing::Test {
  protected:
    CPUState ctx{};
    void SetUp() override;
    void TearDown() override;

    static void gp0(std::initializer_list<uint32_t> words);
    static void gp1(uint32_t word) { gpu_write_gp1(word); }
    static uint16_t& px(int x, int y) { return vram[y * 1024 + x]; }
};

} // namespace gpu_test
