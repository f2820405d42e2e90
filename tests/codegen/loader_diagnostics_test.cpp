/*
 * Drives the overlay loader and checks what its diagnostics report: the shadow diff, which
 * compares a native candidate with the interpreter, the fingerprint file, the hottest-entry
 * counter and the ring dump. The loader tests publish a library with its manifest into a temporary
 * cache and write the matching guest words into RAM, then start the loader and dispatch entries.
 * Environment switches are set before init(). Results are read back through counters, records or
 * JSON text, which is parsed to show that it is well formed.
 */
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "codegen/loader/loader_diagnostics.h"
#include "codegen/loader/overlay_loader.h"
#include "loader_fixture.h"
#include "machine/clock/lockstep.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/kernel/precise_slice.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"

using namespace loader_test;

namespace {

constexpr uint32_t kGood = 0x80110000u;
constexpr uint32_t kWrong = 0x80110100u;
// The shadow body stores through t0: 0x8012 << 16 gives 0x80120000, and the offset 0x10 in sw
// makes 0x80120010. This constant and that instruction pair have to change together.
constexpr uint32_t kStored = 0x80120010u;
constexpr uint32_t kReturn = 0x80110400u;

// addiu v0, zero, 5; lui t0, 0x8012; sw v0, 0x10(t0); jr ra; nop
const uint32_t kShadowBody[] = {0x24020005u, 0x3C088012u, 0xAD020010u, 0x03E00008u, 0x00000000u};

// Builds the manifest text for one entry: an F line with the address and the CRC of its words,
// then an R line with the range start and its length in hex. Five words are 20 bytes, so kGood
// gives "R 80110000 14". Both entries share one body and therefore one CRC.
std::string shadow_record(uint32_t entry) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "F %08X %08X\nR %08X %X\n", entry, crc32_compute(kShadowBody, sizeof kShadowBody),
                  entry, (unsigned)sizeof kShadowBody);
    return buf;
}

class LoaderDiagnosticsTest : public LoaderTest {
  protected:
    // The environment belongs to the whole process, so a switch left set would reach the loader of
    // a later test.
    void TearDown() override {
        unsetenv("PSX_OVERLAY_FP_LOG");
        unsetenv("PSX_RUNTIME_PERF_DIAG");
        LoaderTest::TearDown();
    }
};

