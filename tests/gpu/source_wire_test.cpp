// The cycle-timed model's wire formats and snapshot: fields checked at the offsets the
// formats fix (worked out from the layout tables, not from the writer), and the readers'
// refusals.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_wire.h"
#include "machine/clock/guest_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian read at a byte offset, with no bounds check. The top byte is widened before its
// shift because a promoted int would overflow for values from 0x80 up; the lower three bytes fit
// in an int.
uint32_t u32_at(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint64_t u64_at(const Bytes& b, size_t at) { return u32_at(b, at) | static_cast<uint64_t>(u32_at(b, at + 4)) << 32; }
// Touches four bytes only, so on a 64-bit field it changes the low half and leaves the high half
// as it was.
void put_u32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_u64(Bytes& b, size_t at, uint64_t v) {
    put_u32(b, at, static_cast<uint32_t>(v));
    put_u32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// Two 80-byte records back to back, the service raster first and the draw raster second.
Bytes raster_wire() {
    Bytes b(160);
    source_gpu_raster_wire_write(b.data());
    return b;
}
Bytes service_wire() {
    Bytes b(384);
    source_gpu_service_wire_write(b.data());
    return b;
}
// An 8-byte header, the 384-byte service record at 8 and the 160-byte raster pair at 392: 8 + 384
// + 160 = 552. Tests reach a field by adding its own offset to those bases.
Bytes snapshot() {
    Bytes b(552);
    source_gpu_runtime_snapshot_write(b.data());
    return b;
}

// A state as bytes, padding left out: the raster in its wire form, the clock field by field,
// the command state up to its last field.
Bytes bytes_of(const SourceServiceSide& side, const SourceCommandState& cmd) {
    Bytes out(80);
    input_route_raster_wire_write(&side.raster, out.data());
    // Each clock field is widened to eight bytes so that struct padding, whose value is not fixed,
    // can't make two equal states compare unequal.
    for (uint64_t v :
         {side.clock.service_cycle, side.clock.raster_deadline, side.clock.slice_deadline, side.clock.return_cycle,
          uint64_t{side.clock.new_frame}, uint64_t{side.clock.return_pending}, uint64_t{side.clock.frame_returns}}) {
        Bytes eight(8);
        put_u64(eight, 0, v);
        out.insert(out.end(), eight.begin(), eight.end());
    }
    // The command state is compared as raw memory, so the copy stops right after the error field
    // to keep tail padding out. A field added behind error would go unchecked here.
    const auto* c = reinterpret_cast<const uint8_t*>(&cmd);
    out.insert(out.end(), c, c + offsetof(SourceCommandState, error) + sizeof cmd.error);
    return out;
}

// Everything the model keeps: both rasters, the clock and the command state.
Bytes live_state() {
    SourceServiceSide side{};
    SourceCommandState cmd{};
    source_gpu_runtime_copy(&side, &cmd);
    // Both rasters come from the wire record. The first 80 bytes of bytes_of hold the service
    // raster again and are skipped below.
    Bytes out = raster_wire();
    const Bytes rest = bytes_of(side, cmd);
    out.insert(out.end(), rest.begin() + 80, rest.end());
    return out;
}
// The live state as the return copies hold it (no draw raster).
Bytes live_return_part() {
    SourceServiceSide side{};
    SourceCommandState cmd{};
    source_gpu_runtime_copy(&side, &cmd);
    return bytes_of(side, cmd);
}
// Built from the return copies in the same layout as live_return_part, so a test can compare the
// two to see that an accepted read also renewed the copies.
Bytes return_state() {
    SourceServiceSide side{};
    SourceCommandState cmd{};
    source_gpu_runtime_copy_return(&side, &cmd);
    return bytes_of(side, cmd);
}

// Feeds the model directly, without the GPU port, and leaves the clock alone: all words of a call
// arrive at the same cycle.
void send(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) source_gpu_runtime_gp0(w);
}
void run_to(uint64_t cycle) {
    psx_cycle_count = cycle;
    source_gpu_runtime_advance();
}

// An 80-byte raster record at the start of a line's blanking, one line into the frame.
Bytes blanking_raster(uint32_t ticks_left) {
    // Starts from zeros, which also sets the tick fraction to 0, the one value that agrees with
    // cycle 0.
    Bytes r(80, 0);
    put_u64(r, 0, 0);           // cycle
    put_u32(r, 20, ticks_left); // ticks_left
    put_u32(r, 24, 1);          // in_hblank
    put_u32(r, 36, 263);        // lines_per_frame
    put_u32(r, 48, 16);         // display_y1
    put_u32(r, 52, 256);        // display_y2
    put_u32(r, 56, 1);          // in_vblank
    return r;
}

class SourceWire : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::source_gpu::reset_for_tests();
        // The clock goes to 0 before the model starts, because the tests count on a service cycle
        // of 0 and first deadlines at 128.
        psx_cycle_count = 0;
        g_psx_cpu_step_boundary_cb = nullptr;
        source_gpu_runtime_init();
    }
    void TearDown() override {
        psx::source_gpu::reset_for_tests();
        psx_cycle_count = 0;
    }
};

