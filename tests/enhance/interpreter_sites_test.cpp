// Each widescreen site, configured through start-up's setters, changes its instruction's
// result at its PC and nowhere else, the same through the full interpreter and the
// predecoded one. Expected values are worked by hand with a margin of 53 at 16:9.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "enhance/backdrop.h"
#include "enhance/cull_evaluations.h"
#include "enhance/cull_sites.h"
#include "enhance/widescreen.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"
#include "ws_fixture.h"

using namespace mips;

namespace {

constexpr uint32_t kCode = 0x80030000u;
constexpr uint32_t kElsewhere = kCode + 12; // the same word again, not a site
// The load and store cases address this word through t9.
constexpr uint32_t kData = 0x80060000u;
constexpr uint32_t kT0 = 8, kV0 = 2, kA0 = 4, kA1 = 5, kT9 = 25;

// Registers are unsigned, so negative expectations need their 32-bit pattern: -213 becomes
// 0xFFFFFF2B.
uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

// One site: the instruction (result in t0), how it is configured at kCode, its inputs, and
// its result there and elsewhere.
struct SiteCase {
    const char* name;
    uint32_t word;
    // Receives the instruction word because the record setters store the word they expect at the
    // site; setters that take addresses alone ignore it.
    std::function<void(uint32_t word)> configure;
    // Values for a0 and a1 and for the word at kData, which matters to the LW cases.
    uint32_t a0, a1, data;
    // at_site is checked in v0 and elsewhere in t0. At 4:3 the site too has to give elsewhere, so
    // the two must differ for a case to prove anything.
    uint32_t at_site, elsewhere;
};

const uint32_t kSite[] = {kCode};
// Adapts setters that take just a list and a count, registering kCode as the single entry.
void one(void (*set)(const uint32_t*, int)) { set(kSite, 1); }

// Inputs are chosen so that the console's answer and the widened one differ. The bias sites give
// 100 + 10 + 53 = 163 and, for the lower form, 110 - 53 = 57; the negated subtract gives -10 - 53
// = -63. At the range site 400 is past 320 + 53 = 373, so one margin would not admit it, while two
// make 426. The depth limit of 1000 grows to 1333, which lets 1200 through.
std::vector<SiteCase> site_cases() {
    return {
        {"ADDIU at a signed-x bound site", addiu(kT0, 0, -160),
         [](uint32_t w) { gpu_ws_set_signed_x_bound_sites(kSite, &w, 1); }, 0, 0, 0, u(-213), u(-160)},
        {"ADDIU at a bias site", addiu(kT0, kA0, 10),
         [](uint32_t) { gpu_ws_set_explicit_cull_sites(kSite, 1, nullptr, 0, nullptr, 0); }, 100, 0, 0, 163, 110},
        {"ADDI at a bias-lower site", addi(kT0, kA0, 10), [](uint32_t) { one(gpu_ws_set_bias_lower_cull_sites); }, 100,
         0, 0, 57, 110},
        {"ADDIU at an angle site", addiu(kT0, 0, 512), [](uint32_t w) { gpu_ws_set_angle_sites(kSite, &w, 1); }, 0, 0,
         0, 604, 512},
        {"ORI at a signed-x bound site", ori(kT0, 0, 160),
         [](uint32_t w) { gpu_ws_set_signed_x_bound_sites(kSite, &w, 1); }, 0, 0, 0, 213, 160},
        {"LUI at a signed-x bound site", lui(kT0, 160),
         [](uint32_t w) { gpu_ws_set_signed_x_bound_sites(kSite, &w, 1); }, 0, 0, 0, 213u << 16, 160u << 16},
        {"LUI at a screen-x site", lui(kT0, 320), [](uint32_t) { one(gpu_ws_set_cull_screen_x_sites); }, 0, 0, 0,
         373u << 16, 320u << 16},
        {"SLTI at a slti site", slti(kT0, kA0, 320),
         [](uint32_t) { gpu_ws_set_explicit_cull_sites(nullptr, 0, kSite, 1, nullptr, 0); }, 350, 0, 0, 1, 0},
        {"SLTI at a slti-lower site", slti(kT0, kA0, 0), [](uint32_t) { one(gpu_ws_set_slti_lower_cull_sites); },
         u(-40), 0, 0, 0, 1},
        {"SLTI of 0 at a screen-x site", slti(kT0, kA0, 0), [](uint32_t) { one(gpu_ws_set_cull_screen_x_sites); },
         u(-40 * 65536), 0, 0, 0, 1},
        {"SLTI at a depth site", slti(kT0, kA0, 1000), [](uint32_t) { one(gpu_ws_set_depth_cull_sites); }, 1200, 0, 0,
         1, 0},
        {"SLTI at a keep site", slti(kT0, kA0, 320),
         [](uint32_t w) {
             // The console finds 100 < 320 true, so the forced result has to be 0 to show. The
             // variable is local to the lambda and gone before the guest code runs, so the case
             // relies on the setter having taken its value during the call.
             const uint32_t forced = 0;
             gpu_ws_set_cull_keep_sites(kSite, &w, &forced, 1);
         },
         100, 0, 0, 0, 1},
        {"SLTIU at a depth site", sltiu(kT0, kA0, 1000), [](uint32_t) { one(gpu_ws_set_depth_cull_sites); }, 1200, 0, 0,
         1, 0},
        {"SLTIU at a vertex-x range site", sltiu(kT0, kA0, 320), [](uint32_t) { one(gpu_ws_set_vxrange_cull_sites); },
         u(-30), 0, 0, 1, 0},
        {"SLTIU at a range site", sltiu(kT0, kA0, 320),
         [](uint32_t) { gpu_ws_set_explicit_cull_sites(nullptr, 0, nullptr, 0, kSite, 1); }, 400, 0, 0, 1, 0},
        {"SLTIU at a screen-x site", sltiu(kT0, kA0, 320), [](uint32_t) { one(gpu_ws_set_cull_screen_x_sites); },
         u(-20), 0, 0, 1, 0},
        {"SUBU from zero at a negated-subtract site", subu(kT0, 0, kA0),
         [](uint32_t) { one(gpu_ws_set_negsub_cull_sites); }, 10, 0, 0, u(-63), u(-10)},
        {"SUB from zero at a negated-subtract site", sub(kT0, 0, kA0),
         [](uint32_t) { one(gpu_ws_set_negsub_cull_sites); }, 10, 0, 0, u(-63), u(-10)},
        {"SLT at a keep site", slt(kT0, kA0, kA1),
         [](uint32_t w) {
             // 350 < 320 is false on the console, so here the forced result is 1.
             const uint32_t forced = 1;
             gpu_ws_set_cull_keep_sites(kSite, &w, &forced, 1);
         },
         350, 320, 0, 1, 0},
        {"SLT at a scale site (rt scaled by 213/160)", slt(kT0, kA0, kA1),
         [](uint32_t w) {
             // Scaling rt turns 160 into 213, so 200 < 213 holds where 200 < 160 did not.
             const uint32_t rt = 1;
             const int32_t extent = 160;
             gpu_ws_set_cull_scale_sites(kSite, &w, &rt, &extent, 1);
         },
         200, 160, 0, 1, 0},
        {"SLTU at a packed-x site", sltu(kT0, kA0, kA1), [](uint32_t w) { gpu_ws_set_packed_x_sites(kSite, &w, 1); },
         0xFFE20000u, 0x01400000u, 0, 1, 0},
        {"SLTU at a screen-x site (band)", sltu(kT0, kA0, kA1), [](uint32_t) { one(gpu_ws_set_cull_screen_x_sites); },
         u(-100), 320, 0, 1, 0},
        {"AND at an SXY fold", and_(kT0, kA0, kA1),
         [](uint32_t w) {
             // Three folds (this AND and two words that must still be zero) and a consumer.
             const uint32_t kinds[] = {3};
             // The fourth place is padding for a group of three. The other folds and the consumer
             // lie beyond the words that load() writes.
             const uint32_t folds[] = {kCode, kCode + 0x100, kCode + 0x104, 0};
             const uint32_t words[] = {w, 0, 0, 0};
             // a1 holds the vertex, with 0xFFE0 as x = -32. That is inside the margin of 53, so
             // its sign bit is cleared and 0x8000 & 0x7FE0 gives 0; elsewhere the plain AND leaves
             // 0x8000.
             const uint32_t regs[] = {kA1, 0, 0, 0};
             const uint32_t consumer[] = {kCode + 0x108}, consumer_word[] = {0};
             gpu_ws_set_sxy_cull_sites(kinds, folds, words, regs, consumer, consumer_word, 1);
         },
         0x8000, 0xFFE0, 0, 0, 0x8000},
        {"LW at an x-clip load site", lw(kT0, 0, kT9), [](uint32_t) { one(gpu_ws_set_xclip_load_sites); }, 0, 0, 100,
         u(INT_MAX), 100},
        {"LW at a clip-plane nx site", lw(kT0, 0, kT9), [](uint32_t) { one(gpu_ws_set_plane_nx_sites); }, 0, 0, 4096,
         3072, 4096},
        {"LW at a clip-edge load site", lw(kT0, 0, kT9),
         [](uint32_t) { gpu_ws_set_clip_edge_x_load_sites(kSite, 1, 0); }, 0, 0, 320, 373, 320},
    };
}

// Tests write guest code with load() or by hand, set registers, and run it with call(). The same
// program runs through either interpreter, depending on the predecode switch.
class InterpreterSites : public ws_test::WsMachine {
  protected:
    void TearDown() override {
        // Tests leave the switch as their last pass set it, so it is put back on for whatever runs
        // next in this process.
        psx::predecode_set_enabled(true);
        WsMachine::TearDown();
    }
    // The instruction at kCode, its result moved to v0, the same word again, then a return.
    void load(uint32_t word) {
        // The first NOP fills the load delay slot: after an LW, t0 is not ready for the next
        // instruction. The ADDU then saves the site's result in v0 before the second copy of the
        // word overwrites t0. The final NOP is the delay slot of JR.
        const uint32_t words[] = {word, nop(), addu(kV0, kT0, 0), word, nop(), jr(31), nop()};
        uint32_t a = kCode;
        for (uint32_t w : words) psx_write_word(a, w), a += 4;
        // Marks the freshly written bytes as code for the dispatcher; the size covers the whole
        // sequence.
        dirty_ram_mark_executable_range(kCode, sizeof words);
    }
    // The guest returns with JR 31, so register 31 must hold the return address that the
    // dispatcher was told to stop at. The ASSERT macros leave only this helper when they fail, so
    // the calling test continues with its own checks.
    void call() {
        ctx.gpr[31] = vdz_test::kGuestReturnAddress;
        ASSERT_EQ(dirty_ram_dispatch(&ctx, kCode, vdz_test::kGuestReturnAddress), 1);
        ASSERT_EQ(ctx.pc, vdz_test::kGuestReturnAddress);
        ASSERT_EQ(g_interp_abort.flag, 0);
    }
};

TEST_F(InterpreterSites, EachSiteChangesItsInstructionThereOnly) {
    for (const SiteCase& c : site_cases()) {
        for (bool decoded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (decoded ? ", predecoded" : ", interpreted"));
            // The previous pass ended at 4:3 with its site still registered. Running the fixture's
            // set-up again restores 16:9 and empties the tables, so cases do not affect each
            // other.
            SetUp();
            psx::predecode_set_enabled(decoded);
            load(c.word);
            // The site is registered after the code has been written and marked, but before its
            // first run.
            c.configure(c.word);
            psx_write_word(kData, c.data);
            ctx.gpr[kA0] = c.a0;
            ctx.gpr[kA1] = c.a1;
            ctx.gpr[kT9] = kData;
            call();
            EXPECT_EQ(ctx.gpr[kV0], c.at_site);
            EXPECT_EQ(ctx.gpr[kT0], c.elsewhere);

            // Back at 4:3 every site gives the console's result.
            narrow();
            // The code is not written again, so the mode change has to reach instructions that
            // have already run, predecoded or not. t9 and the data word need no reset because the
            // guest code does not write them.
            ctx.gpr[kA0] = c.a0;
            ctx.gpr[kA1] = c.a1;
            call();
            EXPECT_EQ(ctx.gpr[kV0], c.elsewhere);
        }
    }
}

