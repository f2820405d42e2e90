#include "machine/memory/io_dispatch.h"

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "gpu/gpu.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/interrupt_check.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/render.h"

namespace {

PsxImaskTraceRecord s_imask_trace[PSX_IMASK_TRACE_SIZE];
uint32_t s_imask_index = 0;
uint32_t s_imask_total = 0;
uint32_t s_imask_bit7_sets = 0;
uint32_t s_imask_bit7_clears = 0;

inline bool in(uint32_t p, uint32_t lo, uint32_t hi) { return p >= lo && p <= hi; }
inline uint32_t lane_shift16(uint32_t p) { return (p & 2) * 8; }
inline uint32_t lane_shift8(uint32_t p) { return (p & 3) * 8; }
inline uint32_t& mem_ctrl_word(uint32_t p) { return g_psx_mem_ctrl[((p - 0x1F801000u) >> 2) & 15]; }
inline void lane_merge(uint32_t& reg, uint32_t value, uint32_t mask, uint32_t s) {
    reg = (reg & ~(mask << s)) | ((value & mask) << s);
}

void stat_sync() {
    if (!g_psx_render_pass_active) sio_tick(0);
}

void istat_ack(uint32_t v, uint32_t m) {
    const uint32_t before = i_stat;
    i_stat &= (v | ~m | 0xFFFFF800u);
    if ((before & 1u) && !(i_stat & 1u)) ++g_vblank_ack_count;
    psx_irq_refresh_cause_ip2();
}

// The GPU learns where a GP0 word came from: the port itself, or a packet in RAM when
// the SCPH-1001 kernel's relocated GPU-send loop stores it.
uint32_t gp0_source() {
    CPUState* cpu = debug_cpu_ptr;
    if (!cpu || g_debug_last_store_pc != 0x80050B1Cu || psx_bios_image.crc32 != PSX_SCPH1001_CRC32) return 0x1F801810u;
    uint32_t ram_word = 0, rom_word = 0;
    if (!psx_peek_word(0x80050B1Cu, &ram_word) || !psx_peek_word(0xBFC38B1Cu, &rom_word) || ram_word != rom_word)
        return 0x1F801810u;
    return psx_gpu_packet_key(cpu->gpr[4] - 4);
}

void read_prologue() {
    psx_devices_mmio_sync();
    ++g_mmio_access_count;
    g_shadow_mmio_hits += g_shadow_mmio_watch;
}

void write_prologue(uint32_t p, uint32_t value, uint32_t width) {
    psx_devices_mmio_sync();
    ++g_mmio_access_count;
    g_shadow_mmio_hits += g_shadow_mmio_watch;
    debug_server_trace_mmio_write(p, value, width);
}

uint32_t open_read() {
    ++g_io_openbus_reads;
    return 0;
}
void open_write() { ++g_io_openbus_writes; }

} // namespace

