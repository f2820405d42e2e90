// Primitive role tags as generated code and plugins make them and the GP0 path finds them:
// lifetimes, open addressing, the acceptance rules of each tag, the content match in
// projection mode, the backdrop classification and the GTE's screen-XY map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "enhance/backdrop.h"
#include "enhance/role_tags.h"
#include "enhance/view_window.h"
#include "enhance/widescreen.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/frontend.h"
#include "modrt/hooks/mod_widescreen.h"
#include "ws_fixture.h"

namespace {

using psx::gpu::g_gpu;

constexpr uint32_t kNode = 0x80010000u;        // node header; the command follows at +4
// Slots are chosen by (key >> 2) & 0xFFF. A key larger by 0x4000 adds 0x1000 to key >> 2, which
// the mask removes, so packets this far apart compete for one slot while their keys stay
// different.
constexpr uint32_t kSameHomeStride = 0x4000u;  // 4096 slots of 4-byte keys
// An opaque textured rectangle of variable size in four words: command and colour, position (32,
// 16), texture coordinates, then height and width. Positions and sizes keep y in the upper half
// and x in the lower.
const std::vector<uint32_t> kRect = {0x64808080u, 0x00100020u, 0x00000000u, 0x00100010u}; // 16 x 16 at u 0
// An opaque flat quad in five words: command and colour, then the corners (0,0), (320,0), (0,240)
// and (320,240), which cover a 320 x 240 screen.
const std::vector<uint32_t> kFlatQuad = {0x28000040u, 0, 0x00000140u, 0x00F00000u, 0x00F00140u};

// The tests follow one path: place() puts a packet in guest RAM, a tag call records it, drawing()
// makes the GPU state look as if that packet were executing, and a lookup answers from this state
// and the frame count. Tag and draw are separate steps so that a test can change the words or the
// frame between them.
class RoleTags : public ws_test::WsMachine {
  protected:
    void SetUp() override {
        WsMachine::SetUp();
        // The frame count is a global that the rest of the program shares. It is saved before
        // being overwritten; the tests then measure tag ages from frame 500.
        saved_frame_ = s_frame_count;
        s_frame_count = 500;
    }
    void TearDown() override {
        // Without this, a later test would start with a packet address still set and could match a
        // tag made at the same node.
        g_gpu.gp0_cmd_source_addr = psx::gpu::kNoSource;
        s_frame_count = saved_frame_;
        WsMachine::TearDown();
    }
    // The third argument is the guest address of the sprite anchor. It is 0 here, so
    // psx_ws_sprite_tag would record nothing in this configuration.
    static void native_wide() { gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE); }
    // The command's words in guest RAM after the node header at `node`.
    static void place(uint32_t node, const std::vector<uint32_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) psx_write_word(node + 4 + 4 * static_cast<uint32_t>(i), words[i]);
    }
    // The GPU executing the command at node + 4 with the given words.
    static void drawing(uint32_t node, const std::vector<uint32_t>& words) {
        // The source address is that of the command, one word past the node, whereas the tag calls
        // receive the node itself. Mixing the two would give a different key.
        g_gpu.gp0_cmd_source_addr = node + 4;
        for (size_t i = 0; i < words.size(); ++i) g_gpu.gp0_cmd_buf[i] = words[i];
        // Words from a longer earlier command stay in the buffer; this count is what ends the
        // current one. An empty list makes a command of no words.
        g_gpu.gp0_words_collected = static_cast<uint32_t>(words.size());
    }
    // Reads the table directly and ignores age and content, so it tells whether a tag was stored,
    // not whether it would be applied. It tries eight slots from the home slot and wraps within
    // 256: a home of 0xFE is followed by 0xFF and then 0x00.
    static const WsRepeatTag* rect_entry(const WsRepeatTag* table, uint32_t node) {
        const uint32_t key = psx_gpu_packet_key(node + 4);
        for (int i = 0; i < 8; ++i) {
            const WsRepeatTag& e = table[(((key >> 2) & 0xFFu) + i) & 0xFFu];
            if (e.valid && e.key == key) return &e;
        }
        return nullptr;
    }
    // The same probe over a table of 4096 slots, hence the wider mask.
    static const WsRadialTag* radial_entry(uint32_t node) {
        const uint32_t key = psx_gpu_packet_key(node + 4);
        for (int i = 0; i < 8; ++i) {
            const WsRadialTag& e = ws_radial_screen_mask_tags[(((key >> 2) & 0xFFFu) + i) & 0xFFFu];
            if (e.valid && e.key == key) return &e;
        }
        return nullptr;
    }
    // Uses the real lookup, so the word count, the GPU's current state and the tag's age can all
    // matter. The tests expect 1 for a tag that is found and 0 for none.
    static int anchor_lookup(const WsAnchorTag* table, uint32_t node, size_t words) {
        return ws_hud_anchor_lookup_result_ex(table, psx_gpu_packet_key(node + 4), static_cast<uint32_t>(words),
                                              static_cast<uint32_t>(s_frame_count), nullptr, nullptr);
    }
    uint64_t saved_frame_ = 0;
};