class ShadowDiffTest : public LoaderTest {
  protected:
    void SetUp() override {
        LoaderTest::SetUp();
        psx::lockstep::reset_for_tests();
        for (uint32_t at : {kGood, kWrong})
            for (size_t i = 0; i < std::size(kShadowBody); ++i) psx_host_write_word(at + 4 * i, kShadowBody[i]);
        psx::dirty_ram_dispatch_reset_for_tests();
        so_ = publish(tier(), VDZ_SHADOW_FIXTURE, "80110000_00000001", shadow_record(kGood) + shadow_record(kWrong));
        // Opened here first, the loader gets the same library: the test reaches its counters.
        lib_ = dlopen(so_.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        runs_ = static_cast<uint32_t*>(dlsym(lib_, "shadow_fixture_runs"));
        ASSERT_TRUE(runs_);
        init();
        overlay_loader_set_diff_mode(1);
    }
    // The test's own handle is closed after the loader has been reset. lib_ can be null here,
    // because a failed dlopen ends SetUp early and TearDown still runs.
    void TearDown() override {
        LoaderTest::TearDown();
        if (lib_) dlclose(lib_);
    }

    // One dispatch of entry as the dirty-RAM dispatcher makes it, from a fresh register file.
    int dispatch(uint32_t entry) {
        // The stored word is cleared and the registers set up anew, so a 5 at kStored comes from
        // this dispatch and not from an earlier one. ra holds kReturn, the address the body's jr
        // ra leaves to.
        psx_cpu_state_init(&ctx);
        ctx.gpr[31] = kReturn;
        psx_host_write_word(kStored, 0);
        return overlay_loader_dispatch(&ctx, entry);
    }

    fs::path so_;
    void* lib_ = nullptr;
    uint32_t* runs_ = nullptr;
};

TEST_F(ShadowDiffTest, AgreeingCandidateIsShadowed32TimesThenRunsNatively) {
    for (int i = 0; i < 32; ++i) {
        // The lambda runs when the assertion fails, so the dump costs nothing on success. Its
        // buffer is static because the message is read after the lambda has returned.
        ASSERT_EQ(dispatch(kGood), 1) << i << " " << [] {
            static char b[4096];
            overlay_loader_dump_shadow(b, sizeof b);
            return b;
        }();
        EXPECT_EQ(ctx.gpr[2], 5u) << "the interpreter's result stands";
        EXPECT_EQ(psx_read_word(kStored), 5u);
    }
    uint64_t calls = 0, divergences = 0;
    uint32_t captured = 1;
    overlay_loader_get_shadow_summary(&calls, &divergences, &captured);
    EXPECT_EQ(calls, 32u);
    EXPECT_EQ(divergences, 0u) << overlay_loader_shadow_record_count();
    EXPECT_EQ(captured, 0u);

    uint64_t native_before = 0, native_after = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &native_before, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    const uint32_t runs_before = *runs_;
    ASSERT_EQ(dispatch(kGood), 1);
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &native_after, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    overlay_loader_get_shadow_summary(&calls, nullptr, nullptr);
    EXPECT_EQ(calls, 32u) << "no 33rd shadow run";
    EXPECT_EQ(native_after, native_before + 1);
    EXPECT_EQ(*runs_, runs_before + 1);
    EXPECT_EQ(psx_read_word(kStored), 5u) << "written by the native run itself";
    EXPECT_EQ(psx_overlay_shadow_diff_active(), 0);
}

// The guest words are the same as at kGood, but the library's function for this entry leaves 6 in
// v0 instead of 5. The dispatch still returns 1, with the interpreter's result in place. The
// captured address is physical: 0x80110100 & 0x1FFFFFFF = 0x00110100.
TEST_F(ShadowDiffTest, DivergentCandidateIsMarkedRecordedAndCaptured) {
    ASSERT_EQ(dispatch(kWrong), 1);
    EXPECT_EQ(ctx.gpr[2], 5u) << "the interpreter's result stands";
    EXPECT_EQ(psx_read_word(kStored), 5u) << "the native replay wrote nothing";
    uint64_t calls = 0, divergences = 0;
    uint32_t captured = 0;
    overlay_loader_get_shadow_summary(&calls, &divergences, &captured);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(divergences, 1u);
    EXPECT_EQ(captured, kWrong & 0x1FFFFFFFu);
    ASSERT_EQ(overlay_loader_shadow_record_count(), 1u);
    OverlayShadowRecord r{};
    ASSERT_EQ(overlay_loader_shadow_record(0, &r), 1);
    EXPECT_EQ(r.kind, 2u) << "a general register";
    EXPECT_EQ(r.reg, 2u);
    EXPECT_EQ(r.reg_native, 6u);
    EXPECT_EQ(r.reg_interp, 5u);

    char buf[4096];
    overlay_loader_dump_shadow_detail(buf, sizeof buf);
    auto detail = nlohmann::json::parse(buf);
    EXPECT_EQ(detail["captured"], 1);
    ASSERT_EQ(detail["regs"].size(), 1u) << buf;
    EXPECT_EQ(detail["regs"][0]["name"], "v0");
    EXPECT_EQ(detail["regs"][0]["native"], "0x00000006");
    EXPECT_EQ(detail["regs"][0]["interp"], "0x00000005");

    overlay_loader_dump_candidates_at(kWrong, buf, sizeof buf);
    auto at = nlohmann::json::parse(buf);
    ASSERT_EQ(at.size(), 1u) << buf;
    EXPECT_EQ(at[0]["device_touch"], 1);

    // From now on the candidate is refused and its code interpreted.
    uint64_t b0[11];
    // Returning 0 hands the entry back to the caller, unlike the first dispatch, which returned 1
    // with the interpreted result. calls stays at 1, so the refusal comes before another
    // comparison.
    EXPECT_EQ(dispatch(kWrong), 0);
    overlay_loader_get_miss_reasons(b0, nullptr);
    EXPECT_EQ(b0[4], 1u);
    overlay_loader_get_shadow_summary(&calls, nullptr, nullptr);
    EXPECT_EQ(calls, 1u);
}

// Seventeen new copies are needed because a candidate that diverged once is refused afterwards.
// The names run from 80110000_00000100 to 80110000_00000110 in hex, so each publish makes a
// separate file.
TEST_F(ShadowDiffTest, SeventeenthDivergenceOfOneEntryIsCountedNotRecorded) {
    // Each newly loaded copy of the shard puts a fresh candidate for the entry first.
    for (int i = 0; i < 17; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "80110000_%08X", 0x100 + i);
        const fs::path so = publish(tier(), VDZ_SHADOW_FIXTURE, name, shadow_record(kGood) + shadow_record(kWrong));
        ASSERT_GT(overlay_loader_load_library(so.c_str()), 0) << overlay_loader_last_msg();
        ASSERT_EQ(dispatch(kWrong), 1) << i;
    }
    uint64_t divergences = 0;
    overlay_loader_get_shadow_summary(nullptr, &divergences, nullptr);
    EXPECT_EQ(divergences, 17u);
    EXPECT_EQ(overlay_loader_shadow_record_count(), 16u);
}

