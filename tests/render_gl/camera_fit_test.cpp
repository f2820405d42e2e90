// The camera fit against motions made by hand: points rotated by a known angle about the
// camera, sources shared between two frames, 2D primitives moved by known distances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render_gl/framegen/fg_camera_fit.h"
#include "render_gl/framegen/fg_prims.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Projection distance given to each corner made here. With it, a point at x = -100 and depth 400
// projects to 160 + 300 * -100 / 400 = 85.
constexpr float kH = 300;

struct Point {
    float x, y, z;
};

// Points spread in front of the camera, 400..1000 deep.
std::vector<Point> scene(int n) {
    std::vector<Point> p;
    // Multiply-and-modulo gives the same scattered points on each run. Depth never falls below
    // 400, so even after a 25 degree turn it stays positive and add_view can divide by it.
    for (int i = 0; i < n; ++i)
        p.push_back({static_cast<float>((i * 37) % 200 - 100), static_cast<float>((i * 53) % 160 - 80),
                     static_cast<float>(400 + (i * 71) % 600)});
    return p;
}

// The points seen by a camera turned by `degrees` about the vertical axis.
std::vector<Point> turned(const std::vector<Point>& a, double degrees) {
    const double r = degrees * kPi / 180, c = std::cos(r), s = std::sin(r);
    std::vector<Point> b;
    for (const Point& p : a)
        b.push_back({static_cast<float>(c * p.x + s * p.z), p.y, static_cast<float>(-s * p.x + c * p.z)});
    return b;
}

// `prims` triangles over the points, in one draw area (the view), ids from 1.
void add_view(FgPrimList* list, const std::vector<Point>& pts, int prims, int area_id) {
    // The view is 320 by 240 pixels, with both corners inclusive. Ids 0 and 400 give areas that do
    // not overlap, so one list can hold two distinct views.
    const uint32_t area[4] = {static_cast<uint32_t>(area_id), 0, static_cast<uint32_t>(area_id + 319), 239};
    const int n = static_cast<int>(pts.size());
    for (int i = 0; i < prims; ++i) {
        FgPrim p{};
        p.op = i;
        // The key of the view depends on the area alone, so the same area_id in lists A and B
        // names the same view. The index xor-ed in below tells the triangles of a view apart while
        // the i-th triangle keeps one key in both lists.
        p.view_key = fg_hash(2166136261u, area, 4);
        p.key = p.view_key ^ static_cast<uint32_t>(i);
        for (int k = 0; k < 4; ++k) p.area[k] = static_cast<float>(area[k]);
        for (int k = 0; k < 3; ++k) {
            // Corners are 7 points apart and wrap round, so triangles share points. With 40
            // points, 30 triangles reach all 40 of them, while 10 triangles reach points 0 to 23.
            const int j = (i + k * 7) % n;
            const Point& q = pts[j];
            // The id follows the point, not the triangle: point j has the same id in both lists,
            // which is what lets a corner in B find its position in A. Ids start at 1, leaving 0
            // for corners without a source, and the area_id term keeps two views from sharing ids.
            p.src[k] = static_cast<uint32_t>(1000 * area_id + j + 1);
            p.vx[k] = q.x;
            p.vy[k] = q.y;
            p.vz[k] = q.z;
            p.h[k] = kH;
            p.sx[k] = 160 + kH * q.x / q.z;
            p.sy[k] = 120 + kH * q.y / q.z;
        }
        // A failed assertion leaves this helper, not the calling test, and is still reported as a
        // failure of that test.
        ASSERT_EQ(fg_prims_add(list, &p), 1);
    }
}

// Owns the older frame A, the newer frame B and what the fit writes. The lists are freed in the
// destructor, so a test that returns early on a failed assertion still releases them.
struct Lists {
    FgPrimList a{}, b{};
    std::vector<CamVertex> vertices;
    CamFitResult r{};
    ~Lists() {
        fg_prims_free(&a);
        fg_prims_free(&b);
    }
    int fit(const CamFitParams* p = nullptr) {
        CamFitParams d;
        fg_cam_defaults(&d);
        // Three entries for each primitive of the longer list, indexed as 3 * primitive + corner.
        // Assigning anew on each call clears placements left by an earlier fit.
        vertices.assign(3 * std::max(a.count, b.count), CamVertex{});
        return fg_cam_fit(&a, &b, p ? p : &d, &r, vertices.data());
    }
};

TEST(FgHash, IsFnv1aOverLittleEndianBytes) {
    const uint32_t words[2] = {9, 0};
    // The seed is the standard 32-bit FNV offset basis. The second word is zero, yet its four
    // bytes still go through the multiply and so change the result.
    EXPECT_EQ(fg_hash(2166136261u, words, 2), 0x298B0B4Cu);
    // With no words the seed comes back as it was.
    EXPECT_EQ(fg_hash(77, words, 0), 77u);
}

