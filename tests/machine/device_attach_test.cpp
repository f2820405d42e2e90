// What a device gets when it attaches to the machine: its register windows, its DMA port
// and its clock units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/console_devices.h"
#include "machine/clock/clock_switches.h"
#include "machine/clock/clock_units.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_ports.h"
#include "machine/memory/bus.h"
#include "machine/memory/io_dispatch.h"
#include "machine/memory/io_ports.h"
#include "support/test_bios_backend.h"

namespace {

constexpr uint32_t kFreeWord = 0x1F803000; // nothing answers here on the console
constexpr uint32_t kProbeValue = 0xC0FFEE01;

uint32_t probe_read(uint32_t) { return kProbeValue; }
std::vector<uint32_t> g_probe_writes;
void probe_write(uint32_t, uint32_t v) { g_probe_writes.push_back(v); }

class DeviceAttachTest : public ::testing::Test {
  protected:
    CPUState ctx;
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        g_probe_writes.clear();
    }
    void TearDown() override { psx::console_devices_attach(); }
};

TEST_F(DeviceAttachTest, BringingTheDevicesUpAgainLeavesRoomForNewWindows) {
    for (int i = 0; i < 500; ++i) psx::console_devices_attach();
    const psx::IoPort probe{"probe",    kFreeWord, kFreeWord + 3, nullptr,     nullptr,
                            probe_read, nullptr,   nullptr,       probe_write, nullptr};
    ASSERT_TRUE(psx::io_attach(probe));
    EXPECT_EQ(psx_read_word(kFreeWord), kProbeValue);
    psx_write_word(kFreeWord, 7);
    EXPECT_EQ(g_probe_writes, std::vector<uint32_t>{7});
}

TEST_F(DeviceAttachTest, WidthsAWindowLeavesOpenFindTheOpenBus) {
    const psx::IoPort probe{"probe",    kFreeWord, kFreeWord + 3, nullptr,     nullptr,
                            probe_read, nullptr,   nullptr,       probe_write, nullptr};
    ASSERT_TRUE(psx::io_attach(probe));
    const uint64_t reads = g_io_openbus_reads, writes = g_io_openbus_writes;
    EXPECT_EQ(psx_read_half(kFreeWord), 0u);
    EXPECT_EQ(psx_read_byte(kFreeWord + 1), 0u);
    psx_write_byte(kFreeWord, 1);
    EXPECT_EQ(g_io_openbus_reads, reads + 2);
    EXPECT_EQ(g_io_openbus_writes, writes + 1);
    EXPECT_TRUE(g_probe_writes.empty());
}

TEST_F(DeviceAttachTest, ALaterWindowAnswersOnlyWhereItLies) {
    const psx::IoPort* sio = psx::io_port_at(0x1F801044);
    ASSERT_NE(sio, nullptr);
    const psx::IoPort probe{"probe",    0x1F801048, 0x1F80104B, nullptr, nullptr,
                            probe_read, nullptr,    nullptr,    nullptr, nullptr};
    ASSERT_TRUE(psx::io_attach(probe));
    EXPECT_EQ(psx_read_word(0x1F801048), kProbeValue);
    EXPECT_EQ(psx::io_port_at(0x1F801044), sio);
    EXPECT_EQ(psx::io_port_at(0x1F80104C), sio);
}

TEST_F(DeviceAttachTest, WindowsOutsideTheIoAreaOrNotInWholeWordsAreRefused) {
    const psx::IoPort* before = psx::io_port_at(0x1F801000);
    struct Case {
        const char* what;
        uint32_t first, last;
    } cases[] = {
        {"below the area", 0x1F800FFC, 0x1F801003},
        {"past the area", 0x1F803FFC, 0x1F804003},
        {"first not on a word", 0x1F801001, 0x1F801003},
        {"last not ending a word", 0x1F801000, 0x1F801002},
        {"empty", 0x1F801004, 0x1F801000},
    };
    for (const Case& c : cases) {
        const psx::IoPort bad{c.what,     c.first,     c.last,      probe_read,  probe_read,
                              probe_read, probe_write, probe_write, probe_write, nullptr};
        EXPECT_FALSE(psx::io_attach(bad)) << c.what;
    }
    EXPECT_EQ(psx::io_port_at(0x1F801000), before);
    EXPECT_EQ(psx::io_port_at(0x1F800FFC), nullptr);
}

std::vector<uint32_t> g_spu_words;