// A loop links three times to a block whose first word becomes a site between two calls,
// then the ratio goes back to 4:3: each call runs the modes of its own time on every pass.
TEST_F(InterpreterSites, ModesChangedBetweenCallsReachALinkedBranchTarget) {
    // Placed well away from the loop, so that the two parts are separate blocks joined by the jump
    // and the branch.
    constexpr uint32_t kTarget = kCode + 0x800;
    const uint32_t site[] = {kTarget};
    const uint32_t word = addiu(kT0, 0, -160);
    for (bool decoded : {false, true}) {
        SCOPED_TRACE(decoded ? "predecoded" : "interpreted");
        SetUp();
        psx::predecode_set_enabled(decoded);
        // a1 starts at 3 and is lowered on every pass. The branch returns to the second word, past
        // the initial load; returning to the first would reset the counter and never end.
        const uint32_t loop[] = {addiu(kA1, 0, 3), addiu(kA1, kA1, -1), j(kTarget), nop()};
        // A MIPS branch offset counts words from the delay slot. The BNE is at kTarget + 8, so its
        // base is kTarget + 12, and the distance to kCode + 4 is -2056 bytes, or -514 words.
        const int16_t back = (int16_t)(((int32_t)(kCode + 4) - (int32_t)(kTarget + 12)) / 4);
        // Each pass adds t0 to v0, so the total shows whether all three passes used the same mode:
        // 3 x -213 = -639, while a single pass left at -160 would give -586.
        const uint32_t block[] = {word, addu(kV0, kV0, kT0), bne(kA1, 0, back), nop(), jr(31), nop()};
        for (uint32_t i = 0; i < 4; ++i) psx_write_word(kCode + 4 * i, loop[i]);
        for (uint32_t i = 0; i < 6; ++i) psx_write_word(kTarget + 4 * i, block[i]);
        dirty_ram_mark_executable_range(kCode, sizeof loop);
        dirty_ram_mark_executable_range(kTarget, sizeof block);
        call();
        EXPECT_EQ(ctx.gpr[kV0], u(3 * -160)) << "no site yet";
        // Registered after the block has run and been linked, with no new write to guest code that
        // could by itself cause a fresh decode.
        gpu_ws_set_signed_x_bound_sites(site, &word, 1);
        // v0 is a running sum and has to start from 0 for each call.
        ctx.gpr[kV0] = 0;
        call();
        EXPECT_EQ(ctx.gpr[kV0], u(3 * -213)) << "the site at 16:9";
        narrow();
        ctx.gpr[kV0] = 0;
        call();
        EXPECT_EQ(ctx.gpr[kV0], u(3 * -160)) << "back at 4:3";
    }
}