TEST_F(RoleTags, ContentHashOfNoWordOneZeroWordAndARectangle) {
    // FNV-1a worked with Python's integers from the start value 0x14650FB0739D0383.
    EXPECT_EQ(ws_prepass_packet_guard(nullptr, 0), 0x44BD2BD473CCF799ull);
    const uint32_t zero = 0;
    EXPECT_EQ(ws_prepass_packet_guard(&zero, 1), 0x746534C4C59997F6ull);
    EXPECT_EQ(ws_prepass_packet_guard(kRect.data(), 4), 0x01768F6031190A81ull);
}

// Each kind of tag, made in frame n, is found by its lookup in n, n + 1 and n + 2 only.
TEST_F(RoleTags, ATagLivesForItsFrameAndTheTwoAfter) {
    struct Kind {
        const char* name;
        // configure runs after the common projection setup and can replace it: the last three
        // kinds are tagged in native-wide mode, the first two keep projection.
        std::function<void()> configure, tag;
        std::vector<uint32_t> words;
        std::function<bool()> found;
    };
    const Kind kinds[] = {
        {"screen prim", [] {}, [] { gpu_ws_tag_screen_prim(kNode, 7); }, kRect,
         [] { return psx_ws_prim_is_tagged() == 1; }},
        {"world primitive", [] {}, [] { gpu_ws_tag_world_primitive(kNode, 1); }, kRect,
         [] { return ws_tagged_world_primitive() == 1; }},
        {"background", native_wide, [] { gpu_ws_tag_background_prim(kNode, 0); }, kRect,
         [] { return psx_ws_prim_in_backdrop(0) == 1; }},
        {"repeat rect", native_wide, [] { gpu_ws_tag_repeat_rect(kNode, 32); }, kRect,
         [] {
             return ws_repeat_rect_tag_lookup(ws_repeat_rect_tags, psx_gpu_packet_key(kNode + 4), 4,
                                              static_cast<uint32_t>(s_frame_count)) == 32;
         }},
        {"HUD prim", native_wide, [] { gpu_ws_tag_hud_prim(kNode, -1); }, kRect,
         [] { return ws_explicit_hud_anchor_ex(nullptr, nullptr) == 1; }},
    };
    for (const Kind& k : kinds) {
        psx::ws::reset_for_tests();
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
        k.configure();
        // Set back for each kind, because the loop over ages leaves the count at 503 and the tag
        // must be made in frame 500.
        s_frame_count = 500;
        place(kNode, k.words);
        k.tag();
        drawing(kNode, k.words);
        for (int age = 0; age <= 3; ++age) {
            // Nothing but the frame moves here. The packet, the tag and the GPU state stay as they
            // were, so a change in the answer comes from age alone: found at 500, 501 and 502,
            // gone at 503.
            s_frame_count = 500 + age;
            EXPECT_EQ(k.found(), age < 3) << k.name << " " << age << " frames after tagging";
        }
    }
}

