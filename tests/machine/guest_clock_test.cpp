#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "machine/interrupts/frame_clock.h"
#include "machine/clock/guest_clock.h"
#include "machine/seams/render.h"

namespace {

using Steps = std::vector<uint32_t>;

class GuestClockTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset() {
        psx_cycles_reset_for_boot();
        psx::frame_clock_test_reset();
        g_event_step_conservative = 0;
        g_psx_guest_time_frozen = 0;
        g_psx_gcs_batch = 1;
        psx_cycle_sample_period = 0;
        psx_cycle_sample_hook = nullptr;
        g_psx_cpu_step_boundary_cb = nullptr;
        psx_guest_cycle_scale_set_gated(0);
        psx_guest_cycle_scale_gate_open(0);
        psx_guest_cycle_scale_ram_gate_clear();
        psx_guest_cycle_scale_set_ram_reader(nullptr);
        psx_guest_cycle_scale_set(1);
        unsetenv("PSX_GUEST_CYCLE_SCALE");
        unsetenv("PSX_GCS_BATCH");
    }

    // Starts the step log with no device event.
    static void log_steps() { psx::frame_clock_test_arm_event(0xFFFFFFFFu, nullptr); }
    static Steps steps() { return psx::frame_clock_test_steps(); }
};

uint64_t g_event_cycle = 0;
void note_event_cycle() { g_event_cycle = psx_cycle_count; }

TEST_F(GuestClockTest, IdleDevicesPutTheDeadlineExactlyOneCapAhead) {
    psx_cycle_count = 1000;
    psx_devices_ravedaute_deadline();
    EXPECT_EQ(psx_next_service_cycle, 1000u + 16384u);

    psx_advance_cycles(20000); // a service sets the deadline anew from where it stopped
    EXPECT_EQ(psx_devices_serviced_to(), 21000u);
    EXPECT_EQ(psx_next_service_cycle, 21000u + 16384u);
}

TEST_F(GuestClockTest, ServiceStepsUpToAnEventThenOneCycleOntoIt) {
    struct Case {
        uint32_t event;
        uint32_t span;
        Steps expected;
    } cases[] = {
        {5, 100, {4, 1, 95}}, {2, 100, {1, 1, 98}}, {1, 100, {1, 99}}, // nothing to split off
        {100, 100, {99, 1}},                                           // event on the last cycle of the span
        {150, 100, {100}},                                             // event beyond the span
    };
    for (const auto& c : cases) {
        reset();
        psx_devices_ravedaute_deadline();
        psx::frame_clock_test_arm_event(c.event, note_event_cycle);
        g_event_cycle = 0;
        psx_cycle_count += c.span;
        psx_devices_service_to_now();
        EXPECT_EQ(steps(), c.expected) << "event " << c.event;
        if (c.event <= c.span) {
            EXPECT_EQ(g_event_cycle, c.event) << "event " << c.event;
        }
        EXPECT_EQ(psx_cycle_count, c.span);
        EXPECT_EQ(psx_devices_serviced_to(), c.span);
    }
}

TEST_F(GuestClockTest, DeadlineFollowsTheNearestEvent) {
    psx::frame_clock_test_arm_event(300, nullptr);
    psx_devices_ravedaute_deadline();
    EXPECT_EQ(psx_next_service_cycle, 300u);
    psx::frame_clock_test_arm_event(0, nullptr); // due now: still at least one cycle ahead
    psx_devices_ravedaute_deadline();
    EXPECT_EQ(psx_next_service_cycle, 1u);
}

TEST_F(GuestClockTest, ChargeReachingTheDeadlineStepsTheDevices) {
    psx_devices_ravedaute_deadline();
    psx::frame_clock_test_arm_event(40, note_event_cycle);
    psx_devices_ravedaute_deadline();
    psx_advance_cycles(39);
    EXPECT_TRUE(steps().empty());
    psx_advance_cycles(1);
    EXPECT_EQ(steps(), (Steps{39, 1}));
    EXPECT_EQ(g_event_cycle, 40u);
}

