// The linked-list UI pre-pass over display lists written into guest RAM: which primitives
// become HUD items, how they group and anchor, and how a list changed after the walk, or
// too long to keep, throws the result away. Expected anchors and groups are worked out by
// hand from the picture (320 pixels wide, thirds at 106 and 213).
#include <gtest/gtest.h>

#include <vector>

#include "enhance/bg2d_stream.h"
#include "enhance/ui_prepass.h"
#include "enhance/widescreen.h"
#include "gpu/display_state.h"
#include "gpu/seams/enhance.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "ws_fixture.h"

namespace {

using psx::ws::kNoRank;
using psx::ws::ui_prepass_view;

uint32_t xy(int x, int y) { return (static_cast<uint32_t>(y) & 0x7FF) << 16 | (static_cast<uint32_t>(x) & 0x7FF); }
uint32_t wh(int w, int h) { return static_cast<uint32_t>(h) << 16 | static_cast<uint32_t>(w); }

// Untextured variable-size rectangle.
std::vector<uint32_t> rect(int x, int y, int w, int h) { return {0x60000000u, xy(x, y), wh(w, h)}; }
// 8x8 textured glyph with a CLUT.
std::vector<uint32_t> glyph(int x, int y, uint16_t clut) { return {0x74808080u, xy(x, y), uint32_t{clut} << 16}; }
// Flat untextured quad.
std::vector<uint32_t> quad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
    return {0x28000000u, xy(x0, y0), xy(x1, y1), xy(x2, y2), xy(x3, y3)};
}

// A display list laid out node after node from 0x80020000, in the order the nodes are added.
class DisplayList {
  public:
    // An empty ordering-table slot: the rank of what follows goes up by one.
    DisplayList& slot() { return node({}); }
    DisplayList& node(const std::vector<uint32_t>& words) {
        nodes_.push_back(words);
        return *this;
    }
    // A node holding several commands one after another.
    DisplayList& node_of(const std::vector<std::vector<uint32_t>>& commands) {
        std::vector<uint32_t> all;
        for (const auto& c : commands) all.insert(all.end(), c.begin(), c.end());
        return node(all);
    }
    uint32_t write() {
        addresses_.clear();
        uint32_t a = kBase;
        for (const auto& n : nodes_) {
            addresses_.push_back(a);
            a += 4u * (1u + static_cast<uint32_t>(n.size()));
        }
        for (size_t i = 0; i < nodes_.size(); ++i) {
            const uint32_t next = i + 1 < nodes_.size() ? addresses_[i + 1] & 0xFFFFFFu : 0xFFFFFFu;
            psx_write_word(addresses_[i], static_cast<uint32_t>(nodes_[i].size()) << 24 | next);
            for (size_t k = 0; k < nodes_[i].size(); ++k)
                psx_write_word(addresses_[i] + 4u + 4u * static_cast<uint32_t>(k), nodes_[i][k]);
        }
        return kBase;
    }
    uint32_t node_address(size_t i) const { return addresses_[i]; }
    uint32_t words(size_t i) const { return static_cast<uint32_t>(nodes_[i].size()); }
    uint32_t walk() {
        const uint32_t start = write();
        gpu_ws_prepass_linked_list(start);
        return start;
    }

  private:
    static constexpr uint32_t kBase = 0x80020000u;
    std::vector<std::vector<uint32_t>> nodes_;
    std::vector<uint32_t> addresses_;
};

class UiPrepass : public ws_test::WsMachine {
  protected:
    void SetUp() override {
        WsMachine::SetUp();
        gpu_ws_set_auto_ui_squash(1);
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        height_ = static_cast<int32_t>(info.height);
        ASSERT_GT(height_, 0);
        ASSERT_EQ(ws_disp_w(), 320);
    }
    static const psx::ws::UiItemRecord* item_at(int x, int y) {
        const auto v = ui_prepass_view();
        for (int i = 0; i < v.count; ++i)
            if (v.items[i].x == x && v.items[i].y == y) return &v.items[i];
        return nullptr;
    }
    int32_t height_ = 0;
};

TEST_F(UiPrepass, EmptyNodesOnlyGiveNoItemsAndNoRank) {
    DisplayList l;
    for (int i = 0; i < 16; ++i) l.slot();
    l.walk();
    const auto v = ui_prepass_view();
    EXPECT_EQ(v.count, 0);
    EXPECT_EQ(v.node_count, 16);
    EXPECT_EQ(v.top_rank, kNoRank);
    EXPECT_EQ(psx::ws::ui_prepass_rank(), -1);
}

