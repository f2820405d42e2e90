// Compiled code reaches the widescreen hooks through its host callback table: each slot,
// called as compiled code calls it, gives the hand-worked widened value.
#include <gtest/gtest.h>

#include <climits>

#include "codegen/abi/compiled_code_abi.h"
#include "codegen/loader/overlay_loader.h"
#include "enhance/backdrop.h"
#include "enhance/cull_sites.h"
#include "enhance/view_cone.h"
#include "ws_fixture.h"

namespace {

// Each test fetches an entry of the loader's callback table by index and calls it through a
// function type named at the call. The widened results rest on the state the base fixture sets up,
// a margin of 53.
class CompiledCodeSlots : public ws_test::WsMachine {
  protected:
    // Nothing checks Fn against the slot: the table holds untyped pointers, so the type named by
    // the caller has to match the signature of that entry.
    template <typename Fn>
    Fn slot(OverlayHostSlot s) {
        const void* p = overlay_loader_callbacks()->slot[s];
        EXPECT_NE(p, nullptr) << "slot " << s;
        return reinterpret_cast<Fn>(const_cast<void*>(p));
    }
};

TEST_F(CompiledCodeSlots, WidescreenSlotsGiveTheWidenedValues) {
    // 512 becoming 604 shows that the angle is not scaled in a straight line, as 512 x 4 / 3 would
    // be 682.
    const struct {
        OverlayHostSlot slot;
        int32_t in, want;
    } values[] = {
        {OHC_WS_SCREEN_X_BOUND, -160, -213}, {OHC_WS_PLAYER_X_BOUND, 160 << 16, 213 << 16},
        {OHC_WS_DEPTH_BOUND, 1000, 1333},    {OHC_WS_PLANE_NX, 4096, 3072},
        {OHC_WS_XCLIP_BOUND, 100, INT_MAX},  {OHC_WS_ANGLE_WIDEN, 512, 604},
        {OHC_WS_BACKDROP_X, 100, 115}, // squashed 4:3 about the centre: 160 + (100 - 160) x 3 / 4
    };
    for (const auto& v : values) EXPECT_EQ(slot<OverlayWsValueFn>(v.slot)(v.in), v.want) << "slot " << v.slot;
    EXPECT_EQ(slot<OverlayWsMarginFn>(OHC_WS_X_MARGIN)(), 53);
    EXPECT_EQ(slot<OverlayWsPairFn>(OHC_WS_CULL_KEEP_RESULT)(1, 0), 0);
    EXPECT_EQ(slot<OverlayWsPairFn>(OHC_WS_MASKED_REJECT)(0x10, 1), 0);
    EXPECT_EQ(slot<OverlayWsPairFn>(OHC_WS_CULL_SCALE)(100, 160), 133);
    EXPECT_EQ(slot<OverlayWsBackdropValueFn>(OHC_WS_BACKDROP_VALUE)(100, 1, 320), 100) << "automatic backdrop off";
    // No branch site is registered here, so the last argument, the console's own decision, comes
    // back.
    EXPECT_EQ(slot<OverlayWsNclipBranchFn>(OHC_WS_NCLIP_BRANCH)(0x80020000u, 0x18800004u, 0, 1), 1);
    EXPECT_EQ(slot<OverlayWsAspectConeResultFn>(OHC_WS_ASPECT_CONE_RESULT)(0x80020000u, 1, 0, 0, 0, 0), 1)
        << "no view-cone site: the game's result";
    EXPECT_NE(overlay_loader_callbacks()->slot[OHC_WS_SPRITE_TAG], nullptr);
}

} // namespace