// Nine packets whose keys share one home slot, tagged as screen prims (8 probes).
TEST_F(RoleTags, TheNinthKeyOfAHomeSlotReplacesTheLastOldProbeElseTheHome) {
    // This table is keyed by the node address itself, not by node + 4 as in rect_entry and
    // radial_entry.
    const uint32_t home = (psx_gpu_packet_key(kNode) >> 2) & 0xFFFu;
    const struct {
        const char* name;
        int old_probes; // probes 0..old_probes-1 written 3 frames before the ninth tag
        // Index of the probe that must end up with the ninth key. With four old probes, 0 to 3, it
        // is the last of them, 3; with none old, the home slot 0 gives way even though its tag is
        // still live.
        int replaced;
    } cases[] = {{"all old", 8, 7}, {"first four old", 4, 3}, {"only the home old", 1, 0}, {"none old", 0, 0}};
    for (const auto& c : cases) {
        psx::ws::reset_for_tests();
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
        for (uint32_t i = 0; i < 9; ++i) place(kNode + i * kSameHomeStride, kRect);
        for (int i = 0; i < 8; ++i) {
            // At frame 503 a tag from frame 500 is three frames old and has expired, while one
            // from 501 is two frames old and still counts.
            s_frame_count = i < c.old_probes ? 500 : 501;
            // The anchor value equals the packet's index, so the check below can tell from the
            // slot who owns it.
            gpu_ws_tag_screen_prim(kNode + static_cast<uint32_t>(i) * kSameHomeStride, i);
        }
        s_frame_count = 503;
        gpu_ws_tag_screen_prim(kNode + 8 * kSameHomeStride, 8);
        for (int i = 0; i < 8; ++i) {
            const WsTag& e = ws_tags[(home + static_cast<uint32_t>(i)) & 0xFFFu];
            // Just one slot may change hands; the other seven must keep both their key and their
            // anchor.
            const int owner = i == c.replaced ? 8 : i;
            EXPECT_EQ(e.key, psx_gpu_packet_key(kNode + static_cast<uint32_t>(owner) * kSameHomeStride))
                << c.name << ", probe " << i;
            EXPECT_EQ(e.anchor_x, owner) << c.name << ", probe " << i;
        }
    }
}

// Each case spoils one property of an otherwise good rectangle, and the closing part shows that
// the good one is stored. Without that, a call that never stored anything would pass too.
TEST_F(RoleTags, TagsOfBadPacketsAreIgnored) {
    native_wide();
    std::vector<uint32_t> wide_rect = kRect;
    wide_rect[3] = 0x0010012Cu; // 300 wide
    std::vector<uint32_t> past_the_page = kRect;
    past_the_page[2] = 0x000000F8u; // u 248 + 16 > 256
    const struct {
        const char* name;
        uint32_t node;
        std::vector<uint32_t> words;
        int count;
    } cases[] = {
        {"count 0", kNode, kRect, 0},
        {"count 4097", kNode, kRect, 4097},
        {"300 wide", kNode, wide_rect, 16},
        {"past the texture page", kNode, past_the_page, 16},
        {"unaligned node", kNode + 2, kRect, 16},
        {"node at the top of the address space", 0xFFFFFFFCu, kRect, 16},
        {"not a drawing command", kNode, {0x02000000u, 0, 0x00100010u}, 16},
        {"a polygon, not a rectangle", kNode, kFlatQuad, 16},
        {"beyond RAM", 0x80200000u, kRect, 16},
    };
    for (const auto& c : cases) {
        psx::ws::reset_for_tests();
        gpu_ws_set_full_2d(1);
        native_wide();
        // Addresses outside RAM are not written. For the unaligned node the words go to the
        // aligned address below it, so a well-formed packet is there and the address is the sole
        // reason to refuse.
        if (c.node >= 0x80000000u && c.node < 0x801FFFF0u) place(c.node & ~3u, c.words);
        gpu_ws_tag_repeat_rect(c.node, c.count);
        // Searches under the aligned address, so a tag call that rounded the node down instead of
        // refusing it would be noticed.
        EXPECT_EQ(rect_entry(ws_repeat_rect_tags, c.node & ~3u), nullptr) << c.name;
    }
    psx::ws::reset_for_tests();
    gpu_ws_set_full_2d(1);
    native_wide();
    place(kNode, kRect);
    // 4096 is the largest count accepted, next to the 4097 refused above, and it is stored
    // unchanged.
    gpu_ws_tag_repeat_rect(kNode, 4096);
    ASSERT_NE(rect_entry(ws_repeat_rect_tags, kNode), nullptr) << "the well-formed rectangle";
    EXPECT_EQ(rect_entry(ws_repeat_rect_tags, kNode)->value, 4096u);
}