extern "C" {

uint64_t g_mmio_access_count = 0;
uint64_t g_shadow_mmio_hits = 0;
uint64_t g_shadow_mmio_watch = 0;
uint64_t g_io_openbus_reads = 0;
uint64_t g_io_openbus_writes = 0;
uint64_t g_vblank_ack_count = 0;

uint32_t mmio_read32(uint32_t p) {
    if (g_psx_render_pass_active && !render_pass_mmio_read_allowed(p, 4)) return 0;
    read_prologue();
    uint32_t v;
    if (p <= 0x1F80103Cu)
        v = mem_ctrl_word(p);
    else if (in(p, 0x1F801040u, 0x1F80105Fu))
        v = sio_read(p);
    else if (p == 0x1F801074u)
        v = i_mask;
    else if (p == 0x1F801070u) {
        stat_sync();
        v = i_stat;
    } else if (p == 0x1F801060u)
        v = g_psx_ram_size_reg;
    else if (in(p, 0x1F801080u, 0x1F8010FFu))
        v = dma_read(p);
    else if (in(p, 0x1F801100u, 0x1F80112Fu))
        v = timers_read(p);
    else if (in(p, 0x1F801800u, 0x1F80180Fu))
        v = cdrom_read(p & 0x1F801803u);
    else if (p == 0x1F801814u)
        v = gpu_read_gpustat();
    else if (p == 0x1F801810u)
        v = gpu_read_gpuread();
    else if (p == 0x1F801820u || p == 0x1F801824u)
        v = mdec_read(p);
    else if (in(p, 0x1F801C00u, 0x1F801FFFu))
        v = spu_read(p);
    else if (in(p, 0x1F802000u, 0x1F802FFFu))
        v = 0;
    else
        v = open_read();
    debug_server_trace_mmio_read(p, v, 4);
    return v;
}

uint32_t mmio_read16(uint32_t p) {
    if (g_psx_render_pass_active && !render_pass_mmio_read_allowed(p, 2)) return 0;
    read_prologue();
    const uint32_t s = lane_shift16(p);
    uint32_t v;
    if (p < 0x1F801040u)
        v = (mem_ctrl_word(p) >> s) & 0xFFFFu;
    else if (in(p, 0x1F801060u, 0x1F801063u))
        v = (g_psx_ram_size_reg >> s) & 0xFFFFu;
    else if (in(p, 0x1F801040u, 0x1F80105Fu))
        v = sio_read(p) & 0xFFFFu;
    else if (in(p, 0x1F801070u, 0x1F801072u)) {
        stat_sync();
        v = (i_stat >> s) & 0xFFFFu;
    } else if (in(p, 0x1F801074u, 0x1F801076u))
        v = (i_mask >> s) & 0xFFFFu;
    else if (in(p, 0x1F801100u, 0x1F80112Fu))
        v = timers_read(p) & 0xFFFFu;
    else if (in(p, 0x1F801080u, 0x1F8010FFu))
        v = (dma_read(p & 0x1F8010FCu) >> s) & 0xFFFFu;
    else if (in(p, 0x1F801820u, 0x1F801827u))
        v = (mdec_read(p & 0x1F801824u) >> s) & 0xFFFFu;
    else if (in(p, 0x1F801C00u, 0x1F801FFFu))
        v = spu_read(p) & 0xFFFFu;
    else
        v = open_read();
    debug_server_trace_mmio_read(p, v, 2);
    return v;
}

uint32_t mmio_read8(uint32_t p) {
    if (g_psx_render_pass_active && !render_pass_mmio_read_allowed(p, 1)) return 0;
    read_prologue();
    const uint32_t s = lane_shift8(p);
    uint32_t v;
    if (p < 0x1F801040u)
        v = (mem_ctrl_word(p) >> s) & 0xFFu;
    else if (in(p, 0x1F801060u, 0x1F801063u))
        v = (g_psx_ram_size_reg >> s) & 0xFFu;
    else if (in(p, 0x1F801070u, 0x1F801077u)) {
        if (p < 0x1F801074u) {
            stat_sync();
            v = (i_stat >> s) & 0xFFu;
        } else {
            v = (i_mask >> s) & 0xFFu;
        }
    } else if (in(p, 0x1F801040u, 0x1F80104Fu))
        v = sio_read(p & 0x1FFFFFFCu) & 0xFFu;
    else if (in(p, 0x1F801080u, 0x1F8010FFu))
        v = (dma_read(p & 0x1F8010FCu) >> s) & 0xFFu;
    else if (in(p, 0x1F801820u, 0x1F801827u))
        v = (mdec_read(p & 0x1F801824u) >> s) & 0xFFu;
    else if (in(p, 0x1F801800u, 0x1F80180Fu))
        v = cdrom_read(p & 0x1F801803u) & 0xFFu;
    else if (in(p, 0x1F802000u, 0x1F802FFFu))
        v = 0;
    else
        v = open_read();
    debug_server_trace_mmio_read(p, v, 1);
    return v;
}

void mmio_write32(uint32_t p, uint32_t value) {
    write_prologue(p, value, 4);
    if (p <= 0x1F80103Cu)
        mem_ctrl_word(p) = value;
    else if (in(p, 0x1F801040u, 0x1F80105Fu))
        sio_write(p, value);
    else if (p == 0x1F801074u)
        interrupt_write_mask_masked(value, 0xFFFFFFFFu, 32);
    else if (p == 0x1F801070u)
        istat_ack(value, 0xFFFFFFFFu);
    else if (p == 0x1F801060u)
        g_psx_ram_size_reg = value;
    else if (in(p, 0x1F801080u, 0x1F8010FFu))
        dma_write(p, value);
    else if (in(p, 0x1F801100u, 0x1F80112Fu))
        timers_write(p, value);
    else if (in(p, 0x1F801800u, 0x1F80180Fu))
        cdrom_write(p & 0x1F801803u, value);
    else if (p == 0x1F801814u)
        gpu_write_gp1(value);
    else if (p == 0x1F801810u) {
        gpu_set_gp0_source(gp0_source());
        gpu_write_gp0(value);
    } else if (p == 0x1F801820u || p == 0x1F801824u)
        mdec_write(p, value);
    else if (in(p, 0x1F801C00u, 0x1F801FFFu))
        spu_write(p, value);
    else if (in(p, 0x1F802000u, 0x1F802FFFu))
        ;
    else
        open_write();
}

void mmio_write16(uint32_t p, uint32_t value) {
    write_prologue(p, value, 2);
    value &= 0xFFFFu;
    const uint32_t s = lane_shift16(p);
    if (p <= 0x1F80103Fu)
        lane_merge(mem_ctrl_word(p), value, 0xFFFFu, s);
    else if (in(p, 0x1F801060u, 0x1F801063u))
        lane_merge(g_psx_ram_size_reg, value, 0xFFFFu, s);
    else if (in(p, 0x1F801040u, 0x1F80105Fu))
        sio_write(p, value);
    else if (in(p, 0x1F801070u, 0x1F801072u))
        istat_ack(value << s, 0xFFFFu << s);
    else if (in(p, 0x1F801074u, 0x1F801076u))
        interrupt_write_mask_masked(value << s, 0xFFFFu << s, 16);
    else if (in(p, 0x1F801100u, 0x1F80112Fu))
        timers_write(p, value);
    else if (in(p, 0x1F801080u, 0x1F8010FFu))
        dma_write_masked(p & 0x1F8010FCu, value << s, 0xFFFFu << s);
    else if (in(p, 0x1F801820u, 0x1F801827u)) {
        uint32_t reg = mdec_read(p & 0x1F801824u);
        lane_merge(reg, value, 0xFFFFu, s);
        mdec_write(p & 0x1F801824u, reg);
    } else if (in(p, 0x1F801C00u, 0x1F801FFFu))
        spu_write(p, value);
    else
        open_write();
}

void mmio_write8(uint32_t p, uint32_t value) {
    write_prologue(p, value, 1);
    value &= 0xFFu;
    const uint32_t s = lane_shift8(p);
    if (p <= 0x1F80103Fu)
        lane_merge(mem_ctrl_word(p), value, 0xFFu, s);
    else if (in(p, 0x1F801074u, 0x1F801077u))
        interrupt_write_mask_masked(value << s, 0xFFu << s, 8);
    else if (in(p, 0x1F801070u, 0x1F801073u))
        istat_ack(value << s, 0xFFu << s);
    else if (in(p, 0x1F801060u, 0x1F801063u))
        lane_merge(g_psx_ram_size_reg, value, 0xFFu, s);
    else if (in(p, 0x1F801040u, 0x1F80105Fu))
        sio_write(p & 0x1F80105Cu, value);
    else if (in(p, 0x1F801080u, 0x1F8010FFu))
        dma_write_masked(p & 0x1F8010FCu, value << s, 0xFFu << s);
    else if (in(p, 0x1F801100u, 0x1F80112Fu)) {
        uint32_t reg = timers_read(p & 0x1F80113Cu);
        lane_merge(reg, value, 0xFFu, s);
        timers_write(p & 0x1F80113Cu, reg);
    } else if (in(p, 0x1F801820u, 0x1F801827u)) {
        uint32_t reg = mdec_read(p & 0x1F801824u);
        lane_merge(reg, value, 0xFFu, s);
        mdec_write(p & 0x1F801824u, reg);
    } else if (in(p, 0x1F801800u, 0x1F80180Fu))
        cdrom_write(p & 0x1F801803u, value);
    else if (in(p, 0x1F802000u, 0x1F802FFFu))
        ;
    else
        open_write();
}

void interrupt_write_mask_masked(uint32_t value, uint32_t lanes, uint32_t width) {
    const uint32_t old = i_mask;
    const uint32_t merged = (old & ~lanes) | (value & lanes);
    const uint32_t next = merged & 0x7FFu;
    i_mask = next;
    PsxImaskTraceRecord& r = s_imask_trace[s_imask_index];
    r.old_mask = old;
    r.new_mask = next;
    r.func_addr = g_debug_current_func_addr;
    r.last_store_pc = g_debug_last_store_pc;
    r.width_bits = (uint8_t)width;
    r.bit7_set = !(old & 0x80u) && (merged & 0x80u);
    r.bit7_cleared = (old & 0x80u) && !(merged & 0x80u);
    r.in_exception = (uint8_t)psx_get_in_exception();
    if (r.bit7_set) ++s_imask_bit7_sets;
    if (r.bit7_cleared) ++s_imask_bit7_clears;
    s_imask_index = (s_imask_index + 1) % PSX_IMASK_TRACE_SIZE;
    ++s_imask_total;
    sio_card_handoff_on_imask(old, next);
    psx_irq_refresh_cause_ip2();
}

void render_pass_mmio_write(uint32_t p, uint32_t value, uint32_t width) {
    if (width == 2)
        mmio_write16(p, value & 0xFFFFu);
    else if (width == 4)
        mmio_write32(p, value);
    else
        mmio_write8(p, value & 0xFFu);
}

const PsxImaskTraceRecord* memory_get_imask_trace(uint32_t* out_index, uint32_t* out_total) {
    if (out_index) *out_index = s_imask_index;
    if (out_total) *out_total = s_imask_total;
    return s_imask_trace;
}

uint32_t memory_get_imask_bit7_set_count(void) { return s_imask_bit7_sets; }
uint32_t memory_get_imask_bit7_clear_count(void) { return s_imask_bit7_clears; }

} // extern "C"