TEST(FitRigid, CoincidentPointsGiveTheIdentityAndTheMeanShift) {
    // Three equal points say nothing about rotation, so the solver has to settle on the identity.
    // The shift is the difference of the means: (4, 6, 8) - (1, 2, 3) = (3, 4, 5).
    const float src[9] = {1, 2, 3, 1, 2, 3, 1, 2, 3};
    const float dst[9] = {4, 6, 8, 4, 6, 8, 4, 6, 8};
    const int idx[3] = {0, 1, 2};
    double out[7];
    ASSERT_EQ(fit_rigid(src, dst, idx, 3, out), 1);
    // The quaternion comes first, with its scalar part leading, then the translation.
    const double want[7] = {1, 0, 0, 0, 3, 4, 5};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(out[i], want[i], 1e-12) << i;
}

TEST(CameraFit, ATenDegreeTurnIsFoundExactly) {
    Lists l;
    const std::vector<Point> a = scene(40);
    add_view(&l.a, a, 30, 0);
    add_view(&l.b, turned(a, 10), 30, 0);
    ASSERT_EQ(l.fit(), 1) << (l.r.why ? l.r.why : "");
    const CamFitView& v = l.r.view[0];
    EXPECT_EQ(l.r.views, 1u);
    // A unit quaternion holds half the angle, hence 5 degrees for a turn of 10. The sign of the
    // axis part depends on the direction of the turn, so the next check takes its absolute value.
    EXPECT_NEAR(v.q[0], std::cos(5 * kPi / 180), 1e-6);
    EXPECT_NEAR(std::fabs(v.q[2]), std::sin(5 * kPi / 180), 1e-6) << "about the vertical axis";
    EXPECT_NEAR(std::sqrt(v.t[0] * v.t[0] + v.t[1] * v.t[1] + v.t[2] * v.t[2]), 0, 1e-3);
    // Pairs are counted per source point, 40 here, whereas place_camera counts corners: 30
    // triangles times 3.
    EXPECT_EQ(v.pairs, 40u);
    EXPECT_EQ(v.inliers, v.pairs);
    EXPECT_EQ(l.r.place_camera, 90u);

    // At t = 1 placement leaves B's positions.
    std::vector<float> xs(90), ys(90);
    fg_cam_place(&l.b, &l.r, l.vertices.data(), xs.data(), ys.data(), nullptr, 1.0);
    for (uint32_t i = 0; i < l.b.count; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(xs[3 * i + k], l.b.items[i].sx[k]);
            EXPECT_EQ(ys[3 * i + k], l.b.items[i].sy[k]);
        }
    // At t = 0 a camera vertex lands where A saw it.
    fg_cam_place(&l.b, &l.r, l.vertices.data(), xs.data(), ys.data(), nullptr, 0.0);
    EXPECT_NEAR(xs[0], l.a.items[0].sx[0], 1e-2);
    EXPECT_NEAR(ys[0], l.a.items[0].sy[0], 1e-2);
}

TEST(CameraFit, TwentyFiveDegreesIsTooFar) {
    Lists l;
    const std::vector<Point> a = scene(40);
    add_view(&l.a, a, 30, 0);
    add_view(&l.b, turned(a, 25), 30, 0);
    EXPECT_EQ(l.fit(), 0);
    // The default limit lies between the 10 degrees accepted above and these 25. A failed fit must
    // also leave each vertex unchanged.
    EXPECT_STREQ(l.r.why, "camera turned too far");
    for (const CamVertex& v : l.vertices) EXPECT_EQ(v.placement, CAM_UNCHANGED);
}

TEST(CameraFit, TwentyFourPairsAreEnoughAndTwentyThreeAreNot) {
    for (int points : {23, 24}) {
        Lists l;
        const std::vector<Point> a = scene(points);
        add_view(&l.a, a, 30, 0);
        add_view(&l.b, a, 30, 0);
        const int ok = l.fit();
        EXPECT_EQ(l.r.view[0].pairs, static_cast<uint32_t>(points));
        if (points == 23) {
            EXPECT_EQ(ok, 0);
            EXPECT_STREQ(l.r.why, "few pairs");
        } else {
            EXPECT_EQ(ok, 1) << (l.r.why ? l.r.why : "");
        }
    }
}

