// The interpreter's widescreen decisions: the order of the hooks at a BLTZ, the detection
// caches, and the backdrop edge sites found by tracing the divide-by-80 of the camera x.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/cpu/sites/widescreen_sites.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"

using namespace mips;

namespace {

constexpr uint32_t kCode = 0x80030000u;
// The rows with a call depend on the register classes: t0 may be overwritten by a callee, while s0
// has to be preserved by it.
constexpr uint32_t kT0 = 8, kT2 = 10, kCam = 17 /* s1 */, kT4 = 12, kT5 = 13, kA0 = 4, kA1 = 5, kS0 = 16;

constexpr uint32_t lui(uint32_t rt, uint16_t v) { return (0x0Fu << 26) | (rt << 16) | v; }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint16_t v) { return (0x0Du << 26) | (rs << 21) | (rt << 16) | v; }
// The base register comes last, as in assembly, and the offset goes in as raw bits; 0x0176 is
// positive either way.
constexpr uint32_t lh(uint32_t rt, uint16_t off, uint32_t base) {
    return (0x21u << 26) | (base << 21) | (rt << 16) | off;
}
constexpr uint32_t mult(uint32_t rs, uint32_t rt) { return (rs << 21) | (rt << 16) | 0x18u; }
constexpr uint32_t mfhi(uint32_t rd) { return (rd << 11) | 0x10u; }
// Opcode 1 with a zero rt field selects BLTZ. The cast keeps a negative offset out of the upper
// fields; bltz(8, 4) gives 0x05000004.
constexpr uint32_t bltz(uint32_t rs, int16_t off) { return (0x01u << 26) | (rs << 21) | (uint16_t)off; }

// Indexes count words, so a site's address is kCode + 4 * index.
struct Program {
    std::vector<uint32_t> words;
    int first_edge = -1, second_edge = -1; // indexes of the expected sites
};

// Camera x from the scratchpad, times 0x66666667, high word >> 5: the backdrop's x / 80.
Program divide_by_80(uint32_t magic_low = 0x6667, uint16_t camera_off = 0x0176, bool swapped = false,
                     int16_t first = 10, int16_t second = 330, uint32_t constant_reg = kT0, bool call_between = false) {
    // With the defaults the words are lui, ori, lui, lh, mult, mfhi, sra and then the two addiu at
    // indexes 7 and 8. For a camera x of 400 the product's high word is 160, and 160 >> 5 is 5,
    // which is 400 / 80.
    Program p;
    p.words = {lui(constant_reg, 0x6666), ori(constant_reg, constant_reg, (uint16_t)magic_low)};
    // The call falls between loading the constant and using it, so only the constant's register is
    // exposed to the callee. It moves the edges to indexes 9 and 10.
    if (call_between) {
        p.words.push_back(jal(0x80040000u));
        p.words.push_back(nop());
    }
    // The scratchpad starts at 0x1F800000, so the default offset reads the half word at
    // 0x1F800176.
    p.words.push_back(lui(kT2, 0x1F80));
    p.words.push_back(lh(kCam, camera_off, kT2));
    p.words.push_back(swapped ? mult(kCam, constant_reg) : mult(constant_reg, kCam));
    p.words.push_back(mfhi(kT4));
    p.words.push_back(sra(kT5, kT4, 5));
    // Taken just before the push, the size is the index of the word about to be added.
    p.first_edge = (int)p.words.size();
    p.words.push_back(addiu(kA0, kT5, first));
    p.second_edge = (int)p.words.size();
    p.words.push_back(addiu(kA1, kT5, second));
    p.words.push_back(jr(31));
    p.words.push_back(nop());
    return p;
}

