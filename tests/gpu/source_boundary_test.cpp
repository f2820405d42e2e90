// The CPU step boundary of the cycle-timed model (frame returns, the BLTZ latch), the
// state-io manifest and the end-of-run survey.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/sio/sio_snapshot.h"

#include "gpu/gpu_switches.h"
#include "gpu/source/source_cpu_boundary.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_stateio_manifest.h"
#include "gpu/source/source_survey.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/step_boundary.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include "source_runtime_steps.h"

namespace {

// Boundary cases drive the model to a pending frame return, call cpu_boundary by hand with a
// chosen program counter and cycle, and read the outcome from copies of the service state. The
// model, the cycle counter and the interrupt flags are process-wide, so every boundary case starts
// from start_model and the fixture puts the globals back. A case that ends the process runs in a
// child of the same executable. Manifest cases write JSON into a temporary folder and check the
// text or the parsed members. Survey cases compare what the report prints on stderr.
SourceServiceClock clock_now() {
    SourceServiceSide side{};
    source_gpu_runtime_copy(&side, nullptr);
    return side.clock;
}

// The callback is nulled before the init call, so finding cpu_boundary there afterwards proves
// that source_gpu_runtime_init installed it and that it is not left from an earlier test.
void start_model() {
    psx::source_gpu::reset_for_tests();
    psx_cycle_count = 0;
    g_psx_cpu_step_boundary_cb = nullptr;
    source_gpu_runtime_init();
}

using source_steps::run_to_return;

// Starts this executable again with one case selected. The DISABLED_ prefix keeps such a case out
// of a normal run and the first flag lifts that in the child, so pass the name without the prefix.
vdz_test::ChildResult run_child_case(const std::string& name, const std::vector<std::string>& env = {}) {
    return vdz_test::run_child(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=SourceBoundaryChild.DISABLED_" + name},
        env);
}

class SourceBoundary : public ::testing::Test {
  protected:
    CPUState ctx{};
    void SetUp() override { start_model(); }
    // The flags are cleared here as well as in the tests, because a failed ASSERT returns early
    // and would otherwise leave guest time frozen or a delivery marked for the next test.
    void TearDown() override {
        g_psx_guest_time_frozen = 0;
        g_psx_irq_handoff_in_progress = 0;
        g_psx_irq_delivering = 0;
        psx::source_gpu::reset_for_tests();
        psx_cycle_count = 0;
    }
};

TEST_F(SourceBoundary, InitInstallsTheBoundaryCallback) { EXPECT_EQ(g_psx_cpu_step_boundary_cb, &cpu_boundary); }

TEST_F(SourceBoundary, AFrameReturnIsTakenAtTheNextBoundary) {
    // The return is due but not yet taken: both distances are 0 and the count of returns has not
    // moved.
    const uint64_t at = run_to_return();
    EXPECT_EQ(source_gpu_runtime_cycles_to_event(), 0u);
    EXPECT_EQ(source_gpu_runtime_cycles_to_slice_deadline(), 0u);
    ASSERT_EQ(clock_now().frame_returns, 0u);

    // Frozen guest time: the boundary leaves the return waiting.
    g_psx_guest_time_frozen = 1;
    cpu_boundary(&ctx, 0x80010000u, at);
    EXPECT_EQ(source_gpu_runtime_return_pending(), 1u);
    g_psx_guest_time_frozen = 0;

    // Any nonzero value serves here. The 0 expected below then has to come from the boundary
    // itself.
    psx_next_service_cycle = 77;
    cpu_boundary(&ctx, 0x80010000u, at);
    const SourceServiceClock k = clock_now();
    EXPECT_EQ(k.return_pending, 0u);
    EXPECT_EQ(k.new_frame, 0u);
    EXPECT_EQ(k.frame_returns, 1u);
    EXPECT_EQ(k.service_cycle, at);
    EXPECT_GT(k.raster_deadline, at);
    EXPECT_LE(k.raster_deadline, at + 128);
    EXPECT_EQ(psx_next_service_cycle, 0u);
    EXPECT_NE(source_gpu_runtime_cycles_to_event(), 0u);

    // The return copy is taken when the return is counted. Nothing has advanced the model since,
    // so its cycles must equal those of the live state.
    SourceServiceSide live{}, ret{};
    SourceCommandState live_cmd{}, ret_cmd{};
    source_gpu_runtime_copy(&live, &live_cmd);
    source_gpu_runtime_copy_return(&ret, &ret_cmd);
    EXPECT_EQ(ret.clock.frame_returns, 1u);
    EXPECT_EQ(ret.clock.service_cycle, live.clock.service_cycle);
    EXPECT_EQ(ret.raster.cycle, live.raster.cycle);
    EXPECT_EQ(ret_cmd.last_service_cycle, live_cmd.last_service_cycle);

    // Without a pending return the boundary changes nothing.
    cpu_boundary(&ctx, 0x80010004u, at);
    EXPECT_EQ(clock_now().frame_returns, 1u);
}

TEST_F(SourceBoundary, TheBltzLatchServesOneBoundary) {
    // Starts at -1, which neither outcome yields, so the 1 read below was written by the take.
    int taken = -1;
    // The outcome is given as 5 and read back as 1: any nonzero value means taken. Asking with
    // another address returns 0 and leaves the latch in place for the matching one.
    source_gpu_runtime_latch_bltz(0x80010010u, 5);
    EXPECT_EQ(source_gpu_runtime_take_bltz(0x80010014u, &taken), 0); // another branch
    EXPECT_EQ(source_gpu_runtime_take_bltz(0x80010010u, &taken), 1);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(source_gpu_runtime_take_bltz(0x80010010u, &taken), 0); // consumed

    // A boundary retires the latch unless a delivery is under way.
    struct Case {
        const char* what;
        uint8_t handoff;
        uint64_t delivering;
        // What the take must return after the boundary: 1 if the latch survived, 0 if it was
        // retired.
        int kept;
    } cases[] = {{"plain", 0, 0, 0}, {"hand-off", 1, 0, 1}, {"delivering", 0, 1, 1}};
    for (const Case& c : cases) {
        // Latches "not taken". In the hand-off row the variable still holds 1 from above, so the 0
        // expected there must have been written by the take.
        source_gpu_runtime_latch_bltz(0x80010020u, 0);
        g_psx_irq_handoff_in_progress = c.handoff;
        g_psx_irq_delivering = c.delivering;
        cpu_boundary(&ctx, 0x80010024u, psx_cycle_count);
        g_psx_irq_handoff_in_progress = 0;
        g_psx_irq_delivering = 0;
        EXPECT_EQ(source_gpu_runtime_take_bltz(0x80010020u, &taken), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(taken, 0) << c.what;
        }
    }

    source_gpu_runtime_latch_bltz(0x80010030u, 1);
    start_model();
    EXPECT_EQ(source_gpu_runtime_take_bltz(0x80010030u, &taken), 0); // the cold start clears it
}

TEST(SourceBoundaryChild, DISABLED_BoundaryBeforeTheService) {
    start_model();
    const uint64_t at = run_to_return();
    CPUState ctx{};
    // One cycle before the return. The service already stands at the later cycle, and a boundary
    // may not lie behind it.
    cpu_boundary(&ctx, 0x80010000u, at - 1);
}

TEST(SourceBoundaryFatal, ABoundaryBehindTheServiceStops) {
    const auto r = run_child_case("BoundaryBeforeTheService");
    // The stop is an ordinary exit with status 2, not a signal, and the message must reach stderr
    // before it.
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("[source-gpu-service] invalid CPU boundary at "), std::string::npos) << r.err;
}