TEST_F(InterpreterSites, ARecordSiteNeedsItsExpectedWord) {
    load(addiu(kT0, 0, -160));
    // The same instruction with another immediate. The address matches but the word does not, so
    // the instruction keeps its plain result; this protects code that has replaced the expected
    // code at that address.
    const uint32_t other = addiu(kT0, 0, -161);
    gpu_ws_set_signed_x_bound_sites(kSite, &other, 1);
    call();
    EXPECT_EQ(ctx.gpr[kV0], u(-160));
}

TEST_F(InterpreterSites, KusegAndKseg1FormsOfAnAddressAreOneSite) {
    // Keeps the physical address 0x00030000 and adds the KSEG1 base, giving 0xA0030000, while the
    // code itself runs at 0x80030000.
    const uint32_t kseg1[] = {(kCode & 0x1FFFFFFFu) | 0xA0000000u};
    gpu_ws_set_explicit_cull_sites(kseg1, 1, nullptr, 0, nullptr, 0);
    load(addiu(kT0, kA0, 10));
    ctx.gpr[kA0] = 100;
    call();
    EXPECT_EQ(ctx.gpr[kV0], 163u);
    EXPECT_EQ(psx_ws_is_cull_bias_site(kCode & 0x1FFFFFFFu), 1);
}

