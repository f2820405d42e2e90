// JogCon force feedback against stand-ins for the platform's haptic calls (no wheel here):
// the effects made on open, what each force request turns into, and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/input/devices/jogcon_haptic.h"
#include "platform/platform_haptic.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;

// Replaces the platform's table of haptic calls with functions that record what they are asked,
// then checks the JogCon code by that record. A test sets what the wheel can do, opens a handle,
// sends requests through the backend's play and stop, and compares the ordered call texts and the
// effect descriptions. g_wheel holds both the settings and the record, because the replacement
// functions capture nothing. The fixture renews it for each test and puts the platform's own calls
// back afterwards.
struct FakeWheel {
    bool starts = true;
    bool has_device = true;
    bool constant = true;
    bool spring = true;
    std::vector<pf::HapticEffectDesc> created;
    std::vector<std::string> calls; // in order, e.g. "update 1", "run 1x1", "stop 0"
    std::vector<pf::HapticEffectDesc> updates;
};
FakeWheel g_wheel;
int g_device_storage;
pf::Haptic* const kDevice = reinterpret_cast<pf::Haptic*>(&g_device_storage);
int g_pad_storage;
pf::Gamepad* const kPad = reinterpret_cast<pf::Gamepad*>(&g_pad_storage);

pf::HapticCalls fake_calls() {
    pf::HapticCalls c;
    c.start = [] { return g_wheel.starts; };
    c.open_for_gamepad = [](pf::Gamepad* pad) { return pad == kPad && g_wheel.has_device ? kDevice : nullptr; };
    // A wrong handle is recorded as "close ?", which makes the comparison of calls fail.
    c.close = [](pf::Haptic* h) { g_wheel.calls.push_back(h == kDevice ? "close" : "close ?"); };
    c.supports = [](pf::Haptic*, pf::HapticKind k) {
        return k == pf::HapticKind::Constant ? g_wheel.constant : g_wheel.spring;
    };
    c.new_effect = [](pf::Haptic*, const pf::HapticEffectDesc& e) {
        g_wheel.created.push_back(e);
        // An effect's id is its position in created. Nothing removes entries on close, so a second
        // open in the same test gets ids 2 and 3.
        return static_cast<int>(g_wheel.created.size()) - 1;
    };
    c.update_effect = [](pf::Haptic*, int id, const pf::HapticEffectDesc& e) {
        g_wheel.calls.push_back("update " + std::to_string(id));
        g_wheel.updates.push_back(e);
        return true;
    };
    c.run_effect = [](pf::Haptic*, int id, uint32_t n) {
        g_wheel.calls.push_back("run " + std::to_string(id) + "x" + std::to_string(n));
        return true;
    };
    c.stop_effect = [](pf::Haptic*, int id) { g_wheel.calls.push_back("stop " + std::to_string(id)); };
    c.stop_all = [](pf::Haptic*) { g_wheel.calls.push_back("stop all"); };
    return c;
}

class JogconHapticFake : public ::testing::Test {
  protected:
    void SetUp() override {
        g_wheel = FakeWheel{};
        pf::haptic_calls() = fake_calls();
    }
    void TearDown() override { pf::haptic_calls() = pf::haptic_platform_calls(); }

    void play(JogconHaptic& h, int16_t force, uint16_t spring, uint32_t ms) {
        const JogconFfbBackend b = psx_jogcon_haptic_backend(&h);
        EXPECT_EQ(b.context, &h);
        // The request lives only for the duration of this call, as play is given a pointer to a
        // local.
        const PsxJogconFfb request{force, spring};
        b.play(b.context, &request, ms);
    }
};

TEST_F(JogconHapticFake, OpeningMakesAQuietConstantForceAndAQuietSpring) {
    JogconHaptic h;
    ASSERT_TRUE(psx_jogcon_haptic_open(&h, kPad));
    EXPECT_EQ(h.device, kDevice);
    // The ids show the order of creation: constant force first, then the spring.
    EXPECT_EQ(h.constant_effect, 0);
    EXPECT_EQ(h.spring_effect, 1);
    ASSERT_EQ(g_wheel.created.size(), 2u);
    const pf::HapticEffectDesc& c = g_wheel.created[0];
    EXPECT_EQ(c.kind, pf::HapticKind::Constant);
    // The direction stays fixed at 1, so the sign of the level alone decides which way the wheel
    // is pushed. Level 0 and zero coefficients keep it still until the first request.
    EXPECT_EQ(c.direction_x, 1);
    EXPECT_EQ(c.length_ms, 120u);
    EXPECT_EQ(c.level, 0);
    const pf::HapticEffectDesc& s = g_wheel.created[1];
    EXPECT_EQ(s.kind, pf::HapticKind::Spring);
    EXPECT_EQ(s.length_ms, 120u);
    EXPECT_EQ(s.right_saturation, 0xFFFF);
    EXPECT_EQ(s.left_saturation, 0xFFFF);
    EXPECT_EQ(s.right_coefficient, 0);
    EXPECT_EQ(s.left_coefficient, 0);
    psx_jogcon_haptic_close(&h);
}