// ---- State-io manifest ------------------------------------------------------------------

void set_field(char (&f)[SOURCE_STATEIO_DIGEST_TEXT], const std::string& v) {
    // Zero-fills first, so a shorter text ends in a zero byte. A text as long as the field fills
    // it with no terminator, and a longer one is cut.
    std::memset(f, 0, sizeof f);
    std::memcpy(f, v.data(), std::min(v.size(), sizeof f));
}

// The second card digest and the input observer digest stay empty on purpose: the manifest must
// print "none" for both.
SourceStateioSaveInfo sample_info() {
    SourceStateioSaveInfo info{};
    info.frame = 12;
    // Zero stands for no separate request, and the manifest then repeats the frame, here 12.
    info.requested_frame = 0;
    info.input_consumed = 345;
    info.cycle = 123456789012ull;
    info.ram_digest = 0x00ABCDEF01234567ull;
    // Above the signed 32-bit range: printed as signed it would read -294967296.
    info.bios_checksum = 4000000000u;
    info.entry_pc = 0x80010000u;
    info.state_bytes = 2100000;
    info.disc_number = 1;
    set_field(info.config_digest, "cfg");
    set_field(info.exe_sha256, std::string(64, 'e'));
    set_field(info.route_sha256, std::string(64, 'r'));
    set_field(info.card1_sha256, std::string(64, '1'));
    return info;
}

