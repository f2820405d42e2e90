// Field-of-view angles and the view cone, against hand-worked geometry: a camera looking
// along +z (forward vector 0, 4096, 0 in x, z, y order) and cosine thresholds in 1/1024.
#include <gtest/gtest.h>

#include "enhance/view_cone.h"
#include "enhance/widescreen.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "ws_fixture.h"

namespace {

constexpr uint32_t kSitePc = 0x80020000u;
constexpr uint32_t kSlt = 0x0085402Au;
constexpr uint32_t kForward = 0x80070000u;
constexpr uint32_t kQueueCount = 0x80070010u;
constexpr uint32_t kObject = 0x80071000u;

class ViewCone : public ws_test::WsMachine {
  protected:
    void SetUp() override {
        WsMachine::SetUp();
        psx_write_half(kForward, 0);        // x
        psx_write_half(kForward + 2, 4096); // z
        psx_write_half(kForward + 4, 0);    // y
    }
    // One SLT site, threshold 724 (cos 45 degrees: half-width equals depth at 4:3).
    void configure(uint8_t queue_guard, uint32_t hysteresis, uint32_t capacity = 0) {
        const uint32_t pc[] = {kSitePc}, word[] = {kSlt};
        const int32_t cosine[] = {724}, zero[] = {0};
        const uint8_t guard[] = {queue_guard};
        const uint32_t counts[] = {kQueueCount, 0, 0}, caps[] = {capacity, 0, 0}, masks[] = {1u << 3, 0, 0};
        gpu_ws_set_aspect_cone(pc, word, cosine, zero, zero, zero, zero, guard, 1, kForward, nullptr, 8, hysteresis, 0,
                               counts, caps, masks);
    }
    uint64_t counter(int i) {
        WsAspectConeSiteDebug d{};
        EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(kSitePc, &d), 1);
        return d.counters[i];
    }
};

TEST_F(ViewCone, AnglesWidenByTheHalfWidthRatio) {
    EXPECT_EQ(psx_ws_widen_angle_q12(512, 0), 512);
    EXPECT_EQ(psx_ws_widen_angle_q12(2000, 10), 1023);
    EXPECT_EQ(psx_ws_widen_angle_q12(512, 53), 604); // atan(213 / 160) of a full turn
    EXPECT_EQ(psx_ws_widen_angle_q12(0, 53), 0);
    EXPECT_EQ(psx_ws_angle_widen(512), 604);
    WsAngleStats st{};
    gpu_ws_get_angle_stats(&st);
    EXPECT_EQ(st.calls, 1u);
    EXPECT_EQ(st.max_vanilla, 512);
    EXPECT_EQ(st.max_widened, 604);
}

TEST_F(ViewCone, ContainmentByHand) {
    // With t = 724 the half width at depth 1000 is 1000 x sqrt(1 - c^2) / c = 1000.2.
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 0, 0, 4096, 0, 724, 0), 1) << "on the axis";
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 0, 0, 4096, 0, 1023, 0), 1) << "on the axis, narrowest cone";
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, -1000, 0, 0, 4096, 0, 724, 53), 0) << "behind the camera";
    // Horizontal offset is |x fz| / h = x: 999 is inside, 1100 only with the margin (1331.5 at 53).
    EXPECT_EQ(psx_ws_aspect_cone_contains(999, 1000, 0, 0, 4096, 0, 724, 0), 1);
    EXPECT_EQ(psx_ws_aspect_cone_contains(1100, 1000, 0, 0, 4096, 0, 724, 0), 0);
    EXPECT_EQ(psx_ws_aspect_cone_contains(1100, 1000, 0, 0, 4096, 0, 724, 53), 1);
    // Vertical offset |-h^2 y| / (4096 h) = y is never widened.
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 1100, 0, 4096, 0, 724, 53), 0);
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 1000, 0, 0, 4096, 0, 0, 53), 0) << "threshold out of range";
}

TEST_F(ViewCone, ObjectsNearTheEdgeKeepTheirVisibility) {
    configure(0, 10);
    // Half width at depth 1000: 1000 x sqrt(1 - c^2) / c = 1000.2 with c = 724 / 1024; widened
    // by 53 (no guard, so the core cone is the widened one) to 1000.2 x 213 / 160 = 1331.5.
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 1, kObject, 1300, 1000, 0), 0) << "inside the widened cone";
    EXPECT_EQ(counter(3), 1u) << "visible_keep";
    // It drifts out by less than the hysteresis (10 pixels more: up to 1394).
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 1, kObject, 1380, 1000, 0), 0);
    EXPECT_EQ(counter(5), 1u) << "hysteresis_keep";
    // Another object never seen at the same place is culled.
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 1, kObject + 0x40, 1380, 1000, 0), 1);
    EXPECT_EQ(counter(6), 1u) << "outside_reject";
    // The game keeping an object is always kept.
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 0, kObject + 0x80, 5000, 1000, 0), 0);
    EXPECT_EQ(counter(2), 1u) << "vanilla_keep";
    EXPECT_EQ(counter(0), 4u) << "calls";
}

TEST_F(ViewCone, AFullQueueRefusesObjectsOutsideTheCoreCone) {
    configure(1, 0, 8);
    psx_write_byte(kObject + 8, 3); // type 3 goes to queue 0
    psx_write_half(kQueueCount, 8);
    gpu_ws_set_cull_guard_pixels(20); // core margin 53 + 20 - 20
    ASSERT_EQ(psx_ws_x_margin(), 73);
    // The widened edge at depth 1000 is 1000.2 x 233 / 160 = 1456.6; the core edge 1331.5.
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 1, kObject, 1300, 1000, 0), 0) << "inside the core cone";
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 1, kObject, 1400, 1000, 0), 1) << "queue full";
    EXPECT_EQ(counter(7), 1u) << "queue_reject";
    psx_write_half(kQueueCount, 7);
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 1, kObject, 1400, 1000, 0), 0) << "room in the queue";
}

TEST_F(ViewCone, AtFourThreeTheGameDecidesAndTheMemoryIsCleared) {
    configure(0, 1000);
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 1, kObject, 1300, 1000, 0), 0);
    narrow();
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 1, kObject, 1300, 1000, 0), 1);
    EXPECT_EQ(counter(1), 1u) << "identity_43";
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    // Forgotten: far outside with a large hysteresis, but not seen visible since.
    EXPECT_EQ(psx_ws_aspect_cone_result(kSitePc, 1, kObject, 2000, 1000, 0), 1);
}

TEST_F(ViewCone, TheSiteReadsItsRegisters) {
    configure(0, 0);
    ctx.gpr[0] = 0;
    int32_t out = -1;
    EXPECT_EQ(psx_ws_aspect_cone_site(&ctx, kSitePc, kSlt + 1, 1, &out), 0) << "another word";
    EXPECT_EQ(psx_ws_aspect_cone_site(&ctx, kSitePc, 0, 1, &out), 1) << "pc alone";
}

} // namespace
