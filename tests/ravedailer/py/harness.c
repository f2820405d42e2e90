/* Stand-alone host for translated test programs: RAM-only bus, recording slots. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codegen/abi/compiled_code_abi.h"
#include "machine/cpu/cpu_state.h"

static uint8_t ram[0x200000];
uint8_t* g_psx_ram = ram;
uint32_t g_psx_ram_mask = 0x1FFFFF;
int32_t g_pgxp_active = 0; /* precise geometry off: the hooks are never called */
/* The slice gate and the lockstep calls, switched on by HARNESS_GATES; each call is logged. */
int32_t g_psx_precise_slice = 0;
int32_t g_ls_leader_on = 0;
uint32_t g_psx_block_gates = 0;
int32_t g_ls_func_on = 0;
void ls_at_leader(uint32_t pc, CPUState* c) {
    printf("leader %08X\n", pc);
    (void)c;
}
void ls_func_enter(uint32_t e, int on) { printf("fenter %08X %d\n", e, on); }
void ls_func_exit(uint32_t e, CPUState* c, int ok) { printf("fexit %08X %08X %d\n", e, c->pc, ok); }
static int slot_slice(CPUState* c, uint32_t pc, uint32_t n, int force) {
    (void)c;
    printf("gate %08X %u %d\n", pc, n, force);
    return 0;
}
/* The runtime's cost model: no instruction cache (every fetch asks, none costs), an
 * unscaled clock and load timing on. Slow loads and fetch misses are counted. HARNESS_ICACHE
 * gives the console's cache instead: tags start invalid, a miss in cached memory fills its line
 * from the fetched word on for 7 - word cycles (4 uncached, line untouched), and every miss
 * drops the selected load credit. */
uint32_t g_psx_icache_tv[1024];
uint64_t psx_cycle_count;
uint32_t g_psx_cyc_batch;
uint32_t* g_psx_cyc_local_acc;
uint32_t g_psx_gcs_recip_q16 = 0x10000u;
int g_psx_load_delay = 1;
int g_ls_mode;
static uint32_t fetches, slow_loads, byte_calls;
/* What makes a RAM byte load the runtime's own (HARNESS_DMA_PENALTY sets the first). */
uint32_t dma_cpu_read_penalty, g_dma_exec_depth, g_source_gpu_runtime_enabled;
static int icache_model;
uint32_t psx_icache_fill(CPUState* c, uint32_t pc) {
    ++fetches;
    if (!icache_model || g_psx_icache_tv[(pc >> 2) & 0x3FFu] == pc) return 0;
    uint32_t cost = 4;
    if (pc <= 0x9FFFFFFFu) {
        const uint32_t line = pc & ~15u, w = (pc >> 2) & 3u;
        for (uint32_t k = 0; k < 4; ++k)
            g_psx_icache_tv[((line >> 2) + k) & 0x3FFu] = k < w ? (line | (k * 4) | 2u) : line + 4 * k;
        cost = 7 - w;
    }
    c->ld_credit[c->ld_credit_sel] = 0;
    c->ld_credit_sel = 0;
    return cost;
}
void psx_icache_fetch_miss(CPUState* c, uint32_t pc) { psx_cycle_count += psx_icache_fill(c, pc); }
int psx_load_delay_enabled(void) { return g_psx_load_delay; }
static uint32_t slow(CPUState* c, uint32_t a, uint32_t rt, uint32_t mask, uint32_t (*read)(uint32_t)) {
    (void)c;
    (void)rt;
    (void)mask;
    ++slow_loads;
    return read(a);
}
uint32_t psx_read_word(uint32_t a);
uint32_t psx_read_half(uint32_t a);
uint32_t psx_read_byte(uint32_t a);
uint32_t psx_cyc_load_word_slow(CPUState* c, uint32_t a, uint32_t rt, uint32_t m) {
    return slow(c, a, rt, m, psx_read_word);
}
uint32_t psx_cyc_load_half_slow(CPUState* c, uint32_t a, uint32_t rt, uint32_t m) {
    return slow(c, a, rt, m, psx_read_half);
}
uint32_t psx_cyc_load_byte(CPUState* c, uint32_t a, uint32_t rt, uint32_t m) {
    ++byte_calls;
    /* The runtime's byte load times a RAM byte like the word's fast path. */
    if ((a & 0x1F800000u) == 0 && g_psx_load_delay) {
        uint8_t* cr = &c->ld_credit[c->ld_credit_sel];
        if (*cr)
            --*cr;
        else
            ++psx_cycle_count;
        for (int r = 1; r < 32; ++r)
            if (m >> r & 1) c->ld_credit[r] = 0;
        uint32_t t = c->ld_timing_target, i = t == rt ? 0 : t;
        c->ld_credit[i] = (uint8_t)c->ld_timing_credit;
        c->ld_last_target = (uint8_t)i;
        c->ld_credit_sel |= (uint8_t)(i & 31);
        c->ld_credit[c->ld_credit_sel] = 0;
        c->ld_credit_sel = 0;
        c->ld_timing_credit = 5;
        psx_cycle_count += 5 + ((c->ld_last_target >> 4) & 2);
        c->ld_timing_target = (uint8_t)rt;
        return psx_read_byte(a);
    }
    return slow(c, a, rt, m, psx_read_byte);
}
void psx_muldiv_set(CPUState* c, uint32_t n) { c->muldiv_ready_cycle = psx_cycle_count + n; }
void psx_muldiv_stall(CPUState* c) {
    if (psx_cycle_count < c->muldiv_ready_cycle) {
        uint64_t d = c->muldiv_ready_cycle - psx_cycle_count;
        if (d == 1) {
            --c->muldiv_ready_cycle;
            return;
        }
        uint8_t* cr = &c->ld_credit[c->ld_credit_sel];
        *cr = d >= *cr ? 0 : (uint8_t)(*cr - d);
        psx_cycle_count += d;
    }
}