TEST(SourceStateioManifest, WritesEveryMemberInItsOrder) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "state.pst.json").string();
    const SourceStateioSaveInfo info = sample_info();
    ASSERT_EQ(source_tas_stateio_manifest_write(path.c_str(), &info, "/tmp/a\tb.pst", "abc"), 1);
    const std::string e(64, 'e'), r(64, 'r'), one(64, '1');
    const std::string want =
        "{\n"
        "  \"schema\": \"psx-tas-stateio-v3\",\n"
        "  \"frame\": 12,\n"
        "  \"requested_frame\": 12,\n"
        "  \"input_consumed\": 345,\n"
        "  \"cycle\": 123456789012,\n"
        "  \"ram_digest\": \"00ABCDEF01234567\",\n"
        "  \"bios_checksum\": 4000000000,\n"
        "  \"entry_pc\": 2147549184,\n"
        "  \"state_path\": \"/tmp/a\\u0009b.pst\",\n"
        "  \"state_sha256\": \"abc\",\n"
        "  \"state_bytes\": 2100000,\n"
        "  \"config_digest\": \"cfg\",\n"
        "  \"exe_sha256\": \"" +
        e +
        "\",\n"
        "  \"route_sha256\": \"" +
        r +
        "\",\n"
        "  \"compatibility\": \"psx-tas-v16-memory-control\",\n"
        "  \"card1_sha256\": \"" +
        one +
        "\",\n"
        "  \"card2_sha256\": \"none\",\n"
        "  \"input_observer_sha256\": \"none\",\n"
        "  \"disc_number\": 1\n"
        "}\n";
    EXPECT_EQ(vdz_test::read_file(path), want);
    EXPECT_EQ(nlohmann::json::parse(want)["state_path"], "/tmp/a\tb.pst");
}

TEST(SourceStateioManifest, EveryTextIsEscapedAndFieldsStayWithinTheirBytes) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "m.json").string();
    SourceStateioSaveInfo info = sample_info();
    set_field(info.config_digest, "a\"b\\c\nd");
    // 65 bytes without a terminator, the next field right behind.
    std::memset(info.exe_sha256, 'x', sizeof info.exe_sha256);
    // If the writer ran past the 65 bytes of the field before, "NEXT" would turn up at the end of
    // that digest.
    set_field(info.route_sha256, "NEXT");
    // A null digest is accepted and written as an empty string, whereas a null state path is
    // refused.
    ASSERT_EQ(source_tas_stateio_manifest_write(path.c_str(), &info, "s\"q.pst", nullptr), 1);
    const auto j = nlohmann::json::parse(vdz_test::read_file(path));
    EXPECT_EQ(j["config_digest"], "a\"b\\c\nd");
    EXPECT_EQ(j["exe_sha256"], std::string(65, 'x'));
    EXPECT_EQ(j["route_sha256"], "NEXT");
    EXPECT_EQ(j["state_path"], "s\"q.pst");
    EXPECT_EQ(j["state_sha256"], "");
}