class WidescreenSites : public ::testing::Test {
  protected:
    // The table tests also call this by hand for each row, so hooks and registers set by one row
    // don't reach the next.
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        g_psx_ws_hooks = {};
    }
    void TearDown() override { g_psx_ws_hooks = {}; }
    // The order matters: the words go in first and are then marked. Writing alone does not move
    // the code generation, so cached answers for unchanged site words would survive a new program.
    void place(const Program& p) {
        for (size_t i = 0; i < p.words.size(); ++i) psx_write_word(kCode + 4 * (uint32_t)i, p.words[i]);
        dirty_ram_mark_executable_range(kCode, (uint32_t)p.words.size() * 4); // a new code generation
    }
    // Kind 0 is no site, 1 the edge with the smaller constant and 2 the edge with the larger. The
    // magnitude is the difference between the two constants, for example 330 - 10 = 320, and 0
    // where there is no site.
    uint32_t kind_at(int index, int32_t* magnitude) {
        return ws_backdrop_site_kind(kCode + 4 * (uint32_t)index, magnitude);
    }
    CPUState ctx;
};

TEST_F(WidescreenSites, BackdropEdgesComeFromTheDivideByEighty) {
    const struct {
        const char* name;
        Program program;
        uint32_t first_kind, second_kind;
        int32_t magnitude;
    } cases[] = {
        {"constant times camera", divide_by_80(), 1, 2, 320},
        {"camera times constant", divide_by_80(0x6667, 0x0176, true), 1, 2, 320},
        {"larger constant first", divide_by_80(0x6667, 0x0176, false, 330, 10), 2, 1, 320},
        {"another multiplier", divide_by_80(0x6666), 0, 0, 0},
        {"another scratchpad half word", divide_by_80(0x6667, 0x0174), 0, 0, 0},
        {"a call clobbers a temporary", divide_by_80(0x6667, 0x0176, false, 10, 330, kT0, true), 0, 0, 0},
        {"a saved register survives the call", divide_by_80(0x6667, 0x0176, false, 10, 330, kS0, true), 1, 2, 320},
        {"equal constants give no edge", divide_by_80(0x6667, 0x0176, false, 10, 10), 0, 0, 0},
    };
    // The kind follows the constant's size and not its position: with 330 first, the first edge is
    // kind 2 and the second kind 1. Equal constants have no smaller or larger one, so neither is a
    // site.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        place(c.program);
        // Starting from -1 shows that the magnitude is written even when the answer is 0.
        int32_t magnitude = -1;
        EXPECT_EQ(kind_at(c.program.first_edge, &magnitude), c.first_kind);
        EXPECT_EQ(magnitude, c.magnitude);
        EXPECT_EQ(kind_at(c.program.second_edge, &magnitude), c.second_kind);
        EXPECT_EQ(magnitude, c.magnitude);
        EXPECT_EQ(kind_at(c.program.first_edge - 1, &magnitude), 0u); // the SRA is no site
    }
}

TEST_F(WidescreenSites, AMoveOfTheQuotientIsAnEdgeWithConstantZero) {
    Program p = divide_by_80();
    // Adding register 0 copies the quotient, which counts as adding 0. The pair is then 0 and 330,
    // so the magnitude becomes 330 and the move is the smaller edge.
    p.words[p.first_edge] = addu(kA0, kT5, 0);
    place(p);
    int32_t magnitude = 0;
    EXPECT_EQ(kind_at(p.first_edge, &magnitude), 1u);
    EXPECT_EQ(kind_at(p.second_edge, &magnitude), 2u);
    EXPECT_EQ(magnitude, 330);
}

TEST_F(WidescreenSites, CachedAnswersFollowTheWordAndTheCodeGeneration) {
    Program p = divide_by_80();
    place(p);
    int32_t magnitude = 0;
    ASSERT_EQ(kind_at(p.first_edge, &magnitude), 1u);
    // The site itself rewritten: its word differs, the window is scanned again.
    psx_write_word(kCode + 4 * (uint32_t)p.first_edge, addiu(kA0, kT5, 11));
    EXPECT_EQ(kind_at(p.first_edge, &magnitude), 1u);
    // The other edge still adds 330, and 330 - 11 = 319. The range was not marked again, so the
    // changed word alone caused the new scan.
    EXPECT_EQ(magnitude, 319);
    // The MULT rewritten: the site's word is the same, so the answer stands until the code
    // generation moves.
    psx_write_word(kCode + 16, nop()); // the MULT
    EXPECT_EQ(kind_at(p.first_edge, &magnitude), 1u);
    // Marking only the MULT's four bytes is enough to drop the answer for a site three words
    // later.
    dirty_ram_mark_executable_range(kCode + 16, 4);
    EXPECT_EQ(kind_at(p.first_edge, &magnitude), 0u);
}

