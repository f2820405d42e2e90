// The cull site tables as start-up fills them: capacity, aliases, record words, and the
// record evaluations that decide by the guest's values.
#include <gtest/gtest.h>

#include <vector>

#include "enhance/cull_sites.h"
#include "enhance/widescreen.h"
#include "machine/cpu/sites/widescreen_sites.h"
#include "machine/gte/gte_precision.h"
#include "ws_fixture.h"

namespace {

// Tests fill the tables through the setters and then ask the lookup functions directly, with guest
// addresses, instruction words and operand values passed by hand.
class CullSites : public ws_test::WsMachine {};

// The cap applies to the list as given, before sorting and folding duplicates. Entry i holds
// address number 299 - i, so entries 0 to 255 cover 299 down to 44. The duplicate leaves 255
// distinct sites, and number 43, the next one given, does not move up into the free place.
TEST_F(CullSites, AnOversizedListKeepsTheFirst256SortedAndWarns) {
    std::vector<uint32_t> sites;
    for (uint32_t i = 0; i < 300; ++i) sites.push_back(0x80010000u + 4 * (299 - i)); // descending
    // Overwrites address number 298 with the KSEG1 form of number 299, which is why 298 is missing
    // from the table below.
    sites[1] = sites[0] | 0xA0000000u;                                               // a KSEG1 duplicate
    // Capturing has to start before the setter runs, since the warning is printed during that
    // call.
    testing::internal::CaptureStderr();
    gpu_ws_set_cull_screen_x_sites(sites.data(), 300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[widescreen] screen_x_sites: 300 sites exceed the interpreter cap of 256; sites past the cap stay "
              "vanilla in interpreted code\n");
    // Kept: the first 256 given, that is addresses 44..299 (the duplicate folds into one).
    EXPECT_EQ(psx_ws_is_cull_screen_x_site(0x00010000u + 4 * 299), 1);
    EXPECT_EQ(psx_ws_is_cull_screen_x_site(0x80010000u + 4 * 44), 1);
    EXPECT_EQ(psx_ws_is_cull_screen_x_site(0x00010000u + 4 * 43), 0);
    EXPECT_EQ(psx_ws_is_cull_screen_x_site(0x00010000u + 4 * 298), 0) << "replaced by the duplicate";
}

TEST_F(CullSites, EveryListAnswersForItsOwnSitesOnly) {
    // One address is in KSEG0 form and the other is physical. The queries use other forms of the
    // same addresses, so a match depends on the segment bits being ignored.
    const uint32_t a[] = {0x80020010u}, b[] = {0x00020020u};
    gpu_ws_set_branch_cull_sites(a, 1, b, 1, nullptr, 0);
    EXPECT_EQ(psx_ws_is_cull_bltz_site(0xA0020010u), 1);
    EXPECT_EQ(psx_ws_is_cull_bgez_site(0xA0020010u), 0);
    EXPECT_EQ(psx_ws_is_cull_bgez_site(0x80020020u), 1);
    EXPECT_EQ(psx_ws_is_cull_branch_keep_site(0x80020020u), 0);
    // A null pointer wins over its count of 5, and a negative count wins over a valid pointer. In
    // both cases the earlier list is dropped, not kept.
    gpu_ws_set_branch_cull_sites(nullptr, 5, b, -1, nullptr, 0);
    EXPECT_EQ(psx_ws_is_cull_bltz_site(0x80020010u), 0) << "a null list empties it";
    EXPECT_EQ(psx_ws_is_cull_bgez_site(0x80020020u), 0) << "a negative count empties it";
    // The hook pointer itself becomes null with the list, so code calling through it has to test
    // it first.
    EXPECT_EQ(g_psx_ws_hooks.is_cull_bltz_site, nullptr) << "no hook for an empty list";
}

TEST_F(CullSites, ClipEdgeWidthZeroMeans320) {
    const uint32_t s[] = {0x80020000u};
    gpu_ws_set_clip_edge_x_load_sites(s, 1, 256);
    EXPECT_EQ(psx_ws_clip_edge_width(), 256);
    // The first call set 256, so 320 here shows that a width of 0 selects the default and does not
    // keep the earlier width.
    gpu_ws_set_clip_edge_x_load_sites(s, 1, 0);
    EXPECT_EQ(psx_ws_clip_edge_width(), 320);
}

// The return value says whether a record matched both address and word; the result of the
// comparison comes separately through out. A caller has to look at the return value before using
// out.
TEST_F(CullSites, RecordsMatchOnlyTheirExpectedWord) {
    const uint32_t pc[] = {0x80020000u}, word[] = {0x0085402Bu}, forced[] = {5};
    gpu_ws_set_packed_x_sites(pc, word, 1);
    int32_t out = -1;
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x00020000u, word[0] + 1, 0, 0, &out), 0);
    // The operands hold x in their upper halves: 0xFFE2 is -30 and 0x0140 is 320.
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x00020000u, word[0], 0xFFE20000u, 0x01400000u, &out), 1);
    EXPECT_EQ(out, 1) << "x = -30 lies inside -53 .. 373";
    // With 1 in the low half the value is no longer a bare packed x, so 0xFFE20001 < 0x01400000 is
    // decided unsigned and fails.
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x00020000u, word[0], 0xFFE20001u, 0x01400000u, &out), 1);
    EXPECT_EQ(out, 0) << "a non-zero low half word: the plain unsigned compare";
    // The same address and word now also stand in the keep table, which is looked up by its own
    // function. The forced value 5 comes back as 1.
    gpu_ws_set_cull_keep_sites(pc, word, forced, 1);
    EXPECT_EQ(psx_ws_cull_keep_site(0x80020000u, word[0], 0, &out), 1);
    EXPECT_EQ(out, 1) << "the forced value is stored as 0 or 1";
    EXPECT_EQ(psx_ws_cull_keep_site(0x80020004u, word[0], 0, &out), 0);
}

