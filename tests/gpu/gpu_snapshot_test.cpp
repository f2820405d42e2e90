// The GPU's state section: the cursor, the layout, validation, loading with the backend
// brought in line, the render-pass checkpoint and the pass state hash.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "enhance/widescreen.h"
#include "gpu/depth24.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/gpu_state.h"
#include "gpu/seams/enhance.h"
#include "gpu/widescreen/widescreen_backdrop_grid.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "gpu_fixture.h"

namespace gpu_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Serializes the live GPU state. Two sections that compare equal mean that no field the snapshot
// carries has changed, which is how the tests below detect side effects.
Bytes section() {
    Bytes b(gpu_snapshot_bytes());
    gpu_snapshot_write(b.data());
    return b;
}
// Reads a little-endian word at a byte offset. The top byte is widened to unsigned before the
// shift, since as a plain int a value of 0x80 or more would run into the sign bit.
uint32_t get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Stores the low byte first, the reverse of get32, so a test can alter one field of a section and
// leave its neighbours as they were.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(PstCursor, CountingCursorMeasuresTheRegisterBlock) {
    // With neither a buffer nor an end, the writer stores nothing and only adds up sizes. This
    // lets the same emit code measure the block and write it.
    PstWriter w{nullptr, nullptr, 0};
    ASSERT_EQ(gpu_snap_emit(&w), 1);
    EXPECT_EQ(w.total, 296u);
}

TEST(PstCursor, AnAppendThatDoesNotFitChangesNothing) {
    // Three bytes are too few for the 32-bit value, which must leave the cursor and total alone.
    // The 16-bit value then takes two bytes, low byte first, and the one left over refuses another
    // 16-bit value but accepts a single byte.
    uint8_t buf[3] = {};
    PstWriter w{buf, buf + 3, 0};
    EXPECT_EQ(pst_w_i32(&w, 0x11223344), 0);
    EXPECT_EQ(w.cur, buf);
    EXPECT_EQ(w.total, 0u);
    EXPECT_EQ(pst_w_i16(&w, 0x5566), 1);
    EXPECT_EQ(buf[0], 0x66);
    EXPECT_EQ(buf[1], 0x55);
    EXPECT_EQ(w.total, 2u);
    EXPECT_EQ(pst_w_i16(&w, 1), 0);
    EXPECT_EQ(pst_w_u8(&w, 7), 1);
    EXPECT_EQ(pst_w_u8(nullptr, 7), 0);
    // A buffer without an end is refused and not treated as unlimited; the counting mode needs
    // both pointers to be null.
    PstWriter no_end{buf, nullptr, 0};
    EXPECT_EQ(pst_w_u8(&no_end, 1), 0);
}

TEST(PstCursor, ReaderStopsAtTheEnd) {
    // After the 32-bit read one byte remains. The failed 16-bit read must not consume it, so the
    // following 8-bit read still gets 0x99.
    const uint8_t data[5] = {0x44, 0x33, 0x22, 0x11, 0x99};
    PstReader r{data, data + 5};
    uint32_t v = 0;
    ASSERT_EQ(pst_r_u32(&r, &v), 1);
    EXPECT_EQ(v, 0x11223344u);
    uint16_t h = 0;
    EXPECT_EQ(pst_r_u16(&r, &h), 0);
    EXPECT_EQ(r.cur, data + 4);
    uint8_t b = 0;
    EXPECT_EQ(pst_r_u8(&r, &b), 1);
    EXPECT_EQ(b, 0x99);
    EXPECT_EQ(pst_r_u8(&r, &b), 0);
    // Unlike the writer, a reader with null pointers has no counting mode and fails at once.
    PstReader none{nullptr, nullptr};
    EXPECT_EQ(pst_r_u8(&none, &b), 0);
}

class GpuSnapshot : public GpuTest {};