TEST(CameraFit, AnAmbiguousSourceIsPairedOnlyWhenOneCandidateIsMuchNearer) {
    struct Case {
        float d1, d2;
        // The distances from B's corner to its two candidates in A. At 1 and 9 the nearer one wins
        // and adds a pair; 6 and 7 are too alike, so neither is taken.
        uint32_t extra_pairs;
    } cases[] = {{1, 9, 1}, {6, 7, 0}};
    for (const Case& c : cases) {
        Lists l;
        const std::vector<Point> a = scene(30);
        add_view(&l.a, a, 30, 0);
        add_view(&l.b, a, 30, 0);
        // One more triangle whose first corner's id appears twice in A.
        FgPrim pb = l.b.items[0];
        // Id 777 lies outside the 1 to 30 used by add_view. The other two corners keep ids that
        // are already paired, so this triangle can add at most one pair.
        pb.src[0] = 777;
        pb.vx[0] = 10, pb.vy[0] = 10, pb.vz[0] = 500;
        FgPrim pa = pb;
        pa.vx[0] = 10 + c.d1;
        ASSERT_EQ(fg_prims_add(&l.a, &pa), 1);
        pa.vx[0] = 10 - c.d2;
        ASSERT_EQ(fg_prims_add(&l.a, &pa), 1);
        ASSERT_EQ(fg_prims_add(&l.b, &pb), 1);
        l.fit();
        EXPECT_EQ(l.r.view[0].pairs, 30u + c.extra_pairs) << c.d1 << " and " << c.d2;
    }
}

TEST(CameraFit, OnlyALargeFailingViewFailsTheFit) {
    // The second view turns too far in both rounds. With 30 triangles it is as large as the good
    // view and fails the whole fit; with 10 of 40 it is tolerated, but its own vertices stay
    // unchanged.
    for (int small : {30, 10}) {
        Lists l;
        const std::vector<Point> a = scene(40);
        add_view(&l.a, a, 30, 0);
        add_view(&l.b, turned(a, 10), 30, 0);
        add_view(&l.a, a, small, 400);
        add_view(&l.b, turned(a, 25), small, 400);
        const int ok = l.fit();
        EXPECT_EQ(l.r.views, 2u);
        EXPECT_EQ(l.r.view[0].ok, 1u);
        EXPECT_EQ(l.r.view[1].ok, 0u);
        if (small == 30) {
            EXPECT_EQ(ok, 0);
            EXPECT_STREQ(l.r.why, l.r.view[1].why);
        } else {
            EXPECT_EQ(ok, 1);
            // The second view was appended after the 30 triangles of the first, so its primitives
            // start at index 30.
            for (uint32_t i = 30; i < l.b.count; ++i)
                for (int k = 0; k < 3; ++k) EXPECT_EQ(l.vertices[3 * i + k].placement, CAM_UNCHANGED);
        }
    }
}

