// Projection capture and replay as a plugin drives them around the guest program
// projection_frame (RTPS and RTPT from matrices kept in RAM): real frames captured, render
// passes replayed. What a replayed pass projects is checked against the same program run
// on a real frame with the hand-worked in-between matrix in RAM.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "machine/cpu/cpu_state.h"
#include "machine/gte/gte.h"
#include "machine/memory/bus.h"
#include "render_gl/passes/motion_blend.h"
#include "render_gl/passes/projection_capture.h"
#include "render_gl/passes/render_pairs.h"
#include "render_gl/passes/render_transaction.h"
#include "render_pass_guest_fixture.h"
#include "support/render_pass_gl_fake.h"
#include "tools/guest/guest_abi.h"

namespace {

// The guest program finds the matrix count here and the matrices 32 bytes further on; put() writes
// both before a run.
constexpr uint32_t kCountAddr = 0x801F2000u;
constexpr uint32_t kMatrixAddr = 0x801F2020u;
constexpr double kPi = 3.14159265358979323846;

// Rotation in row order, then translation. The rotation is in the GTE's fixed point, where 4096
// stands for 1.0, so the default is no turn at a depth of 1000.
struct Matrix {
    int16_t m[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    int32_t t[3] = {0, 0, 1000};
};

// Unturned matrix at depth tz. Differences in tz are what the pairing limit is tried on, and they
// make blends easy to work by hand.
Matrix moved(int32_t tz) {
    Matrix m;
    m.t[2] = tz;
    return m;
}

// Turn about the z axis, rounded to the GTE's fixed point. For 60 degrees the diagonal gets 0.5 *
// 4096 = 2048 and the sine terms -3547 and 3547; m[8] keeps its 4096 because z is untouched.
Matrix z_turn(double degrees, int32_t tz = 1000) {
    Matrix m;
    const double c = std::cos(degrees * kPi / 180) * 4096, s = std::sin(degrees * kPi / 180) * 4096;
    m.m[0] = m.m[4] = (int16_t)std::lround(c);
    m.m[1] = (int16_t)-std::lround(s);
    m.m[3] = (int16_t)std::lround(s);
    m.t[2] = tz;
    return m;
}

// Eight words per matrix: RTPS SXY2, RTPT SXY0..2, control words 0, 5, 6, 7 seen after.
using Outputs = std::vector<std::array<uint32_t, 8>>;

// Each matrix makes the guest issue two projection commands, one RTPS and one RTPT. That is why
// the counts expected below are twice the number of matrices: a frame of one matrix captures 2, a
// frame of two captures 4.
class ProjectionCapture : public ::testing::Test {
  public: // guest callbacks of passes run the frame too
    void SetUp() override {
        // The machine and the fake GL side have to stand before any guest run. The object then has
        // room for 64 commands, far more than the frames here need unless a test swaps in a
        // smaller one.
        vdz_test::start_render_pass_machine(&ctx_, &entry_, "projection_frame.exe");
        object_ = psx_projection_create(64);
        ASSERT_NE(object_, nullptr);
    }
    void TearDown() override {
        // The object goes first, then the session state, so that no hook or record of one test
        // reaches the next.
        psx_projection_destroy(object_);
        psx_projection_reset_session();
        psx::gl::render_pass_set_gl_side(nullptr);
        render_pass_reset_session();
    }