// SH at a backdrop-x site stores the x squashed about the screen's centre (ratio 4:3 by
// projection): 160 + (100 - 160) x 3 / 4 = 115.
TEST_F(InterpreterSites, BackdropXStoreAtItsSiteOnly) {
    // Set once for both passes, since this loop does not run the set-up again.
    psx_ws_set_backdrop_sites(kSite, 1);
    for (bool decoded : {false, true}) {
        SCOPED_TRACE(decoded ? "predecoded" : "interpreted");
        psx::predecode_set_enabled(decoded);
        // Both stores write the same register; the second, one word later, is not a site and shows
        // the value unchanged.
        const uint32_t words[] = {sh(kA0, 0, kT9), sh(kA0, 2, kT9), jr(31), nop()};
        uint32_t a = kCode;
        for (uint32_t w : words) psx_write_word(a, w), a += 4;
        dirty_ram_mark_executable_range(kCode, sizeof words);
        psx_write_word(kData, 0);
        ctx.gpr[kA0] = 100;
        ctx.gpr[kT9] = kData;
        call();
        // Memory is little-endian, so the squashed x from offset 0 is in the low half and the
        // plain 100 from offset 2 in the high half.
        EXPECT_EQ(psx_read_word(kData), (100u << 16) | 115u);
    }
}

