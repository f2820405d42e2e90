#include "machine/kernel/syscalls.h"

#include <cstdarg>
#include <cstdio>

#include "debug/fatal_halt.h"
#include "machine/interrupts/interrupt_check.h"
#include "machine/kernel/scheduler.h"

namespace {
constexpr const char* kCrashFile = "psx_crash.txt";
}

extern "C" {

uint32_t g_psx_call_bail = 0;

int psx_is_dispatchable(uint32_t pc) { return pc != 0 && pc != PSX_EXCEPTION_SENTINEL; }

void psx_load_value_commit(CPUState* ctx) {
    if (ctx->load_delay_reg) ctx->gpr[ctx->load_delay_reg] = ctx->load_delay_value;
    ctx->load_delay_stage = 0;
    ctx->load_delay_reg = 0;
    ctx->gpr[0] = 0;
}

int psx_changethread_fallback(CPUState* ctx, uint32_t sr_at_entry) {
    uint32_t tcb = psx_sched_current_tcb(ctx);
    if (tcb == 0) {
        ctx->cop0[PSX_COP0_SR] = (sr_at_entry & ~0x0Fu) | ((sr_at_entry >> 2) & 0x0Fu);
        ctx->pc = ctx->cop0[PSX_COP0_EPC];
        return 1;
    }
    uint32_t resume = ctx->read_word(tcb + 136);
    uint32_t sr = ctx->read_word(tcb + 148);
    for (int r = 1; r < 32; ++r) ctx->gpr[r] = ctx->read_word(tcb + 8 + 4 * r);
    ctx->hi = ctx->read_word(tcb + 140);
    ctx->lo = ctx->read_word(tcb + 144);
    ctx->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu);
    ctx->pc = resume;
    ctx->gpr[0] = 0;
    if (psx_get_in_exception()) {
        g_exc_escape_reason = 2;
        g_rfe_escape_pending = 0;
        psx_exception_longjmp();
    }
    return 1;
}

int psx_crash_file_write(const char* text) {
    // Replace atomically so a reader never sees half a report.
    const char* tmp = "psx_crash.txt.tmp";
    FILE* f = std::fopen(tmp, "wb");
    if (!f) return 0;
    bool ok = std::fprintf(f, "%s\n", text ? text : "") >= 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp, kCrashFile) != 0) {
        std::remove(tmp);
        return 0;
    }
    return 1;
}

void trap_crash(const char* text) {
    psx_crash_file_write(text);
    psx_fatal_halt(text);
}

void psx_crash_fatalf(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    trap_crash(buf);
}

}  // extern "C"