static CPUState cpu;
static uint32_t calls, polls, charged, io_reads, io_writes, gte_stalls, bus_ram_stores;
/* The runtime words a store's inline path reads, and its two watch maps: HARNESS_STORE_LINES
 * names RAM lines (hex addresses) whose stores must take the bus; their pages are marked in
 * the page map too. Without it the table has no map and every store is a call.
 * HARNESS_EXEC_PAGES names pages (hex addresses) that hold interpreted code. */
uint32_t g_psx_plain_store_block, g_psx_plain_load_block;
uint32_t* g_psx_sr_ptr;
uint64_t g_guest_store_count;
uint8_t g_dirty_ram_exec_page_bitmap[0x800000 / 4096 / 8];
uint64_t psx_next_service_cycle = ~0ull;
/* HARNESS_POLL_SKIP gives the host's poll-skip word, set: a poll with nothing pending and idle
 * skip off is skipped in line, so that a loop keeps what it learnt from pass to pass. */
uint32_t i_stat, i_mask, g_idle_skip_armed_pc;
int32_t g_idle_skip_enabled;
static uint32_t poll_skip_ok = 1;

static void dump(void) {
    for (int i = 0; i < 32; ++i) printf("r%d %08X\n", i, cpu.gpr[i]);
    printf("hi %08X\nlo %08X\npc %08X\n", cpu.hi, cpu.lo, cpu.pc);
    printf("calls %u\npolls %u\nio_reads %u\nio_writes %u\nld_reg %u\nld_val %08X\n", calls, polls, io_reads, io_writes,
           cpu.load_delay_reg, cpu.load_delay_value);
    printf("gte_stalls %u\nbus_ram_stores %u\n", gte_stalls, bus_ram_stores);
    printf("fetches %u\nslow_loads %u\nbyte_calls %u\ncycles %llu\n", fetches, slow_loads, byte_calls,
           (unsigned long long)psx_cycle_count);
    printf("sel_credit %u\n", cpu.ld_credit[cpu.ld_credit_sel]);
    printf("muldiv_ready %llu\n", (unsigned long long)cpu.muldiv_ready_cycle);
    printf("credit_sel %u\nlast_target %u\ntiming_target %u\ntiming_credit %u\n", cpu.ld_credit_sel, cpu.ld_last_target,
           cpu.ld_timing_target, cpu.ld_timing_credit);
    printf("mem0 %08X\nmem1 %08X\n", *(uint32_t*)(ram + 0x100000), *(uint32_t*)(ram + 0x100004));
}

static int is_ram(uint32_t a) { return (a & 0x1F800000u) == 0; }
uint32_t psx_read_word(uint32_t a) {
    uint32_t v = 0xA5A5A5A5u;
    if (is_ram(a))
        memcpy(&v, ram + (a & 0x1FFFFF), 4);
    else
        io_reads++;
    return v;
}
uint32_t psx_read_half(uint32_t a) {
    uint16_t v = 0xA5A5;
    if (is_ram(a))
        memcpy(&v, ram + (a & 0x1FFFFF), 2);
    else
        io_reads++;
    return v;
}
uint32_t psx_read_byte(uint32_t a) {
    if (!is_ram(a)) {
        io_reads++;
        return 0xA5;
    }
    return ram[a & 0x1FFFFF];
}
/* HARNESS_IO_WATCHES names a RAM line that an I/O word store marks, as the runtime marks one
 * where code lands during a call-out. */