// Both ends of the range are included. NaN needs its own case because it compares false with each
// limit, so a test written as "below 1 or above 64" would let it through.
TEST_F(RoleTags, RadialMasksNeedAFiniteRadiusFromOneToSixtyFour) {
    native_wide();
    place(kNode, kFlatQuad);
    const struct {
        float radius;
        bool kept;
    } cases[] = {{0.5f, false},
                 {65.0f, false},
                 {std::numeric_limits<float>::quiet_NaN(), false},
                 {std::numeric_limits<float>::infinity(), false},
                 {1.0f, true},
                 {64.0f, true}};
    for (const auto& c : cases) {
        // An entry kept by one case would otherwise still be found in the next and be taken for
        // its result.
        std::memset(ws_radial_screen_mask_tags, 0, sizeof ws_radial_screen_mask_tags);
        gpu_ws_tag_radial_screen_mask_quad(kNode, 0, c.radius);
        const WsRadialTag* e = radial_entry(kNode);
        ASSERT_EQ(e != nullptr, c.kept) << c.radius;
        if (e) {
            EXPECT_EQ(e->scale, c.radius);
            EXPECT_EQ(e->word_count, 5u);
            // The fingerprint is the hash of the packet's five words as they stood in RAM at
            // tagging time; a later lookup can compare it with the words being drawn.
            EXPECT_EQ(e->fingerprint, ws_prepass_packet_guard(kFlatQuad.data(), 5));
        }
    }
}

TEST_F(RoleTags, EachTagTakesOnlyItsOwnKindOfCommandAndOnlyWhenWidening) {
    // A gouraud quad has a colour for each corner, so colours and positions alternate and the
    // command takes eight words instead of five.
    const std::vector<uint32_t> gouraud_quad = {0x38000040u, 0, 0x00000040u, 0x00000140u, 0x00000040u,
                                                0x00F00000u, 0x00000040u, 0x00F00140u};
    // The flat quad with the semi-transparency bit, 0x02 of the command byte, set: 0x28 becomes
    // 0x2A.
    const std::vector<uint32_t> semi_quad = {0x2A000040u, 0, 0x00000140u, 0x00F00000u, 0x00F00140u};
    const struct {
        const char* name;
        std::vector<uint32_t> words;
        std::function<void()> tag;
        std::function<bool()> stored;
    } cases[] = {
        {"screen mask: flat quad", kFlatQuad, [] { gpu_ws_tag_screen_mask_quad(kNode, 0); },
         [] { return anchor_lookup(ws_screen_mask_tags, kNode, 5) == 1; }},
        {"screen mask: a rectangle", kRect, [] { gpu_ws_tag_screen_mask_quad(kNode, 0); },
         [] { return anchor_lookup(ws_screen_mask_tags, kNode, 4) != 0; }},
        {"radial: gouraud quad", gouraud_quad, [] { gpu_ws_tag_radial_screen_mask_quad(kNode, 0, 8.0f); },
         [] { return radial_entry(kNode) != nullptr; }},
        {"background: semi-transparent polygon", semi_quad, [] { gpu_ws_tag_background_prim(kNode, 0); },
         [] { return anchor_lookup(ws_background_tags, kNode, 5) != 0; }},
        {"background: opaque polygon", kFlatQuad, [] { gpu_ws_tag_background_prim(kNode, 0); },
         [] { return anchor_lookup(ws_background_tags, kNode, 5) == 1; }},
        {"reveal clear: rectangle", kRect, [] { gpu_ws_tag_black_reveal_rect(kNode, 0); },
         [] { return anchor_lookup(ws_reveal_clear_tags, kNode, 4) == 1; }},
        {"reveal clear: polygon", kFlatQuad, [] { gpu_ws_tag_black_reveal_rect(kNode, 0); },
         [] { return anchor_lookup(ws_reveal_clear_tags, kNode, 5) != 0; }},
        {"feedback: rectangle", kRect, [] { gpu_ws_tag_feedback_rect(kNode, 0); },
         [] { return rect_entry(ws_feedback_rect_tags, kNode) != nullptr; }},
    };
    // Matched to the cases by position, so a case added or moved above needs the same change here.
    const bool expected[] = {true, false, true, false, true, true, false, true};
    for (int mode : {GPU_WS_MODE_NATIVE_WIDE, GPU_WS_MODE_PROJECTION}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            psx::ws::reset_for_tests();
            gpu_ws_set_full_2d(1);
            gpu_ws_configure(16, 9, 0, 0, mode);
            place(kNode, cases[i].words);
            drawing(kNode, cases[i].words);
            // The packet must already be in RAM, since the tag call inspects its command to decide
            // whether to accept it.
            cases[i].tag();
            // These tables exist only for the native-wide picture.
            EXPECT_EQ(cases[i].stored(), expected[i] && mode == GPU_WS_MODE_NATIVE_WIDE)
                << cases[i].name << ", mode " << mode;
        }
    }
}