TEST_F(GuestClockTest, OverflowingBatchIsAppliedOnItsOwnFirst) {
    psx_devices_ravedaute_deadline();
    log_steps();
    g_psx_cyc_batch = 0xFFFFFFF0u;
    g_psx_cyc_batch_limit = 64;
    psx_advance_cycles(0x20);
    EXPECT_EQ(psx_cycle_count, 0x100000010ull);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
    EXPECT_EQ(steps(), (Steps{0xFFFFFFF0u})); // the service ran at the old batch's cycle
}

TEST_F(GuestClockTest, BatchGrowsBelowItsLimitAndNeverPassesTheDeadline) {
    psx_devices_ravedaute_deadline(); // 16,384 ahead: the limit is the batch maximum
    for (int i = 0; i < 63; ++i) psx_cyc_batched_charge(1);
    EXPECT_EQ(psx_cycle_count, 0u);
    EXPECT_EQ(g_psx_cyc_batch, 63u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 64u);
    EXPECT_EQ(psx_get_cycle_count(), 63u);
    psx_cyc_batched_charge(1);
    EXPECT_EQ(psx_cycle_count, 64u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);

    psx_devices_mmio_sync(); // devices at 64
    g_event_cycle = 0;
    psx::frame_clock_test_arm_event(10, note_event_cycle);
    psx_devices_ravedaute_deadline();
    for (int i = 0; i < 9; ++i) psx_cyc_batched_charge(1);
    EXPECT_EQ(g_psx_cyc_batch_limit, 10u);
    EXPECT_EQ(g_psx_cyc_batch, 9u);
    EXPECT_EQ(g_event_cycle, 0u);
    psx_cyc_batched_charge(1);
    EXPECT_EQ(g_event_cycle, 74u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);

    psx_next_service_cycle = psx_cycle_count; // at the deadline: every charge applies at once
    psx_cyc_batched_charge(1);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(psx_cycle_count, 75u);
}

TEST_F(GuestClockTest, FlushAppliesLocalAccumulatorAndBatchAndKeepsTheAccumulatorInstalled) {
    psx_devices_ravedaute_deadline();
    uint32_t acc = 10;
    g_psx_cyc_local_acc = &acc;
    g_psx_cyc_batch = 5;
    g_psx_cyc_batch_limit = 64;
    EXPECT_EQ(psx_get_cycle_count(), 15u);
    EXPECT_EQ(psx_cyc_batch_flush(), 15u);
    EXPECT_EQ(psx_cycle_count, 15u);
    EXPECT_EQ(acc, 0u);
    EXPECT_EQ(g_psx_cyc_local_acc, &acc);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    psx_cycle_batch_discard();
    EXPECT_EQ(g_psx_cyc_local_acc, nullptr);
}

TEST_F(GuestClockTest, DivisorGivesItsReciprocal) {
    struct Case {
        uint32_t set, effective, recip;
    } cases[] = {{1, 1, 65536}, {2, 2, 32768}, {3, 3, 21845}, {64, 64, 1024}, {0, 1, 65536}, {100, 64, 1024}};
    for (const auto& c : cases) {
        psx_guest_cycle_scale_set(c.set);
        EXPECT_EQ(psx_guest_cycle_scale(), c.effective) << c.set;
        EXPECT_EQ(psx_guest_cycle_scale_config(), c.effective) << c.set;
        EXPECT_EQ(g_psx_gcs_recip_q16, c.recip) << c.set;
    }
}

