// The reprojection method's arithmetic on plain records (no GL): independent movers, the
// class quads and the classification rules of a frame's triangles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render_gl/framegen/fg_reproject_math.h"
#include "render_gl/thread/rt_backend.h"

namespace {

namespace g = psx::gl;

// A fit of one ok view over (0,0)-(100,100) whose camera moved by (5, 0, 0) from A to B.
CamFitResult one_view_fit() {
    CamFitResult fit{};
    fit.verdict = 1;
    fit.views = 1;
    fit.view[0].ok = 1;
    // The key and the rectangle repeat prim_at's view_key and area, so primitives built there
    // belong to this view; change them together.
    fit.view[0].key = 7;
    const float rect[4] = {0, 0, 100, 100};
    std::memcpy(fit.view[0].rect, rect, sizeof rect);
    fit.view[0].q[0] = 1;
    fit.view[0].t[0] = 5;
    return fit;
}

FgPrim prim_at(float x, float y, float size, float z) {
    FgPrim p{};
    p.view_key = 7;
    const float area[4] = {0, 0, 100, 100};
    std::memcpy(p.area, area, sizeof area);
    const float dx[3] = {0, size, 0}, dy[3] = {0, 0, size};
    for (int k = 0; k < 3; ++k) {
        p.src[k] = 1;
        p.sx[k] = x + dx[k];
        p.sy[k] = y + dy[k];
        // With h equal to vz, the projection h * vx / vz gives back vx, so taking off 50 puts the
        // projection's centre at (50, 50), the middle of the area. For sx = 10, vx is -40 and 50 +
        // 100 * -40 / 100 = 10 again. z must not be 0.
        p.vx[k] = p.sx[k] - 50;
        p.vy[k] = p.sy[k] - 50;
        p.vz[k] = z;
        p.h[k] = z;
    }
    return p;
}

TEST(RpIsCar, ATriangleMovesOnItsOwnOnlyBeyondFourPercentOfItsDepth) {
    const CamFitResult fit = one_view_fit();
    FgPrim p = prim_at(10, 10, 20, 100);
    FgPrimList list{&p, 1, 1};
    // Taken back to A by the camera, B's vertex lies at b - (5, 0, 0); the limit is (100 + 1) x 0.04.
    struct Case {
        float a_offset; // A's own position relative to b - T, along x
        uint8_t placement;
        int expect;
    };
    // 4.0 and 4.1 lie on either side of the limit, 4.04. The last case is far beyond it, but its
    // vertices were placed by the camera, which rules out a mover.
    const Case cases[] = {{0, CAM_OBJECT, 0}, {4.0f, CAM_OBJECT, 0}, {4.1f, CAM_OBJECT, 1}, {10, CAM_CAMERA, 0}};
    for (const Case& c : cases) {
        CamVertex v[3];
        for (int k = 0; k < 3; ++k) v[k] = {c.placement, 0, 1, p.vx[k] - 5 + c.a_offset, p.vy[k], p.vz[k]};
        EXPECT_EQ(g::rp_is_car(list, fit, v, 0), c.expect) << c.a_offset;
    }
    CamVertex none[3];
    // View index -1 stands for no view. The zero positions are much further than the limit from
    // where the camera would take these vertices, so the expected 0 comes from the missing view
    // and not from a small distance.
    for (auto& v : none) v = {CAM_OBJECT, -1, 1, 0, 0, 0};
    EXPECT_EQ(g::rp_is_car(list, fit, none, 0), 0) << "no view";
}

TEST(RpPushQuad, TwoClassZeroTrianglesCoverTheRectangle) {
    std::vector<float> list;
    // The last four arguments are two opposite corners, not a corner and a size: x runs from 2 to
    // 10 and y from 4 to 8.
    ASSERT_EQ(g::rp_push_quad(list, 2, 4, 10, 8), 1);
    ASSERT_EQ(list.size(), 6u * g::kRpFloatsPerVertex);
    const float corners[6][2] = {{2, 4}, {10, 4}, {2, 8}, {10, 4}, {10, 8}, {2, 8}};
    // The stride 5 has to equal kRpFloatsPerVertex. Slots 0 and 1 hold the position, 2 the inverse
    // depth and 3 the class, as the classification tests below read them.
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(list[5 * v], corners[v][0]);
        EXPECT_EQ(list[5 * v + 1], corners[v][1]);
        EXPECT_EQ(list[5 * v + 2], 0);
        EXPECT_EQ(list[5 * v + 3], 0);
        EXPECT_EQ(list[5 * v + 4], 0);
    }
}