TEST_F(UiPrepass, NothingIsWalkedWithoutTheSquashOrAtOneToOne) {
    DisplayList l;
    l.slot().node(rect(10, 10, 20, 8));
    gpu_ws_set_auto_ui_squash(0);
    l.walk();
    EXPECT_EQ(ui_prepass_view().node_count, 0);
    gpu_ws_set_auto_ui_squash(1);
    gpu_ws_configure(4, 3, 0, 0, GPU_WS_MODE_PROJECTION);
    l.walk();
    EXPECT_EQ(ui_prepass_view().node_count, 0);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    l.walk();
    EXPECT_EQ(ui_prepass_view().count, 1);
}

// W = 320: edge slack W / 64 = 5; a panel is wider than 160 and taller than H / 4.
TEST_F(UiPrepass, ScreenSpanningAndPanelRectanglesAreTooBig) {
    const int32_t quarter = height_ / 4;
    struct Case {
        const char* name;
        int x, y, w, h;
        bool too_big;
    } cases[] = {
        {"full-screen black", 0, 0, 320, height_, true},
        {"within the slack of both edges", 5, 100, 310, 8, true},
        {"six pixels in from the left", 6, 100, 309, 8, false},
        {"panel", 40, 40, 161, quarter + 1, true},
        {"wide but a quarter tall", 40, 40, 161, quarter, false},
        {"half wide and tall", 40, 40, 160, quarter + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayList l;
        l.slot().node(rect(c.x, c.y, c.w, c.h));
        l.walk();
        const auto v = ui_prepass_view();
        EXPECT_EQ(v.rejected.too_big, c.too_big ? 1u : 0u);
        EXPECT_EQ(v.count, c.too_big ? 0 : 1);
    }
}

TEST_F(UiPrepass, LinesDegenerateRectanglesAndUnrankedCommandsAreNotItems) {
    DisplayList l;
    l.node(rect(10, 10, 8, 8)); // before any slot: no rank
    l.slot();
    l.node({0x40000000u, xy(0, 0), xy(10, 10)}); // a line
    l.node(rect(10, 10, 0, 8));
    l.node(rect(50, 50, 8, 8));
    l.walk();
    const auto v = ui_prepass_view();
    EXPECT_EQ(v.rejected.opcode, 1u);
    EXPECT_EQ(v.rejected.degenerate, 1u);
    ASSERT_EQ(v.count, 1);
    EXPECT_EQ(v.items[0].x, 50);
    EXPECT_EQ(v.top_rank, 0);
}

TEST_F(UiPrepass, OnlyTheTopRankIsKept) {
    DisplayList l;
    l.slot().node(rect(10, 200, 8, 8)).slot().slot().node(rect(100, 20, 8, 8)).node(rect(150, 20, 8, 8));
    l.walk();
    const auto v = ui_prepass_view();
    EXPECT_EQ(v.top_rank, 2);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(v.rejected.rank, 1u);
    ASSERT_EQ(v.dropped_count, 1);
    EXPECT_EQ(v.dropped[0].x, 10);
    EXPECT_EQ(v.dropped[0].rank, 0);
}

// Glyphs of one font (same texture page and CLUT) on one line: 10 pixels apart they read as
// one word, 30 pixels apart as separate labels.
TEST_F(UiPrepass, GlyphsJoinOneGroupOnlyWhenClose) {
    struct Case {
        int gap;
        bool same_group;
    } cases[] = {{10, true}, {24, true}, {25, false}, {30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        DisplayList l;
        l.slot().node(glyph(40, 20, 0x7FC0)).node(glyph(48 + c.gap, 20, 0x7FC0));
        l.walk();
        const auto v = ui_prepass_view();
        ASSERT_EQ(v.count, 2);
        EXPECT_EQ(v.items[0].family, v.items[1].family);
        EXPECT_EQ(v.items[0].group == v.items[1].group, c.same_group);
    }
}

TEST_F(UiPrepass, GroupsAnchorByTheThirdTheirCentreLiesIn) {
    DisplayList l;
    l.slot().node(rect(4, 10, 30, 8)).node(rect(150, 10, 20, 8)).node(rect(280, 220, 36, 8));
    l.walk();
    const auto v = ui_prepass_view();
    ASSERT_EQ(v.count, 3);
    EXPECT_EQ(item_at(4, 10)->anchor_x, 0);
    EXPECT_EQ(item_at(150, 10)->anchor_x, 160);
    EXPECT_EQ(item_at(280, 220)->anchor_x, 320);
    // Bands: a group in the upper half hangs from its top, one in the lower half from its bottom.
    EXPECT_EQ(item_at(4, 10)->band_y, 10);
    EXPECT_EQ(item_at(280, 220)->band_y, 228);
    // What GP0 execution finds for the right-hand item.
    const WsUiPrepassItem* found = psx::ws::ui_prepass_find(psx_gpu_packet_key(l.node_address(3) + 4));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->anchor_x, 320);
    EXPECT_EQ(found->anchor_y, 228);
    EXPECT_EQ(found->word_count, 3u);
}

TEST_F(UiPrepass, RotatedQuadInsideTheHudItOverlapsIsAnEnclosedPart) {
    // Two gauge halves 10..40 and 40..70 across y 10..30; a needle quad turned inside them,
    // and one sticking out past the gauge's right edge.
    DisplayList l;
    l.slot().node(rect(10, 10, 30, 20)).node(rect(40, 10, 30, 20));
    l.node(quad(30, 12, 50, 14, 28, 26, 48, 28));
    l.node(quad(60, 12, 80, 14, 58, 26, 78, 28));
    l.walk();
    const auto v = ui_prepass_view();
    EXPECT_EQ(v.enclosed_parts, 1u);
    EXPECT_EQ(v.rejected.not_axis, 2u);
    EXPECT_EQ(v.count, 3);
    const auto* needle = item_at(28, 12);
    ASSERT_NE(needle, nullptr);
    EXPECT_TRUE(needle->not_axis);
    EXPECT_EQ(item_at(58, 12), nullptr);
}

TEST_F(UiPrepass, FlatPanelBehindTheHudOnTheRankBelowIsKept) {
    DisplayList l;
    l.slot().node(rect(200, 4, 100, 30)); // backing panel, rank 0
    l.node(rect(10, 120, 8, 8));          // unrelated, rank 0
    l.slot().node(glyph(220, 10, 0x7FC0)); // HUD text, rank 1
    l.walk();
    const auto v = ui_prepass_view();
    EXPECT_EQ(v.backing_panels, 1u);
    EXPECT_EQ(v.count, 2);
    EXPECT_NE(item_at(200, 4), nullptr);
    EXPECT_EQ(item_at(10, 120), nullptr);
}

// Short strips stacked under the HUD join one after another, whatever their list order;
// one 12 pixels further down does not.
TEST_F(UiPrepass, BackingStripsJoinThroughEachOther) {
    DisplayList l;
    l.slot().node(rect(40, 30, 40, 8)).node(rect(40, 20, 40, 8)).node(rect(40, 50, 40, 8));
    l.slot().node(glyph(50, 10, 0x7FC0));
    l.walk();
    const auto v = ui_prepass_view();
    EXPECT_EQ(v.backing_panels, 2u);
    EXPECT_NE(item_at(40, 30), nullptr);
    EXPECT_NE(item_at(40, 20), nullptr);
    EXPECT_EQ(item_at(40, 50), nullptr);
}

TEST_F(UiPrepass, ThirtyThreeItemsWithoutGteGameModeAreDense) {
    DisplayList l;
    l.slot();
    for (int i = 0; i < 33; ++i) l.node(rect(4 + (i % 11) * 28, 10 + (i / 11) * 70, 6, 6));
    l.walk();
    auto v = ui_prepass_view();
    ASSERT_EQ(v.count, 33);
    EXPECT_TRUE(v.dense);
    for (int i = 0; i < v.count; ++i) {
        EXPECT_EQ(v.items[i].anchor_x, 160) << i;
        EXPECT_EQ(v.items[i].group, i);
    }
    gpu_ws_set_gte_game_mode(1);
    l.walk();
    v = ui_prepass_view();
    EXPECT_FALSE(v.dense);
    // Each row of same-sized squares 22 apart is now one group.
    EXPECT_EQ(item_at(32, 10)->group, item_at(4, 10)->group);
    EXPECT_NE(item_at(4, 80)->group, item_at(4, 10)->group);
}

struct Stale {
    const char* name;
    int reason; // 2 unknown node, 3 header, 4 word count, 5 content
};

TEST_F(UiPrepass, ANodeChangedAfterTheWalkEmptiesTheResult) {
    for (const Stale c : {Stale{"unknown node", 2}, Stale{"header", 3}, Stale{"word count", 4}, Stale{"one word", 5}}) {
        SCOPED_TRACE(c.name);
        psx::ws::ui_prepass_reset();
        DisplayList l;
        l.slot().node(rect(10, 10, 8, 8)).slot();
        l.walk();
        ASSERT_EQ(psx::ws::ui_prepass_count(), 1);
        const uint32_t node = l.node_address(1);
        const uint32_t key = psx_gpu_packet_key(node);
        // The untouched nodes pass.
        gpu_ws_validate_linked_list_header(l.node_address(0), psx_read_word(l.node_address(0)));
        gpu_ws_validate_linked_list_node(l.node_address(0), 0);
        ASSERT_EQ(psx::ws::ui_prepass_count(), 1);
        switch (c.reason) {
            case 2: gpu_ws_validate_linked_list_node(0x80030000u, 0); break;
            case 3: gpu_ws_validate_linked_list_header(node, psx_read_word(node) ^ 4u); break;
            case 4: gpu_ws_validate_linked_list_node(node, 4); break;
            default:
                psx_write_word(node + 8, xy(11, 10));
                gpu_ws_validate_linked_list_node(node, 3);
                break;
        }
        const auto v = ui_prepass_view();
        EXPECT_EQ(v.stale_why[c.reason - 1], 1u);
        EXPECT_EQ(v.rejected.stale, 1u);
        EXPECT_EQ(v.stale_address, c.reason == 2 ? psx_gpu_packet_key(0x80030000u) : key);
        EXPECT_EQ(v.count, 0);
        EXPECT_EQ(v.top_rank, kNoRank);
        EXPECT_EQ(psx::ws::ui_prepass_count(), 0);
        EXPECT_EQ(psx::ws::ui_prepass_find(psx_gpu_packet_key(node + 4)), nullptr);
    }
}

// The GPU draws the background arena's marked packets with 16-bit x: x = -1100 stays -1100
// there; read as 11 bits, as everywhere else, it is 948.
TEST_F(UiPrepass, ArenaPacketsKeepSixteenBitX) {
    constexpr uint32_t kArena = 0x80030000u;
    struct Case {
        const char* name;
        bool arena;
        uint32_t node;
        bool marked;
        int32_t x;
    } cases[] = {
        {"an arena record", true, kArena + 64, true, -1100},
        {"no arena", false, kArena + 64, true, 948},
        {"not on a record slot", true, kArena + 72, true, 948},
        {"no marker", true, kArena + 64, false, 948},
        {"outside the arena", true, 0x80028000u, true, 948},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpu_ws_bg2d_set_host_arena(c.arena ? kArena : 0, c.arena ? 0x1000 : 0);
        // An ordering-table slot, then one node holding the rectangle; a record carries
        // its marker in its last word.
        psx_write_word(0x80020000u, c.node & 0xFFFFFFu);
        psx_write_word(c.node, 3u << 24 | 0xFFFFFFu);
        psx_write_word(c.node + 4, 0x60000000u);
        psx_write_word(c.node + 8, 0x0064FBB4u); // y 100, x -1100 as 16 bits
        psx_write_word(c.node + 12, wh(16, 8));
        psx_write_word(c.node + 28, c.marked ? 0x58364247u : 0u);
        gpu_ws_prepass_linked_list(0x80020000u);
        const auto v = ui_prepass_view();
        ASSERT_EQ(v.count, 1);
        EXPECT_EQ(v.items[0].x, c.x);
        psx_write_word(c.node + 28, 0);
    }
}

TEST_F(UiPrepass, ListsBeyondTheNodeTableAreDiscarded) {
    DisplayList l;
    l.slot().node(rect(10, 10, 8, 8));
    for (int i = 0; i < psx::ws::kUiPrepassNodes - 2; ++i) l.slot();
    l.walk();
    auto v = ui_prepass_view();
    EXPECT_EQ(v.node_count, psx::ws::kUiPrepassNodes);
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(v.rejected.capacity, 0u);
    l.slot();
    l.walk();
    v = ui_prepass_view();
    EXPECT_EQ(v.rejected.capacity, 1u);
    EXPECT_EQ(v.count, 0);
    EXPECT_EQ(v.node_count, 0);
}

// 1,030 full nodes hold 262,650 words: more than the loop bound counts, but only nodes count.
TEST_F(UiPrepass, AListOfFullNodesIsNotTakenForALoop) {
    constexpr uint32_t kBase = 0x80020000u;
    constexpr int kNodes = 1030;
    psx_write_word(kBase, (kBase + 4) & 0xFFFFFFu); // the ordering-table slot
    for (int i = 0; i < kNodes; ++i) {
        const uint32_t node = kBase + 4 + static_cast<uint32_t>(i) * 256u * 4u;
        const uint32_t next = i + 1 < kNodes ? (node + 1024u) & 0xFFFFFFu : 0xFFFFFFu;
        psx_write_word(node, 255u << 24 | next);
        const auto r = rect(i % 300, 100, 8, 8);
        for (uint32_t k = 0; k < 3; ++k) psx_write_word(node + 4 + 4 * k, r[k]);
        for (uint32_t k = 3; k < 255; ++k) psx_write_word(node + 4 + 4 * k, 0); // GP0 no-ops
    }
    gpu_ws_prepass_linked_list(kBase);
    const auto v = ui_prepass_view();
    EXPECT_EQ(v.rejected.capacity, 0u);
    EXPECT_EQ(v.node_count, kNodes + 1);
    EXPECT_EQ(v.count, kNodes);
}

// Validation compares a node's words with the copy the walk kept (a list's first 65,536
// words) and hashes the rest: 300 full nodes hold 76,500 words, so a rewritten word must be
// caught by either means, and the untouched list must pass both.
TEST_F(UiPrepass, ARewrittenWordIsStaleInAnyPartOfALongList) {
    constexpr uint32_t kBase = 0x80020000u;
    constexpr int kNodes = 300;
    auto node_at = [](int i) { return kBase + static_cast<uint32_t>(i) * 256u * 4u; };
    for (const int changed : {0, 150, kNodes - 1}) {
        SCOPED_TRACE(changed);
        psx::ws::ui_prepass_reset();
        for (int i = 0; i < kNodes; ++i) {
            const uint32_t next = i + 1 < kNodes ? node_at(i + 1) & 0xFFFFFFu : 0xFFFFFFu;
            psx_write_word(node_at(i), 255u << 24 | next);
            const auto r = rect(i % 300, 100, 8, 8);
            for (uint32_t k = 0; k < 3; ++k) psx_write_word(node_at(i) + 4 + 4 * k, r[k]);
            for (uint32_t k = 3; k < 255; ++k) psx_write_word(node_at(i) + 4 + 4 * k, 0);
        }
        psx_write_word(kBase - 4, kBase & 0xFFFFFFu); // the ordering-table slot
        gpu_ws_prepass_linked_list(kBase - 4);
        ASSERT_EQ(ui_prepass_view().count, kNodes);
        gpu_ws_validate_linked_list_header(kBase - 4, psx_read_word(kBase - 4));
        gpu_ws_validate_linked_list_node(kBase - 4, 0);
        for (int i = 0; i < kNodes; ++i) {
            gpu_ws_validate_linked_list_header(node_at(i), psx_read_word(node_at(i)));
            gpu_ws_validate_linked_list_node(node_at(i), 255);
        }
        ASSERT_EQ(psx::ws::ui_prepass_count(), kNodes);
        ASSERT_EQ(ui_prepass_view().rejected.stale, 0u);
        psx_write_word(node_at(changed) + 4 + 4 * 200, 1);
        gpu_ws_validate_linked_list_node(node_at(changed), 255);
        const auto v = ui_prepass_view();
        EXPECT_EQ(v.stale_why[4], 1u);
        EXPECT_EQ(v.stale_address, psx_gpu_packet_key(node_at(changed)));
        EXPECT_EQ(v.count, 0);
    }
}

TEST_F(UiPrepass, ALoopingListEndsWithACapacityRejection) {
    const uint32_t a = 0x80020000u;
    psx_write_word(a, 0x00000000u | (a & 0xFFFFFFu)); // an empty node pointing at itself
    gpu_ws_prepass_linked_list(a);
    const auto v = ui_prepass_view();
    EXPECT_EQ(v.rejected.capacity, 1u);
    EXPECT_EQ(v.node_count, 0);
}

TEST_F(UiPrepass, CommandsThatOverrunTheirNodeOrHaveNoCountEndTheNode) {
    DisplayList l;
    l.slot();
    l.node({0x60000000u, xy(10, 10)}); // a three-word rectangle cut to two
    l.node_of({{0x48000000u, xy(0, 0), xy(5, 5), 0x55555555u}, rect(100, 10, 8, 8)}); // polyline first
    l.node_of({rect(200, 10, 8, 8), {0xA0000000u, 0, wh(2, 1), 0}, rect(250, 10, 8, 8)}); // upload ends it
    l.walk();
    const auto v = ui_prepass_view();
    ASSERT_EQ(v.count, 1);
    EXPECT_EQ(v.items[0].x, 200);
}

TEST_F(UiPrepass, SwitchingTheSquashAdvancesTheGeneration) {
    DisplayList l;
    l.slot().node(rect(10, 10, 8, 8));
    l.walk();
    const uint32_t g = ui_prepass_view().generation;
    gpu_ws_set_auto_ui_squash(1);
    EXPECT_EQ(ui_prepass_view().generation, g + 1);
    EXPECT_EQ(psx::ws::ui_prepass_count(), 0);
}

// ws_ui_anchor_for_bounds: 6x + 3w against 2W = 640 and 4W = 1280.
TEST(UiGroupAssign, AnchorForBoundsByThirds) {
    struct Case {
        int32_t x, w, anchor;
    } cases[] = {{0, 10, 0}, {106, 1, 0}, {106, 2, 160}, {150, 20, 160}, {210, 6, 160}, {210, 7, 320}, {300, 20, 320}};
    for (const Case& c : cases) EXPECT_EQ(ws_ui_anchor_for_bounds(c.x, c.w, 320), c.anchor) << c.x << "," << c.w;
}

TEST(UiGroupAssign, JoinsByOverlapFamilyOrListNeighbour) {
    // 0 and 1 overlap across a 4-pixel vertical gap; 2 and 3 share a family 20 apart; 4 and 5
    // are list neighbours 20 apart and 4 pixels apart vertically; 6 and 7 are neither.
    WsUiGroupItem items[] = {
        {1, 10, 20, 10, 8, 0, 0},  {2, 15, 20, 22, 8, 0, 0},  {3, 100, 8, 100, 8, 0, 0},
        {3, 130, 8, 150, 8, 0, 0}, {3, 128, 8, 100, 8, 0, 0}, {5, 156, 8, 112, 8, 0, 0},
        {6, 250, 8, 50, 8, 0, 0},  {7, 283, 8, 50, 8, 0, 0},
    };
    ws_ui_group_assign(items, 8, 320, 0, 0);
    EXPECT_EQ(items[1].group, 0);
    EXPECT_EQ(items[3].group, 2);
    EXPECT_EQ(items[4].group, 2); // family 3 again, 20 to the right of item 2
    EXPECT_EQ(items[5].group, 2); // the list neighbour of item 4
    EXPECT_EQ(items[6].group, 6);
    EXPECT_EQ(items[7].group, 7);
    // Group 0 spans 10..35: centre in the left third.
    EXPECT_EQ(items[0].anchor, 0);
    EXPECT_EQ(items[1].anchor, 0);
    // Group 2 spans 100..164: s = 3 x 264 = 792, the middle third.
    EXPECT_EQ(items[2].anchor, 160);
    EXPECT_EQ(items[7].anchor, 320);
}

TEST(UiGroupAssign, InPlaceAnchorsAtTheGroupCentreAndNothingForBadInput) {
    WsUiGroupItem items[] = {{1, 10, 20, 10, 8, 0, 0}, {1, 40, 20, 10, 8, 0, 0}};
    ws_ui_group_assign(items, 2, 320, 0, 1);
    EXPECT_EQ(items[0].anchor, 35);
    EXPECT_EQ(items[1].anchor, 35);
    WsUiGroupItem untouched = {1, 10, 20, 10, 8, -7, -7};
    ws_ui_group_assign(nullptr, 2, 320, 0, 0);
    ws_ui_group_assign(&untouched, 0, 320, 0, 0);
    ws_ui_group_assign(&untouched, 1, 0, 0, 0);
    EXPECT_EQ(untouched.anchor, -7);
    EXPECT_EQ(untouched.group, -7);
}

} // namespace