TEST_F(GuestClockTest, DivisorThreeChargesOneCycleEveryFourthInstructionFraction) {
    psx_devices_ravedaute_deadline();
    psx_guest_cycle_scale_set(3);
    for (int i = 0; i < 3; ++i) psx_cyc_scaled_base_charge();
    EXPECT_EQ(g_psx_gcs_frac, 65535u);
    EXPECT_EQ(psx_get_cycle_count(), 0u);
    psx_cyc_scaled_base_charge();
    EXPECT_EQ(psx_get_cycle_count(), 1u);
    EXPECT_EQ(g_psx_gcs_frac, 21844u);

    g_psx_gcs_batch = 0; // unbatched: applied at once
    psx_cyc_scaled_charge(30);
    EXPECT_EQ(psx_cycle_count + g_psx_cyc_batch, 11u);
}

TEST_F(GuestClockTest, UnchangedDivisorKeepsTheFraction) {
    psx_guest_cycle_scale_set(3);
    g_psx_gcs_frac = 1234;
    psx_guest_cycle_scale_set(3);
    EXPECT_EQ(g_psx_gcs_frac, 1234u);
    psx_guest_cycle_scale_set(2);
    EXPECT_EQ(g_psx_gcs_frac, 0u);
}

std::map<uint32_t, uint32_t> g_ram;
uint32_t fake_reader(uint32_t address, uint32_t) { return g_ram[address]; }

TEST_F(GuestClockTest, RamGateForcesDivisorOneUntilAVBlankFindsEveryGateMatching) {
    g_ram.clear();
    psx_guest_cycle_scale_set_ram_reader(fake_reader);
    psx_guest_cycle_scale_set(4);
    ASSERT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80010000, 2, 0xFFFFFF, 0x1234), 1);
    ASSERT_EQ(psx_guest_cycle_scale_ram_gate_add(0x00010008, 1, 0x0F, 0x05), 1);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    EXPECT_EQ(g_psx_gcs_recip_q16, 65536u);

    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    g_ram[0x10000] = 0x1234;
    psx_guest_cycle_scale_vblank(); // the second gate still differs
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    g_ram[0x10008] = 0xF5; // masked bits outside 0x0F do not matter
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
    g_ram[0x10000] = 0;
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    psx_guest_cycle_scale_ram_gate_clear();
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
}

TEST_F(GuestClockTest, RamGatesRefuseBadShapes) {
    struct Case {
        uint32_t address, size;
    } refused[] = {{0x80010000, 3}, {0x80010001, 2}, {0x80010002, 4}, {0x80800000, 4}, {0x00000000, 0}};
    for (const auto& c : refused)
        EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(c.address, c.size, 0xFF, 0), 0) << std::hex << c.address;
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80010000 + 4 * i, 4, 1, 1), 1);
    EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80010100, 4, 1, 1), 0);
}

TEST_F(GuestClockTest, GatedScaleWaitsForTheModGate) {
    psx_guest_cycle_scale_set(2);
    psx_guest_cycle_scale_set_gated(1);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    psx_guest_cycle_scale_gate_open(1);
    EXPECT_EQ(psx_mod_guest_cycle_scale(), 2u);
}

TEST_F(GuestClockTest, ScaleSnapshotRoundTripsTheFraction) {
    psx_guest_cycle_scale_set(3);
    g_psx_gcs_frac = 777;
    PsxGuestCycleScaleSave save{};
    psx_guest_cycle_scale_snapshot(&save);
    EXPECT_EQ(sizeof save, 12u);
    g_psx_gcs_frac = 0;
    psx_guest_cycle_scale_restore(&save);
    EXPECT_EQ(g_psx_gcs_frac, 777u);
    psx_guest_cycle_scale_set(1);
    psx_guest_cycle_scale_restore(&save); // 1:1 carries no fraction
    EXPECT_EQ(g_psx_gcs_frac, 0u);
}

TEST_F(GuestClockTest, EnvironmentDivisorOverridesOnlyWhenPositive) {
    struct Case {
        const char* env;
        uint32_t expected;
    } cases[] = {{nullptr, 2}, {"0", 2}, {"-3", 2}, {"5", 5}, {"abc", 2}};
    for (const auto& c : cases) {
        if (c.env)
            setenv("PSX_GUEST_CYCLE_SCALE", c.env, 1);
        else
            unsetenv("PSX_GUEST_CYCLE_SCALE");
        PsxGuestCycleScaleConfig config{0, 1, nullptr, 0, 2, nullptr};
        psx_guest_cycle_scale_configure(&config);
        EXPECT_EQ(psx_guest_cycle_scale_config(), c.expected) << (c.env ? c.env : "unset");
    }
}