// Fake enhancement hooks and what they saw.
struct Seen {
    uint32_t value = 0, second = 0, ring_index = 0, ring_kind = 0;
    int32_t magnitude = 0;
    int calls = 0;
} g_seen;
int yes() { return 1; }
uint32_t widen(uint32_t value, int second, int32_t magnitude) {
    // The whole record is replaced, which clears the ring fields and carries only the call count
    // forward. The ring values checked later therefore survive only if ring_note runs after this
    // hook.
    g_seen = {value, (uint32_t)second, 0, 0, magnitude, g_seen.calls + 1};
    // The added 0x10000 is far larger than the values in these tests, so a widened result can't be
    // mistaken for a plain one.
    return value + 0x10000u;
}
void ring_note(uint32_t, uint32_t kind, int32_t, uint32_t, uint32_t, int32_t index, uint32_t, uint32_t, uint32_t,
               uint32_t) {
    g_seen.ring_kind = kind;
    g_seen.ring_index = (uint32_t)index;
}

TEST_F(WidescreenSites, TheInterpreterWidensTheValueAtASite) {
    Program p = divide_by_80();
    place(p);
    const uint32_t table = 0x80050000u;
    // Entry 2 of the table lies at 4 * 2 = 8 bytes, matching the index put in s7 below.
    psx_write_word(table + 8, 0x100);
    ctx.gpr[kT5] = 5;
    ctx.gpr[23] = 2; // s7: the backdrop's index
    ctx.gpr[20] = table;
    uint32_t next = 0;
    exec_one(&ctx, kCode + 4 * (uint32_t)p.first_edge, &next); // no hooks: the console's result
    EXPECT_EQ(ctx.gpr[kA0], 15u);

    g_psx_ws_hooks.backdrop_preload = yes;
    g_psx_ws_hooks.backdrop_value = widen;
    g_psx_ws_hooks.backdrop_ring_note = ring_note;
    g_seen = {};
    g_ws_bd_from_interp = 0;
    // The plain sum is 5 + 330 = 335. The hook receives that sum, not the quotient, and its return
    // value goes to the register.
    exec_one(&ctx, kCode + 4 * (uint32_t)p.second_edge, &next);
    EXPECT_EQ(ctx.gpr[kA1], 335u + 0x10000u);
    EXPECT_EQ(g_seen.value, 335u);
    // The hook's second argument is a flag, 1 for the kind 2 edge, whereas the ring note gets the
    // kind itself.
    EXPECT_EQ(g_seen.second, 1u);
    EXPECT_EQ(g_seen.magnitude, 320);
    EXPECT_EQ(g_seen.ring_kind, 2u);
    EXPECT_EQ(g_seen.ring_index, 2u);
    EXPECT_EQ(g_ws_bd_from_interp, 1u);
    EXPECT_EQ(g_ws_backdrop_lo, table);
    // The upper bound is the table's address plus the indexed entry plus 1024: 0x80050000 + 0x100
    // + 0x400 = 0x80050500.
    EXPECT_EQ(g_ws_backdrop_hi, table + 0x100 + 1024);
    // Back three words from the one after the second edge, which is index 6. The call count must
    // stay at 1.
    exec_one(&ctx, kCode + 4 * (uint32_t)(p.second_edge + 1) - 4 * 3, &next); // the SRA: no site
    EXPECT_EQ(g_seen.calls, 1);
}