TEST_F(RoleTags, TiledStripsAndStretchedPrimsCheckTheirSpans) {
    place(kNode, kRect);
    auto entry = [] {
        // Looking at the home slot is enough, because the table is cleared before each tag and
        // nothing else can hold that slot.
        const uint32_t key = psx_gpu_packet_key(kNode);
        const WsTag& e = ws_tags[(key >> 2) & 0xFFFu];
        return e.key == key ? &e : nullptr;
    };
    // The accepted pairs have a tile width of 1 to 256 and a length from one tile up to 4096. 16 /
    // 16 is one whole tile and is kept; 8 / 16 is shorter than its tile and is refused.
    const struct {
        int length, tile;
        bool kept;
    } strips[] = {{64, 16, true}, {4096, 256, true}, {16, 16, true}, {8, 16, false},
                  {4097, 16, false}, {64, 0, false}, {512, 257, false}};
    for (const auto& c : strips) {
        std::memset(ws_tags, 0, sizeof ws_tags);
        gpu_ws_tag_tiled_strip(kNode, 3, c.length, c.tile);
        ASSERT_EQ(entry() != nullptr, c.kept) << c.length << " / " << c.tile;
        if (c.kept) {
            EXPECT_EQ(entry()->repeat_period, c.length);
            EXPECT_EQ(entry()->tile_width, c.tile);
            EXPECT_EQ(entry()->fingerprint_present, 1);
        }
    }
    // Cleared so that the refused call below is judged on an empty slot and not on the last strip.
    std::memset(ws_tags, 0, sizeof ws_tags);
    gpu_ws_tag_stretched_prim(kNode, 10, 10, 2, 9);
    EXPECT_EQ(entry(), nullptr) << "from = to";
    // Maps the span 10 to 30 onto 2 to 9. The anchor takes the target's start, 2, as well.
    gpu_ws_tag_stretched_prim(kNode, 10, 30, 2, 9);
    ASSERT_NE(entry(), nullptr);
    EXPECT_EQ(entry()->anchor_x, 2);
    EXPECT_EQ(entry()->span_start, 10);
    EXPECT_EQ(entry()->span_end, 30);
    EXPECT_EQ(entry()->target_start, 2);
    EXPECT_EQ(entry()->target_end, 9);
}