TEST(CameraFit, PartialSuccessKeepsTheGoodViewAndFreezesTheFailedOne) {
    Lists l;
    const std::vector<Point> a = scene(40);
    add_view(&l.a, a, 30, 0);
    add_view(&l.b, turned(a, 10), 30, 0);
    add_view(&l.a, a, 30, 400);
    add_view(&l.b, turned(a, 25), 30, 400);
    CamFitParams p;
    fg_cam_defaults(&p);
    // These are the lists that fail the fit in the test above with 30 triangles; this flag alone
    // turns the result into a success.
    p.partial_success = 1;
    EXPECT_EQ(l.fit(&p), 1);
    for (uint32_t i = 30; i < l.b.count; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(l.vertices[3 * i + k].placement, CAM_UNCHANGED);
    EXPECT_EQ(l.vertices[0].placement, CAM_CAMERA);
}

TEST(CameraFit, EmptyOrSourcelessFramesHaveNoProjections) {
    Lists l;
    EXPECT_EQ(l.fit(), 0);
    EXPECT_STREQ(l.r.why, "no projections");
    // A zeroed primitive has neither source ids nor depth, so a frame holding nothing else gives
    // the same answer as an empty one.
    FgPrim flat{};
    ASSERT_EQ(fg_prims_add(&l.b, &flat), 1);
    EXPECT_EQ(l.fit(), 0);
    EXPECT_STREQ(l.r.why, "no projections");
}

TEST(CameraPlace, AVertexPassingTheNearPlaneIsClamped) {
    // A sees everything 350 nearer than B: at t = 0 a point 400..466 deep in B is closer than
    // a quarter of its B depth.
    const std::vector<Point> far = scene(40);
    std::vector<Point> near = far;
    for (Point& p : near) p.z -= 350;
    Lists l;
    add_view(&l.a, near, 30, 0);
    add_view(&l.b, far, 30, 0);
    CamFitParams p;
    fg_cam_defaults(&p);
    // The shift of 350 has to get through the fit for placement to be tested, so the move limit is
    // set here instead of taken from the defaults.
    p.max_move = 10;
    ASSERT_EQ(l.fit(&p), 1) << (l.r.why ? l.r.why : "");
    std::vector<float> xs(90), ys(90);
    fg_cam_place(&l.b, &l.r, l.vertices.data(), xs.data(), ys.data(), nullptr, 0.0);
    uint32_t want = 0;
    for (uint32_t i = 0; i < l.b.count; ++i)
        for (int k = 0; k < 3; ++k) {
            const float zb = l.b.items[i].vz[k];
            // Depth 400 would land at 50, under its limit of 100, and is clamped; depth 500 lands
            // at 150, above 125, and is not. Corners are counted, so a shared point counts once
            // for each triangle using it.
            want += zb - 350 < std::max(0.25f * zb, 16.0f) ? 1 : 0;
        }
    EXPECT_GT(want, 0u);
    EXPECT_EQ(l.r.clamped, want);
}

FgPrim flat_prim(float x, float y, uint32_t key) {
    FgPrim p{};
    p.key = key;
    p.view_key = 5;
    // A right triangle with legs of 16 pixels and no source ids or depth. Primitives with equal
    // keys are the ones to be matched across lists.
    const float xs[3] = {x, x + 16, x}, ys[3] = {y, y, y + 16};
    std::memcpy(p.sx, xs, sizeof xs);
    std::memcpy(p.sy, ys, sizeof ys);
    return p;
}

TEST(HudLerp, NearMovesAreInterpolatedAndFarOnesKept) {
    FgPrimList cur{}, other{};
    const FgPrim made[6] = {flat_prim(100, 50, 1), flat_prim(200, 50, 2), flat_prim(10, 10, 3),
                            flat_prim(120, 50, 1),  // 20 pixels
                            flat_prim(230, 50, 2),  // 30 pixels
                            flat_prim(14, 10, 3)};  // after the far one: still matched
    for (int i = 0; i < 6; ++i) ASSERT_EQ(fg_prims_add(i < 3 ? &cur : &other, &made[i]), 1);
    std::vector<float> xs(9), ys(9);
    // The output starts as the current positions, since a primitive that moved too far keeps
    // whatever is already there.
    for (uint32_t i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            xs[3 * i + k] = cur.items[i].sx[k];
            ys[3 * i + k] = cur.items[i].sy[k];
        }
    fg_hud_lerp(&cur, &other, xs.data(), ys.data(), 0.25f, 24);
    // A quarter of the way from 100 to 120. The second corner moves by the same 5 pixels, from 116
    // to 121.
    EXPECT_FLOAT_EQ(xs[0], 105);
    EXPECT_FLOAT_EQ(xs[1], 121);
    EXPECT_FLOAT_EQ(ys[0], 50);
    EXPECT_FLOAT_EQ(xs[3], 200) << "30 pixels: kept";
    EXPECT_FLOAT_EQ(xs[6], 11) << "the cursor moved past the far match";
    // The match alone must reach the same verdicts as the interpolation, with one flag per
    // primitive instead of per corner.
    std::vector<uint8_t> flags(3);
    fg_hud_match(&cur, &other, flags.data(), 24);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 1);
    fg_prims_free(&cur);
    fg_prims_free(&other);
}

TEST(ViewAffine, MapsBToThePhasePosition) {
    Lists l;
    const std::vector<Point> a = scene(40);
    add_view(&l.a, a, 30, 0);
    add_view(&l.b, turned(a, 10), 30, 0);
    ASSERT_EQ(l.fit(), 1);
    float m[9], o[3];
    // The fit found a single view, so index 1 is just past the end; it and a negative index must
    // be refused.
    EXPECT_EQ(fg_view_affine(&l.r, 1, m, o, 0.5), 0);
    EXPECT_EQ(fg_view_affine(&l.r, -1, m, o, 0.5), 0);
    ASSERT_EQ(fg_view_affine(&l.r, 0, m, o, 0.0), 1);
    // t = 0: B's point goes back to A's.
    const FgPrim& pb = l.b.items[0];
    const FgPrim& pa = l.a.items[0];
    // The matrix is stored by rows: the first row and o[0] give x, the third row and o[2] give z.
    const float x = m[0] * pb.vx[0] + m[1] * pb.vy[0] + m[2] * pb.vz[0] + o[0];
    const float z = m[6] * pb.vx[0] + m[7] * pb.vy[0] + m[8] * pb.vz[0] + o[2];
    EXPECT_NEAR(x, pa.vx[0], 0.05);
    EXPECT_NEAR(z, pa.vz[0], 0.05);
    // This variant starts from A's points instead of B's, so the end to check is t = 1, where they
    // must reach B's.
    ASSERT_EQ(fg_view_affine_older(&l.r, 0, m, o, 1.0), 1);
    const float xb = m[0] * pa.vx[0] + m[1] * pa.vy[0] + m[2] * pa.vz[0] + o[0];
    EXPECT_NEAR(xb, pb.vx[0], 0.05);
}

} // namespace