TEST_F(CullSites, MaskedRejectDecidesByTheMaskWhileWidened) {
    // The mask picks the bits that still reject: 0x30 & 0x0F is 0, so the console's 1 turns into
    // 0, and 0x31 & 0x0F is 1, so the console's 0 turns into 1. The last argument returns
    // unchanged when the address is not listed or the display is 4:3.
    const uint32_t pc[] = {0x80020000u}, word[] = {0x14800003u /* bne a0, zero */}, mask[] = {0x0F};
    gpu_ws_set_masked_reject_sites(pc, word, mask, 1);
    EXPECT_EQ(psx_ws_masked_reject_site(0x80020000u, word[0], 0x30, 1), 0);
    EXPECT_EQ(psx_ws_masked_reject_site(0x80020000u, word[0], 0x31, 0), 1);
    EXPECT_EQ(psx_ws_masked_reject_site(0x80020004u, word[0], 0x30, 1), 1) << "not a site";
    narrow();
    EXPECT_EQ(psx_ws_masked_reject_site(0x80020000u, word[0], 0x30, 1), 1);
}

TEST_F(CullSites, MoreThan256MaskedRejectSitesEndTheProcess) {
    std::vector<uint32_t> v(257, 0x80020000u);
    // Unlike the screen-x list, which is cut at 256 with a warning, an oversized list here ends
    // the process. EXPECT_EXIT runs the call in a child process, so the test program goes on, and
    // matches the message against the child's stderr. One vector serves as all three arrays
    // because the count alone is under test.
    EXPECT_EXIT(gpu_ws_set_masked_reject_sites(v.data(), v.data(), v.data(), 257), ::testing::ExitedWithCode(1),
                "vavadadiz: invalid masked reject site count 257");
}