// The same sites reached by a run from the decoded page, where arithmetic runs in bursts: the
// SRA before the first site may start one, and each site's ADDIU still goes to the hook.
TEST_F(WidescreenSites, DecodedRunsWidenTheValuesAtSitesAfterOtherArithmetic) {
    Program p = divide_by_80();
    // Nothing in flight by the SRA: the quiet part of the run takes it and what follows.
    p.words.insert(p.words.begin() + p.first_edge - 1, {nop(), nop(), nop()});
    // The insertion in front of the SRA moves it to index 9 and the edges to 10 and 11, so the
    // stored indexes have to follow.
    p.first_edge += 3, p.second_edge += 3;
    place(p);
    int32_t magnitude = 0;
    // Confirms that the three nops did not break the pattern, so a later failure points at the
    // decoded run and not at the detection.
    ASSERT_EQ(kind_at(p.first_edge, &magnitude), 1u);
    ASSERT_EQ(kind_at(p.second_edge, &magnitude), 2u);
    psx_write_half(0x1F800176u, 400); // camera x: 400 / 80 = 5
    g_psx_ws_hooks.backdrop_preload = yes;
    g_psx_ws_hooks.backdrop_value = widen;
    g_psx_ws_hooks.backdrop_ring_note = ring_note;
    psx::predecode_set_enabled(true);
    g_seen = {};
    // The counter is compared with its own earlier value, since other tests may already have
    // raised it.
    const uint64_t fast = psx::predecode_stats().fast;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        // Cleared on each pass, so that results left by the pass before can't satisfy the checks.
        ctx.gpr[kA0] = ctx.gpr[kA1] = 0;
        ctx.gpr[kCam] = 400; // the MULT in the LH's delay slot reads the register as it was
        ctx.gpr[31] = vdz_test::kGuestReturnAddress;
        ASSERT_EQ(dirty_ram_dispatch(&ctx, kCode, vdz_test::kGuestReturnAddress), 1);
        EXPECT_EQ(ctx.gpr[kA0], 15u + 0x10000u);
        EXPECT_EQ(ctx.gpr[kA1], 335u + 0x10000u);
        // Two sites per pass make 2, 4 and then 6 calls; a burst that swallowed an ADDIU would
        // leave the count short.
        EXPECT_EQ(g_seen.calls, 2 * (pass + 1));
    }
    EXPECT_GT(psx::predecode_stats().fast, fast) << "the decoded path did not run";
}

// Which hook decided, for the BLTZ order.
struct BltzFakes {
    // The table rows fill these by position, so a change in the order of the fields changes what
    // the rows mean.
    bool bltz_site, screen_x_site, auto_cull, has_cull, bltz_at, keep_site;
    int32_t margin;
    int masked, nclip; // -1: no hook, else the decision it forces
};
// The hooks take no context argument, so the fakes read their answers from this global, which is
// set before each row.
BltzFakes g_f;
int f_bltz_site(uint32_t) { return g_f.bltz_site; }
int f_screen_x(uint32_t) { return g_f.screen_x_site; }
int f_auto() { return g_f.auto_cull; }
int f_has_cull(const uint32_t*, uint32_t) { return g_f.has_cull; }
int f_bltz_at(const uint32_t*, uint32_t, uint32_t) { return g_f.bltz_at; }
int f_keep(uint32_t) { return g_f.keep_site; }
int32_t f_margin() { return g_f.margin; }
// Chosen to disagree with a plain BLTZ: -5 is negative but not below -10, so the branch is not
// taken. The high-half fake below always takes it, even for 5, where a plain BLTZ never would.
int f_cull_bltz(int32_t v) { return v < -10; }
int f_cull_bltz_hi(int32_t) { return 1; }
int f_masked(uint32_t, uint32_t, uint32_t, int) { return g_f.masked; }
int f_nclip(uint32_t, uint32_t, uint32_t, int) { return g_f.nclip; }