TEST_F(GpuSnapshot, RegisterBlockLaysOutTheRegistersInOrder) {
    gp1(0x08000009); // 320 wide, PAL
    // The display start is packed with y from bit 10 up and x below it, here y = 8 and x = 16.
    gp1(0x05000000 | (8u << 10) | 16u);
    // In 0x215 the low four bits are 5, and bits 4 and 9 are set, which gives the three
    // drawing-mode values checked below. The offset's y field is 0x7FF, the 11-bit form of -1.
    gp0({0xE1000215, 0xE3000000 | (20u << 10) | 10u, 0xE5000000 | (0x7FFu << 11) | 5u});
    const Bytes b = section();
    ASSERT_EQ(b.size(), 296u);
    // The magic sits near the end of the block, at byte 288, so the register offsets count from
    // zero.
    EXPECT_EQ(Bytes(b.begin() + 288, b.begin() + 292), Bytes({'G', 'P', 'R', '1'}));
    EXPECT_EQ(get32(b, 0), 5u);           // texpage x from E1 bits 0-3
    EXPECT_EQ(get32(b, 4), 1u);           // texpage y (bit 4)
    EXPECT_EQ(get32(b, 16), 1u);          // dither (bit 9)
    EXPECT_EQ(get32(b, 48), 10u);         // drawing area left
    EXPECT_EQ(get32(b, 52), 20u);         // and top
    EXPECT_EQ(get32(b, 64), 5u);          // draw offset x
    EXPECT_EQ(get32(b, 68), 0xFFFFFFFFu); // y = -1, sign-extended from 11 bits
    EXPECT_EQ(get32(b, 72), 1u);          // hres1
    EXPECT_EQ(get32(b, 84), 1u);          // PAL
    EXPECT_EQ(get32(b, 112), 16u);        // display area x
    EXPECT_EQ(get32(b, 116), 8u);
    EXPECT_EQ(get32(b, 280), 0x200u); // hold word: only bit 9
}

TEST_F(GpuSnapshot, HoldWordLoadsTheCounterAndRefusesAClearedAlwaysBit) {
    Bytes b = section();
    // In 0x203 the counter is 3 and bit 9 is the always-set bit. The later 0x303 adds bit 8, which
    // loads as hold_flag = 1 while the counter stays 3.
    put32(b, 280, 0x203);
    ASSERT_EQ(gpu_snapshot_read(b.data(), 296), 1);
    EXPECT_EQ(psx::gpu::g_d24.hold, 3);
    EXPECT_EQ(psx::gpu::g_d24.hold_flag, 0u);
    put32(b, 280, 0x303);
    ASSERT_EQ(gpu_snapshot_read(b.data(), 296), 1);
    EXPECT_EQ(psx::gpu::g_d24.hold_flag, 1u);
    // Without its always-set bit (an older writer's word) a section with no tail is taken as
    // it stands: the flag follows the counter and bit 8.
    put32(b, 280, 0x103);
    EXPECT_EQ(gpu_snapshot_validate(b.data(), 296), 1);
    ASSERT_EQ(gpu_snapshot_read(b.data(), 296), 1);
    EXPECT_EQ(psx::gpu::g_d24.hold, 3);
    EXPECT_EQ(psx::gpu::g_d24.hold_flag, 1u);
}

// With neither the timed FIFO nor an interrupt tail, fields that only carry a value are
// not range-checked; what would address memory still is (the next test).
TEST_F(GpuSnapshot, ASectionWithoutATailKeepsItsValueFields) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each value lies just outside the normal form of its field, for example -1025 for an offset
    // whose 11-bit range starts at -1024. Each case starts from a fresh section, so a result
    // depends on that one word.
    const Case cases[] = {
        {"draw offset x below -1024", 64, static_cast<uint32_t>(-1025)},
        {"hold word without its always-set bit", 280, 0x000},
        {"video mode word 2", 84, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = section();
        put32(b, c.at, c.value);
        EXPECT_EQ(gpu_snapshot_validate(b.data(), 296), 1);
    }
}