TEST_F(ShadowDiffTest, InsideAnExceptionTheDiffDoesNotApply) {
    psx::interrupts_set_exception_state(true, 1);
    EXPECT_EQ(dispatch(kWrong), 0);
    psx::interrupts_set_exception_state(false, 0);
    uint64_t b0[11];
    overlay_loader_get_miss_reasons(b0, nullptr);
    EXPECT_EQ(b0[6], 1u);
}

TEST_F(LoaderDiagnosticsTest, FingerprintFileKeepsTheLastRecordsOldestFirst) {
    setenv("PSX_OVERLAY_FP_LOG", "1", 1);
    publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000001", record(kLeaf));
    place_guest_body(kLeaf);
    init();
    // More calls than the file keeps: 70000 - 65536 = 4464 records drop out, so the first one left
    // has seq 4464. That call had a0 = 4464 = 0x1170, the text expected in its in_regs.
    constexpr int kCalls = 70000;
    for (int i = 0; i < kCalls; ++i) {
        ctx.gpr[4] = (uint32_t)i;
        ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    }
    const fs::path file = tmp.path() / "fp.json";
    EXPECT_EQ(overlay_loader_write_fp_file(file.c_str()), 65536u);
    std::ifstream in(file);
    const auto records = nlohmann::json::parse(in);
    ASSERT_EQ(records.size(), 65536u);
    EXPECT_EQ(records.front()["seq"], kCalls - 65536);
    EXPECT_EQ(records.back()["seq"], kCalls - 1);
    // a0 went in as the call's index; the fixture leaves v0 = 0x600D behind.
    EXPECT_EQ(records.front()["in_regs"][4], "0x00001170");
    EXPECT_EQ(records.back()["out_regs"][2], "0x0000600D");
    EXPECT_EQ(records.back()["native"], 1);
    EXPECT_EQ(records.back()["in_regs"].size(), 34u);

    EXPECT_EQ(overlay_loader_write_fp_file((tmp.path() / "no-such-dir" / "fp.json").c_str()), 0xFFFFFFFFu);
}

TEST_F(LoaderDiagnosticsTest, HottestNativeIsTakenOnce) {
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000001", record(kLeaf) + record(kSelfMod));
    place_guest_body(kLeaf);
    place_guest_body(kSelfMod);
    init();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    uint32_t entry = 0;
    uint64_t count = 0;
    overlay_loader_take_hot_native(&entry, &count);
    EXPECT_EQ(entry, kLeaf & 0x1FFFFFFFu);
    EXPECT_EQ(count, 3u);
    // Taking the result also clears it, so a second call without new dispatches reports entry 0
    // and count 0.
    overlay_loader_take_hot_native(&entry, &count);
    EXPECT_EQ(entry, 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(LoaderDiagnosticsTest, DumpsStayInsideTheirBuffers) {
    publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000001", record(kLeaf));
    place_guest_body(kLeaf);
    init();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);

    char big[1 << 16];
    const int full = overlay_loader_dump_native_ring(big, sizeof big);
    auto ring = nlohmann::json::parse(big);
    ASSERT_EQ(ring["recent"].size(), 50u);
    EXPECT_EQ(ring["recent"][0]["seq"], 49) << "newest first";
    EXPECT_EQ(ring["recent"][0]["returned"], 1);
    EXPECT_EQ(ring["calls_total"], 50);
    EXPECT_EQ((size_t)full, std::strlen(big));

    // Sixteen '#' behind the stated size reveal a write past the end. These dumps are checked for
    // length and guard bytes and not parsed, since a size as small as 1 cannot hold a JSON
    // document.
    for (size_t size : {1u, 40u, 300u, 1000u}) {
        std::string buf(size + 16, '#');
        const int n = overlay_loader_dump_native_ring(buf.data(), size);
        EXPECT_LT((size_t)n, size) << size;
        EXPECT_EQ(buf.substr(size), std::string(16, '#')) << size;
    }
    // With room for the frame, records stop while less than their margin is left.
    std::string mid(600, '\0');
    overlay_loader_dump_native_ring(mid.data(), mid.size());
    EXPECT_NO_THROW(nlohmann::json::parse(mid.c_str())) << mid;
}

TEST(HostCallbackTable, BlockStartGateIsTheSliceGate) {
    EXPECT_EQ(overlay_loader_callbacks()->slot[OHC_SLICE_BLOCK], reinterpret_cast<void*>(&psx_slice_block_impl));
}

} // namespace