TEST_F(DeviceAttachTest, MembersAPortLeavesNullActAsAnIdleDevice) {
    const psx::DmaSpuPort port{[](uint32_t w) { g_spu_words.push_back(w); }, nullptr, nullptr};
    psx::dma_attach_spu(&port);
    g_spu_words.clear();
    psx_write_word(0x80001000, 0x11111111);
    psx_write_word(0x80001004, 0x22222222);
    psx_write_word(0x80001008, 0x33333333);
    dma_write(0x1F8010F0, 0x0FEDCBA9); // every channel enabled
    dma_write(0x1F8010C0, 0x1000);     // SPU MADR
    dma_write(0x1F8010C4, 0x00010002); // two words
    dma_write(0x1F8010C8, 0x01000201); // from RAM, sync mode 1, start
    EXPECT_EQ(g_spu_words, (std::vector<uint32_t>{0x11111111, 0x22222222}));
    // Into RAM: the port gives nothing, so the idle device's zeros land there.
    dma_write(0x1F8010C0, 0x1004);
    dma_write(0x1F8010C8, 0x01000200);
    EXPECT_EQ(psx_read_word(0x80001004), 0u);
    EXPECT_EQ(psx_read_word(0x80001008), 0u);
    EXPECT_EQ(psx_read_word(0x80001000), 0x11111111u);
}

std::vector<uint32_t> g_unit_steps;
uint32_t g_unit_distance = 0xFFFFFFFFu;

TEST_F(DeviceAttachTest, TheDeviceServiceStepsAnAttachedUnitAndHonoursItsNextEvent) {
    const psx::ClockUnit previous = psx::clock_attach(
        psx::ClockSlot::Sio, {[](uint32_t k) { g_unit_steps.push_back(k); }, [] { return g_unit_distance; }, nullptr});
    g_unit_steps.clear();
    g_unit_distance = 100;
    psx_devices_service_to_now();
    const uint64_t start = psx_cycle_count;
    EXPECT_EQ(psx_next_service_cycle, start + 100);
    psx_advance_cycles(250);
    psx_devices_service_to_now();
    // Every cycle passed through the unit, and its event ended a step of its own.
    uint64_t stepped = 0;
    bool step_ended_at_event = false;
    for (uint32_t k : g_unit_steps) {
        stepped += k;
        step_ended_at_event |= stepped == 100;
    }
    EXPECT_EQ(stepped, psx_cycle_count - start);
    EXPECT_TRUE(step_ended_at_event);
    psx::clock_attach(psx::ClockSlot::Sio, previous);
}

// An event at every multiple of 1000 cycles of the guest clock, however the unit is stepped.
uint32_t every_thousand() { return 1000u - uint32_t(psx_cycle_count % 1000u); }
std::vector<uint64_t> g_step_ends;

// A service whose last step falls short of the nearest event keeps that event where it
// was instead of asking every unit again: the deadline must still land on it. Under the
// verify switch every kept distance is also compared with what the units say.
TEST_F(DeviceAttachTest, AServiceShortOfTheNearestEventLeavesTheDeadlineOnIt) {
    struct Verify { // on for this test, as it was after it, whichever way it ends
        const char* was_set = std::getenv("PSX_DEVICE_SERVICE_VERIFY");
        std::string was = was_set ? was_set : "";
        Verify() { set("1"); }
        ~Verify() { set(was_set ? was.c_str() : nullptr); }
        static void set(const char* v) {
            if (v)
                setenv("PSX_DEVICE_SERVICE_VERIFY", v, 1);
            else
                unsetenv("PSX_DEVICE_SERVICE_VERIFY");
            psx::switches::kDeviceServiceVerify.reset();
        }
    } verify;
    struct Unit { // the serial port's slot lent for the test
        psx::ClockUnit previous = psx::clock_attach(
            psx::ClockSlot::Sio, {[](uint32_t) { g_step_ends.push_back(psx_cycle_count); }, every_thousand, nullptr});
        ~Unit() { psx::clock_attach(psx::ClockSlot::Sio, previous); }
    } unit;
    psx_devices_service_to_now();
    // Charges that stop short of, on and past the events; each followed by a service as a
    // register access makes.
    for (uint32_t charge : {30u, 300u, 670u, 1u, 998u, 2500u, 7u, 493u}) {
        SCOPED_TRACE(charge);
        const uint64_t from = psx_cycle_count;
        g_step_ends.clear();
        psx_advance_cycles(charge);
        psx_devices_service_to_now();
        const uint64_t now = psx_cycle_count;
        ASSERT_EQ(now, from + charge);
        EXPECT_EQ(psx_next_service_cycle, (now / 1000 + 1) * 1000);
        for (uint64_t event = (from / 1000 + 1) * 1000; event <= now; event += 1000)
            EXPECT_NE(std::find(g_step_ends.begin(), g_step_ends.end(), event), g_step_ends.end())
                << "no step ended on the event at " << event;
    }
}

int g_restores = 0;

TEST_F(DeviceAttachTest, RestoreListenersRunOnceEachAtAResync) {
    const auto listener = [] { ++g_restores; };
    psx::clock_on_restore(listener);
    psx::clock_on_restore(listener);
    g_restores = 0;
    psx_cycles_resync_after_restore();
    EXPECT_EQ(g_restores, 1);
}

} // namespace
