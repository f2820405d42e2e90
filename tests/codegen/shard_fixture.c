/* A hand-written shard built like generated code: the guest functions at 0x80100000
 * (leaf), 0x80100100 (stores into its own body) and 0x80100200 (reports a bad entry). */
#include "codegen/abi/compiled_code_abi.h"

#ifndef FIXTURE_MARK
#define FIXTURE_MARK 1
#endif
#ifndef FIXTURE_ABI
#define FIXTURE_ABI OVERLAY_ABI_TAG
#endif

static const OverlayHostCallbacks* s_host;
static uint32_t s_pending;

int32_t overlay_abi(void) { return FIXTURE_ABI; }

#ifdef FIXTURE_PAIR_ID
uint64_t overlay_pair_id(void) { return FIXTURE_PAIR_ID; }
#endif

void overlay_init(const OverlayHostCallbacks* host) { s_host = host; }

void overlay_flush_cycles(void) {
    if (s_pending && s_host) ((OverlayCpuChargeFn)s_host->slot[OHC_CPU_CHARGE])(s_pending);
    s_pending = 0;
}

/* r8 counts the runs so a test can tell native from interpreted execution; r9 names the build. */
void func_80100000(CPUState* ctx) {
    ctx->gpr[8] += 1;
    ctx->gpr[9] = FIXTURE_MARK;
    ctx->gpr[2] = 0x600D;
    s_pending += 12;
    ((OverlayCheckInterruptsFn)s_host->slot[OHC_CHECK_INTERRUPTS])(ctx);
    ctx->pc = 0;
}

void func_80100100(CPUState* ctx) {
    ctx->gpr[8] += 1;
    ctx->write_word(0x80100108u, 0);
    ctx->pc = 0;
}

void func_80100200(CPUState* ctx) {
    ctx->gpr[8] += 1;
    ((void (*)(uint32_t, uint32_t))s_host->slot[OHC_NATIVE_BAD_ENTRY])(0x80100200u, 0xDEAD);
}

/* Same counting for a function in the kernel's RAM: which shards may run there is the loader's rule. */
void func_800000A0(CPUState* ctx) {
    ctx->gpr[8] += 1;
    ctx->pc = 0;
}