TEST_F(JogconHapticFake, EachHalfOfARequestDrivesItsOwnEffect) {
    JogconHaptic h;
    ASSERT_TRUE(psx_jogcon_haptic_open(&h, kPad));

    // A zero half stops its effect instead of running it at zero strength. Here the force is 0, so
    // effect 0 stops, while spring 2000 updates effect 1 and runs it once.
    play(h, 0, 2000, 120);
    EXPECT_EQ(g_wheel.calls, (std::vector<std::string>{"stop 0", "update 1", "run 1x1"}));
    ASSERT_EQ(g_wheel.updates.size(), 1u);
    EXPECT_EQ(g_wheel.updates[0].kind, pf::HapticKind::Spring);
    EXPECT_EQ(g_wheel.updates[0].length_ms, 120u);
    EXPECT_EQ(g_wheel.updates[0].right_coefficient, 2000);
    EXPECT_EQ(g_wheel.updates[0].left_coefficient, 2000);
    EXPECT_EQ(g_wheel.updates[0].right_saturation, 0xFFFF);

    g_wheel.calls.clear();
    g_wheel.updates.clear();
    // The halves swap roles: a negative force keeps its sign in the level, and the 90 ms of the
    // request replace the 120 ms given on open.
    play(h, -2184, 0, 90);
    EXPECT_EQ(g_wheel.calls, (std::vector<std::string>{"update 0", "run 0x1", "stop 1"}));
    ASSERT_EQ(g_wheel.updates.size(), 1u);
    EXPECT_EQ(g_wheel.updates[0].kind, pf::HapticKind::Constant);
    EXPECT_EQ(g_wheel.updates[0].level, -2184);
    EXPECT_EQ(g_wheel.updates[0].direction_x, 1);
    EXPECT_EQ(g_wheel.updates[0].length_ms, 90u);

    // A strength past the signed coefficient's top holds at the top instead of reversing.
    g_wheel.updates.clear();
    // Squeezed into a signed 16-bit value, 40000 would become -25536 and push away from the
    // centre, so it is held at 32767.
    play(h, 0, 40000, 120);
    ASSERT_EQ(g_wheel.updates.size(), 1u);
    EXPECT_EQ(g_wheel.updates[0].right_coefficient, 32767);

    g_wheel.calls.clear();
    const JogconFfbBackend b = psx_jogcon_haptic_backend(&h);
    b.stop(b.context);
    EXPECT_EQ(g_wheel.calls, std::vector<std::string>{"stop all"});

    g_wheel.calls.clear();
    psx_jogcon_haptic_close(&h);
    // Effects are stopped before the device is closed, and the ids go back to -1 so that later
    // requests find nothing to run.
    EXPECT_EQ(g_wheel.calls, (std::vector<std::string>{"stop all", "close"}));
    EXPECT_EQ(h.device, nullptr);
    EXPECT_EQ(h.constant_effect, -1);
    EXPECT_EQ(h.spring_effect, -1);

    // A closed handle plays and stops nothing.
    g_wheel.calls.clear();
    // The handle object is still alive, only closed. The calls below also cover a null request and
    // a null context, which must be ignored.
    play(h, 100, 100, 120);
    b.stop(b.context);
    b.play(b.context, nullptr, 120);
    b.play(nullptr, nullptr, 120);
    b.stop(nullptr);
    EXPECT_TRUE(g_wheel.calls.empty());
}

TEST_F(JogconHapticFake, ASpringsOnlyWheelOpensWithoutAConstantForce) {
    g_wheel.constant = false;
    JogconHaptic h;
    ASSERT_TRUE(psx_jogcon_haptic_open(&h, kPad));
    EXPECT_EQ(h.constant_effect, -1);
    // The spring takes id 0 here because no constant force was created before it. Code that
    // assumed fixed ids would stop the wrong effect.
    EXPECT_EQ(h.spring_effect, 0);
    // The force of 5000 has no effect to drive and is dropped; the zero spring half still sends
    // its stop.
    play(h, 5000, 0, 120);
    EXPECT_EQ(g_wheel.calls, std::vector<std::string>{"stop 0"}) << "the spring lets go; no constant force exists";
    psx_jogcon_haptic_close(&h);
}

TEST_F(JogconHapticFake, WithoutEitherEffectTheDeviceIsClosedAgain) {
    g_wheel.constant = g_wheel.spring = false;
    JogconHaptic h;
    EXPECT_FALSE(psx_jogcon_haptic_open(&h, kPad));
    // The device was opened before its abilities were known, so it must be closed again. No effect
    // exists yet, hence no "stop all".
    EXPECT_EQ(g_wheel.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(h.device, nullptr);
    EXPECT_EQ(h.constant_effect, -1);
    EXPECT_EQ(h.spring_effect, -1);
}

TEST_F(JogconHapticFake, NoWheelNoSubsystemOrNoPadOpensNothing) {
    JogconHaptic h;
    g_wheel.has_device = false;
    EXPECT_FALSE(psx_jogcon_haptic_open(&h, kPad));
    // Each setting is restored before the next is broken, so every refusal has a single cause.
    g_wheel.has_device = true;
    g_wheel.starts = false;
    EXPECT_FALSE(psx_jogcon_haptic_open(&h, kPad));
    g_wheel.starts = true;
    EXPECT_FALSE(psx_jogcon_haptic_open(&h, nullptr));
    EXPECT_FALSE(psx_jogcon_haptic_open(nullptr, kPad));
    EXPECT_TRUE(g_wheel.created.empty());
    EXPECT_EQ(h.device, nullptr);
}

TEST_F(JogconHapticFake, OpeningAgainClosesTheOpenDeviceFirst) {
    JogconHaptic h;
    ASSERT_TRUE(psx_jogcon_haptic_open(&h, kPad));
    g_wheel.calls.clear();
    // The same handle object is reused without a close. The old device has to be released first,
    // or its handle would be overwritten and lost.
    ASSERT_TRUE(psx_jogcon_haptic_open(&h, kPad));
    EXPECT_EQ(g_wheel.calls, (std::vector<std::string>{"stop all", "close"}));
    psx_jogcon_haptic_close(&h);
}

} // namespace
