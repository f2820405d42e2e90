// Motion blending as a plugin plays it: values kept in guest RAM, tracked each real frame,
// prepared and written back blended. Expectations are hand-worked (rotations from cos and
// sin of the angles, angles in 4096ths of a turn).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "render_gl/passes/motion_blend.h"
#include "support/test_bios_backend.h"

namespace {

// Plays a motion set against guest memory: a test writes a value there, opens a frame with
// psx_motion_begin, tracks the value, changes it and tracks it again in a later frame.
// psx_motion_prepare then pairs the newest frame with the one before it and counts what it paired,
// rejected or found unmatched. The blend comes out through psx_motion_blend_at, which fills a
// caller's buffer, or psx_motion_apply, which overwrites guest memory; a test that goes on after
// an apply therefore writes its values afresh. The last tests call the matrix blend directly and
// pass bad input.
constexpr uint32_t kMatrixAddr = 0x80100000u;
constexpr uint32_t kValueAddr = 0x80100100u;
constexpr double kPi = 3.14159265358979323846;

// Nine halfwords fill offsets 0 to 17 and the translation starts at 20, so the two bytes at 18 are
// left unwritten. The last word ends at offset 31, well below kValueAddr.
void put_matrix(uint32_t addr, const int16_t m[9], int32_t tx, int32_t ty, int32_t tz) {
    for (uint32_t i = 0; i < 9; ++i) psx_write_half(addr + 2 * i, (uint16_t)m[i]);
    psx_write_word(addr + 20, (uint32_t)tx);
    psx_write_word(addr + 24, (uint32_t)ty);
    psx_write_word(addr + 28, (uint32_t)tz);
}

// A turn about Z by the given degrees, rounded to 4.12.
void z_turn(double degrees, int16_t m[9]) {
    // 4.12 fixed point makes 1.0 equal 4096: for 85 degrees the cosine gives 356.98, rounded to
    // 357, and the sine 4080.4, rounded to 4080.
    const double c = std::cos(degrees * kPi / 180) * 4096, s = std::sin(degrees * kPi / 180) * 4096;
    const int16_t r[9] = {(int16_t)std::lround(c), (int16_t)-std::lround(s), 0, (int16_t)std::lround(s),
                          (int16_t)std::lround(c), 0, 0, 0, 4096};
    // The size has to come from r: m is a pointer here, despite its array spelling, and its sizeof
    // would not be the 18 bytes of the matrix.
    std::memcpy(m, r, sizeof r);
}

const int16_t kIdentity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};

class MotionBlend : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        set_ = psx_motion_set_create(16);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can use set_
        // without a null check. TearDown still runs and then passes null to the destroy call.
        ASSERT_NE(set_, nullptr);
    }
    void TearDown() override { psx_motion_set_destroy(set_); }

    // Frame n tracks the matrix at kMatrixAddr as kind with key 7.
    void track_matrix(uint32_t frame, uint32_t kind = PSX_MOTION_MATRIX) {
        psx_motion_begin(set_, frame);
        // ASSERT in a helper returns from the helper only; the calling test goes on, with the
        // failure recorded. The fixed key 7 is what lets matrices from successive frames find each
        // other.
        ASSERT_EQ(psx_motion_track(set_, kind, kMatrixAddr, 7), 1);
    }
    PSXMotionMatrix ram_matrix() {
        PSXMotionMatrix m;
        psx_motion_read_matrix(kMatrixAddr, &m);
        return m;
    }

    CPUState ctx_{};
    PSXMotionSet* set_ = nullptr;
};