// Without a running model the section is empty: its size is 0, a null read of 0 bytes succeeds,
// and 552 bytes are refused even when only checking for fit would find the right length.
TEST_F(SourceWire, SizesFollowTheModel) {
    EXPECT_EQ(source_gpu_raster_wire_bytes(), 160u);
    EXPECT_EQ(source_gpu_service_wire_bytes(), 384u);
    EXPECT_EQ(source_gpu_runtime_snapshot_bytes(), 552u);
    psx::source_gpu::reset_for_tests();
    EXPECT_EQ(source_gpu_runtime_snapshot_bytes(), 0u);
    EXPECT_EQ(source_gpu_runtime_snapshot_read(nullptr, 0, 1), 1);
    Bytes any(552, 0);
    EXPECT_EQ(source_gpu_runtime_snapshot_read(any.data(), 552, 1), 0);
}

TEST_F(SourceWire, ServiceWireFieldsSitAtTheirOffsets) {
    // The whole drawing area, then a flat triangle (0,0), (10,0), (0,10): 84 + 55 = 139
    // units, leaving a second command queued behind the busy GPU.
    send({0xE3000000u, 0xE4000000u | 1023u | (511u << 10), 0xE5000000u});
    // The triangle takes four words, its command and three vertices packed as y << 16 | x, so
    // 0x000A0000 is (0,10). Its rows of 10, 9, ... 1 pixels add up to the 55. The fifth word finds
    // the budget at -139 and stays in the queue.
    send({0x20FFFFFFu, 0x00000000u, 0x0000000Au, 0x000A0000u, 0xE1000123u});
    const Bytes w = service_wire();
    EXPECT_EQ(u64_at(w, 0), 0u);    // service_cycle
    EXPECT_EQ(u64_at(w, 8), 128u);  // raster_deadline
    EXPECT_EQ(u64_at(w, 16), 128u); // slice_deadline
    EXPECT_EQ(static_cast<int32_t>(u32_at(w, 44)), -139);
    EXPECT_EQ(u32_at(w, 48), 1u);    // queued
    EXPECT_EQ(u32_at(w, 56), 0x20u); // current_command
    EXPECT_EQ(u32_at(w, 76), 1023u); // draw_x2
    EXPECT_EQ(u32_at(w, 112), 1u);   // interlace_permit
    EXPECT_EQ(u32_at(w, 120), 1u);   // polygons_started
    EXPECT_EQ(u32_at(w, 144), 0x20FFFFFFu);
    EXPECT_EQ(u32_at(w, 156), 0x000A0000u); // packet word 3
    EXPECT_EQ(u32_at(w, 256), 0xE1000123u); // fifo head
}