    // Writes the count and the matrices in the layout the guest reads: nine halfwords from offset
    // 0, two unused bytes, then three words from offset 20, 32 bytes in all. For example, TRZ of
    // the second matrix lies at 0x801F2020 + 32 + 20 + 8 = 0x801F205C.
    void put(const std::vector<Matrix>& ms) {
        psx_write_word(kCountAddr, (uint32_t)ms.size());
        for (uint32_t i = 0; i < ms.size(); ++i) {
            const uint32_t a = kMatrixAddr + 32 * i;
            for (uint32_t k = 0; k < 9; ++k) psx_write_half(a + 2 * k, (uint16_t)ms[i].m[k]);
            for (uint32_t k = 0; k < 3; ++k) psx_write_word(a + 20 + 4 * k, (uint32_t)ms[i].t[k]);
        }
    }
    // n has to equal the count put() last wrote, since the program's output is read back as n
    // blocks of 32 bytes. The magic word shows that the guest reached its end; a miss is reported,
    // but the output is still returned so the caller's checks run too.
    Outputs run(size_t n) {
        vdz_test::run_render_pass_guest(&ctx_, entry_);
        EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC);
        Outputs out(n);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t k = 0; k < 8; ++k) out[i][k] = psx_read_word(GUEST_OUT_ADDR + 32 * i + 4 * k);
        return out;
    }
    // One real frame with its capture.
    PSXProjectionStats captured_frame(const std::vector<Matrix>& ms, uint32_t gap = 1, uint32_t limit = 1000) {
        // The matrices are in RAM before the capture begins, and the capture ends right after the
        // guest run, so it holds this frame's commands. Pairing with the frame before happens at
        // the end call, with gap as the number of frames between the two and limit as the
        // translation allowed per frame.
        put(ms);
        psx_projection_capture_begin(object_);
        run(ms.size());
        psx_projection_capture_end(object_, gap, limit);
        return stats();
    }
    // What a real frame projects with these matrices, no capture.
    Outputs reference(const std::vector<Matrix>& ms) {
        // Run with no replay hook set, this gives the expected screen positions. It overwrites the
        // matrices in RAM, so replayed() puts its own back before its pass.
        put(ms);
        return run(ms.size());
    }
    // Carries the arguments into the pass callback and the guest's output out of it. The output is
    // kept in host memory, so it outlives the restoring of the machine at the end of the pass.
    struct Pass {
        ProjectionCapture* test;
        uint32_t phase;
        size_t n;
        Outputs out;
        bool end_replay = true;
    };
    // Static, so that it can be passed as a plain function pointer; the test object comes in
    // through user. Replay has to begin here, inside the pass, because a begin outside one is
    // ignored. Returning 1 accepts the pass.
    static int replay_pass(CPUState*, void* user, int32_t) {
        auto* p = static_cast<Pass*>(user);
        psx_projection_replay_begin(p->test->object_, p->phase);
        p->out = p->test->run(p->n);
        if (p->end_replay) psx_projection_replay_end(p->test->object_);
        return 1;
    }
    // A render pass over the frame with these matrices in RAM (the last captured), its guest
    // run replaying at phase; the machine is put back after it.
    Outputs replayed(const std::vector<Matrix>& ms, uint32_t phase, bool end_replay = true) {
        put(ms);
        Pass p{this, phase, ms.size(), {}, end_replay};
        // The 32768 in the request is the same for all replays; the phase under test travels in
        // Pass and goes to replay_begin.
        const RenderPassRequest req{16, 32768, 0, 0, 320, 240};
        EXPECT_EQ(psx_mod_render_pass(&ctx_, &req, replay_pass, &p), 1);
        return p.out;
    }
    PSXProjectionStats stats() {
        // Zeroed first, so that comparing two results byte by byte is meaningful.
        PSXProjectionStats st{};
        psx_projection_stats(object_, &st);
        return st;
    }

    CPUState ctx_{};
    uint32_t entry_ = 0;
    PSXProjectionCapture* object_ = nullptr;
};

// Compares the four screen positions and leaves out the control words. Those differ by design:
// after a replayed command the guest reads its own TRZ, such as 1400, while the reference run with
// the in-between matrix reads 1300.
void expect_projection(const std::array<uint32_t, 8>& got, const std::array<uint32_t, 8>& want, const char* what) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], want[k]) << what << ": screen position " << k;
}

TEST_F(ProjectionCapture, TwoIdenticalCommandsReplayOntoTwoRecordsInOrder) {
    captured_frame({moved(1000), moved(1200)});
    // With the default gap of 1 and limit of 1000, both earlier records are near enough, at
    // distances of 200 and 400, so order and distance decide the pairing, not the limit.
    const PSXProjectionStats st = captured_frame({moved(1400), moved(1400)});
    EXPECT_EQ(st.captured, 4u);
    EXPECT_EQ(st.blended, 4u);
    EXPECT_EQ(st.changed, 4u);
    EXPECT_EQ(st.unmatched, 0u);
    // The first of each pair takes the nearest earlier record (1200), the second the other.
    const Outputs replay = replayed({moved(1400), moved(1400)}, 32768);
    EXPECT_EQ(stats().replayed, 4u);
    // Phase 32768 is half of 65536. The first command lands at (1200 + 1400) / 2 = 1300, the
    // second at (1000 + 1400) / 2 = 1200. Had both taken the same record, the two replays would be
    // equal.
    const Outputs first = reference({moved(1300)}), second = reference({moved(1200)});
    expect_projection(replay[0], first[0], "first command");
    expect_projection(replay[1], second[0], "second command");
    // The guest reads back its own matrix after each replaced command.
    for (const auto& o : replay) {
        // Control word 0 holds RT11 in its low half and RT12 in its high half, so 0x1000 is 4096
        // beside 0.
        EXPECT_EQ(o[4], 0x00001000u) << "RT11, RT12";
        EXPECT_EQ(o[7], 1400u) << "TRZ";
    }
    EXPECT_EQ(g_psx_projection_command, nullptr) << "the hook is gone after the replay";
}