TEST_F(GpuSnapshot, LoadingBringsTheBackendInLine) {
    // Every setting differs from a plain reset: dither on, area (3, 4) to (100, 200), x offset 7,
    // both mask bits set and a texture window. A backend call that is left out or given stale
    // values therefore shows up below.
    gp0({0xE1000200 | 0x40, 0xE3000000 | (4u << 10) | 3u, 0xE4000000 | (200u << 10) | 100u, 0xE5000000 | 7u, 0xE6000003,
         0xE2012345});
    // A 4 x 2 upload holds 8 pixels, or 4 words, and one is sent. The section is thus taken in
    // mid-transfer, and loading it has to open the upload in the backend again.
    gp0({0xA0000000, (2u << 16) | 8u, (2u << 16) | 4u, 0x11112222}); // an upload, 3 of 4 words to go
    const Bytes taken = section();
    // The reset moves the state away from the saved one, and the recording is cleared after it, so
    // the calls checked below come from the load alone.
    gpu_reset_state(0);
    g_rec = Recording{};
    ASSERT_EQ(gpu_snapshot_read(taken.data(), (uint32_t)taken.size()), 1);
    EXPECT_EQ(g_rec.of("set_draw_area"), std::vector<Call>({{"set_draw_area", {3, 4, 100, 200}}}));
    EXPECT_EQ(g_rec.of("set_dither"), std::vector<Call>({{"set_dither", {1}}}));
    EXPECT_EQ(g_rec.of("set_mask_bits"), std::vector<Call>({{"set_mask_bits", {1, 1}}}));
    EXPECT_EQ(g_rec.of("set_texture_window"), std::vector<Call>({{"set_texture_window", {0x12345}}}));
    EXPECT_EQ(g_rec.of("set_draw_offset"), std::vector<Call>({{"set_draw_offset", {7, 0}}}));
    EXPECT_EQ(g_rec.of("vram_upload_open"), std::vector<Call>({{"vram_upload_open", {1}}}));
    // Writing the state again must give the same bytes, which also covers the fields that cause no
    // backend call, such as the position within the upload.
    EXPECT_EQ(section(), taken);
}

// Counts, states, table positions and VRAM coordinates are checked whether or not a tail
// follows the register block.
TEST_F(GpuSnapshot, CountsAndStatesOutsideTheirRangesAreRefused) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    Bytes collecting;
    // This leaves the command accumulator in state 1 with 2 words collected of 5 needed. The count
    // checks depend on that: equal counts would mean a packet that should already have run, and
    // zero would mean nothing had started.
    gp0({0x28FFFFFF, 0}); // a flat quad, 2 of 5 words in
    collecting = section();
    ASSERT_EQ(get32(collecting, 140), 1u);
    // Most values are the first one past their limit. The upload count, for example, may reach
    // 1024 x 512 pixels at two per word, which is 262144, so 262145 is refused.
    const Case cases[] = {
        {"collected words past the buffer", 208, 1000},
        {"needed words past the buffer", 212, 17},
        {"collected equals needed", 208, 5},
        {"nothing collected", 208, 0},
        {"accumulator state past the polylines", 140, 5},
        {"texpage x", 0, 16},
        {"hres1 past the width table", 72, 4},
        {"semi-transparency mode", 8, 4},
        {"display area y", 116, 512},
        {"drawing area right", 56, 1024},
        {"upload words", 256, 262145},
        {"upload span", 276, 1025},
        {"vertical span", 284, 1024},
    };
    // Compared after each failed read, because a refused section must not have been partly loaded.
    // Validation has to finish before the first register changes.
    const Bytes before = section();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = collecting;
        put32(bad, c.at, c.value);
        EXPECT_EQ(gpu_snapshot_validate(bad.data(), 296), 0);
        EXPECT_EQ(gpu_snapshot_read(bad.data(), 296), 0);
        EXPECT_EQ(section(), before);
    }
    // The unaltered section passes, so each refusal above is due to the one word that was changed.
    EXPECT_EQ(gpu_snapshot_validate(collecting.data(), 296), 1);
    Bytes bad_magic = collecting;
    bad_magic[291] = '2';
    EXPECT_EQ(gpu_snapshot_validate(bad_magic.data(), 296), 0);
}