TEST(RpViewProjection, TheMeanOffsetOfCameraPlacedVerticesAndNoneWithoutSamples) {
    FgPrim p = prim_at(10, 10, 20, 100); // x - H·X/z = 50 at every vertex
    FgPrimList list{&p, 1, 1};
    CamVertex v[3];
    // The positions are zero, yet the offset comes out as 10 - 100 * -40 / 100 = 50: it is worked
    // out from the primitive's own coordinates.
    for (auto& c : v) c = {CAM_CAMERA, 0, 1, 0, 0, 0};
    const g::RpViewProjection vp = g::rp_view_projections(list, v);
    EXPECT_FLOAT_EQ(vp.v[0][0], 50);
    EXPECT_FLOAT_EQ(vp.v[0][1], 50);
    EXPECT_FLOAT_EQ(vp.v[0][2], 100);
    EXPECT_EQ(vp.v[0][3], 1);
    EXPECT_EQ(vp.v[1][2], 1);
    EXPECT_EQ(vp.v[1][3], 0);
}

// A record of triangle ops with the given primitives (op 9 each) and one rectangle.
struct Record {
    std::vector<uint8_t> log;
    std::vector<uint32_t> offsets;
    std::vector<int32_t> map;
    std::vector<FgPrim> prims;
    g::FgFrameRecord rec;
    // Appends one op: a 16-bit code, 16 zero bits, a 32-bit payload length in bytes, then the
    // payload. Seven words take 4 + 4 + 28 = 36 bytes, so the next op starts at offset 36. The
    // offset must be noted before the log grows; prim is -1 for an op without a primitive.
    void op(int code, const std::vector<int32_t>& words, int32_t prim) {
        offsets.push_back(static_cast<uint32_t>(log.size()));
        const uint16_t head[2] = {static_cast<uint16_t>(code), 0};
        const uint32_t len = static_cast<uint32_t>(words.size() * 4);
        const auto* hb = reinterpret_cast<const uint8_t*>(head);
        log.insert(log.end(), hb, hb + 4);
        const auto* lb = reinterpret_cast<const uint8_t*>(&len);
        log.insert(log.end(), lb, lb + 4);
        const auto* wb = reinterpret_cast<const uint8_t*>(words.data());
        log.insert(log.end(), wb, wb + len);
        map.push_back(prim);
    }
    // Must come after the last op and primitive: rec holds raw pointers into the vectors, and a
    // later push_back may move their storage. A copied Record would still point into its source.
    void finish() {
        rec.log = log.data();
        rec.used = rec.capacity = log.size();
        rec.offsets = offsets.data();
        rec.ops = rec.offsets_capacity = static_cast<uint32_t>(offsets.size());
        rec.map = map.data();
        rec.map_capacity = static_cast<uint32_t>(map.size());
        rec.prims = {prims.data(), static_cast<uint32_t>(prims.size()), static_cast<uint32_t>(prims.size())};
        rec.valid = 1;
        rec.display[2] = rec.display[3] = 100;
    }
};

TEST(RpClassifyNewer, WorldGeometryTwoDElementsAndLargeMoversGetTheirClasses) {
    Record r;
    r.prims.push_back(prim_at(10, 10, 20, 100)); // camera-placed: world
    FgPrim hud = prim_at(60, 60, 10, 100);       // no sources: 2D, matched
    hud.src[0] = hud.src[1] = hud.src[2] = 0;
    r.prims.push_back(hud);
    r.prims.push_back(prim_at(0, 0, 99, 100)); // placed by nothing and large: warped as far away
    // The payload words are all zero, so the coordinates checked below come from the primitives
    // that the map names.
    for (int i = 0; i < 3; ++i) r.op(g::kRtFlatTri, std::vector<int32_t>(7, 0), i);
    r.op(g::kRtFlatRect, {20, 30, 200, 5, 0}, -1);
    r.finish();
    const CamFitResult fit = one_view_fit();
    std::vector<CamVertex> v(9);
    for (int k = 0; k < 3; ++k) v[k] = {CAM_CAMERA, 0, 1, 0, 0, 0};
    for (int k = 3; k < 6; ++k) v[k] = {CAM_UNCHANGED, -1, 0, 0, 0, 0};
    for (int k = 6; k < 9; ++k) v[k] = {CAM_NEIGHBOUR, 0, 0, 0, 0, 0};
    const g::RpViewProjection vp = g::rp_view_projections(r.rec.prims, v.data());
    const uint8_t flags[3] = {0, 1, 0};
    g::FgFrameRecord none;
    // flags marks primitive 1 as matched. 10000 is the largest view's area, and this view is
    // itself 100 x 100, so the small-view rule does not apply.
    const g::RpClassifyInput in{&r.rec, &none, &fit, v.data(), flags, &vp, 0, 10000, 1};
    std::vector<float> list;
    ASSERT_EQ(g::rp_classify_newer(in, list), 1);
    // Three triangles, then the rectangle's two (200 wide: not small, so no second pass).
    ASSERT_EQ(list.size(), 5u * 3 * g::kRpFloatsPerVertex);
    auto cls = [&](int tri) { return list[tri * 15 + 3]; };
    EXPECT_EQ(cls(0), g::kRpWorld);
    EXPECT_FLOAT_EQ(list[2], 0.01f) << "inverse depth";
    EXPECT_EQ(list[0], 20) << "doubled into buffer texels";
    EXPECT_EQ(cls(1), g::kRpMatched2D);
    EXPECT_EQ(cls(2), g::kRpFar);
    EXPECT_FLOAT_EQ(list[2 * 15 + 2], g::kRpFarInverseDepth);
    EXPECT_EQ(cls(3), g::kRpCopy);
    EXPECT_EQ(list[3 * 15], 40) << "the rectangle from x 20";
}