TEST(MotionIdentity, IsFnv1aOfTheTwelveBytes) {
    // With twelve zero bytes each xor changes nothing, so the expected value is the FNV offset
    // basis multiplied twelve times by the prime, modulo 2^32.
    EXPECT_EQ(psx_motion_identity(0, 0, 0), 0xE23C62B5u);
    // Byte order: a's low byte first. FNV-1a of "\x01" then eleven zero bytes, by hand.
    uint32_t h = 2166136261u;
    const uint8_t bytes[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    EXPECT_EQ(psx_motion_identity(1, 0, 0), h);
    // A 1 in the second argument moves the non-zero byte from position 0 to position 4. Equal
    // hashes would mean that the place of an argument is lost.
    EXPECT_NE(psx_motion_identity(0, 1, 0), h);
}

TEST_F(MotionBlend, TrackingBeyondTheCapacityKeepsWhatWasTracked) {
    PSXMotionSet* small = psx_motion_set_create(2);
    ASSERT_NE(small, nullptr);
    psx_motion_begin(small, 1);
    psx_write_word(kValueAddr, 11);
    psx_write_word(kValueAddr + 4, 22);
    EXPECT_EQ(psx_motion_track(small, PSX_MOTION_SCALAR, kValueAddr, 1), 1);
    EXPECT_EQ(psx_motion_track(small, PSX_MOTION_SCALAR, kValueAddr + 4, 2), 1);
    // The third value finds the set of two full: track answers 0, and the checks below show the
    // first two entries still there.
    EXPECT_EQ(psx_motion_track(small, PSX_MOTION_SCALAR, kValueAddr + 8, 3), 0);
    PSXMotionStats st{};
    EXPECT_EQ(psx_motion_prepare(small, nullptr, &st), 0u);
    EXPECT_EQ(st.entries, 2u);
    int32_t v = 0;
    // The result tells three cases apart: 1 for a blended pair, 0 for a tracked value with no
    // prepared pair, which yields the newest value, and -1 for a value that isn't tracked.
    EXPECT_EQ(psx_motion_blend_at(small, PSX_MOTION_SCALAR, kValueAddr + 4, &v, 0.5), 0);
    EXPECT_EQ(v, 22);
    EXPECT_EQ(psx_motion_blend_at(small, PSX_MOTION_SCALAR, kValueAddr + 8, &v, 0.5), -1);
    psx_motion_set_destroy(small);
}

TEST_F(MotionBlend, TheSameValueTrackedTwiceCountsOnceWithTheLaterValue) {
    psx_write_word(kValueAddr, 100);
    psx_motion_begin(set_, 1);
    ASSERT_EQ(psx_motion_track(set_, PSX_MOTION_SCALAR, kValueAddr, 9), 1);
    psx_motion_begin(set_, 2);
    ASSERT_EQ(psx_motion_track(set_, PSX_MOTION_SCALAR, kValueAddr, 9), 1);
    // Track takes the value at the moment of the call, so the new 200 counts only because the next
    // line tracks it again within frame 2. It replaces the 100 tracked before it and adds no
    // second entry.
    psx_write_word(kValueAddr, 200);
    ASSERT_EQ(psx_motion_track(set_, PSX_MOTION_SCALAR, kValueAddr, 9), 1);
    int32_t v = 0;
    EXPECT_EQ(psx_motion_blend_at(set_, PSX_MOTION_SCALAR, kValueAddr, &v, 0.5), 0) << "unprepared: newest value";
    EXPECT_EQ(v, 200);
    PSXMotionStats st{};
    EXPECT_EQ(psx_motion_prepare(set_, nullptr, &st), 1u);
    EXPECT_EQ(st.entries, 1u);
    EXPECT_EQ(st.frame_gap, 1u);
    EXPECT_EQ(psx_motion_blend_at(set_, PSX_MOTION_SCALAR, kValueAddr, &v, 0.5), 1);
    EXPECT_EQ(v, 150);
    // The pair is 100 to 200, so a quarter of the way is 125, this time written to guest memory
    // and not to a buffer.
    psx_motion_apply(set_, 0.25);
    EXPECT_EQ(psx_read_word(kValueAddr), 125u);

    // Tracked again after preparing: the newest value wins once prepared again.
    psx_write_word(kValueAddr, 300);
    ASSERT_EQ(psx_motion_track(set_, PSX_MOTION_SCALAR, kValueAddr, 9), 1);
    EXPECT_EQ(psx_motion_prepare(set_, nullptr, &st), 1u);
    EXPECT_EQ(st.entries, 1u);
    // Weight 1.0 must land exactly on the newest value. 300 also shows that the second prepare
    // dropped the old target of 200.
    EXPECT_EQ(psx_motion_blend_at(set_, PSX_MOTION_SCALAR, kValueAddr, &v, 1.0), 1);
    EXPECT_EQ(v, 300);
}

TEST_F(MotionBlend, FramesMoreThanEightApartGiveNoPairs) {
    psx_write_word(kValueAddr, 5);
    psx_motion_begin(set_, 10);
    psx_motion_track(set_, PSX_MOTION_SCALAR, kValueAddr, 1);
    psx_motion_track(set_, PSX_MOTION_VEC32, kValueAddr + 16, 2);
    // 19 - 10 = 9, one more than the largest gap that pairs. Both entries then count as unmatched,
    // not as rejected, and the reported gap is 0.
    psx_motion_begin(set_, 19);
    psx_motion_track(set_, PSX_MOTION_SCALAR, kValueAddr, 1);
    psx_motion_track(set_, PSX_MOTION_VEC32, kValueAddr + 16, 2);
    PSXMotionStats st{};
    EXPECT_EQ(psx_motion_prepare(set_, nullptr, &st), 0u);
    EXPECT_EQ(st.pairs, 0u);
    EXPECT_EQ(st.unmatched, 2u);
    EXPECT_EQ(st.entries, 2u);
    EXPECT_EQ(st.frame_gap, 0u);
    // Eight apart still pairs.
    psx_motion_begin(set_, 27);
    psx_motion_track(set_, PSX_MOTION_SCALAR, kValueAddr, 1);
    psx_motion_track(set_, PSX_MOTION_VEC32, kValueAddr + 16, 2);
    // Frame 27 pairs with frame 19, so a frame that found no partner itself can still serve as the
    // earlier half of the next pair.
    EXPECT_EQ(psx_motion_prepare(set_, nullptr, &st), 2u);
    EXPECT_EQ(st.frame_gap, 8u);
}

TEST_F(MotionBlend, A170DegreeTurnBlendsAlongTheShorterArc) {
    int16_t turned[9];
    z_turn(170, turned);
    put_matrix(kMatrixAddr, kIdentity, 0, 100, -50);
    track_matrix(1);
    put_matrix(kMatrixAddr, turned, 10, 201, -51);
    track_matrix(2);
    PSXMotionStats st{};
    // Null limits let a turn as wide as 170 degrees through. The longer arc of 190 degrees would
    // have its middle at -95 degrees, not at 85.
    ASSERT_EQ(psx_motion_prepare(set_, nullptr, &st), 1u);
    psx_motion_apply(set_, 0.5);
    const PSXMotionMatrix m = ram_matrix();
    int16_t half[9];
    z_turn(85, half); // 357, -4080, 0 / 4080, 357, 0 / 0, 0, 4096
    // The end matrices are already rounded to 4.12, so the blended elements may differ by one unit
    // from the directly computed half turn.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], half[i], 1) << "element " << i;
    EXPECT_EQ(m.t[0], 5);
    EXPECT_EQ(m.t[1], 151) << "150.5 rounds away from zero";
    EXPECT_EQ(m.t[2], -51) << "-50.5 rounds away from zero";

    // A limit of one radian calls the same turn implausible.
    put_matrix(kMatrixAddr, turned, 10, 201, -51);
    track_matrix(3);
    // The same turn backwards, with an unchanged translation, so that the rotation alone can cause
    // the rejection.
    put_matrix(kMatrixAddr, kIdentity, 10, 201, -51);
    track_matrix(4);
    // The first limit is a distance per frame, where 0 means none; the second is an angle in
    // radians. 170 degrees are about 2.97 radians, well over 1.0.
    const PSXMotionLimits tight{0, 1.0};
    EXPECT_EQ(psx_motion_prepare(set_, &tight, &st), 0u);
    EXPECT_EQ(st.rejected, 1u);
    psx_motion_apply(set_, 0.5);
    EXPECT_EQ(ram_matrix().m[0], 4096) << "the guest keeps its own value";
}

TEST_F(MotionBlend, AMirroredMatrixPassesOnlyAtTwoPiAndThenAppliesAsTheCurrentValue) {
    // One negated axis gives determinant -1. No rotation leads from the identity to such a matrix,
    // so there is no arc to blend along.
    const int16_t mirrored[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, -4096};
    const struct {
        double limit;
        uint32_t pairs;
    } cases[] = {{0, 0}, {kPi, 0}, {6.0, 0}, {2 * kPi, 1}, {7.0, 1}};
    uint32_t frame = 1;
    for (const auto& c : cases) {
        put_matrix(kMatrixAddr, kIdentity, 0, 0, 0);
        track_matrix(frame++);
        put_matrix(kMatrixAddr, mirrored, 40, 0, 0);
        track_matrix(frame++);
        const PSXMotionLimits limits{0, c.limit};
        PSXMotionStats st{};
        EXPECT_EQ(psx_motion_prepare(set_, &limits, &st), c.pairs) << c.limit;
        // Each case tracks a single matrix, so it is either paired or rejected and the two counts
        // add up to 1.
        EXPECT_EQ(st.rejected, 1u - c.pairs) << c.limit;
        psx_motion_apply(set_, 0.5);
        const PSXMotionMatrix m = ram_matrix();
        // The rotation is the mirrored one in both outcomes: a rejected entry leaves guest memory
        // alone, and an accepted one takes the current rotation whole.
        EXPECT_EQ(std::memcmp(m.m, mirrored, sizeof mirrored), 0) << c.limit;
        // Only the translation shows which way a case went: halfway from 0 to 40 is 20 if paired,
        // and the untouched 40 if not.
        EXPECT_EQ(m.t[0], c.pairs ? 20 : 40) << c.limit;
    }
}

TEST_F(MotionBlend, AnglesBlendTheShortWayRoundAndAreMaskedTo12Bits) {
    const int16_t from[3] = {4090, 100, 2000}, to[3] = {10, 300, -2000};
    for (uint32_t i = 0; i < 3; ++i) psx_write_half(kValueAddr + 2 * i, (uint16_t)from[i]);
    psx_motion_begin(set_, 1);
    psx_motion_track(set_, PSX_MOTION_ANGLES, kValueAddr, 3);
    for (uint32_t i = 0; i < 3; ++i) psx_write_half(kValueAddr + 2 * i, (uint16_t)to[i]);
    psx_motion_begin(set_, 2);
    psx_motion_track(set_, PSX_MOTION_ANGLES, kValueAddr, 3);
    ASSERT_EQ(psx_motion_prepare(set_, nullptr, nullptr), 1u);
    psx_motion_apply(set_, 0.5);
    EXPECT_EQ(psx_read_half(kValueAddr), 2u) << "4090 + 16/2 = 4098, masked";
    EXPECT_EQ(psx_read_half(kValueAddr + 2), 200u);
    // 2000 to -2000 is 96 the short way (through 2048): 2048.
    EXPECT_EQ(psx_read_half(kValueAddr + 4), 2048u);
    int32_t out[3] = {};
    // The blend starts from the tracked angles, not from guest memory, which the apply above has
    // already changed: 4090 + 16/4 = 4094 and 100 + 200/4 = 150.
    EXPECT_EQ(psx_motion_blend_at(set_, PSX_MOTION_ANGLES, kValueAddr, out, 0.25), 1);
    EXPECT_EQ(out[0], 4094);
    EXPECT_EQ(out[1], 150);
}

TEST_F(MotionBlend, PlausibilityFollowsTheDistanceLimitTimesTheGap) {
    const struct {
        const char* name;
        uint32_t kind;
        uint32_t gap;
        double per_frame;
        uint32_t pairs;
    } cases[] = {
        {"vector moved 5 (3-4-0), limit 4 per frame", PSX_MOTION_VEC32, 1, 4, 0},
        {"the same over two frames", PSX_MOTION_VEC32, 2, 4, 1},
        {"exactly the limit", PSX_MOTION_VEC32, 1, 5, 1},
        {"no limit", PSX_MOTION_VEC32, 1, 0, 1},
        {"halfword vector", PSX_MOTION_VEC16, 1, 4, 0},
        {"translation-only matrix", PSX_MOTION_MATRIX_TRANSLATION, 1, 4, 0},
        {"translation-only matrix, two frames", PSX_MOTION_MATRIX_TRANSLATION, 2, 4, 1},
    };
    uint32_t frame = 100;
    for (const auto& c : cases) {
        const bool halves = c.kind == PSX_MOTION_VEC16;
        // The moves between (10, 10) and (13, 14) are 3 and 4, a distance of 5. Limit 4 allows 4
        // over one frame and 8 over two; a distance equal to the limit passes.
        auto put = [&](int32_t x, int32_t y) {
            if (c.kind == PSX_MOTION_MATRIX_TRANSLATION) {
                put_matrix(kMatrixAddr, kIdentity, x, y, 0);
            } else if (halves) {
                psx_write_half(kValueAddr, (uint16_t)x);
                psx_write_half(kValueAddr + 2, (uint16_t)y);
                psx_write_half(kValueAddr + 4, 0);
            } else {
                psx_write_word(kValueAddr, (uint32_t)x);
                psx_write_word(kValueAddr + 4, (uint32_t)y);
                psx_write_word(kValueAddr + 8, 0);
            }
        };
        const uint32_t addr = c.kind == PSX_MOTION_MATRIX_TRANSLATION ? kMatrixAddr : kValueAddr;
        put(10, 10);
        psx_motion_begin(set_, frame);
        psx_motion_track(set_, c.kind, addr, 1);
        put(13, 14);
        frame += c.gap;
        psx_motion_begin(set_, frame);
        psx_motion_track(set_, c.kind, addr, 1);
        // The next case starts on a frame number of its own, so its first value doesn't fall into
        // the frame this case has just used.
        ++frame;
        const PSXMotionLimits limits{c.per_frame, 0};
        PSXMotionStats st{};
        EXPECT_EQ(psx_motion_prepare(set_, &limits, &st), c.pairs) << c.name;
        EXPECT_EQ(st.rejected, 1u - c.pairs) << c.name;
    }
}

TEST_F(MotionBlend, ADifferentKeyIsUnmatched) {
    psx_write_word(kValueAddr, 1);
    psx_motion_begin(set_, 1);
    psx_motion_track(set_, PSX_MOTION_SCALAR, kValueAddr, 1);
    psx_motion_begin(set_, 2);
    psx_motion_track(set_, PSX_MOTION_SCALAR, kValueAddr, 2);
    psx_motion_track(set_, PSX_MOTION_VEC32, kValueAddr, 2); // same address, other kind
    PSXMotionStats st{};
    EXPECT_EQ(psx_motion_prepare(set_, nullptr, &st), 0u);
    // Two unmatched entries show that the kind is part of an entry's identity: the scalar and the
    // vector share address and key, yet are not merged.
    EXPECT_EQ(st.unmatched, 2u);
}

TEST_F(MotionBlend, RotationsWithoutTranslationAndTranslationOnlyMatricesWriteTheirOwnFields) {
    int16_t turned[9];
    z_turn(90, turned);
    put_matrix(kMatrixAddr, kIdentity, 0, 0, 0);
    psx_motion_begin(set_, 1);
    psx_motion_track(set_, PSX_MOTION_ROTATION, kMatrixAddr, 1);
    // The translation jumps to 1000 along with the turn. If the rotation kind blended it too, the
    // check below would read 500.
    put_matrix(kMatrixAddr, turned, 1000, 0, 0);
    psx_motion_begin(set_, 2);
    psx_motion_track(set_, PSX_MOTION_ROTATION, kMatrixAddr, 1);
    ASSERT_EQ(psx_motion_prepare(set_, nullptr, nullptr), 1u);
    psx_motion_apply(set_, 0.5);
    PSXMotionMatrix m = ram_matrix();
    int16_t half[9];
    z_turn(45, half);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], half[i], 1) << i;
    EXPECT_EQ(m.t[0], 1000) << "kind 7 leaves the translation alone";

    // The apply above left a 45 degree blend in guest memory, so the matrix is written anew before
    // the second kind is tracked.
    put_matrix(kMatrixAddr, kIdentity, 0, 0, 0);
    track_matrix(3, PSX_MOTION_MATRIX_TRANSLATION);
    put_matrix(kMatrixAddr, turned, 1000, -8, 0);
    track_matrix(4, PSX_MOTION_MATRIX_TRANSLATION);
    ASSERT_EQ(psx_motion_prepare(set_, nullptr, nullptr), 1u);
    psx_motion_apply(set_, 0.5);
    m = ram_matrix();
    EXPECT_EQ(std::memcmp(m.m, turned, sizeof turned), 0) << "kind 2 keeps the current rotation";
    EXPECT_EQ(m.t[0], 500);
    EXPECT_EQ(m.t[1], -4);
}