TEST_F(RoleTags, HudRolesStoreTheirSideAndStartAfreshInANewFrame) {
    const uint32_t key = psx_gpu_packet_key(kNode);
    // A reference into the table, so each later use of e shows the slot's present content, not a
    // copy from this moment.
    const WsPrimitiveRole& e = ws_primitive_roles[(key >> 2) & 0xFFFu];
    // Positive values are stored as 1 and negative ones as -1, which reads as 255 in an unsigned
    // byte: -7 gives 255 and 9 gives 1.
    const struct {
        int hud;
        uint8_t stored;
    } cases[] = {{-1, 255}, {-7, 255}, {0, 0}, {1, 1}, {9, 1}};
    for (const auto& c : cases) {
        gpu_ws_tag_hud_primitive(kNode, c.hud);
        EXPECT_EQ(static_cast<uint8_t>(e.hud_side), c.stored) << c.hud;
    }
    gpu_ws_tag_world_primitive(kNode, 1);
    gpu_ws_tag_hud_primitive(kNode, 1);
    EXPECT_EQ(e.world, 1) << "kept within the frame";
    // The first role given to a packet in a new frame wipes what the previous frame left, so a
    // reused packet does not inherit an old role. Roles given within one frame add up. The steps
    // below check this from both sides.
    ++s_frame_count;
    gpu_ws_tag_hud_primitive(kNode, 1);
    EXPECT_EQ(e.world, 0) << "cleared in the next frame";
    gpu_ws_tag_world_primitive(kNode, 1);
    EXPECT_EQ(e.hud_side, 1) << "same frame";
    ++s_frame_count;
    gpu_ws_tag_world_primitive(kNode, 1);
    EXPECT_EQ(e.hud_side, 0);
    // A real copy, unlike e, so it keeps the values from before the call with key 0.
    const WsPrimitiveRole before = e;
    gpu_ws_tag_hud_primitive(0, 1); // key 0: nothing (its home slot is this packet's)
    EXPECT_EQ(e.key, before.key);
    EXPECT_EQ(e.hud_side, before.hud_side);
    EXPECT_EQ(e.world, before.world);
}

// The tag keeps a hash of the words in RAM at tagging time. Drawing other words from the same
// address, here x 36 instead of 32, means the packet was reused, and the tag no longer applies.
TEST_F(RoleTags, AScreenTagStopsCountingInProjectionModeWhenItsWordsChange) {
    place(kNode, kRect);
    gpu_ws_tag_screen_prim(kNode, 0);
    drawing(kNode, kRect);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    std::vector<uint32_t> moved = kRect;
    moved[1] = 0x00100024u;
    drawing(kNode, moved);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0) << "words changed since tagging";
    // A screen tag of an empty command matches an empty command only.
    drawing(kNode, {});
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
    // Outside projection mode screen tags never count.
    drawing(kNode, kRect);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
}

TEST_F(RoleTags, ASpriteTagCountsWhateverTheWords) {
    // The third argument tells the sprite callback where the guest keeps the current anchor x.
    gpu_ws_configure(16, 9, 0x800F0000u, 0, GPU_WS_MODE_PROJECTION);
    psx_write_word(0x800F0000u, 0x0000FFF0u); // anchor x -16
    // Register 4 is the first argument register of a MIPS call; the callback takes the packet's
    // node from it.
    ctx.gpr[4] = kNode;
    psx_ws_sprite_tag(&ctx);
    const uint32_t key = psx_gpu_packet_key(kNode);
    // The low half of the anchor word is read as a signed 16-bit number, so 0xFFF0 becomes -16.
    EXPECT_EQ(ws_tags[(key >> 2) & 0xFFFu].anchor_x, -16);
    drawing(kNode, {0x7C808080u, 0x00200020u, 0x00000000u});
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    // The y position changes from 32 to 64 and the tag still counts, unlike the screen tag of the
    // test above, which is tied to its words.
    drawing(kNode, {0x7C808080u, 0x00400020u, 0x00000000u});
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    // Without an anchor address the callback tags nothing.
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    // A different node, 0x100 further on, lands in a slot the first tag did not use, so a key of 0
    // there means that nothing was written.
    ctx.gpr[4] = kNode + 0x100;
    psx_ws_sprite_tag(&ctx);
    EXPECT_EQ(ws_tags[(psx_gpu_packet_key(kNode + 0x100) >> 2) & 0xFFFu].key, 0u);
}