int g_timeouts = 0;
void count_timeout() { ++g_timeouts; }

TEST_F(GuestClockTest, FreezePastItsLimitCallsTheTimeoutOnceAndDiscardsItsCycles) {
    psx_advance_cycles(500);
    log_steps();
    g_timeouts = 0;
    PsxCycleClockSave save{};
    ASSERT_EQ(psx_cycle_freeze_begin(&save, 100, count_timeout), 1);
    EXPECT_EQ(g_psx_render_pass_active, 1u);
    EXPECT_EQ(psx_cycle_freeze_begin(&save, 100, count_timeout), 0); // no nesting
    psx_advance_cycles(20000);
    psx_devices_mmio_sync();
    psx_advance_cycles(20000);
    EXPECT_EQ(g_timeouts, 1);
    EXPECT_TRUE(steps().empty()); // no device runs on frozen time
    psx_cycle_freeze_end(&save);
    EXPECT_EQ(g_psx_guest_time_frozen, 0u);
    EXPECT_EQ(g_psx_render_pass_active, 0u);
    EXPECT_EQ(psx_cycle_count, 500u);
}

TEST_F(GuestClockTest, FreezeRefusesWithoutARecord) {
    EXPECT_EQ(psx_cycle_freeze_begin(nullptr, 0, nullptr), 0);
    EXPECT_EQ(psx_cycle_uncharged_begin(nullptr, 0), 0);
}

TEST_F(GuestClockTest, UnchargedWindowKeepsItsCyclesOnlyWhenItOverruns) {
    struct Case {
        uint32_t charge;
        int within;
        uint64_t end_count;
    } cases[] = {{500, 1, 700}, {20000, 0, 20700}};
    for (const auto& c : cases) {
        reset();
        psx_advance_cycles(700);
        PsxCycleClockSave save{};
        ASSERT_EQ(psx_cycle_uncharged_begin(&save, 1000), 1);
        psx_advance_cycles(c.charge);
        if (c.within) {
            EXPECT_EQ(psx_cycle_uncharged_counted(), c.charge);
        }
        EXPECT_EQ(psx_cycle_uncharged_end(&save), c.within) << c.charge;
        EXPECT_EQ(psx_cycle_count, c.end_count) << c.charge;
        EXPECT_EQ(g_psx_guest_time_frozen, 0u);
    }
}

TEST_F(GuestClockTest, OverrunWindowKeepsCyclesChargedAfterItEnded) {
    psx_devices_ravedaute_deadline();
    psx_cyc_batched_charge(3); // pending when the window opens
    PsxCycleClockSave save{};
    ASSERT_EQ(psx_cycle_uncharged_begin(&save, 100), 1);
    psx_advance_cycles(20000); // overruns: the window ends itself
    ASSERT_EQ(g_psx_guest_time_frozen, 0u);
    psx_cyc_batched_charge(5); // ordinary charging again, still batched
    EXPECT_EQ(psx_cycle_uncharged_end(&save), 0);
    EXPECT_EQ(psx_get_cycle_count(), 20000u + 5u + 3u);
}

TEST_F(GuestClockTest, UnchargedWindowRestoresThePendingBatch) {
    psx_devices_ravedaute_deadline();
    psx_cyc_batched_charge(7);
    PsxCycleClockSave save{};
    ASSERT_EQ(psx_cycle_uncharged_begin(&save, 0), 1);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    psx_advance_cycles(50);
    EXPECT_EQ(psx_cycle_uncharged_end(&save), 1);
    EXPECT_EQ(psx_get_cycle_count(), 7u);
}