TEST_F(CullSites, ScaleSitesScaleTheirOperandAndCompareByTheirFunction) {
    const uint32_t pc[] = {0x80020000u, 0x80020004u};
    const uint32_t word[] = {0x0085402Au /* slt t0, a0, a1 */, 0x0085402Bu /* sltu */};
    // Operand 0 scales rs and 1 scales rt. The instruction word decides between the signed and the
    // unsigned compare.
    const uint32_t operand[] = {0, 1};
    const int32_t extent[] = {160, 160};
    gpu_ws_set_cull_scale_sites(pc, word, operand, extent, 2);
    int32_t out = -1;
    // rs 200 scaled to 266 (200 x 213 / 160): 266 < 250 is false.
    EXPECT_EQ(psx_ws_cull_scale_site(pc[0], word[0], 200, 250, &out), 1);
    // Unscaled, 200 < 250 would be true, so a 0 proves that rs was scaled before the compare.
    EXPECT_EQ(out, 0);
    // rt -1 (unsigned huge) scaled to -1: unsigned 5 < 0xFFFFFFFF.
    EXPECT_EQ(psx_ws_cull_scale_site(pc[1], word[1], 5, 0xFFFFFFFFu, &out), 1);
    // A signed compare of 5 with -1 would give 0, so the 1 shows that SLTU keeps its unsigned
    // meaning after scaling.
    EXPECT_EQ(out, 1);
}

TEST_F(CullSites, SxyGroupNeedsEveryOtherFoldAndItsConsumerIntact) {
    // Static storage lets the reader below use the array without capturing it, so the lambda can
    // be passed as a plain function pointer. The four words stand for guest memory at 0x100 to
    // 0x10C.
    static uint32_t ram[4];
    ram[0] = 0x11, ram[1] = 0x22, ram[2] = 0x33, ram[3] = 0x44;
    auto reader = [](uint32_t addr) { return ram[(addr - 0x100) / 4]; };
    // Each group takes four places in the fold, word and register arrays, whatever its vertex
    // count, so the second group starts at index 4.
    const uint32_t kinds[] = {4, 5};
    const uint32_t folds[] = {0x100, 0x104, 0x108, 0x80020000u, 0, 0, 0, 0};
    const uint32_t words[] = {0x11, 0x22, 0x33, 0xAA, 0, 0, 0, 0};
    const uint32_t regs[] = {1, 2, 3, 9, 0, 0, 0, 0};
    const uint32_t consumer[] = {0x10C, 0}, consumer_word[] = {0x44, 0};
    gpu_ws_set_sxy_cull_sites(kinds, folds, words, regs, consumer, consumer_word, 2);
    EXPECT_EQ(g_psx_ws_sxy_cull_n, 1u) << "a group of 5 vertices is skipped";
    // The word of the fold being asked about is passed in as 0xAA; the other three folds and the
    // consumer are read through the reader. The reader covers only 0x100 to 0x10C, so the lookup
    // must not use it for the asked address itself.
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0xA0020000u, 0xAA, reader), 9u);
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80020000u, 0xAB, reader), 0u);
    // The group matched a moment ago, so the refusal that follows shows that the words are read
    // again at each lookup.
    ram[3] = 0x45; // the consumer rewritten
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80020000u, 0xAA, reader), 0u);
}

TEST_F(CullSites, NativeWideNclipSetterRefusesInvalidTables) {
    const uint32_t pc[] = {0x80020000u}, blez[] = {0x18800004u /* blez a0 */}, unaligned[] = {0x80020002u};
    const uint32_t blez_zero[] = {0x18000004u /* blez zero */};
    psx_mod_set_native_wide_nclip_zero_sites(pc, blez_zero, 1);
    // Turned on before the checks, so that the null hook after the unaligned list comes from the
    // refused table and not from this mode being off.
    gpu_ws_set_precise_nclip(1);
    // The last argument, the console's decision, is returned unchanged.
    EXPECT_EQ(psx_ws_nclip_branch(pc[0], blez_zero[0], 0, 1), 1) << "refused: rs is zero";
    psx_mod_set_native_wide_nclip_zero_sites(unaligned, blez, 1);
    EXPECT_EQ(g_psx_ws_hooks.nclip_branch, nullptr);
    psx_mod_set_native_wide_nclip_zero_sites(pc, blez, 1);
    EXPECT_NE(g_psx_ws_hooks.nclip_branch, nullptr);
    const uint32_t bne[] = {0x14800003u};
    psx_mod_set_native_wide_nclip_sites(pc, bne, 1);
    EXPECT_EQ(gpu_ws_native_wide_nclip_rescues(), 0u);
    gpu_ws_set_precise_nclip(0);
}

} // namespace