// A position has to be noted while tracking is on. One noted earlier is not recovered when
// tracking starts, which is why (10, 20) is noted a second time.
TEST_F(RoleTags, GteScreenPositionsAreRecentForEightFrames) {
    EXPECT_EQ(gpu_ws_gte_sxy_recent(10, 20), 0);
    gpu_ws_note_gte_sxy(10, 20);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(10, 20), 0) << "tracking off: never recent";
    gpu_ws_set_gte_sxy_tracking(1);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(10, 20), 0) << "noted while tracking was off";
    gpu_ws_note_gte_sxy(10, 20);
    // Negative coordinates belong to points left of and above the screen; they must be kept apart
    // from positive ones and age in the same way.
    gpu_ws_note_gte_sxy(-300, -100);
    for (int age = 0; age <= 9; ++age) {
        s_frame_count = 500 + age;
        EXPECT_EQ(gpu_ws_gte_sxy_recent(10, 20), age <= 8) << age;
        EXPECT_EQ(gpu_ws_gte_sxy_recent(-300, -100), age <= 8) << age;
    }
    EXPECT_EQ(gpu_ws_gte_sxy_recent(11, 20), 0);
    gpu_ws_set_gte_sxy_tracking(0);
    // Back to the frame of the note, when the position would count as recent, so the 0 comes from
    // tracking being off and not from age.
    s_frame_count = 500;
    EXPECT_EQ(gpu_ws_gte_sxy_recent(10, 20), 0);
}

// The expected values are 0 for no backdrop, 1 for one known by a tag or by the phase, and 2 for
// one recognised by its textured edges. Several cases set competing flags to fix the order: a
// background tag wins over a world tag and the phase note, and a world tag wins over the edges.
TEST_F(RoleTags, BackdropClassFollowsTheSixSteps) {
    // A textured quad of 16 x 16 at the origin, in nine words: the command, then a position and a
    // texture word for each corner.
    const std::vector<uint32_t> textured_quad = {0x2C808080u, 0, 0, 0x00000010u, 0, 0x00100000u, 0, 0x00100010u, 0};
    const struct {
        const char* name;
        bool textured_edges, phase, phase3_noted, world_tag, background_tag, screen_tag;
        std::vector<uint32_t> words;
        int want;
    } cases[] = {
        {"nothing", false, false, false, false, false, false, kRect, 0},
        {"background tag", false, false, true, true, true, false, kRect, 1},
        {"world tag wins over the edges", true, false, false, true, false, false, textured_quad, 0},
        {"textured edge", true, false, false, false, false, false, textured_quad, 2},
        {"edges: not textured", true, false, false, false, false, false, kFlatQuad, 0},
        {"phase: before the note", false, true, false, false, false, false, kRect, 1},
        {"phase: after the note", false, true, true, false, false, false, kRect, 0},
        {"tagged", false, false, false, false, false, true, kRect, 1},
        {"tagged after the note", false, false, true, false, false, true, kRect, 0},
    };
    for (const auto& c : cases) {
        psx::ws::reset_for_tests();
        gpu_ws_set_full_2d(1);
        // The anchor address is set so that the sprite callback used for screen_tag records its
        // tag; with 0 it would do nothing.
        gpu_ws_configure(16, 9, 0x800F0000u, 0, GPU_WS_MODE_NATIVE_WIDE);
        gpu_ws_set_nw_textured_edges(c.textured_edges, 0);
        gpu_ws_set_nw_phase_backdrop(c.phase);
        place(kNode, c.words);
        // The note is given before drawing and turns later answers that rest on the phase or on a
        // screen tag from 1 to 0, as the two "after the note" cases show.
        if (c.phase3_noted) ws_bg_phase_note(0x31);
        if (c.world_tag) gpu_ws_tag_world_primitive(kNode, 1);
        if (c.background_tag) gpu_ws_tag_background_prim(kNode, 0);
        if (c.screen_tag) {
            ctx.gpr[4] = kNode;
            psx_ws_sprite_tag(&ctx);
        }
        drawing(kNode, c.words);
        EXPECT_EQ(psx_ws_prim_in_backdrop(0), c.want) << c.name;
    }
}