static uint32_t io_watch_line = ~0u;
static uint32_t store_pages[64], store_lines[0x800000 / 4096];
/* Each RAM offset of a comma-separated list of hex addresses in the named variable. */
static void for_each_ram_address(const char* name, void (*each)(uint32_t)) {
    char* s = getenv(name);
    while (s && *s) {
        each((uint32_t)strtoul(s, &s, 16) & 0x1FFFFF);
        while (*s == ',') ++s;
    }
}
static void watch_store_line(uint32_t p) {
    store_pages[p >> 17] |= 1u << ((p >> 12) & 31);
    store_lines[p >> 12] |= 1u << ((p >> 7) & 31);
}
static void mark_executed_page(uint32_t p) { g_dirty_ram_exec_page_bitmap[p >> 15] |= (uint8_t)(1u << ((p >> 12) & 7)); }

void psx_write_word(uint32_t a, uint32_t v) {
    if (is_ram(a) && ++bus_ram_stores) {
        memcpy(ram + (a & 0x1FFFFF), &v, 4);
    } else {
        io_writes++;
        if (io_watch_line != ~0u) store_lines[io_watch_line >> 12] |= 1u << ((io_watch_line >> 7) & 31);
    }
}
void psx_write_half(uint32_t a, uint32_t v) {
    uint16_t h = (uint16_t)v;
    if (is_ram(a))
        memcpy(ram + (a & 0x1FFFFF), &h, 2);
    else
        io_writes++;
}
void psx_write_byte(uint32_t a, uint32_t v) {
    if (is_ram(a))
        ram[a & 0x1FFFFF] = (uint8_t)v;
    else
        io_writes++;
}

/* Code 5: a guest handler ran in place and resumed after the SYSCALL; code 6: control
 * moved to the exception vector; anything else: answered without the guest. */
int psx_syscall(CPUState* c, uint32_t code) {
    c->gpr[2] = 0x5CA11000u | code;
    if (code == 5) {
        c->pc += 4;
        return 1;
    }
    if (code == 6) {
        c->pc = 0x80000080u;
        return 1;
    }
    c->pc = 0;
    return 0;
}
int psx_game_break(CPUState* c, uint32_t code, uint32_t pc, int no_vector) {
    (void)c;
    printf("break %u %08X %d\n", code, pc, no_vector);
    dump();
    exit(0);
}
void psx_arith_overflow(CPUState* c) {
    printf("overflow %08X\n", c->pc);
    dump();
    exit(0);
}
void overlay_flush_cycles(void);
void psx_unaligned_access(CPUState* c, uint32_t a, uint32_t pc) {
    (void)c;
    overlay_flush_cycles(); /* the cycles up to the fault, as the runtime's exception entry takes them */
    printf("adel %08X %08X\n", a, pc);
    dump();
    exit(0);
}

/* GTE stand-in: plain register files; a command adds its code to data register 1. */
static uint32_t gte_d[32], gte_c[32];
void gte_execute(CPUState* c, uint32_t cmd) {
    (void)c;
    gte_d[1] = gte_d[0] + cmd;
}
uint32_t gte_read_data(CPUState* c, unsigned reg) {
    (void)c;
    return gte_d[reg & 31];
}
uint32_t gte_read_ctrl(CPUState* c, unsigned reg) {
    (void)c;
    return gte_c[reg & 31] ^ 0xC0000000u;
}
void gte_write_data(CPUState* c, unsigned reg, uint32_t v) {
    (void)c;
    gte_d[reg & 31] = v;
}
void gte_write_ctrl(CPUState* c, unsigned reg, uint32_t v) {
    (void)c;
    gte_c[reg & 31] = v;
}
void psx_gte_read(CPUState* c, uint32_t rt) {
    (void)c;
    (void)rt;
    ++gte_stalls;
}
void psx_gte_stall(CPUState* c) {
    (void)c;
    ++gte_stalls;
}
uint32_t psx_cyc_lwc2_read(CPUState* c, uint32_t a) {
    (void)c;
    return psx_read_word(a);
}

/* Shortcut stand-ins: the VSync query answers 0x600D at once; data shards only report
 * what they were given. */