TEST_F(ProjectionCapture, AnOverflowedCaptureBreaksPairingForOneFrame) {
    PSXProjectionCapture* small = psx_projection_create(4);
    ASSERT_NE(small, nullptr);
    // The fixture's helpers work on object_, so the small object takes its place for the test. It
    // is swapped back before being destroyed, which leaves TearDown the object it made itself.
    std::swap(small, object_);
    captured_frame({moved(1000)});
    EXPECT_EQ(captured_frame({moved(1010)}).blended, 2u);
    // Three matrices issue six commands for four places: four are kept and two are counted as
    // overflowed. The kept ones stay unmatched as well, although the frame before was complete.
    PSXProjectionStats st = captured_frame({moved(1020), moved(1030), moved(1040)});
    EXPECT_EQ(st.captured, 4u);
    EXPECT_EQ(st.overflowed, 2u);
    EXPECT_EQ(st.unmatched, 4u);
    EXPECT_EQ(st.blended, 0u);
    // The overflowed frame cannot serve as the earlier side either. This frame is captured whole
    // but pairs with nothing, and becomes the one that 1060 pairs with.
    st = captured_frame({moved(1050)});
    EXPECT_EQ(st.unmatched, 2u) << "after an overflow nothing pairs";
    EXPECT_EQ(st.blended, 0u);
    st = captured_frame({moved(1060)});
    EXPECT_EQ(st.blended, 2u) << "a clean capture makes the next pairable again";
    std::swap(small, object_);
    psx_projection_destroy(small);
}

TEST_F(ProjectionCapture, PairingRulesAtCaptureEnd) {
    // Each case captures before, then after, and checks how the second frame's two commands were
    // sorted. The translation limit is gap * limit, inclusive: 3 * 10 accepts a move of 30 and
    // rejects 31. A turn is held to 1.2 radians, about 68.8 degrees, whatever the limit. A product
    // of 2 * 0x80000000 would wrap to 0 in 32 bits and reject the move of 400. Gaps of 0 and 9
    // pair nothing, even for equal matrices.
    const struct {
        const char* name;
        Matrix before, after;
        uint32_t gap, limit;
        uint32_t blended, changed, rejected, unmatched;
    } cases[] = {
        {"limit 0, translation unchanged, turned 5 degrees", moved(1000), z_turn(5), 1, 0, 2, 2, 0, 0},
        {"limit 0, translation changed by 1", moved(1000), moved(1001), 1, 0, 0, 0, 2, 0},
        {"unchanged", moved(1000), moved(1000), 1, 0, 2, 0, 0, 0},
        {"a turn of 60 degrees", moved(1000), z_turn(60), 1, 0, 2, 2, 0, 0},
        {"a turn of 80 degrees is more than 1.2 radians", moved(1000), z_turn(80), 1, 0, 0, 0, 2, 0},
        {"moved 30 with 10 per frame over 3 frames", moved(1000), moved(1030), 3, 10, 2, 2, 0, 0},
        {"moved 31 with 10 per frame over 3 frames", moved(1000), moved(1031), 3, 10, 0, 0, 2, 0},
        {"a limit whose product with the gap passes 32 bits", moved(1000), moved(1400), 2, 0x80000000u, 2, 2, 0, 0},
        {"a gap of 9", moved(1000), moved(1000), 9, 10, 0, 0, 0, 2},
        {"a gap of 0", moved(1000), moved(1000), 0, 10, 0, 0, 0, 2},
    };
    for (const auto& c : cases) {
        // Drops the previous case's capture; otherwise the before frame would pair with it.
        psx_projection_invalidate(object_);
        captured_frame({c.before});
        const PSXProjectionStats st = captured_frame({c.after}, c.gap, c.limit);
        EXPECT_EQ(st.captured, 2u) << c.name;
        EXPECT_EQ(st.blended, c.blended) << c.name;
        // Blended counts the accepted pairs, changed those whose matrices differ. An unchanged
        // matrix therefore gives 2 blended and 0 changed.
        EXPECT_EQ(st.changed, c.changed) << c.name;
        EXPECT_EQ(st.rejected, c.rejected) << c.name;
        EXPECT_EQ(st.unmatched, c.unmatched) << c.name;
    }
}

