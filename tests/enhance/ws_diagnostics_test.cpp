// The widescreen diagnostics: the debug record, the two JSON fragments (read back with
// nlohmann-json, and never written past the caller's buffer) and the debug classification
// of backdrop packets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "enhance/backdrop.h"
#include "enhance/ui_prepass.h"
#include "enhance/widescreen.h"
#include "enhance/ws_diagnostics.h"
#include "gpu/gpu_state.h"
#include "gpu/seams/enhance.h"
#include "machine/memory/bus.h"
#include "ws_fixture.h"

namespace {

using nlohmann::json;
using psx::gpu::g_gpu;

// Fills the backdrop ring, the interface prepass or the GP0 command buffer with known input, then
// compares the debug record, the JSON text and the match counts with values worked out by hand.
// The JSON producers are run through bounded, which surrounds them with guard bytes, and
// parse_fragment turns their text into an object. Ring, prepass and debug mode are global, so the
// tests rely on the base fixture's reset to start empty.
class WsDiagnostics : public ws_test::WsMachine {};

// The producers write members without the enclosing braces, so these are added before parsing.
// Malformed text makes json::parse throw, which fails the test.
json parse_fragment(const char* text) { return json::parse(std::string("{") + text + "}"); }

// Calls `produce` with a buffer of `size` bytes followed by guard bytes; fails when a guard
// byte changed or the text is not terminated inside the buffer.
template <typename Produce>
std::string bounded(Produce produce, size_t size, int* total) {
    // The 64 bytes after the allowed size hold 0x7F, so an overrun lands in owned memory and shows
    // as a changed byte.
    std::vector<char> buf(size + 64, '\x7F');
    *total = produce(size ? buf.data() : nullptr, size);
    for (size_t i = size; i < buf.size(); ++i) EXPECT_EQ(buf[i], '\x7F') << "written past " << size << " at " << i;
    // With size 0 the producer was given a null pointer and the buffer holds only guard bytes, so
    // there is no text to return.
    if (!size) return {};
    EXPECT_NE(std::memchr(buf.data(), '\0', size), nullptr);
    return std::string(buf.data());
}

// Entry i gets its own pc (4 apart) and offsets, so a test can tell which entries were kept and in
// what order. The last argument packs two addresses: the high half is reported as base, the low
// half as dl.
void note_backdrops(int n) {
    for (int i = 0; i < n; ++i)
        psx_ws_backdrop_ring_note(0x80012340u + 4u * i, 1, 64, -5 - i, 70000 + i, 1, 2, 3, 0x8001000080020000ull);
}

TEST_F(WsDiagnostics, DebugRecordOutsideNativeWideHasNoViewValues) {
    // A null record must be accepted without a crash.
    gpu_ws_get_debug(nullptr);
    WsDebugInfo d;
    // Filling the record with 0x55 first makes a field that the call fails to write differ from
    // the expected zeros.
    std::memset(&d, 0x55, sizeof d);
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.mode, GPU_WS_MODE_PROJECTION);
    EXPECT_EQ(d.configured, 1);
    EXPECT_EQ(d.active, 1);
    // 16:9 divided by 4:3 is 48/36, which reduces to 4/3.
    EXPECT_EQ(d.ratio_n, 4);
    EXPECT_EQ(d.ratio_d, 3);
    EXPECT_EQ(d.x_margin, ws_test::kMargin);
    EXPECT_EQ(d.nw_extra, 0);
    EXPECT_EQ(d.view_left, 0);
    EXPECT_EQ(d.view_right, 0);
    EXPECT_EQ(d.view_shift, 0);
    EXPECT_EQ(d.view_padding[0], 0);
    EXPECT_EQ(d.view_padding[1], 0);
    EXPECT_EQ(d.auto_ui_ot_rank, -1);

    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.configured, 0) << "native wide keeps the ratio 1:1";
    EXPECT_EQ(d.nw_extra, 106);
    // This fixture sets no view anchor, so the 106 extra columns divide evenly.
    EXPECT_EQ(d.view_left, 53);
    EXPECT_EQ(d.view_right, 53);
}