TEST_F(WidescreenSites, BltzHooksDecideInTheirOrder) {
    const struct {
        const char* name;
        BltzFakes f;
        int32_t value;
        int taken;
    } cases[] = {
        {"plain", {false, false, false, false, false, false, 0, -1, -1}, -5, 1},
        {"plain, not negative", {false, false, false, false, false, false, 0, -1, -1}, 0, 0},
        {"explicit site: widened", {true, true, false, false, false, false, 0, -1, -1}, -5, 0},
        {"screen-x site: high half", {false, true, false, false, false, false, 0, -1, -1}, 5, 1},
        {"automatic, a cull test", {false, false, true, true, true, false, 0, -1, -1}, -5, 0},
        {"automatic, no culling in the function", {false, false, true, false, true, false, 0, -1, -1}, -5, 1},
        {"automatic, not a cull test", {false, false, true, true, false, false, 0, -1, -1}, -5, 1},
        {"keep site with a margin", {false, false, false, false, false, true, 8, -1, -1}, -5, 0},
        {"keep site at 4:3", {false, false, false, false, false, true, 0, -1, -1}, -5, 1},
        {"masked reject overrides", {false, false, false, false, false, true, 8, 1, -1}, -5, 1},
        {"NCLIP has the last word", {false, false, false, false, false, false, 0, 1, 0}, -5, 0},
    };
    // Rows set several hooks at once to show which one wins. The explicit site is also a screen-x
    // site, whose fake would give 1, yet the result is 0. A masked reject of 1 beats the keep
    // site, and an NCLIP answer of 0 beats the masked 1. The automatic test needs all three of its
    // answers to be yes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        place(divide_by_80()); // any code: the cull caches read its window
        g_f = c.f;
        PsxWidescreenHooks& h = g_psx_ws_hooks;
        h.is_cull_bltz_site = f_bltz_site;
        h.is_cull_screen_x_site = f_screen_x;
        h.auto_cull_on = f_auto;
        h.func_has_screen_cull = f_has_cull;
        h.cull_bltz_at = f_bltz_at;
        h.is_cull_branch_keep_site = f_keep;
        h.x_margin = f_margin;
        h.cull_bltz = f_cull_bltz;
        h.cull_bltz_hi = f_cull_bltz_hi;
        // With -1 the pointer stays null, so most rows also cover the case of a hook that is not
        // installed.
        if (c.f.masked >= 0) h.masked_reject_site = f_masked;
        if (c.f.nclip >= 0) h.nclip_branch = f_nclip;
        EXPECT_EQ(dirty_ram_bltz_taken(kCode, bltz(kT0, 4), (uint32_t)c.value), c.taken);

        // The interpreter's BLTZ goes the same way.
        psx_write_word(kCode + 0x100, bltz(kT0, 4));
        // The word is placed at +0x100 to leave the program at kCode, and with it the window the
        // cull caches read, as it was.
        psx_write_word(kCode + 0x104, nop());
        dirty_ram_mark_executable_range(kCode + 0x100, 8);
        ctx.gpr[kT0] = (uint32_t)c.value;
        uint32_t next = 0;
        exec_one(&ctx, kCode + 0x100, &next);
        // The target counts from the delay slot: 0x100 + 4 + 4 * 4 = 0x114. A branch not taken
        // goes on behind the delay slot at 0x108.
        EXPECT_EQ(ctx.pc, c.taken ? kCode + 0x114 : kCode + 0x108);
    }
}

// Site hooks are asked with the physical address: the test passes 0x80030000 and the hook sees
// 0x00030000.
int f_bgez_site(uint32_t pc) { return pc == (kCode & 0x1FFFFFFFu); }
// The limit moves below zero: -5 now takes the branch, which a plain BGEZ would not, while -9
// still fails.
int f_cull_bgez(int32_t v) { return v > -9; }

TEST_F(WidescreenSites, BgezAtItsCullSiteIsWidened) {
    EXPECT_EQ(dirty_ram_bgez_taken(kCode, 0, (uint32_t)-5), 0);
    g_psx_ws_hooks.is_cull_bgez_site = f_bgez_site;
    g_psx_ws_hooks.cull_bgez = f_cull_bgez;
    EXPECT_EQ(dirty_ram_bgez_taken(kCode, 0, (uint32_t)-5), 1);
    EXPECT_EQ(dirty_ram_bgez_taken(kCode, 0, (uint32_t)-9), 0);
    EXPECT_EQ(dirty_ram_bgez_taken(kCode + 4, 0, (uint32_t)-5), 0); // not a site
    g_f = {false, false, false, false, false, true, 8, -1, -1};     // a keep site with a margin
    g_psx_ws_hooks.is_cull_branch_keep_site = f_keep;
    g_psx_ws_hooks.x_margin = f_margin;
    // The widening hook is still installed and would answer 1 for -5, so the 0 shows that the keep
    // site comes first.
    EXPECT_EQ(dirty_ram_bgez_taken(kCode, 0, (uint32_t)-5), 0);
}