// Plugins reach the same tables through the mod interface.
TEST_F(RoleTags, ModInterfaceForwardsToTheTags) {
    native_wide();
    place(kNode, kFlatQuad);
    drawing(kNode, kFlatQuad);
    psx_mod_tag_screen_mask_quad(kNode, 0);
    EXPECT_EQ(anchor_lookup(ws_screen_mask_tags, kNode, 5), 1);
    // A radius of 65 is out of range, so this shows that the range check also applies to calls
    // arriving through the mod interface.
    psx_mod_tag_radial_screen_mask_quad(kNode, 0, 65.0f);
    EXPECT_EQ(radial_entry(kNode), nullptr);
    psx_mod_tag_world_primitive(kNode, 1);
    EXPECT_EQ(ws_tagged_world_primitive(), 1);
    psx_mod_set_gte_sxy_tracking(1);
    // Only the mode changes here; tracking was switched on through the mod interface just before
    // and must survive the new configuration for the note below to count.
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    gpu_ws_note_gte_sxy(3, 4);
    EXPECT_EQ(psx_mod_gte_sxy_recent(3, 4), 1);
    EXPECT_EQ(psx_mod_widescreen_x_margin(), ws_test::kMargin);
}

// The HUD and the background each get two calls, one made with widening off and one with it on, so
// each counts two calls and one rejection. The two draws then add one background hit and one
// mismatch.
TEST_F(RoleTags, StatisticsCountCallsRejectionsAndBackgroundLookups) {
    place(kNode, kRect);
    gpu_ws_configure(4, 3, 0, 0, GPU_WS_MODE_OFF);
    gpu_ws_tag_hud_prim(kNode, 1); // no widening: rejected
    gpu_ws_tag_background_prim(kNode, 0);
    native_wide();
    // The projected variant feeds the same counters as gpu_ws_tag_hud_prim, which is why the HUD
    // total reaches 2.
    gpu_ws_tag_hud_prim_projected(kNode, 1);
    gpu_ws_tag_background_prim(kNode, 0);
    drawing(kNode, kRect);
    EXPECT_EQ(psx_ws_prim_in_backdrop(0), 1);
    // Just the colour in the first word differs. The address still finds the tag, so the lookup
    // counts as a content mismatch.
    std::vector<uint32_t> changed = kRect;
    changed[0] = 0x64000000u;
    drawing(kNode, changed);
    EXPECT_EQ(psx_ws_prim_in_backdrop(0), 0);
    uint64_t hud[6], bg[6];
    gpu_ws_get_tag_stats(hud, bg);
    EXPECT_EQ(hud[0], 2u);
    EXPECT_EQ(hud[1], 1u);
    // The entry packs two values into 64 bits, and the mask keeps the lower one, the frame number.
    EXPECT_EQ(hud[5] & 0xFFFFFFFFu, 500u) << "frame of the last HUD tag";
    EXPECT_EQ(bg[0], 2u);
    EXPECT_EQ(bg[1], 1u);
    EXPECT_EQ(bg[2], 1u) << "hit";
    EXPECT_EQ(bg[4], 1u) << "content differs";
    // Both halves hold a frame number, and both are 500 because all the calls ran in one frame.
    EXPECT_EQ(bg[5], 500u | (500ull << 32));
    // Filled with ones so that a call that wrote nothing would be noticed: each pair would then
    // add up to 2 instead of 0.
    uint64_t a[6] = {1, 1, 1, 1, 1, 1}, b[6] = {1, 1, 1, 1, 1, 1};
    gpu_ws_get_role_stats(a, b);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i] + b[i], 0u);
}

} // namespace