TEST_F(WsDiagnostics, BackdropRingStopsAddingEntriesWithinTwoHundredBytesOfTheEnd) {
    note_backdrops(3);
    int total = 0;
    const std::string whole = bounded(psx_ws_backdrop_ring_json, 4096, &total);
    EXPECT_EQ(total, static_cast<int>(whole.size()));
    const json j = parse_fragment(whole.c_str());
    EXPECT_EQ(j["seq"], 3);
    EXPECT_EQ(j["n"], 3);
    ASSERT_EQ(j["ents"].size(), 3u);
    EXPECT_EQ(j["ents"][0]["pc"], "80012340");
    EXPECT_EQ(j["ents"][0]["o"], -5);
    // 70000 does not fit in 16 bits and is reported as 70000 - 65536 = 4464.
    EXPECT_EQ(j["ents"][0]["fin"], 70000 - 65536) << "signed 16-bit";
    EXPECT_EQ(j["ents"][2]["base"], "80010000");
    EXPECT_EQ(j["ents"][2]["dl"], "80020000");

    // In 300 bytes: the header (22 bytes) leaves room to start one entry (under 100 written),
    // not a second; the array still closes.
    const std::string cut = bounded(psx_ws_backdrop_ring_json, 300, &total);
    const json c = parse_fragment(cut.c_str());
    // n still gives the entries held by the ring, not the number that fitted in the text.
    EXPECT_EQ(c["n"], 3);
    EXPECT_EQ(c["ents"].size(), 1u);
    EXPECT_EQ(cut.back(), ']');
}

TEST_F(WsDiagnostics, FragmentsNeverWritePastSmallBuffers) {
    note_backdrops(600); // the ring wraps: 512 entries, oldest first
    int total = 0;
    // A megabyte leaves room for all 512 entries. After 600 notes the first 88 are overwritten,
    // and 0x80012340 + 4 x 88 is 0x800124A0.
    const json j = parse_fragment(bounded(psx_ws_backdrop_ring_json, 1 << 20, &total).c_str());
    EXPECT_EQ(j["n"], 512);
    EXPECT_EQ(j["ents"][0]["pc"], "800124a0") << "entry 88 is the oldest kept";
    // 0 passes a null pointer, and 199 to 201 lie on both sides of the 200 bytes kept free at the
    // end. The total is positive even at size 0, so it is not a count of the bytes stored.
    for (size_t size : {0u, 1u, 2u, 10u, 40u, 199u, 200u, 201u, 219u, 221u}) {
        SCOPED_TRACE(size);
        bounded(psx_ws_backdrop_ring_json, size, &total);
        EXPECT_GT(total, 0);
        bounded(psx_ws_ui_groups_json, size, &total);
        EXPECT_GT(total, 0);
    }
}

TEST_F(WsDiagnostics, EmptyPrepassReportsNoItems) {
    int total = 0;
    const std::string text = bounded(psx_ws_ui_groups_json, 4096, &total);
    EXPECT_EQ(total, static_cast<int>(text.size()));
    const json j = parse_fragment(text.c_str());
    EXPECT_EQ(j["n"], 0);
    EXPECT_EQ(j["rank"], -1);
    EXPECT_EQ(j["join_gap"], 24);
    EXPECT_EQ(j["disp_w"], 320);
    EXPECT_EQ(j["active"], 1);
    // With no list walked, the arrays must still be present and empty, so that a reader need not
    // handle missing members.
    EXPECT_TRUE(j["rank_dropped"].is_array());
    EXPECT_TRUE(j["rank_dropped"].empty());
    EXPECT_TRUE(j["items"].empty());
    EXPECT_EQ(j["stale_addr"], "0x00000000");
}

