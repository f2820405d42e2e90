// The OpenXR layer of a build without a runtime, its mod wrappers and the VR pose functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "render_gl/xr/openxr_layer.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/xr/vr_pose.h"

namespace {

// Checks the OpenXR layer where no session can run, and the arithmetic that turns headset poses
// into GTE-style views. The layer tests call both the plain functions and their mod wrappers,
// which work on one shared state: stage, hands and input sequence carry over from test to test.
// The pose tests pass an eye pose, a reference pose, a field of view and a scale in units per
// metre, then compare the record with hand-worked numbers. Quaternions are stored x, y, z, w, and
// a refused call has to leave its output untouched.
constexpr double kIdentity[4] = {0, 0, 0, 1};
constexpr double kOrigin[3] = {0, 0, 0};
constexpr double kDeg45 = 0.78539816339744831;
// The order is left, right, up, down in radians, with left and down negative.
constexpr double kFov45[4] = {-kDeg45, kDeg45, kDeg45, -kDeg45};

TEST(OpenXrLayer, RecordsStartZeroAndEnableOnlyDisables) {
    OpenXrStats st;
    // The pattern makes sure that the null stage seen below was written by the call and isn't left
    // over from the stack.
    std::memset(&st, 0xAB, sizeof st);
    psx_openxr_stats(&st);
    // This holds only while nothing in the process has called psx_mod_openxr_enable(1), which sets
    // the stage for good here. The test has to run before others that do so.
    EXPECT_EQ(st.stage, nullptr);
    EXPECT_STREQ(psx_openxr_stage(), "off");
    EXPECT_EQ(psx_openxr_session_active(), 0);

    // Asking for the layer fails but leaves a reason in the stage. Switching it off succeeds, and
    // that reason stays.
    EXPECT_EQ(psx_mod_openxr_enable(1), 0);
    psx_openxr_stats(&st);
    ASSERT_NE(st.stage, nullptr);
    EXPECT_STREQ(st.stage, "not_compiled");
    EXPECT_EQ(st.compiled + st.enabled + st.initialized + st.running, 0u);
    EXPECT_EQ(psx_mod_openxr_enable(0), 1);
    EXPECT_STREQ(psx_openxr_stage(), "not_compiled");
    EXPECT_EQ(psx_openxr_session_active(), 0);
    psx_openxr_stats(nullptr); // no output asked: nothing happens
}

TEST(OpenXrLayer, HandsNeedTheirSizeAndCountResets) {
    OpenXrHands h{};
    // The caller states the size of its record in the first call; 200 is refused and 240 accepted.
    h.size = 200;
    EXPECT_EQ(psx_openxr_hands(&h), 0);
    EXPECT_EQ(psx_mod_openxr_hands(nullptr), 0);

    h = OpenXrHands{};
    h.size = 240;
    ASSERT_EQ(psx_mod_openxr_hands(&h), 1);
    EXPECT_EQ(h.size, 240u);
    EXPECT_EQ(h.age_ms, 0xFFFFFFFFu);
    uint64_t last = h.sequence;
    for (int i = 0; i < 3; ++i) {
        psx_mod_openxr_recenter();
        // The size is an input to each call, so it is set again before every read.
        h.size = 240;
        ASSERT_EQ(psx_openxr_hands(&h), 1);
        // Only growth is required, not a step of one, so a reader may use the sequence to notice a
        // reset but not to count resets.
        EXPECT_GT(h.sequence, last);
        EXPECT_EQ(h.age_ms, 0xFFFFFFFFu);
        EXPECT_EQ(h.origin_valid, 0u);
        last = h.sequence;
    }
    psx_mod_openxr_enable(0); // a disable resets the hands too
    h.size = 240;
    ASSERT_EQ(psx_openxr_hands(&h), 1);
    EXPECT_GT(h.sequence, last);
}

TEST(OpenXrLayer, InputSnapshotNeedsItsSizeAndComesBackZeroedWithItsSequence) {
    OpenXrInputSnapshot in{};
    in.size = 95;
    EXPECT_EQ(psx_mod_openxr_input(&in), 0);
    in.size = 96;
    // Non-zero values go in so that the zeros checked below must come from the call.
    in.focused = 1;
    in.trigger[0] = 0.5f;
    ASSERT_EQ(psx_mod_openxr_input(&in), 1);
    EXPECT_EQ(in.focused, 0u);
    EXPECT_EQ(in.trigger[0], 0.0f);
    const uint64_t first = in.sequence;
    ASSERT_EQ(psx_openxr_input(&in), 1);
    // Each successful read raises the sequence by one, and the mod wrapper and the plain function
    // advance the same counter.
    EXPECT_EQ(in.sequence, first + 1);
    OpenXrInputSnapshot stored{};
    // This call needs no size from the caller and doesn't advance the sequence: it reports the
    // record as the last read left it.
    psx_openxr_input_snapshot(&stored);
    EXPECT_EQ(stored.size, 96u);
    EXPECT_EQ(stored.sequence, first + 1);
}

TEST(OpenXrLayer, FixedResultsWithoutARuntime) {
    EXPECT_EQ(psx_mod_openxr_native_surface(1.0, 1.0, 1000.0), 0); // not compiled
    // A NaN argument gives the same 0 as valid arguments do in the line above, so the result alone
    // doesn't tell the two refusals apart.
    EXPECT_EQ(psx_mod_openxr_native_surface(std::nan(""), 1.0, 1000.0), 0);
    EXPECT_EQ(psx_mod_openxr_begin(320, 240, 1000.0), 0);
    EXPECT_EQ(psx_mod_openxr_begin(0, 240, 1000.0), 0);
    EXPECT_EQ(psx_mod_openxr_end(1), 0);
    EXPECT_EQ(psx_mod_openxr_quad(2.0, 1.0, 0.75), 0);
    VrViewRecord v{};
    EXPECT_EQ(psx_mod_openxr_view(0, &v), 0);
    EXPECT_EQ(psx_openxr_surface_get(0, nullptr), 0);
    EXPECT_EQ(xr_mirror_active(), 0);

    struct Gate {
        int a, b, c, d, want;
    };
    // The gate opens when all four arguments are non-zero. The last case needs logical tests: a
    // bitwise AND of -3, 7, 2 and 9 would be 0, yet the gate must answer 1.
    for (const Gate& g : {Gate{1, 1, 1, 1, 1}, Gate{0, 1, 1, 1, 0}, Gate{1, 0, 1, 1, 0}, Gate{1, 1, 0, 1, 0},
                          Gate{1, 1, 1, 0, 0}, Gate{-3, 7, 2, 9, 1}})
        EXPECT_EQ(psx_openxr_interp_gate(g.a, g.b, g.c, g.d), g.want) << g.a << g.b << g.c << g.d;
}

TEST(OpenXrLayer, SurfaceChecks) {
    static const uint8_t pixels[4] = {255, 0, 0, 255};
    // A record that passes each check. Every case below copies it and changes one field, so a
    // refusal can be put down to that field.
    const OpenXrSurface good{64, 1, 1, 1, 0, {0.0f, 1.5f, -2.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.5f, 0.5f, pixels};
    EXPECT_EQ(psx_openxr_surface_valid(&good), 1);
    struct Case {
        const char* what;
        void (*spoil)(OpenXrSurface&);
        int want;
    };
    // The quaternion cases narrow the accepted squared norm: 1.005 passes, while 0.985 and 1.02 do
    // not. The others sit at or just past a bound, such as 1024 against 1025 pixels or -100
    // against 100.5 metres.
    const Case cases[] = {
        {"norm² 1.02", [](OpenXrSurface& s) { s.orientation[3] = std::sqrt(1.02f); }, 0},
        {"norm² 1.005", [](OpenXrSurface& s) { s.orientation[3] = std::sqrt(1.005f); }, 1},
        {"norm² 0.985", [](OpenXrSurface& s) { s.orientation[3] = std::sqrt(0.985f); }, 0},
        {"size word", [](OpenXrSurface& s) { s.size = 63; }, 0},
        {"index 2", [](OpenXrSurface& s) { s.index = 2; }, 0},
        {"width 0", [](OpenXrSurface& s) { s.width = 0; }, 0},
        {"height 1025", [](OpenXrSurface& s) { s.height = 1025; }, 0},
        {"width 1024", [](OpenXrSurface& s) { s.width = 1024; }, 1},
        {"flags 2", [](OpenXrSurface& s) { s.flags = 2; }, 0},
        {"flags 1", [](OpenXrSurface& s) { s.flags = 1; }, 1},
        {"x 100.5", [](OpenXrSurface& s) { s.position[0] = 100.5f; }, 0},
        {"z -100", [](OpenXrSurface& s) { s.position[2] = -100.0f; }, 1},
        {"y NaN", [](OpenXrSurface& s) { s.position[1] = std::numeric_limits<float>::quiet_NaN(); }, 0},
        {"width 2.1 m", [](OpenXrSurface& s) { s.width_m = 2.1f; }, 0},
        {"height 0.0009 m", [](OpenXrSurface& s) { s.height_m = 0.0009f; }, 0},
        {"no pixels", [](OpenXrSurface& s) { s.pixels = nullptr; }, 0},
    };
    for (const Case& c : cases) {
        OpenXrSurface s = good;
        c.spoil(s);
        EXPECT_EQ(psx_openxr_surface_valid(&s), c.want) << c.what;
    }
    EXPECT_EQ(psx_openxr_surface_valid(nullptr), 0);
    // Valid, but no frame is ever open without a runtime.
    EXPECT_EQ(psx_mod_openxr_surface(&good), 0);
}

TEST(OpenXrLayer, DesktopMirrorSetting) {
    struct Case {
        const char* value; // null: unset
        int mode;
    };
    // A leading 0 switches the mirror off whatever follows it, as in "07". Other settings must
    // match as a whole: "2" gives mode 2, but "22" falls back to mode 1, as does an unset
    // variable.
    for (const Case& c : {Case{nullptr, 1}, Case{"", 1}, Case{"22", 1}, Case{"2", 2}, Case{"sbs", 2},
                          Case{"both", 2}, Case{"r", 3}, Case{"right", 3}, Case{"3", 3}, Case{"0", 0},
                          Case{"0sbs", 0}, Case{"07", 0}, Case{"left", 1}, Case{"rr", 1}}) {
        if (c.value)
            setenv("PSX_VR_DESKTOP_MIRROR", c.value, 1);
        else
            unsetenv("PSX_VR_DESKTOP_MIRROR");
        // The switch is reset after each change to the environment, so that the mode is taken from
        // this case's value and not from the one before.
        psx::gl::switches::kVrDesktopMirror.reset();
        EXPECT_EQ(xr_mirror_mode(), c.mode) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(xr_mirror_active(), 0); // no session runs
    }
    // Removes the last case's setting and resets the switch once more, so that later tests don't
    // inherit it.
    unsetenv("PSX_VR_DESKTOP_MIRROR");
    psx::gl::switches::kVrDesktopMirror.reset();
}

TEST(VrPose, SamePoseIsIdentityAndSymmetricFovCentres) {
    VrViewRecord v{};
    ASSERT_EQ(vr_pose_to_view(kIdentity, kOrigin, kIdentity, kOrigin, kFov45, 320, 240, &v, 1000.0), 1);
    EXPECT_EQ(v.size, 176);
    // Rotations are stored in 4.12, where 4096 stands for 1.0; rotation_f holds the same matrix
    // unscaled.
    const int32_t diag[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v.rotation[i], diag[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v.translation[i], 0) << i;
    EXPECT_EQ(v.one, 1);
    EXPECT_EQ(v.zero, 0);
    // tan 45° = 1: fx = 320 / 2 = 160, fy = 240 / 2 = 120, centres 0.
    EXPECT_EQ(v.projection[0], 10485760);
    // The projection is stored in 16.16, so a focal length of 120 pixels becomes 120 * 65536.
    EXPECT_EQ(v.projection[1], 120 * 65536);
    EXPECT_EQ(v.projection[2], 0);
    EXPECT_EQ(v.projection[3], 0);
    EXPECT_EQ(v.projection_valid, 1);
    EXPECT_DOUBLE_EQ(v.rotation_f[0], 1.0);
    // A squared norm of 0.64 is normalised first: still the identity.
    const double short_identity[4] = {0, 0, 0, 0.8};
    ASSERT_EQ(vr_pose_to_view(short_identity, kOrigin, kIdentity, kOrigin, kFov45, 320, 240, &v, 1000.0), 1);
    EXPECT_EQ(v.rotation[0], 4096);
    EXPECT_EQ(v.rotation[4], 4096);
}

TEST(VrPose, TurnedEyeAndOffsetEye) {
    // Eye turned 90° about +y (q = (0, sin 45°, 0, cos 45°)), reference upright: worked by hand,
    // E = [[0,0,1],[0,1,0],[-1,0,0]], F·Eᵀ·F with F = diag(1,-1,-1).
    const double h = std::sqrt(0.5);
    const double yaw90[4] = {0, h, 0, h};
    VrViewRecord v{};
    ASSERT_EQ(vr_pose_to_view(yaw90, kOrigin, kIdentity, kOrigin, kFov45, 320, 240, &v, 1000.0), 1);
    // F negates y and z because OpenXR has y up and looks down -z, while the GTE has y down and z
    // forward. It flips the signs of the two off-diagonal ones: the -1 that the transpose puts at
    // the top right becomes +4096.
    const int32_t want[9] = {0, 0, 4096, 0, 4096, 0, -4096, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v.rotation[i], want[i]) << i;

    // Eye 10 cm right and 5 cm up of the reference: the reference lies left (x -100) and
    // below; GTE y grows downwards (+50).
    const double eye_pos[3] = {0.1, 0.05, 0.0};
    ASSERT_EQ(vr_pose_to_view(kIdentity, eye_pos, kIdentity, kOrigin, kFov45, 320, 240, &v, 1000.0), 1);
    EXPECT_EQ(v.translation[0], -100);
    EXPECT_EQ(v.translation[1], 50);
    EXPECT_EQ(v.translation[2], 0);

    // An asymmetric fov: left -45°, right 0 → fx = 320, cx = 1·320 − 160 = 160.
    const double fov[4] = {-kDeg45, 0.0, kDeg45, -kDeg45};
    ASSERT_EQ(vr_pose_to_view(kIdentity, kOrigin, kIdentity, kOrigin, fov, 320, 240, &v, 1000.0), 1);
    EXPECT_EQ(v.projection[0], 320 * 65536);
    // With a right angle of 0 the viewing axis lies on the right edge of the image, 160 pixels
    // from its middle.
    EXPECT_EQ(v.projection[2], 160 * 65536);
}

TEST(VrPose, RoundsHalvesAwayFromZero) {
    VrViewRecord v{};
    const double right[3] = {-2.5, 0.0, 0.0}; // the reference 2.5 units to the right
    // One unit per metre keeps the halves exact in binary, so the test sees the rounding rule
    // alone: 2.5 must give 3, where rounding to even would give 2.
    ASSERT_EQ(vr_pose_to_view(kIdentity, right, kIdentity, kOrigin, kFov45, 320, 240, &v, 1.0), 1);
    EXPECT_EQ(v.translation[0], 3);
    EXPECT_DOUBLE_EQ(v.translation_f[0], 2.5);
    const double left[3] = {2.5, 0.0, 0.0};
    ASSERT_EQ(vr_pose_to_view(kIdentity, left, kIdentity, kOrigin, kFov45, 320, 240, &v, 1.0), 1);
    // The negative side tells this rule from adding a half and rounding down, which would turn
    // -2.5 into -2.
    EXPECT_EQ(v.translation[0], -3);
    const double up[3] = {0.0, 1.5, 0.0}; // GTE y: +1.5 → 2
    ASSERT_EQ(vr_pose_to_view(kIdentity, up, kIdentity, kOrigin, kFov45, 320, 240, &v, 1.0), 1);
    EXPECT_EQ(v.translation[1], 2);
}

TEST(VrPose, ViewRefusals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double long_q[4] = {0, 0, 0, std::sqrt(1.51)};
    // The squared norm may stray further here than for a surface: 0.64 is accepted and normalised
    // in an earlier test, while 0.49 and 1.51 are refused.
    const double short_q[4] = {0, 0, 0, std::sqrt(0.49)};
    const double nan_q[4] = {nan, 0, 0, 1};
    const double nan_pos[3] = {0, nan, 0};
    const double far_pos[3] = {0, 0, 2.0};
    // 1.56 is still below a quarter turn, about 1.571, so its tangent is finite; the angle is
    // refused all the same.
    const double wide_fov[4] = {-1.56, 1.0, 1.0, -1.0};
    // The angles are finite and in order, but their tangents span only about 0.04, and so small a
    // width is refused.
    const double narrow_fov[4] = {-0.02, 0.02, 0.5, -0.5};
    const double nan_fov[4] = {nan, 1.0, 1.0, -1.0};
    struct Case {
        const char* what;
        const double *eq, *ep, *rq, *fov;
        int w, h;
        double units;
        bool null_out;
    };
    const Case cases[] = {
        {"null out", kIdentity, kOrigin, kIdentity, kFov45, 320, 240, 1000, true},
        {"norm² 1.51", long_q, kOrigin, kIdentity, kFov45, 320, 240, 1000, false},
        {"norm² 0.49", kIdentity, kOrigin, short_q, kFov45, 320, 240, 1000, false},
        {"NaN quaternion", nan_q, kOrigin, kIdentity, kFov45, 320, 240, 1000, false},
        {"NaN position", kIdentity, nan_pos, kIdentity, kFov45, 320, 240, 1000, false},
        {"height 0", kIdentity, kOrigin, kIdentity, kFov45, 320, 0, 1000, false},
        {"height 513", kIdentity, kOrigin, kIdentity, kFov45, 320, 513, 1000, false},
        {"width 0", kIdentity, kOrigin, kIdentity, kFov45, 0, 240, 1000, false},
        {"width 1025", kIdentity, kOrigin, kIdentity, kFov45, 1025, 240, 1000, false},
        {"units 0.5", kIdentity, kOrigin, kIdentity, kFov45, 320, 240, 0.5, false},
        {"units 65537", kIdentity, kOrigin, kIdentity, kFov45, 320, 240, 65537, false},
        {"units NaN", kIdentity, kOrigin, kIdentity, kFov45, 320, 240, nan, false},
        {"fov 1.56", kIdentity, kOrigin, kIdentity, wide_fov, 320, 240, 1000, false},
        {"fov NaN", kIdentity, kOrigin, kIdentity, nan_fov, 320, 240, 1000, false},
        {"fov too narrow", kIdentity, kOrigin, kIdentity, narrow_fov, 320, 240, 1000, false},
        {"translation 131072", kIdentity, far_pos, kIdentity, kFov45, 320, 240, 65536, false},
    };
    for (const Case& c : cases) {
        VrViewRecord v;
        // A known pattern in the record shows whether a refused call wrote to it; the size field
        // is checked for all of it. In the null case the record isn't passed at all.
        std::memset(&v, 0x5A, sizeof v);
        EXPECT_EQ(vr_pose_to_view(c.eq, c.ep, c.rq, kOrigin, c.fov, c.w, c.h, c.null_out ? nullptr : &v, c.units), 0)
            << c.what;
        EXPECT_EQ(v.size, 0x5A5A5A5A) << c.what << ": the record is left alone";
    }
    // The edges themselves are accepted.
    VrViewRecord v{};
    // The largest accepted values together: 1024 by 512 pixels and 65536 units per metre. The next
    // line takes the smallest, 1 for each.
    EXPECT_EQ(vr_pose_to_view(kIdentity, kOrigin, kIdentity, kOrigin, kFov45, 1024, 512, &v, 65536), 1);
    EXPECT_EQ(vr_pose_to_view(kIdentity, kOrigin, kIdentity, kOrigin, kFov45, 1, 1, &v, 1), 1);
}

TEST(VrPose, Transform) {
    double r[9], t[3];
    // The eye one metre ahead of the reference (OpenXR looks down -z): GTE z +1000.
    const double ahead[3] = {0, 0, -1.0};
    // This gives the eye's place as seen from the reference, the opposite direction to
    // vr_pose_to_view, where an eye to the right produced a negative x.
    ASSERT_EQ(vr_pose_to_transform(kIdentity, ahead, kIdentity, kOrigin, r, t, 1000.0), 1);
    EXPECT_DOUBLE_EQ(t[0], 0.0);
    EXPECT_DOUBLE_EQ(t[1], 0.0);
    EXPECT_DOUBLE_EQ(t[2], 1000.0);
    EXPECT_DOUBLE_EQ(r[0], 1.0);
    EXPECT_DOUBLE_EQ(r[4], 1.0);
    EXPECT_DOUBLE_EQ(r[8], 1.0);
    // The reference turned 90° about y: the eye's offset along world x is its forward (-z)…
    const double h = std::sqrt(0.5);
    const double yaw90[4] = {0, h, 0, h};
    const double along_x[3] = {-1.0, 0, 0};
    // Turned 90 degrees about y, the forward direction -z becomes world -x, so an eye at x = -1 is
    // one metre ahead and again lands at z = 1000.
    ASSERT_EQ(vr_pose_to_transform(yaw90, along_x, yaw90, kOrigin, r, t, 1000.0), 1);
    EXPECT_NEAR(t[0], 0.0, 1e-9);
    // sqrt(0.5) isn't exact, so the turned case allows a tiny error where the upright one above
    // compares doubles directly.
    EXPECT_NEAR(t[2], 1000.0, 1e-9);
    EXPECT_NEAR(r[0], 1.0, 1e-12); // same orientations: no relative turn
    EXPECT_EQ(vr_pose_to_transform(kIdentity, ahead, kIdentity, kOrigin, nullptr, t, 1000.0), 0);
    EXPECT_EQ(vr_pose_to_transform(kIdentity, ahead, kIdentity, kOrigin, r, t, 0.0), 0);
    const double far_pos[3] = {0, 0, -100.0};
    // 100 metres at 1000 units each make 100000 units, which is refused, whereas the 1000 units of
    // the first call pass.
    EXPECT_EQ(vr_pose_to_transform(kIdentity, far_pos, kIdentity, kOrigin, r, t, 1000.0), 0);
}

} // namespace
