// Widescreen marks of GP0 packets: fingerprints, freshness, the anchor tables' insertion,
// and what each lookup answers for the command being drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "enhance/widescreen.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "gpu_fixture.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/frontend.h"

namespace {

using psx::gpu::g_gpu;

class WsPackets : public gpu_test::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        psx::ws::reset_for_tests();
        s_frame_count = 100;
        gpu_ws_set_full_2d(1); // in gameplay: native wide is not held at 4:3
    }
    void TearDown() override {
        psx::ws::reset_for_tests();
        g_gpu.gp0_cmd_source_addr = psx::gpu::kNoSource;
        GpuTest::TearDown();
    }
    // The command being executed: its packet address and words.
    // The packet as the last node of a two-node list after one empty ordering-table slot,
    // walked by the linked-list pre-pass as a DMA start would.
    static void walk_list_with(uint32_t addr, const std::vector<uint32_t>& words) {
        const uint32_t slot = addr - 0x100u;
        psx_write_word(slot, 0x00FFFFFFu & (addr - 4u));
        psx_write_word(addr - 4u, static_cast<uint32_t>(words.size()) << 24 | 0xFFFFFFu);
        for (size_t i = 0; i < words.size(); ++i) psx_write_word(addr + 4u * static_cast<uint32_t>(i), words[i]);
        gpu_ws_prepass_linked_list(slot);
    }
    static void packet(uint32_t addr, std::vector<uint32_t> words) {
        g_gpu.gp0_cmd_source_addr = addr;
        for (size_t i = 0; i < words.size(); ++i) g_gpu.gp0_cmd_buf[i] = words[i];
        g_gpu.gp0_words_collected = static_cast<uint32_t>(words.size());
    }
    static WsTagContent content(uint32_t words) { return WsTagContent{words, 0, ws_packet_fingerprint(words)}; }
};

// FNV-1a over the words' bytes from a fixed basis, then the word count folded in; worked
// out with Python's integers.
TEST_F(WsPackets, FingerprintsOfNoWordAndOneZeroWord) {
    packet(0x80001000u, {0});
    EXPECT_EQ(ws_packet_fingerprint(0), 0x44BD2BD473CCF799ull);
    EXPECT_EQ(ws_packet_fingerprint(1), 0x746534C4C59997F6ull);
}

TEST_F(WsPackets, AnchorMarkAppliesToTheSameWordsForTwoFrames) {
    packet(0x80001000u, {0x64808080u, 0x00100020u, 0x00000000u, 0x00100010u});
    const uint32_t key = psx_gpu_packet_key(0x80001000u);
    const WsTagContent four = content(4);
    ws_hud_anchor_insert_stored(ws_hud_anchor_tags, key, 5, 7, &four, 100);
    int side = 9, flag = 9;
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, key, 4, 101, &side, &flag), 1);
    EXPECT_EQ(side, 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, key, 4, 102, nullptr, nullptr), 1);
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, key, 4, 103, nullptr, nullptr), -1);
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, key, 4, 99, nullptr, nullptr), -1);
    // Equal leading words, another count: the mark was made for something else.
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, key, 3, 100, nullptr, nullptr), -2);
    g_gpu.gp0_cmd_buf[2] = 1;
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, key, 4, 100, nullptr, nullptr), -2);
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, key + 4, 4, 100, nullptr, nullptr), 0);
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(nullptr, key, 4, 100, nullptr, nullptr), 0);
}

TEST_F(WsPackets, RectangleMarksApplyForTwoFramesOnly) {
    packet(0x80002000u, {0x64808080u, 0, 0, 0x00100010u});
    const uint32_t key = 0x80002000u;
    WsRepeatTag& e = ws_repeat_rect_tags[(key >> 2) & 0xFF];
    e = WsRepeatTag{key, 100, 48, 1, {}, 4, 0, ws_packet_fingerprint(4)};
    EXPECT_EQ(ws_repeat_rect_tag_lookup(ws_repeat_rect_tags, key, 4, 101), 48u);
    EXPECT_EQ(ws_repeat_rect_tag_lookup(ws_repeat_rect_tags, key, 4, 102), 48u);
    EXPECT_EQ(ws_repeat_rect_tag_lookup(ws_repeat_rect_tags, key, 4, 103), 0u);
    EXPECT_EQ(ws_repeat_rect_tag_lookup(ws_repeat_rect_tags, key, 4, 99), 0u);
    EXPECT_EQ(ws_repeat_rect_tag_lookup(ws_repeat_rect_tags, key, 3, 100), 0u);
    e.fingerprint ^= 1;
    EXPECT_EQ(ws_repeat_rect_tag_lookup(ws_repeat_rect_tags, key, 4, 100), 0u);
    gpu_reset_state(0);
    e.fingerprint ^= 1;
    EXPECT_EQ(ws_repeat_rect_tag_lookup(ws_repeat_rect_tags, key, 4, 100), 0u) << "a reset clears the valid flags";
}