TEST_F(WsDiagnostics, UiGroupsListTheWalkedItems) {
    gpu_ws_set_auto_ui_squash(1);
    // Slot, a rectangle at rank 0 (dropped), slot, a glyph pair at rank 1 on the right.
    const uint32_t a = 0x80020000u;
    // In each list header the top byte is the number of words that follow and the low 24 bits are
    // the next address; 0xFFFFFF ends the list. The two glyphs share one packet of six words,
    // three for each.
    const uint32_t words[] = {
        0x00000000u | ((a + 4) & 0xFFFFFFu),  // a: empty slot
        0x03000000u | ((a + 20) & 0xFFFFFFu), // a + 4: rectangle 10,200 8x8
        0x60000000u, 200u << 16 | 10u, 8u << 16 | 8u,
        0x00000000u | ((a + 24) & 0xFFFFFFu), // a + 20: empty slot
        0x06FFFFFFu,                          // a + 24: two glyphs
        0x74808080u, 20u << 16 | 290u, 0x7FC00000u, 0x74808080u, 20u << 16 | 300u, 0x7FC00000u,
    };
    for (uint32_t i = 0; i < sizeof words / 4; ++i) psx_write_word(a + 4 * i, words[i]);
    gpu_ws_prepass_linked_list(a);
    int total = 0;
    const json j = parse_fragment(bounded(psx_ws_ui_groups_json, 8192, &total).c_str());
    EXPECT_EQ(j["rank"], 1);
    EXPECT_EQ(j["n"], 2);
    // The rectangle at rank 0 is not among the two items; it is counted as rejected and listed
    // under rank_dropped instead.
    EXPECT_EQ(j["rejected"]["rank"], 1);
    ASSERT_EQ(j["rank_dropped"].size(), 1u);
    EXPECT_EQ(j["rank_dropped"][0]["op"], "60");
    EXPECT_EQ(j["rank_dropped"][0]["y"], 200);
    ASSERT_EQ(j["items"].size(), 2u);
    const json& second = j["items"][1];
    EXPECT_EQ(second["op"], "74");
    EXPECT_EQ(second["x"], 300);
    // The first glyph ends at 290 + 8 = 298, 2 pixels before the second at 300 and well within the
    // join gap of 24, so both belong to the group rooted at item 0.
    EXPECT_EQ(second["root"], 0);
    EXPECT_EQ(second["anchor"], 320);
    EXPECT_EQ(second["family"], 2);
    EXPECT_EQ(second["band"], 1) << "(20 + 4) / 24";
    // The source is the glyph's own command word, not the packet header: word 10 of the list, at
    // 0x20000 + 40 = 0x20028.
    EXPECT_EQ(second["src"], "00020028");
}

TEST_F(WsDiagnostics, DebugClassificationModes) {
    // The upper half of the third word is the palette value 0x1234 that mode 2 compares; the upper
    // half of the last word, 0x01FF, is what mode 3 compares.
    const uint32_t textured_rect[] = {0x64808080u, 0, 0x12340000u, 0, 0x01FF0000u};
    const uint32_t flat_rect[] = {0x60808080u, 0, 0, 0, 0};
    // The classifier takes its packet from the global GPU state, so both the command words and
    // their source address have to be in place before the call.
    auto classify = [](const uint32_t* words, uint32_t source) {
        std::memcpy(g_gpu.gp0_cmd_buf, words, 5 * sizeof(uint32_t));
        g_gpu.gp0_cmd_source_addr = source;
        return psx_ws_prim_in_backdrop(0);
    };
    // The mode 1 range includes lo and excludes hi, and it is compared without the top address
    // bits: 0x80001000 matches as 0x1000, while 0x80002000 falls just outside. In mode 3 the
    // wanted 0x03FF is also cut to 9 bits, giving 0x01FF.
    struct Case {
        int mode;
        uint32_t lo, hi, clut;
        int textured, flat;
    } cases[] = {
        {1, 0x1000, 0x2000, 0, 1, 0}, // textured at 0x1000 inside, flat at 0x2000 outside
        {1, 0x2000, 0x2000, 0, 0, 0}, // lo >= hi: nothing
        {1, 0x3000, 0x1000, 0, 0, 0},
        {2, 0, 0, 0x1234, 1, 0},
        {2, 0, 0, 0x1235, 0, 0},
        {3, 0, 0, 0x03FF, 1, 0}, // low 9 bits of 0x01FF
        {4, 0, 0, 0, 0, 0},
        {5, 0, 0, 0, 1, 0},
        {6, 0, 0, 0, 1, 0},
        {7, 0, 0, 0, 1, 1},
        {8, 0, 0, 0, 0, 1},
        {9, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gpu_ws_set_debug_classify(c.mode, c.lo, c.hi, c.clut);
        // This snapshot drops whatever was counted earlier, so the one after the two calls covers
        // this row alone. Only packets that matched are counted: mode 7 gives 2, mode 9 gives 0.
        psx_ws_dbg_gate_frame_snapshot();
        EXPECT_EQ(classify(textured_rect, 0x80001000u), c.textured);
        EXPECT_EQ(classify(flat_rect, 0x80002000u), c.flat);
        psx_ws_dbg_gate_frame_snapshot();
        EXPECT_EQ(g_dbg_match_n, static_cast<uint32_t>(c.textured + c.flat));
        EXPECT_EQ(g_dbg_match_tagged, 0u);
    }
    gpu_ws_set_debug_classify(0, 0, 0, 0);
}

} // namespace