int psx_vsync_query_hle_try(CPUState* c, uint32_t pc) {
    printf("vsync_try %08X\n", pc);
    c->gpr[2] = 0x600Du;
    c->pc = c->gpr[31];
    return 1;
}
int psx_datashard_enter(CPUState* c, uint32_t key) {
    printf("ds_enter %08X %08X\n", key, c->gpr[4]);
    return 0;
}
/* The game-option store hook: reports the store and puts a value of its own in its place. */
uint32_t psx_game_option_store(uint32_t address, uint32_t value) {
    printf("option_store %08X %08X\n", address, value);
    return 0x12345678u;
}
void psx_datashard_ret(CPUState* c) { printf("ds_ret %08X %08X charged %u\n", c->gpr[2], c->gpr[29], charged); }

/* A guest call: the callee adds 0x100 to v0 and, when asked, leaves a pending load. */
static void slot_call(CPUState* c, uint32_t target, uint32_t ret) {
    ++calls;
    printf("call %08X %08X\n", target, ret);
    c->gpr[2] += 0x100;
    if (c->gpr[25] == 0x10AD) {
        c->load_delay_reg = 24;
        c->load_delay_value = 0xD1A7;
        c->load_delay_stage = 0;
    }
    if (c->gpr[25] == 0xBEEF) c->pc = 0xBEEF0000u;
}
static void slot_check(CPUState* c) {
    (void)c;
    ++polls;
}
/* HARNESS_AT_POLL: what the runtime changes at the first poll, as it may at any call-out: "gates"
 * opens the block gates (a lockstep window), "load_block" blocks plain RAM loads (a read watch),
 * "dma" makes a DMA steal cycles. */
static const char* at_poll;
static void slot_check_at(CPUState* c, uint32_t pc) {
    (void)c;
    (void)pc;
    ++polls;
    if (!at_poll) return;
    if (!strcmp(at_poll, "gates")) {
        g_psx_precise_slice = g_ls_leader_on = 1;
        g_psx_block_gates = 3u;
    } else if (!strcmp(at_poll, "load_block")) {
        g_psx_plain_load_block = 1u;
    } else if (!strcmp(at_poll, "dma")) {
        dma_cpu_read_penalty = 1;
    }
    at_poll = 0;
}
static void slot_charge(uint32_t n) {
    charged += n;
    psx_cycle_count += n;
}
static void slot_rfe(void) {}
static void slot_sprite_tag(CPUState* c) { printf("sprite_tag %08X\n", c->gpr[4]); }

/* The mods' gates and hooks, armed by HARNESS_MODS ("entry", "replace", "insn", "override",
 * comma-separated): each hook reports what it saw; the replacement and the override take the
 * call (v0 = 0x5E7, the caller continues at ra); the memory-address hook moves the access 4
 * bytes on. */
uint32_t g_psx_mod_function_entry_hooks, g_psx_mod_function_replacements, g_psx_mod_instruction_hooks;
OverlayFuncOverrideHookFn g_psx_func_override_hook;
static int slot_mod_entry(CPUState* c, uint32_t pc) {
    printf("mod_entry %08X %08X\n", pc, c->pc);
    return 0;
}
static int slot_mod_replace(CPUState* c, uint32_t pc) {
    printf("mod_replace %08X\n", pc);
    c->gpr[2] = 0x5E7;
    c->pc = c->gpr[31];
    return 1;
}
static void slot_mod_insn(CPUState* c, uint32_t pc, uint32_t word) {
    printf("mod_insn %08X %08X r2=%08X\n", pc, word, c->gpr[2]);
}
static uint32_t slot_mod_address(const CPUState* c, uint32_t pc, uint32_t word, uint32_t ea) {
    (void)c;
    printf("mod_address %08X %08X %08X\n", pc, word, ea);
    return ea + 4;
}
static int override_hook(CPUState* c, uint32_t target) {
    printf("override %08X\n", target);
    c->gpr[2] = 0x5E7;
    return 1;
}
/* The widescreen site decisions the compiled code asks at listed sites: each reports its
 * arguments and turns the console's answer over. */
uint32_t ws_slti_site(CPUState* c, uint32_t pc, uint32_t word, uint32_t rs, uint32_t plain) {
    (void)c;
    printf("ws_slti %08X %08X %08X %u\n", pc, word, rs, plain);
    return plain ^ 1u;
}
uint32_t ws_addi_site(uint32_t pc, uint32_t word, uint32_t plain) {
    printf("ws_addi %08X %08X %08X\n", pc, word, plain);
    return plain + 8u;
}
int dirty_ram_bltz_taken(uint32_t pc, uint32_t word, uint32_t value) {
    printf("ws_bltz %08X %08X %08X\n", pc, word, value);
    return (int32_t)value >= 0;
}
/* The CPU step boundary, asked at block starts while gate bit 4 is on (HARNESS_BOUNDARY). */
static int slot_boundary_on(int force) {
    (void)force;
    return 1;
}
static void slot_boundary(CPUState* c, uint32_t pc) {
    printf("boundary %08X\n", pc);
    c->pc = 0;
}