TEST_F(GpuSnapshot, UploadAndReadbackPositionsMustLieInsideTheirRectangles) {
    gp0({0xA0000000, 0, (2u << 16) | 4u, 0x11112222});
    const Bytes upload = section();
    ASSERT_EQ(get32(upload, 140), 2u);
    Bytes bad = upload;
    // The upload is 4 pixels wide, so its columns run from 0 to 3 and a stored column of 4 already
    // lies outside.
    bad[252] = 4; // column = width
    EXPECT_EQ(gpu_snapshot_validate(bad.data(), 296), 0);
    bad = upload;
    put32(bad, 256, 0); // no words left while uploading
    EXPECT_EQ(gpu_snapshot_validate(bad.data(), 296), 0);

    // The first upload is still waiting for data. Resetting the command buffer drops it; otherwise
    // the next words would be taken as pixels and the readback would not start.
    gpu_write_gp1(0x01000000);
    gp0({0xC0000000, 0, (1u << 16) | 2u});
    const Bytes readback = section();
    ASSERT_EQ(get32(readback, 260), 1u);
    bad = readback;
    // The readback is 2 x 1, so row 0 is the only valid one.
    bad[274] = 1; // row = height
    EXPECT_EQ(gpu_snapshot_validate(bad.data(), 296), 0);
}

TEST_F(GpuSnapshot, PresentHelpersAreMaskedForDigests) {
    Bytes b = section();
    // The fill starts before the masked range and runs through the magic, so clearing too much
    // shows as well as clearing too little. Only bytes 276 to 287 become zero: the upload span,
    // the hold word and the vertical span.
    for (size_t i = 270; i < 296; ++i) b[i] = 0xAB;
    gpu_snapshot_mask_present_helpers(b.data(), 296);
    for (size_t i = 270; i < 296; ++i) EXPECT_EQ(b[i], (i >= 276 && i < 288) ? 0 : 0xAB) << i;
    // A buffer too short to hold the fields is left untouched, which keeps the masking from
    // writing past its end.
    Bytes small(100, 0xAB);
    gpu_snapshot_mask_present_helpers(small.data(), 100);
    EXPECT_EQ(small, Bytes(100, 0xAB));
}

TEST_F(GpuSnapshot, CheckpointRestoresOnce) {
    gp0({0xE3000000 | (1u << 10) | 1u});
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    const Bytes saved = section();
    gp0({0xE3000000 | (9u << 10) | 9u});
    // The first restore uses up the checkpoint. The second one, below, must leave the newer
    // drawing area (9, 9) in place and not bring back (1, 1).
    gpu_pass_checkpoint_restore();
    EXPECT_EQ(section(), saved);
    gp0({0xE3000000 | (9u << 10) | 9u});
    const Bytes later = section();
    gpu_pass_checkpoint_restore();
    EXPECT_EQ(section(), later);
}