TEST(MotionBlendMatrix, NonOrthonormalRotationsBlendElementWiseWithin4096) {
    PSXMotionMatrix a{}, b{}, out{};
    for (int i = 0; i < 9; ++i) {
        a.m[i] = (int16_t)(100 * i);
        // Each element differs by exactly 4096, the widest step still blended element by element;
        // a quarter of it adds 1024.
        b.m[i] = (int16_t)(100 * i + 4096);
    }
    b.t[2] = 10;
    EXPECT_EQ(psx_motion_blend_matrix(&a, &b, &out, 0.25, 0), 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out.m[i], 100 * i + 1024);
    EXPECT_EQ(out.t[2], 3) << "2.5 rounds away from zero";
    // A single element one unit over the bound is enough: the call returns 0 and hands back b
    // whole, translation included.
    b.m[4] = (int16_t)(a.m[4] + 4097);
    EXPECT_EQ(psx_motion_blend_matrix(&a, &b, &out, 0.25, 0), 0);
    EXPECT_EQ(std::memcmp(&out, &b, sizeof b), 0);
}

TEST(MotionBlendMatrix, BothMirroredSlerpAndStayMirrored) {
    PSXMotionMatrix a{}, b{}, out{};
    const int16_t m0[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, -4096};
    int16_t turned[9];
    z_turn(60, turned);
    // Both matrices now have determinant -1, so the turn between them is an ordinary 60 degrees,
    // and its middle is 30 degrees with the third axis still negated.
    turned[8] = -4096;
    std::memcpy(a.m, m0, sizeof m0);
    std::memcpy(b.m, turned, sizeof turned);
    EXPECT_EQ(psx_motion_blend_matrix(&a, &b, &out, 0.5, 0), 1);
    int16_t half[9];
    z_turn(30, half);
    half[8] = -4096;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.m[i], half[i], 1) << i;
}