TEST_F(ProjectionCapture, APhaseAbove65536ReplaysTheCurrentMatrix) {
    const Outputs current = reference({moved(1400)});
    for (uint32_t phase : {65536u, 70000u, 0xFFFFFFFFu}) {
        // Each phase starts from a fresh pair of frames, 1000 then 1400, and the last pair is
        // reused for the quarter phase after the loop.
        psx_projection_invalidate(object_);
        captured_frame({moved(1000)});
        captured_frame({moved(1400)});
        const Outputs replay = replayed({moved(1400)}, phase);
        // The commands still count as replayed at these phases, although the matrix used equals
        // the guest's own.
        EXPECT_EQ(stats().replayed, 2u) << phase;
        expect_projection(replay[0], current[0], "phase at or above 65536");
    }
    // A quarter of the way.
    const Outputs quarter = reference({moved(1100)});
    expect_projection(replayed({moved(1400)}, 16384)[0], quarter[0], "phase 16384");
}

TEST_F(ProjectionCapture, CaptureInsideAPassAndReplayOutsideOneChangeNothing) {
    captured_frame({moved(1000)});
    captured_frame({moved(1400)});
    const PSXProjectionStats before = stats();
    // No pass is active, so this must set no hook. The real frame that follows would raise the
    // replayed count if it had.
    psx_projection_replay_begin(object_, 32768);
    EXPECT_EQ(g_psx_projection_command, nullptr);
    reference({moved(1400)});
    PSXProjectionStats now = stats();
    EXPECT_EQ(std::memcmp(&before, &now, sizeof before), 0);

    // The callback is a lambda without captures, so it can become a function pointer; the object
    // and the answer pass through user.
    struct Inside {
        PSXProjectionCapture* object;
        bool hooked = false;
    } inside{object_};
    const RenderPassRequest req{16, 32768, 0, 0, 320, 240};
    EXPECT_EQ(psx_mod_render_pass(
                  &ctx_, &req,
                  [](CPUState*, void* user, int32_t) {
                      auto* in = static_cast<Inside*>(user);
                      psx_projection_capture_begin(in->object);
                      // Read inside the callback, while the pass is still active, as the hook's
                      // state after the pass would not show whether the capture had begun.
                      in->hooked = g_psx_projection_command != nullptr;
                      return 1;
                  },
                  &inside),
              1);
    EXPECT_FALSE(inside.hooked);
    now = stats();
    EXPECT_EQ(std::memcmp(&before, &now, sizeof before), 0);
    // The capture still pairs and replays as before.
    const Outputs half = reference({moved(1200)});
    expect_projection(replayed({moved(1400)}, 32768)[0], half[0], "replay after the refused calls");
}

TEST_F(ProjectionCapture, AForgottenReplayEndIsDroppedAtTheFirstRealCommand) {
    captured_frame({moved(1000)});
    captured_frame({moved(1400)});
    replayed({moved(1400)}, 32768, /*end_replay=*/false);
    // The pass is over but the hook is still set, which is the state the next real frame starts
    // from.
    EXPECT_NE(g_psx_projection_command, nullptr);
    // This run begins with the stale hook in place and the next one without it. Equal positions
    // show that the first real command dropped the replay before its matrix could be replaced.
    const Outputs real = reference({moved(1400)});
    EXPECT_EQ(g_psx_projection_command, nullptr);
    const Outputs again = reference({moved(1400)});
    expect_projection(real[0], again[0], "a real frame keeps its own matrix");
}