// Eight slots around a home: a ninth key takes the last stale neighbour, else the home.
TEST_F(WsPackets, NinthKeyOnOneHomeSlotReplacesTheLastStaleNeighbour) {
    packet(0x80001000u, {0});
    const WsTagContent one = content(1);
    auto key = [](int i) { return 0x00004000u * static_cast<uint32_t>(i + 1) + 0x40u; }; // home 0x10
    const uint32_t frames[8] = {100, 90, 100, 90, 90, 100, 100, 100};
    for (int i = 0; i < 8; ++i) ws_hud_anchor_insert_stored(ws_hud_anchor_tags, key(i), 0, 0, &one, frames[i]);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(ws_hud_anchor_tags[0x10 + i].key, key(i));
    ws_hud_anchor_insert_stored(ws_hud_anchor_tags, key(8), -3, 0, &one, 100);
    // Slots h+1, h+3 and h+4 are stale; h+4 is the last of them.
    EXPECT_EQ(ws_hud_anchor_tags[0x14].key, key(8));
    EXPECT_EQ(ws_hud_anchor_tags[0x14].side, -1);
    int kept = 0;
    for (int i = 0; i < 9; ++i) kept += ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, key(i), 1, 100, 0, 0) != 0;
    EXPECT_EQ(kept, 8);

    // Nothing stale beside the home: the home slot goes.
    for (int i = 0; i < 8; ++i) ws_hud_anchor_insert_stored(ws_screen_mask_tags, key(i), 0, 0, &one, 100);
    ws_hud_anchor_insert_stored(ws_screen_mask_tags, key(8), 0, 0, &one, 100);
    EXPECT_EQ(ws_screen_mask_tags[0x10].key, key(8));
    // The same key again reuses its slot.
    ws_hud_anchor_insert_stored(ws_screen_mask_tags, key(3), 1, 1, &one, 101);
    EXPECT_EQ(ws_screen_mask_tags[0x13].frame, 101u);
    ws_hud_anchor_insert_stored(ws_screen_mask_tags, key(3), 1, 1, nullptr, 102);
    EXPECT_EQ(ws_screen_mask_tags[0x13].frame, 101u) << "no block, no insertion";
}

TEST_F(WsPackets, ExplicitAnchorNeedsAWordAlignedPacketOfOneToTwelveWords) {
    const uint32_t a = 0x80003000u;
    packet(a, {0x64000000u, 0, 0, 0});
    const WsTagContent four = content(4);
    ws_hud_anchor_insert_stored(ws_hud_anchor_tags, psx_gpu_packet_key(a), -1, 1, &four, 100);
    int side = 0, flag = 0;
    EXPECT_EQ(ws_explicit_hud_anchor_ex(&side, &flag), 1);
    EXPECT_EQ(side, -1);
    EXPECT_EQ(flag, 1);
    g_gpu.gp0_cmd_source_addr = a + 2;
    EXPECT_EQ(ws_explicit_hud_anchor_ex(nullptr, nullptr), 0);
    g_gpu.gp0_cmd_source_addr = psx::gpu::kNoSource;
    EXPECT_EQ(ws_explicit_hud_anchor_ex(nullptr, nullptr), 0);
    g_gpu.gp0_cmd_source_addr = a;
    const uint64_t stale_before = psx::ws::tag_counters().hud_anchor_stale;
    s_frame_count = 104;
    EXPECT_EQ(ws_explicit_hud_anchor_ex(nullptr, nullptr), 0);
    EXPECT_EQ(psx::ws::tag_counters().hud_anchor_stale, stale_before + 1);
}

TEST_F(WsPackets, SpriteTagPassesFollowTheMode) {
    const uint32_t a = 0x80004000u;
    packet(a, {0x7C808080u, 0x00100020u, 0});
    WsTag& tag = ws_tags[(psx_gpu_packet_key(a - 4) >> 2) & 0xFFF];
    tag = WsTag{psx_gpu_packet_key(a - 4), 100, 77, 0, 0, 1, 3, 0, ws_packet_fingerprint(3), 0, 0, 0, 0};
    int32_t anchor = 0;
    EXPECT_EQ(ws_tagged_anchor(&anchor), 0) << "widescreen off";
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);

    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    EXPECT_EQ(ws_tagged_anchor(&anchor), 1);
    EXPECT_EQ(anchor, 77);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    EXPECT_EQ(ws_screen_tag(), &tag);
    g_gpu.gp0_cmd_buf[1] = 0;
    EXPECT_EQ(ws_tagged_anchor(&anchor), 0) << "other words";
    EXPECT_EQ(ws_screen_tag(), nullptr);

    // Native wide takes only marks without a fingerprint, and squashes nothing.
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    g_gpu.gp0_cmd_buf[1] = 0x00100020u;
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
    tag.fingerprint_present = 0;
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    EXPECT_EQ(ws_tagged_anchor(&anchor), 0);
    s_frame_count = 103;
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
}