int f_at_code(uint32_t pc) { return pc == (kCode & 0x1FFFFFFFu); }
// Only the two edges move, 0 to -8 and the width 320 to 328; values between them pass through.
int32_t f_clip_edge_x(int32_t value, int32_t width) { return value == 0 ? -8 : value == width ? width + 8 : value; }
int32_t f_clip_width() { return 320; }
uint32_t f_backdrop_x(uint32_t value) { return value + 0x10040u; }

TEST_F(WidescreenSites, LoadsAndStoresAtTheirSites) {
    const uint32_t data = 0x80060000u;
    const struct {
        const char* name;
        uint32_t word; // at kCode
        bool site;
        uint32_t want;
    } cases[] = {
        {"LW of the clip width at its site", lw(kA0, 0, kT0), true, 328},
        {"LH of the clip width at its site", (0x21u << 26) | (kT0 << 21) | (kA0 << 16), true, 328},
        {"LHU of 0 at its site", (0x25u << 26) | (kT0 << 21) | (kA0 << 16) | 4u, true, (uint32_t)-8},
        {"LW elsewhere", lw(kA0, 0, kT0), false, 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        psx_write_word(data, 320);
        psx_write_word(data + 4, 0);
        // Without the site hook the load keeps its 320, although clip_edge_x itself is installed.
        g_psx_ws_hooks.is_cull_clip_edge_x_load_site = c.site ? f_at_code : nullptr;
        g_psx_ws_hooks.clip_edge_x = f_clip_edge_x;
        g_psx_ws_hooks.clip_edge_width = f_clip_width;
        psx_write_word(kCode, c.word);
        psx_write_word(kCode + 4, nop());
        psx_write_word(kCode + 8, nop());
        dirty_ram_mark_executable_range(kCode, 12);
        ctx.gpr[kT0] = data;
        uint32_t next = 0;
        // A loaded value reaches its register one instruction late, so the nops must run before a0
        // is read. The LHU row expects all 32 bits of -8, so the hook's result is not cut back to
        // a half word.
        for (uint32_t at = kCode; at <= kCode + 8; at += 4) exec_one(&ctx, at, &next); // the load lands
        EXPECT_EQ(ctx.gpr[kA0], c.want);
    }

    // SH at a backdrop-x site stores the shifted x.
    SetUp();
    g_psx_ws_hooks.is_backdrop_site = f_at_code;
    g_psx_ws_hooks.backdrop_x = f_backdrop_x;
    psx_write_word(kCode, (0x29u << 26) | (kT0 << 21) | (kA0 << 16)); // sh a0, 0(t0)
    psx_write_word(kCode + 4, (0x29u << 26) | (kT0 << 21) | (kA0 << 16) | 2u);
    dirty_ram_mark_executable_range(kCode, 8);
    ctx.gpr[kT0] = data;
    ctx.gpr[kA0] = 0x1234;
    uint32_t next = 0;
    exec_one(&ctx, kCode, &next);
    exec_one(&ctx, kCode + 4, &next); // not a site
    // The hook turns 0x1234 into 0x11274, and SH keeps the low half, 0x1274. The second store is
    // at offset 2, the upper half of a little-endian word, and stays 0x1234.
    EXPECT_EQ(psx_read_word(data), 0x12341274u);
}

TEST_F(WidescreenSites, FoldWordReadsRamOnly) {
    psx_write_word(0x80001000u, 0x12345678u);
    EXPECT_EQ(sxy_fold_word(0x1000u), 0x12345678u);
    // 0x800000 is 8 MiB, outside RAM, and gives all ones where RAM would give its word.
    EXPECT_EQ(sxy_fold_word(0x800000u), 0xFFFFFFFFu);
}

} // namespace