TEST_F(ProjectionCapture, ResetSessionForgetsEveryObject) {
    PSXProjectionCapture* other = psx_projection_create(8);
    ASSERT_NE(other, nullptr);
    captured_frame({moved(1000)});
    captured_frame({moved(1400)});
    // Leaves a second object in the middle of a capture, so the reset has both a live hook and
    // finished captures to clear.
    psx_projection_capture_begin(other);
    EXPECT_NE(g_psx_projection_command, nullptr);
    // The reset empties the objects but does not free them: object_ captures again below, and
    // other is still destroyed by hand.
    psx_projection_reset_session();
    EXPECT_EQ(g_psx_projection_command, nullptr);
    EXPECT_EQ(stats().captured, 0u);
    // Nothing from before the reset pairs.
    EXPECT_EQ(captured_frame({moved(1400)}).unmatched, 2u);
    psx_projection_destroy(other);
}

TEST_F(ProjectionCapture, MotionBlendingMovesWhatTheGuestProjectsInsideAPassOnly) {
    PSXMotionSet* set = psx_motion_set_create(4);
    ASSERT_NE(set, nullptr);
    // The same key is used in both frames, which ties the matrix tracked in frame 1 to the one in
    // frame 2.
    const uint32_t key = psx_motion_identity(kMatrixAddr, 1, 0);
    put({z_turn(0, 1000)});
    psx_motion_begin(set, 1);
    ASSERT_EQ(psx_motion_track(set, PSX_MOTION_MATRIX, kMatrixAddr, key), 1);
    run(1);
    put({z_turn(40, 1400)});
    psx_motion_begin(set, 2);
    ASSERT_EQ(psx_motion_track(set, PSX_MOTION_MATRIX, kMatrixAddr, key), 1);
    run(1);

    struct Blend {
        ProjectionCapture* test;
        PSXMotionSet* set;
        Outputs out;
    } blend{this, set, {}};
    const RenderPassRequest req{16, 32768, 0, 0, 320, 240};
    ASSERT_EQ(psx_mod_render_pass(
                  &ctx_, &req,
                  [](CPUState*, void* user, int32_t) {
                      auto* b = static_cast<Blend*>(user);
                      // A set that cannot be prepared refuses the pass, so the test stops at the
                      // assertion instead of comparing an unblended run.
                      if (psx_motion_prepare(b->set, nullptr, nullptr) != 1) return 0;
                      // This way of blending writes the in-between matrix to guest RAM and needs
                      // no command hook. It has to come before the guest run, which loads its
                      // matrix from there.
                      psx_motion_apply(b->set, 0.5);
                      b->out = b->test->run(1);
                      return 1;
                  },
                  &blend),
              1);
    ASSERT_EQ(blend.out.size(), 1u);
    PSXMotionMatrix after;
    psx_motion_read_matrix(kMatrixAddr, &after);
    EXPECT_EQ(after.t[2], 1400) << "the pass's writes are taken back";
    // Halfway: a turn of 20 degrees and TRZ 1200.
    const Outputs half = reference({z_turn(20, 1200)});
    expect_projection(blend.out[0], half[0], "blended matrix");
    // Here the guest itself sees TRZ 1200, unlike a capture replay, after which it reads back its
    // own value.
    EXPECT_EQ(blend.out[0][7], 1200u);
    psx_motion_set_destroy(set);
}

TEST(ProjectionBadInput, NullObjectsAndCapacitiesAreRefused) {
    // Capacities from 1 to 262144 are allowed; the values just outside both ends give null.
    EXPECT_EQ(psx_projection_create(0), nullptr);
    EXPECT_EQ(psx_projection_create(262145), nullptr);
    PSXProjectionCapture* big = psx_projection_create(262144);
    EXPECT_NE(big, nullptr);
    psx_projection_destroy(big);
    psx_projection_destroy(nullptr);
    psx_projection_invalidate(nullptr);
    psx_projection_capture_begin(nullptr);
    psx_projection_capture_end(nullptr, 1, 1);
    psx_projection_replay_begin(nullptr, 1);
    psx_projection_replay_end(nullptr);
    psx_projection_stats(nullptr, nullptr);
    // Filled with ones so that the zero sum shows that the call cleared the fields for a null
    // object.
    PSXProjectionStats st{1, 1, 1, 1, 1, 1, 1};
    psx_projection_stats(nullptr, &st);
    EXPECT_EQ(st.captured + st.blended + st.changed + st.unmatched + st.rejected + st.overflowed + st.replayed, 0u);
    CPUState ctx{};
    EXPECT_EQ(psx_projection_command(&ctx, 0x01), 0) << "no active object";
    EXPECT_EQ(g_psx_projection_command, nullptr);
}

} // namespace