TEST(RpClassifyNewer, ASmallViewIsCopiedUnmovedAndSmallUnsourcedBitsGoOverTheWorld) {
    Record r;
    FgPrim small = prim_at(10, 10, 20, 100);
    r.prims.push_back(small);
    FgPrim digit = prim_at(40, 40, 8, 100); // unsourced and not matched: class 0
    digit.src[0] = digit.src[1] = digit.src[2] = 0;
    r.prims.push_back(digit);
    r.op(g::kRtFlatTri, std::vector<int32_t>(7, 0), 0);
    r.op(g::kRtFlatTri, std::vector<int32_t>(7, 0), 1);
    r.finish();
    const CamFitResult fit = one_view_fit();
    std::vector<CamVertex> v(6);
    for (int k = 0; k < 3; ++k) v[k] = {CAM_CAMERA, 0, 1, 0, 0, 0};
    for (int k = 3; k < 6; ++k) v[k] = {CAM_UNCHANGED, -1, 0, 0, 0, 0};
    const g::RpViewProjection vp = g::rp_view_projections(r.rec.prims, v.data());
    g::FgFrameRecord none;
    // The view's area (10 000) is below 0.15 of the largest view: rule 4.
    const g::RpClassifyInput in{&r.rec, &none, &fit, v.data(), nullptr, &vp, 0, 100000, 1};
    std::vector<float> list;
    ASSERT_EQ(g::rp_classify_newer(in, list), 1);
    ASSERT_EQ(list.size(), 4u * 15) << "both again on top: the digit is small, the view too";
    // The first triangle is built and placed like the one that gets kRpWorld in the test above.
    // Here its view has only 10000 / 100000 = 0.1 of the largest area, which turns it into a copy.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(list[t * 15 + 3], g::kRpCopy) << t;
}

} // namespace

#include <cstdlib>

#include "render_gl/context/render_gl_switches.h"

namespace {

TEST(RpSwitches, NoPrevIsOnOnlyForATextNotStartingWithZeroAndDebugTakesANumber) {
    struct Case {
        const char* text;
        bool no_prev;
        int debug;
    };
    const Case cases[] = {{nullptr, false, 0}, {"", false, 0}, {"0", false, 0}, {"1", true, 1}, {"2", true, 2}};
    for (const Case& c : cases) {
        if (c.text) {
            // The variables change from case to case within one process, so get() must reflect the
            // environment at the time of the call. The 1 overwrites the previous case's text.
            setenv("PSX_RP_NOPREV", c.text, 1);
            setenv("PSX_RP_DEBUG", c.text, 1);
        } else {
            unsetenv("PSX_RP_NOPREV");
            unsetenv("PSX_RP_DEBUG");
        }
        EXPECT_EQ(psx::gl::switches::kRpNoPrev.get(), c.no_prev) << (c.text ? c.text : "unset");
        EXPECT_EQ(psx::gl::switches::kRpDebug.get(), c.debug) << (c.text ? c.text : "unset");
    }
    // The last case leaves both variables at 2, which later tests in this process would inherit.
    unsetenv("PSX_RP_NOPREV");
    unsetenv("PSX_RP_DEBUG");
}

} // namespace