// Every table a render pass reads or writes comes back as it was at the save: one entry
// of each is written before the save (value 1), changed after it (value 2), and must read
// 1 again after the restore.
TEST_F(GpuSnapshot, CheckpointCarriesEveryWidescreenTable) {
    // Pointing at single words lets one loop set, change and check tables of different types. The
    // chosen entries range from 0 to 4095, so a copy that stops early would miss some of them.
    struct Table {
        const char* name;
        uint32_t* word; // a word of one entry
    } tables[] = {
        {"ws_tags", &ws_tags[17].key},
        {"ws_hud_anchor_tags", &ws_hud_anchor_tags[4095].frame},
        {"ws_background_tags", &ws_background_tags[3].word_count},
        {"ws_reveal_clear_tags", &ws_reveal_clear_tags[100].key},
        {"ws_screen_mask_tags", &ws_screen_mask_tags[0].key},
        {"ws_radial_screen_mask_tags", &ws_radial_screen_mask_tags[2048].word_count},
        {"ws_repeat_rect_tags", &ws_repeat_rect_tags[255].value},
        {"ws_feedback_rect_tags", &ws_feedback_rect_tags[1].value},
        {"ws_primitive_roles", &ws_primitive_roles[4000].key},
        {"ws_ui_prepass_nodes", &ws_ui_prepass_nodes[4095].sort_value},
        {"ws_bdx", &ws_bdx.column_masks[1023]},
    };
    for (const Table& t : tables) *t.word = 1;
    // The pre-pass's own restore stands in for a walked list.
    auto ui = std::make_unique<psx::ws::UiPrepassState>();
    // The key 0x1234 and the anchor_y of 20 are looked up after the restore, which shows that the
    // entry's contents came back and not just the count.
    ui->items[0] = {0x1234, 4, 0x99, 10, 20, 0};
    ui->count = 1;
    ui->rank = 0;
    psx::ws::ui_prepass_restore(*ui);
    auto markers = psx::gpu::exec_markers();
    markers.ui_pass = 1;
    markers.det.offscreen_count = 1;
    psx::gpu::exec_markers_restore(markers);

    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    for (const Table& t : tables) *t.word = 2;
    // The changed list has other keys and one more entry. A restore that merged the lists would
    // still find 0x5678, so the check for its absence requires a full replacement.
    ui->items[0] = {0x5678, 3, 1, 0, 0, 0};
    ui->items[1] = {0x9ABC, 3, 1, 0, 0, 0};
    ui->count = 2;
    psx::ws::ui_prepass_restore(*ui);
    markers.ui_pass = 0;
    markers.det.offscreen_count = 2;
    psx::gpu::exec_markers_restore(markers);

    gpu_pass_checkpoint_restore();
    for (const Table& t : tables) EXPECT_EQ(*t.word, 1u) << t.name;
    EXPECT_EQ(psx::ws::ui_prepass_count(), 1);
    ASSERT_NE(psx::ws::ui_prepass_find(0x1234), nullptr);
    EXPECT_EQ(psx::ws::ui_prepass_find(0x1234)->anchor_y, 20);
    EXPECT_EQ(psx::ws::ui_prepass_find(0x5678), nullptr);
    EXPECT_EQ(psx::ws::ui_prepass_rank(), 0);
    EXPECT_EQ(psx::gpu::ui_pass(), 1);
    EXPECT_EQ(psx::gpu::exec_detectors().offscreen_count, 1u);
    // These tables are globals that outlive the test. They are zeroed by hand, with the pre-pass
    // list emptied and the markers reset, so that later tests do not start from the values used
    // here.
    for (const Table& t : tables) *t.word = 0;
    ui->count = 0;
    ui->rank = -1;
    psx::ws::ui_prepass_restore(*ui);
    psx::gpu::exec_reset();
}

// FNV-1a over the written section, then the status-read count mixed in.
TEST_F(GpuSnapshot, PassStateHashFollowsTheSectionAndTheStatusReads) {
    gp0({0xE1000123});
    // The count is cleared so that exactly the two status reads below enter the hash. The section
    // is taken before those reads, so the match also requires that they leave its bytes unchanged.
    psx::gpu::g_gpu.gpustat_reads = 0;
    const Bytes b = section();
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint8_t byte : b) h = (h ^ byte) * 0x100000001B3ull;
    gpu_read_gpustat();
    gpu_read_gpustat();
    EXPECT_EQ(gpu_pass_state_hash(), (h ^ 2u) * 0x100000001B3ull);
}

TEST_F(GpuSnapshot, WrongSizesAreRefused) {
    const Bytes b = section();
    Bytes longer = b;
    // The longer buffer really holds 297 bytes, so the call is refused for its size without the
    // test passing a length beyond its data.
    longer.push_back(0);
    EXPECT_EQ(gpu_snapshot_validate(b.data(), 295), 0);
    EXPECT_EQ(gpu_snapshot_validate(longer.data(), 297), 0);
    EXPECT_EQ(gpu_snapshot_validate(nullptr, 296), 0);
    EXPECT_EQ(gpu_cosim_snapshot_bytes(), 296u);
}

} // namespace
} // namespace gpu_test