TEST(SourceStateioManifest, RefusesAnExistingFileAndBadArguments) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "m.json").string();
    vdz_test::write_file(path, "keep");
    const SourceStateioSaveInfo info = sample_info();
    // The manifest is never written over an existing file: the call returns 0 and the old content
    // stays.
    EXPECT_EQ(source_tas_stateio_manifest_write(path.c_str(), &info, "s.pst", "d"), 0);
    EXPECT_EQ(vdz_test::read_file(path), "keep");

    const std::string fresh = (dir / "n.json").string();
    EXPECT_EQ(source_tas_stateio_manifest_write(nullptr, &info, "s.pst", "d"), 0);
    EXPECT_EQ(source_tas_stateio_manifest_write(fresh.c_str(), nullptr, "s.pst", "d"), 0);
    EXPECT_EQ(source_tas_stateio_manifest_write(fresh.c_str(), &info, nullptr, "d"), 0);
    const std::string long_path(4097, 'p');
    EXPECT_EQ(source_tas_stateio_manifest_write(fresh.c_str(), &info, long_path.c_str(), "d"), 0);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    // The longest state path accepted is 4096 characters; 4097 was refused above. This call can
    // create the file only because none of the refused calls left one behind.
    const std::string limit_path(4096, 'p');
    EXPECT_EQ(source_tas_stateio_manifest_write(fresh.c_str(), &info, limit_path.c_str(), "d"), 1);
}

// ---- Survey --------------------------------------------------------------------------------

std::string survey_with(const char* value) {
    if (value)
        setenv("PSX_E_SURVEY", value, 1);
    else
        unsetenv("PSX_E_SURVEY");
    // The switch is reset after every change of the variable, here and before returning, so that a
    // value read earlier decides neither this report nor a later test.
    psx::switches::kESurvey.reset();
    testing::internal::CaptureStderr();
    e_survey_report();
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("PSX_E_SURVEY");
    psx::switches::kESurvey.reset();
    return err;
}

TEST(SourceSurvey, PrintsOnlyForExactlyOne) {
    g_e_survey = {};
    g_e_survey.boundaries = 10;
    g_e_survey.queue_nonzero = 2;
    g_e_survey.dma_ll_live = 3;
    g_e_survey.sio_memcard_live = 4;
    // The cast gives all list elements one type; a bare nullptr beside string literals would not
    // compile. Even "1x" and " 1" count as off.
    for (const char* off : {static_cast<const char*>(nullptr), "0", "1x", " 1", ""})
        EXPECT_EQ(survey_with(off), "") << (off ? off : "unset");
    const std::string out = survey_with("1");
    // The sizes are asked for at run time, so the expected text follows the structures when they
    // change.
    uint32_t sizes[5] = {};
    sio_source_survey_sizes(sizes);
    // Five ten-digit numbers would bring the text to 133 characters, which fits.
    char last[160];
    std::snprintf(last, sizeof last,
                  "[e-survey] source-sio sizes: pads=%u memcard=%u fsm_pace=%u unemitted_scalars=%u mc_slots=%u\n",
                  sizes[0], sizes[1], sizes[2], sizes[3], sizes[4]);
    // Counters not set above must print as 0, and the 10 boundaries return as the "of 10" in three
    // lines.
    EXPECT_EQ(out,
              "[e-survey] boundaries=10 queue_nonzero=2 words_nonzero=0 words_total=0 budget_nonzero=0\n"
              "[e-survey] source-dma live: upload=0 ll=3 spu=0 (of 10 boundaries)\n"
              "[e-survey] IRQ_TIMING transient: source_irq_slot_nonzero=0 s_defer_switch_nonzero=0 (of 10)\n"
              "[e-survey] source-sio fsm live: pad_ack=0 memcard=4 (of 10 boundaries)\n" +
                  std::string(last));
    g_e_survey = {};
}

} // namespace