void ENTRY(CPUState* ctx);
void overlay_init(const OverlayHostCallbacks* cb);
void overlay_flush_cycles(void);

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    FILE* f = fopen(argv[1], "rb");
    if (!f) return 2;
    uint8_t hdr[2048];
    if (fread(hdr, 1, sizeof hdr, f) != sizeof hdr) return 2;
    uint32_t load, size;
    memcpy(&load, hdr + 0x18, 4);
    memcpy(&size, hdr + 0x1C, 4);
    if (fread(ram + (load & 0x1FFFFF), 1, size, f) != size) return 2;
    fclose(f);
    static OverlayHostCallbacks table;
    table.slot[OHC_DISPATCH_CALL] = (void*)slot_call;
    table.slot[OHC_CHECK_INTERRUPTS] = (void*)slot_check;
    table.slot[OHC_CHECK_INTERRUPTS_AT] = (void*)slot_check_at;
    table.slot[OHC_CPU_CHARGE] = (void*)slot_charge;
    table.slot[OHC_RFE_MARK_ESCAPE] = (void*)slot_rfe;
    table.slot[OHC_WS_SPRITE_TAG] = (void*)slot_sprite_tag;
    table.slot[OHC_SLICE_BLOCK] = (void*)slot_slice;
    if (getenv("HARNESS_ICACHE")) {
        icache_model = 1;
        for (int k = 0; k < 1024; ++k) g_psx_icache_tv[k] = 1;
    }
    if (getenv("HARNESS_DMA_PENALTY")) dma_cpu_read_penalty = 1;
    if (getenv("HARNESS_GATES")) {
        g_psx_precise_slice = g_ls_leader_on = g_ls_func_on = 1;
        g_psx_block_gates = 3u;
    }
    at_poll = getenv("HARNESS_AT_POLL");
    if (getenv("HARNESS_MODS")) {
        const char* m = getenv("HARNESS_MODS");
        table.slot[OHC_MOD_FUNCTION_ENTRY] = (void*)slot_mod_entry;
        table.slot[OHC_MOD_TRY_FUNCTION_REPLACEMENT] = (void*)slot_mod_replace;
        table.slot[OHC_MOD_INSTRUCTION] = (void*)slot_mod_insn;
        table.slot[OHC_MOD_MEMORY_ADDRESS] = (void*)slot_mod_address;
        g_psx_mod_function_entry_hooks = strstr(m, "entry") != 0;
        g_psx_mod_function_replacements = strstr(m, "replace") != 0;
        g_psx_mod_instruction_hooks = strstr(m, "insn") != 0;
        if (strstr(m, "override")) g_psx_func_override_hook = override_hook;
    }
    if (getenv("HARNESS_BOUNDARY")) {
        table.slot[OHC_STEP_BOUNDARY_ENABLED] = (void*)slot_boundary_on;
        table.slot[OHC_STEP_BOUNDARY_FN] = (void*)slot_boundary;
        g_psx_block_gates |= OVERLAY_BLOCK_GATE_STEP_BOUNDARY;
    }
    if (getenv("HARNESS_NO_LOAD_DELAY")) g_psx_load_delay = 0;
    if (getenv("HARNESS_POLL_SKIP")) table.slot[OHC_POLL_SKIP_WORD] = &poll_skip_ok;
    if (getenv("HARNESS_STORE_LINES")) {
        for_each_ram_address("HARNESS_STORE_LINES", watch_store_line);
        table.slot[OHC_STORE_WATCH_PAGES] = store_pages;
        table.slot[OHC_STORE_WATCH_LINES] = store_lines;
    }
    for_each_ram_address("HARNESS_EXEC_PAGES", mark_executed_page);
    if (getenv("HARNESS_IO_WATCHES")) io_watch_line = (uint32_t)strtoul(getenv("HARNESS_IO_WATCHES"), 0, 16) & 0x1FFFFF;
    overlay_init(&table);
    g_psx_sr_ptr = &cpu.cop0[12]; /* as the runtime's bus sees the status register */
    cpu.gpr[31] = 0x80000F00u;
    cpu.gpr[29] = 0x801FFF00u;
    cpu.ld_timing_target = 32;
    cpu.gte_ready_cycle = ~0ull; /* a GTE that never finishes: every interlock asks the runtime */
    ENTRY(&cpu);
    overlay_flush_cycles();
    printf("charged %u\n", charged);
    dump();
    return 0;
}