// Empty slots hold key 0: a packet whose key is 0 (a command at address 0) finds no tag,
// even in the first frames, when an empty slot's frame 0 still looks fresh.
TEST_F(WsPackets, APacketWithoutAKeyIsNeverTagged) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    s_frame_count = 1;
    packet(0, {0x7C808080u, 0x00100020u, 0});
    ASSERT_EQ(psx_gpu_packet_key(0), 0u);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    packet(4, {});
    EXPECT_EQ(ws_screen_tag(), nullptr);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
}

TEST_F(WsPackets, DefaultViewIsTheOffsetOnBothSides) {
    gp1(0x08000001u); // 320 wide
    packet(0x80005000u, {0x20000000u});
    int32_t view[5] = {9, 9, 9, 9, 9};
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    ws_view_packet(view);
    EXPECT_EQ(std::vector<int32_t>(view, view + 5), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    ws_view_packet(view);
    EXPECT_EQ(std::vector<int32_t>(view, view + 5), (std::vector<int32_t>{53, 53, 0, 0, 0}));
}

// A background-arena record 32 bytes from packet - 4: shift, two clears and the tag.
TEST_F(WsPackets, HostPacketViewComesFromItsRecord) {
    gp1(0x08000001u);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    gpu_ws_bg2d_set_host_arena(0x80010000u, 0x1000);
    const uint32_t a = 0x80010024u, r = a - 4;
    psx_write_word(r + 16, 0x0003FFF6u); // -10 in the low half
    psx_write_word(r + 20, 5);
    psx_write_word(r + 24, 7);
    psx_write_word(r + 28, 0x58364248u);
    packet(a, {0x7C000000u});
    EXPECT_EQ(ws_bg2d_host_packet(), r & 0x1FFFFFFFu);
    int32_t view[5];
    ws_view_packet(view);
    // s = -10, f = 53: {s + f - o, 2f - p - (s + f), s, o, p}.
    EXPECT_EQ(std::vector<int32_t>(view, view + 5), (std::vector<int32_t>{38, 56, -10, 5, 7}));
    psx_write_word(r + 28, 0x58364247u); // whole word as the shift
    ws_view_packet(view);
    EXPECT_EQ(view[2], 0x0003FFF6);
    g_gpu.gp0_cmd_source_addr = a + 4;
    EXPECT_EQ(ws_bg2d_host_packet(), 0u);
    gpu_ws_bg2d_set_host_arena(0, 0);
}

TEST_F(WsPackets, ComparatorsSortUnsignedAndByNodeValueThenIndex) {
    std::vector<uint32_t> v = {5, 0xFFFFFFFFu, 0, 7};
    std::qsort(v.data(), v.size(), sizeof v[0], ws_explicit_cmp_u32);
    EXPECT_EQ(v, (std::vector<uint32_t>{0, 5, 7, 0xFFFFFFFFu}));
    ws_ui_prepass_nodes[3].sort_value = 10;
    ws_ui_prepass_nodes[1].sort_value = 20;
    ws_ui_prepass_nodes[2].sort_value = 10;
    std::vector<uint16_t> idx = {1, 3, 2};
    std::qsort(idx.data(), idx.size(), sizeof idx[0], ws_ui_prepass_order_cmp);
    EXPECT_EQ(idx, (std::vector<uint16_t>{2, 3, 1}));
}

TEST_F(WsPackets, StaleUiPrepassIsDiscarded) {
    const uint32_t a = 0x80006000u;
    const std::vector<uint32_t> rect = {0x64000000u, 0x000A000Au, 0, 0x00080008u};
    packet(a, rect);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    gpu_ws_set_auto_ui_squash(1);
    walk_list_with(a, rect);
    ASSERT_EQ(psx::ws::ui_prepass_count(), 1);
    ASSERT_NE(ws_auto_ui_item(), nullptr);
    g_gpu.gp0_cmd_buf[3] = 1;
    EXPECT_EQ(ws_auto_ui_item(), nullptr);
    EXPECT_EQ(psx::ws::ui_prepass_count(), 0);
    EXPECT_EQ(psx::ws::ui_prepass_rank(), -1);
    EXPECT_EQ(psx::ws::ui_prepass_stale_address(), psx_gpu_packet_key(a));
}

} // namespace