// Automatic detection: a width test widens only in a function that also tests the height.
TEST_F(InterpreterSites, AutomaticDetectionWidensWidthTestsOfScreenCullingFunctions) {
    // No site is listed in this test, so any widening comes from detection alone.
    gpu_ws_set_auto_hooks(1, 0);
    // The second round replaces just the third instruction at the same address, so a finding made
    // for the earlier code must not be carried over.
    for (bool height_test : {true, false}) {
        for (bool decoded : {false, true}) {
            SCOPED_TRACE(std::string(height_test ? "with" : "without") + " a height test" +
                         (decoded ? ", predecoded" : ", interpreted"));
            psx::predecode_set_enabled(decoded);
            const uint32_t words[] = {slti(kT0, kA0, 320), sltiu(kV0, kA1, 320),
                                      height_test ? slti(kA1, kA1, 224) : slti(kA1, kA1, 200), jr(31), nop()};
            uint32_t a = kCode;
            for (uint32_t w : words) psx_write_word(a, w), a += 4;
            dirty_ram_mark_executable_range(kCode, sizeof words);
            ctx.gpr[kA0] = 350; // 350 < 320 + 53
            // Read as unsigned, -20 is far above 320, so the console's SLTIU gives 0; widened, it
            // lies inside the margin and gives 1.
            ctx.gpr[kA1] = u(-20);
            call();
            EXPECT_EQ(ctx.gpr[kT0], height_test ? 1u : 0u);
            EXPECT_EQ(ctx.gpr[kV0], height_test ? 1u : 0u);
        }
    }
}

} // namespace
