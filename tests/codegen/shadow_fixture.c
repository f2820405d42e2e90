/* A hand-written shard for the shadow diff. Both functions mirror the guest code
 *   addiu v0, zero, 5; lui t0, 0x8012; sw v0, 0x10(t0); jr ra; nop
 * through the bus, with the interpreter's per-instruction charges (instruction fetch through
 * the cache, load-stall credits, one cycle otherwise), as exactly timed compiled code would:
 * 0x80110000 exactly, 0x80110100 with the wrong value (6) in v0 and in the stored word. */
#include "codegen/abi/compiled_code_abi.h"

static const OverlayHostCallbacks* s_host;
static uint32_t s_pending;

uint32_t shadow_fixture_runs;

/* The interpreter's table of which fields of an instruction name registers it reads. */
extern const struct {
    uint8_t op_roles[64];
    uint8_t special_roles[64];
} psx_cyc_dep_res_mask;

static const uint32_t kWords[5] = {0x24020005u, 0x3C088012u, 0xAD020010u, 0x03E00008u, 0x00000000u};

static uint32_t reg_mask(uint32_t w) {
    const uint32_t op = w >> 26;
    const uint32_t roles = op == 0 ? psx_cyc_dep_res_mask.special_roles[w & 0x3F] : psx_cyc_dep_res_mask.op_roles[op];
    uint32_t m = 0;
    if (roles & 1) m |= 1u << ((w >> 21) & 31);
    if (roles & 2) m |= 1u << ((w >> 16) & 31);
    if (roles & 4) m |= 1u << ((w >> 11) & 31);
    if (roles & 8) m |= 0x80000000u;
    return m;
}

/* One instruction's fetch and base charge, and the credit bookkeeping that follows it. */
static void step(CPUState* c, uint32_t pc, uint32_t word) {
    ((OverlayIcacheFetchFn)s_host->slot[OHC_ICACHE_FETCH])(c, pc);
    uint8_t* credit = &c->ld_credit[c->ld_credit_sel];
    if (*credit)
        --*credit;
    else
        s_pending += 1;
    uint32_t m = reg_mask(word) & ~1u;
    while (m) {
        c->ld_credit[__builtin_ctz(m)] = 0;
        m &= m - 1;
    }
    const uint32_t t = c->ld_timing_target;
    c->ld_credit[t] = (uint8_t)c->ld_timing_credit;
    c->ld_last_target = (uint8_t)t;
    c->ld_credit_sel |= (uint8_t)(t & 31);
    c->ld_timing_target = PSX_LD_CREDIT_SCRATCH;
}

int32_t overlay_abi(void) { return OVERLAY_ABI_TAG; }

void overlay_init(const OverlayHostCallbacks* host) { s_host = host; }

void overlay_flush_cycles(void) {
    if (s_pending && s_host) ((OverlayCpuChargeFn)s_host->slot[OHC_CPU_CHARGE])(s_pending);
    s_pending = 0;
}

static void body(CPUState* ctx, uint32_t at, uint32_t value) {
    ++shadow_fixture_runs;
    step(ctx, at, kWords[0]);
    ctx->gpr[2] = value;
    step(ctx, at + 4, kWords[1]);
    ctx->gpr[8] = 0x80120000u;
    step(ctx, at + 8, kWords[2]);
    overlay_flush_cycles();
    psx_write_word(0x80120010u, value);
    step(ctx, at + 12, kWords[3]);
    step(ctx, at + 16, kWords[4]);
    ctx->pc = 0;
}

void func_80110000(CPUState* ctx) { body(ctx, 0x80110000u, 5); }
void func_80110100(CPUState* ctx) { body(ctx, 0x80110100u, 6); }