TEST_F(SourceWire, RasterWireRefusesAFractionOffByOneWithItsMessage) {
    run_to(1000);
    Bytes w = raster_wire();
    ASSERT_EQ(u64_at(w, 0), 1000u);
    // 1000 * 38360 = 38360000 = 585 * 65536 + 21440.
    ASSERT_EQ(u32_at(w, 16), 21440u);
    // Taken before the bad read, so the last check proves that a refusal leaves the model as it
    // was.
    const Bytes before = live_state();
    put_u32(w, 16, 21441);
    testing::internal::CaptureStderr();
    EXPECT_EQ(source_gpu_raster_wire_read(w.data(), 160), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[raster-wire] refusing raster state: fraction 21441 inconsistent with cycle 1000 (want 21440)\n");
    EXPECT_EQ(live_state(), before);
}

TEST_F(SourceWire, RasterWireTakesAtMost200BlankingTicks) {
    // The refused value comes first; the accepted one then replaces the live rasters and must be
    // written back byte for byte.
    for (uint32_t ticks : {201u, 200u}) {
        Bytes w = blanking_raster(ticks);
        const Bytes draw = blanking_raster(ticks);
        w.insert(w.end(), draw.begin(), draw.end());
        testing::internal::CaptureStderr();
        const int ok = source_gpu_raster_wire_read(w.data(), 160);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(ok, ticks == 200 ? 1 : 0) << ticks;
        if (ok) {
            EXPECT_EQ(raster_wire(), w);
        }
    }
    Bytes w = raster_wire();
    // A good record one byte short is refused: the length has to match exactly.
    EXPECT_EQ(source_gpu_raster_wire_read(w.data(), 159), 0);
    EXPECT_EQ(source_gpu_raster_wire_read(nullptr, 160), 0);
}

TEST_F(SourceWire, ServiceWireRefusals) {
    struct Case {
        const char* what;
        // Offsets into the 384-byte service record. Some rules tie two fields together, such as
        // phase 4 at 52 needing a word count at 192, so a case patches two places; one that needs
        // a single field names it twice.
        size_t at;
        uint32_t value;
        size_t at2;
        uint32_t value2;
        int ok;
    } cases[] = {
        {"raster deadline at the service cycle", 8, 0, 8, 0, 0},
        {"raster deadline 128 on", 8, 128, 8, 128, 1},
        {"raster deadline 129 on", 8, 129, 8, 129, 0},
        {"slice deadline 129 on", 16, 129, 16, 129, 0},
        {"upload with nothing to transfer", 52, 4, 192, 0, 0},
        {"upload with five words", 52, 4, 192, 5, 1},
        {"idle with five words", 52, 0, 192, 5, 0},
        {"error set", 252, 1, 252, 1, 0},
        {"phase 3", 52, 3, 52, 3, 0},
        {"33 queued", 48, 33, 48, 33, 0},
        {"quad first half of three words", 196, 2, 200, 3, 0},
        {"offset x -1025", 84, static_cast<uint32_t>(-1025), 84, static_cast<uint32_t>(-1025), 0},
        {"offset x -1024", 84, static_cast<uint32_t>(-1024), 84, static_cast<uint32_t>(-1024), 1},
    };
    for (const Case& c : cases) {
        // A fresh model for each case, since an accepted record stays live. It also puts the
        // service cycle back to 0, which the deadline cases need: 0 is refused, 128 is the
        // furthest allowed and 129 is too far.
        SetUp();
        Bytes w = service_wire();
        put_u32(w, c.at, c.value);
        put_u32(w, c.at2, c.value2);
        const Bytes before = live_state();
        EXPECT_EQ(source_gpu_service_wire_read(w.data(), 384), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(service_wire(), w) << c.what;
            // An accepted record must also renew the return copies, not just the live state.
            EXPECT_EQ(return_state(), live_return_part()) << c.what;
        } else {
            EXPECT_EQ(live_state(), before) << c.what;
        }
    }
}

TEST_F(SourceWire, SnapshotRestoresTheLiveStateExactly) {
    send({0xE3000000u, 0xE4000000u | 1023u | (511u << 10), 0xE5000000u});
    send({0x20FFFFFFu, 0x00000000u, 0x0000000Au, 0x000A0000u, 0xE1000123u});
    run_to(5000);
    const Bytes saved = snapshot();
    EXPECT_EQ(u32_at(saved, 0), 0x31524753u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "SGR1");
    EXPECT_EQ(u32_at(saved, 4), 3u);
    EXPECT_EQ(u64_at(saved, 8), 5000u);   // service_cycle
    EXPECT_EQ(u64_at(saved, 392), 5000u); // service raster cycle
    const Bytes state = live_state();

    run_to(40000);
    send({0x02000000u, 0x00000000u, 0x00100010u});
    // Makes sure the model really moved on, or the restore below would prove nothing.
    ASSERT_NE(live_state(), state);
    const Bytes moved = live_state();
    // With 0 as its last argument the read only checks the section; with 1 it applies it.
    EXPECT_EQ(source_gpu_runtime_snapshot_read(saved.data(), 552, 0), 1);
    EXPECT_EQ(live_state(), moved); // checking changes nothing

    // Any nonzero value would do: applying the snapshot has to put the next service cycle back to
    // 0.
    psx_next_service_cycle = 1234;
    EXPECT_EQ(source_gpu_runtime_snapshot_read(saved.data(), 552, 1), 1);
    EXPECT_EQ(live_state(), state);
    EXPECT_EQ(return_state(), live_return_part());
    EXPECT_EQ(psx_next_service_cycle, 0u);
}

TEST_F(SourceWire, SnapshotRefusals) {
    run_to(3000);
    const Bytes good = snapshot();
    const Bytes before = live_state();
    // Service raster one cycle on, with the fraction that belongs to that cycle: only the
    // match with the service clock fails, and that says nothing.
    Bytes off = good;
    // The fraction moves with the cycle: 3001 * 38360 leaves 37144 modulo 65536. With the old
    // fraction the record would already fail the raster's own check, and the clock match would go
    // untested.
    put_u64(off, 392, 3001);
    put_u32(off, 392 + 16, static_cast<uint32_t>((3001ull * 38360) & 0xFFFF));
    testing::internal::CaptureStderr();
    EXPECT_EQ(source_gpu_runtime_snapshot_read(off.data(), 552, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    Bytes magic = good;
    magic[3] = '2';
    Bytes version = good;
    put_u32(version, 4, 2);
    Bytes draw_ahead = good;
    // The draw raster sits 80 bytes behind the service raster. Here it is consistent in itself but
    // one cycle ahead of the service clock at 3000.
    put_u64(draw_ahead, 472, 3001);
    put_u32(draw_ahead, 472 + 16, static_cast<uint32_t>((3001ull * 38360) & 0xFFFF));
    for (const Bytes* b : {&magic, &version, &draw_ahead})
        EXPECT_EQ(source_gpu_runtime_snapshot_read(b->data(), 552, 1), 0);
    EXPECT_EQ(source_gpu_runtime_snapshot_read(good.data(), 551, 1), 0);
    // One comparison covers all the refusals above, as none of them may change the state.
    EXPECT_EQ(live_state(), before);
}

} // namespace