TEST(MotionBadInput, NullSetsAndBadKindsAreRefused) {
    EXPECT_EQ(psx_motion_set_create(0), nullptr);
    // The capacity is accepted up to 262144, which is 2^18; 0 and one more than that give null.
    EXPECT_EQ(psx_motion_set_create(262145), nullptr);
    PSXMotionSet* big = psx_motion_set_create(262144);
    EXPECT_NE(big, nullptr);
    psx_motion_set_destroy(big);
    psx_motion_set_destroy(nullptr);
    psx_motion_invalidate(nullptr);
    psx_motion_begin(nullptr, 1);
    EXPECT_EQ(psx_motion_track(nullptr, 1, 0x80100000u, 0), 0);
    // Filled with ones so that the check two lines down proves the counters are cleared even when
    // the set is null.
    PSXMotionStats st{1, 1, 1, 1, 1};
    EXPECT_EQ(psx_motion_prepare(nullptr, nullptr, &st), 0u);
    EXPECT_EQ(st.entries + st.pairs + st.rejected + st.unmatched + st.frame_gap, 0u);
    psx_motion_apply(nullptr, 0.5);
    int32_t v[3];
    EXPECT_EQ(psx_motion_blend_at(nullptr, 6, 0x80100000u, v, 0.5), -1);
    EXPECT_EQ(psx_motion_blend_matrix(nullptr, nullptr, nullptr, 0.5, 0), 0);

    CPUState ctx{};
    // This test doesn't use the fixture, so it has to reset the machine itself before tracking
    // touches guest memory.
    vdz_test::reset_machine(&ctx);
    PSXMotionSet* set = psx_motion_set_create(4);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(psx_motion_track(set, 6, 0x80100000u, 0), 0) << "no frame begun";
    psx_motion_begin(set, 1);
    EXPECT_EQ(psx_motion_track(set, 0, 0x80100000u, 0), 0);
    EXPECT_EQ(psx_motion_track(set, 8, 0x80100000u, 0), 0);
    EXPECT_EQ(psx_motion_blend_at(set, 6, 0x80100000u, nullptr, 0.5), -1);
    EXPECT_EQ(psx_motion_track(set, 6, 0x80100000u, 0), 1);
    psx_motion_begin(set, 2);
    psx_motion_track(set, 6, 0x80100000u, 0);
    // Invalidating drops what was tracked in frames 1 and 2 and also closes the open frame, so
    // tracking is refused until the next begin.
    psx_motion_invalidate(set);
    EXPECT_EQ(psx_motion_prepare(set, nullptr, &st), 0u);
    EXPECT_EQ(psx_motion_track(set, 6, 0x80100000u, 0), 0) << "invalidated: no open frame";
    psx_motion_begin(set, 3);
    psx_motion_track(set, 6, 0x80100000u, 0);
    EXPECT_EQ(psx_motion_prepare(set, nullptr, &st), 0u);
    EXPECT_EQ(st.unmatched, 1u) << "the frame before an invalidation has no partner";
    psx_motion_set_destroy(set);
}

} // namespace