TEST_F(GuestClockTest, ConservativeSteppingStepsEveryCycle) {
    log_steps();
    g_event_step_conservative = 1;
    psx_advance_cycles(5);
    EXPECT_EQ(steps(), (Steps{1, 1, 1, 1, 1}));
    EXPECT_EQ(psx_cycle_count, 5u);
    EXPECT_EQ(psx_devices_serviced_to(), 5u);
    EXPECT_EQ(psx_next_service_cycle, 0u);
}

std::vector<std::pair<uint64_t, uint32_t>> g_samples;
void record_sample(uint64_t now, uint32_t periods) { g_samples.emplace_back(now, periods); }

TEST_F(GuestClockTest, SampleHookCountsWholePeriodsAndBoundsTheDeadline) {
    g_samples.clear();
    psx_cycle_sample_period = 1000;
    psx_cycle_sample_hook = record_sample;
    psx_advance_cycles(10); // first service sets the point at 1010
    EXPECT_TRUE(g_samples.empty());
    EXPECT_EQ(psx_next_service_cycle, 1010u);
    psx_advance_cycles(1000);
    psx_advance_cycles(2500);
    EXPECT_EQ(g_samples, (std::vector<std::pair<uint64_t, uint32_t>>{{1010, 1}, {3510, 2}}));
}

std::vector<uint64_t> g_boundaries;
void note_boundary(CPUState*, uint32_t, uint64_t cycle) { g_boundaries.push_back(cycle); }

TEST_F(GuestClockTest, StepBoundaryAppliesPendingCyclesBeforeTheCallback) {
    g_boundaries.clear();
    EXPECT_EQ(psx_cpu_step_boundary_enabled(1), 0);
    g_psx_cpu_step_boundary_cb = note_boundary;
    EXPECT_EQ(psx_cpu_step_boundary_enabled(0), 1);
    psx_devices_ravedaute_deadline();
    uint32_t acc = 3;
    g_psx_cyc_local_acc = &acc;
    psx_cyc_batched_charge(4);
    CPUState ctx{};
    psx_cpu_step_boundary_fn(&ctx, 0x80010000);
    EXPECT_EQ(g_boundaries, (std::vector<uint64_t>{7}));
    EXPECT_EQ(psx_cycle_count, 7u);
    psx_cycle_batch_discard();
}

TEST_F(GuestClockTest, MmioSyncBringsDevicesToTheCycleOfTheAccess) {
    psx_devices_ravedaute_deadline();
    log_steps();
    psx_cyc_batched_charge(20);
    psx_devices_mmio_sync();
    EXPECT_EQ(steps(), (Steps{20}));
    EXPECT_EQ(psx_devices_serviced_to(), 20u);
    psx_devices_mmio_sync(); // nothing new: only the deadline
    EXPECT_EQ(steps(), (Steps{20}));
}

TEST_F(GuestClockTest, ResyncAfterRestoreStartsServiceAtTheRestoredCycle) {
    uint32_t acc = 9;
    g_psx_cyc_local_acc = &acc;
    g_psx_cyc_batch = 4;
    psx_cycle_count = 123456;
    psx_cycles_resync_after_restore();
    EXPECT_EQ(g_psx_cyc_local_acc, nullptr);
    EXPECT_EQ(acc, 0u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(psx_devices_serviced_to(), 123456u);
    EXPECT_EQ(psx_next_service_cycle, 0u);
    log_steps();
    psx_advance_cycles(6);
    EXPECT_EQ(steps(), (Steps{6})); // not the whole restored history
}

TEST_F(GuestClockTest, CycleReplayNeedsLockstepReplay) {
    psx_cycle_count = 50;
    EXPECT_EQ(psx_cycle_replay_begin(10), 0);
    EXPECT_EQ(psx_cycle_replay_end(), 50u);
    EXPECT_EQ(psx_cycle_count, 50u);
}

} // namespace
