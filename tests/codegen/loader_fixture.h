// A fresh machine and loader with a cache tree in a temp directory, and the hand-written
// fixture shard (tests/codegen/shard_fixture.c) with its guest code.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "machine/cpu/cpu_state.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/core/checksums.h"
#include "machine/memory/dirty_pages.h"
#include "support/temp_dir.h"

namespace loader_test {

namespace fs = std::filesystem;

constexpr uint32_t kConfigHash = 0x00C0FFEEu;
constexpr uint32_t kLeaf = 0x80100000u;     // func_80100000: counts in r8
constexpr uint32_t kSelfMod = 0x80100100u;  // func_80100100: stores into its own body
constexpr uint32_t kBadEntry = 0x80100200u; // func_80100200: reports a bad entry

// addiu v0, zero, 1; jr ra; nop
inline const std::vector<uint32_t>& guest_body() {
    static const std::vector<uint32_t> words = {0x24020001u, 0x03E00008u, 0x00000000u};
    return words;
}

inline void place_guest_body(uint32_t at) {
    for (size_t i = 0; i < guest_body().size(); ++i)
        std::memcpy(g_psx_ram + (at & 0x1FFFFFu) + 4 * i, &guest_body()[i], 4);
}

inline uint32_t guest_body_crc() { return crc32_compute(guest_body().data(), guest_body().size() * 4); }

inline std::string record(uint32_t entry) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "F %08X %08X\nR %08X %X\n", entry, guest_body_crc(),
                  0x80000000u | (entry & 0x1FFFFFFFu), (unsigned)guest_body().size() * 4);
    return buf;
}

class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::overlay_loader_reset_for_tests();
        psx_ram_reset_size_request();
        psx_ram_apply_size_request();
        psx_memory_reset();
        dirty_ram_reset_for_boot();
        psx_cycles_reset_for_boot();
        psx_cpu_state_init(&ctx);
    }
    void TearDown() override { psx::overlay_loader_reset_for_tests(); }

    fs::path root() const { return tmp.path() / "cache"; }

    // The tier directory this build reads, created on demand; sub selects a segment directory.
    fs::path tier(const char* name = "gcc", const char* sub = nullptr) {
        char dir[1024];
        std::string r = root().string();
        std::snprintf(dir, sizeof dir, "%s/game/%s/%s/cg19_976cef21_gc%08x_f0", r.c_str(), name,
                      overlay_loader_arch_abi(), kConfigHash);
        fs::path p = dir;
        if (sub) p /= sub;
        fs::create_directories(p);
        return p;
    }

    // Copies a built fixture into dir under a shard name and writes its manifest beside it.
    fs::path publish(const fs::path& dir, const char* fixture, const std::string& name, const std::string& manifest) {
        fs::create_directories(dir);
        fs::path so = dir / (name + ".so");
        fs::copy_file(fixture, so, fs::copy_options::overwrite_existing);
        vdz_test::write_file(dir / (name + ".ranges"), manifest);
        return so;
    }

    void init() { overlay_loader_init(root().c_str(), "game", kConfigHash); }

    uint64_t miss(int reason, int block = 0) {
        uint64_t b0[11], b1[11];
        overlay_loader_get_miss_reasons(b0, b1);
        return block ? b1[reason] : b0[reason];
    }

    vdz_test::TempDir tmp;
    CPUState ctx{};
};

} // namespace loader_test
