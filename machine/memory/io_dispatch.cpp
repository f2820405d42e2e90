#include "machine/memory/io_dispatch.h"

#include <cstring>

#include "machine/clock/clock_switches.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/memory/io_ports.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/render.h"

namespace {

// Windows are looked up by word: every register window covers whole words.
constexpr uint32_t kIoWords = (psx::kIoLast - psx::kIoFirst + 1) / 4;
constexpr uint32_t kMaxWindows = 64;

struct IoState {
    psx::IoPort windows[kMaxWindows]; // [0]: nothing attached, the open bus
    uint32_t window_count;
    uint8_t window_of[kIoWords]; // index into windows per word of the I/O area
};
// Constant-initialised: windows attach from static initialisers of other modules.
constinit IoState s_io{};

inline const psx::IoPort& window_at(uint32_t p) {
    const uint32_t off = p - psx::kIoFirst;
    return s_io.windows[off <= psx::kIoLast - psx::kIoFirst ? s_io.window_of[off >> 2] : 0];
}

bool same_port(const psx::IoPort& a, const psx::IoPort& b) {
    return a.first == b.first && a.last == b.last && a.read8 == b.read8 && a.read16 == b.read16 &&
           a.read32 == b.read32 && a.write8 == b.write8 && a.write16 == b.write16 && a.write32 == b.write32 &&
           a.reset == b.reset && a.read_keeps_events == b.read_keeps_events &&
           a.write_keeps_events == b.write_keeps_events;
}

inline uint32_t lane_shift16(uint32_t p) { return (p & 2) * 8; }
inline uint32_t lane_shift8(uint32_t p) { return (p & 3) * 8; }
inline void lane_merge(uint32_t& reg, uint32_t value, uint32_t mask, uint32_t s) {
    reg = (reg & ~(mask << s)) | ((value & mask) << s);
}

uint32_t open_read() {
    ++g_io_openbus_reads;
    return 0;
}
void open_write() { ++g_io_openbus_writes; }

void read_prologue() {
    psx_devices_mmio_sync();
    ++g_mmio_access_count;
    g_shadow_mmio_hits += g_shadow_mmio_watch;
}

void write_prologue(uint32_t p, uint32_t value, uint32_t width) {
    psx_devices_mmio_sync();
    ++g_mmio_access_count;
    g_shadow_mmio_hits += g_shadow_mmio_watch;
    psx::machine_debug_seams.debug_server_trace_mmio_write(p, value, width);
}

// An access that may have moved an event forgets the nearest one found. Under the
// keep-none switch no access keeps it, and a write its window marks as keeping events
// makes the next charge service, as before the mark: the slow reference the marks are
// checked against.
inline void after_access(bool keeps_events, bool write) {
    if (psx::switches::kDeviceServiceKeepNone.get()) {
        psx_devices_note_change();
        if (write && keeps_events) {
            psx_next_service_cycle = 0;
            g_psx_cycle_fast_limit = 0;
        }
    } else if (!keeps_events) {
        psx_devices_note_change();
    }
}

// An access of one width: a device read may be refused during a render pass; the devices
// come up to time first; a width the window does not answer finds the open bus.
template <psx::IoRead psx::IoPort::*Read, uint32_t Width>
uint32_t read_window(uint32_t p) {
    if (g_psx_render_pass_active && !psx::machine_render_seams.render_pass_mmio_read_allowed(p, Width)) return 0;
    read_prologue();
    const psx::IoPort& window = window_at(p);
    const psx::IoRead read = window.*Read;
    // Asked before the read: the read itself may clear what made it change something.
    const bool keeps_events = read && window.read_keeps_events && window.read_keeps_events(p);
    const uint32_t v = read ? read(p) : open_read();
    after_access(keeps_events, false);
    psx::machine_debug_seams.debug_server_trace_mmio_read(p, v, Width);
    return v;
}

// The trace sees the value as stored; the window gets it cut to the width.
template <psx::IoWrite psx::IoPort::*Write, uint32_t Width, uint32_t Mask>
void write_window(uint32_t p, uint32_t value) {
    write_prologue(p, value, Width);
    const psx::IoPort& window = window_at(p);
    const psx::IoWrite write = window.*Write;
    const bool keeps_events = write && window.write_keeps_events && window.write_keeps_events(p);
    if (write)
        write(p, value & Mask);
    else
        open_write();
    after_access(keeps_events, true);
}

// Memory control (0x1F801000-0x1F80103F): sixteen plain words.
uint32_t& mem_ctrl_word(uint32_t p) { return g_psx_mem_ctrl[((p - 0x1F801000u) >> 2) & 15]; }
uint32_t mem_ctrl_read32(uint32_t p) { return mem_ctrl_word(p); }
uint32_t mem_ctrl_read16(uint32_t p) { return (mem_ctrl_word(p) >> lane_shift16(p)) & 0xFFFFu; }
uint32_t mem_ctrl_read8(uint32_t p) { return (mem_ctrl_word(p) >> lane_shift8(p)) & 0xFFu; }
void mem_ctrl_write32(uint32_t p, uint32_t v) { mem_ctrl_word(p) = v; }
void mem_ctrl_write16(uint32_t p, uint32_t v) { lane_merge(mem_ctrl_word(p), v, 0xFFFFu, lane_shift16(p)); }
void mem_ctrl_write8(uint32_t p, uint32_t v) { lane_merge(mem_ctrl_word(p), v, 0xFFu, lane_shift8(p)); }

// RAM size register (0x1F801060).
uint32_t ram_size_read32(uint32_t) { return g_psx_ram_size_reg; }
uint32_t ram_size_read16(uint32_t p) { return (g_psx_ram_size_reg >> lane_shift16(p)) & 0xFFFFu; }
uint32_t ram_size_read8(uint32_t p) { return (g_psx_ram_size_reg >> lane_shift8(p)) & 0xFFu; }
void ram_size_write32(uint32_t, uint32_t v) { g_psx_ram_size_reg = v; }
void ram_size_write16(uint32_t p, uint32_t v) { lane_merge(g_psx_ram_size_reg, v, 0xFFFFu, lane_shift16(p)); }
void ram_size_write8(uint32_t p, uint32_t v) { lane_merge(g_psx_ram_size_reg, v, 0xFFu, lane_shift8(p)); }

// Expansion region 2: nothing attached; word and byte accesses go unanswered without
// counting as open-bus accesses, halfwords count.
uint32_t expansion2_read(uint32_t) { return 0; }
void expansion2_write(uint32_t, uint32_t) {}

const psx::IoPort kMachineWindows[] = {
    {"memory control", 0x1F801000u, 0x1F80103Fu, mem_ctrl_read8, mem_ctrl_read16, mem_ctrl_read32, mem_ctrl_write8,
     mem_ctrl_write16, mem_ctrl_write32, nullptr},
    {"RAM size", 0x1F801060u, 0x1F801063u, ram_size_read8, ram_size_read16, ram_size_read32, ram_size_write8,
     ram_size_write16, ram_size_write32, nullptr},
    {"expansion 2", 0x1F802000u, 0x1F802FFFu, expansion2_read, nullptr, expansion2_read, expansion2_write, nullptr,
     expansion2_write, nullptr},
};
[[maybe_unused]] const bool s_machine_windows_attached = [] {
    for (const psx::IoPort& w : kMachineWindows) psx::io_attach(w);
    return true;
}();

} // namespace

namespace psx {

bool io_attach(const IoPort& port) {
    if (port.first < kIoFirst || port.last > kIoLast || port.first > port.last || (port.first & 3u) ||
        ((port.last + 1) & 3u))
        return false;
    uint32_t index = 1;
    while (index < s_io.window_count + 1 && !same_port(s_io.windows[index], port)) ++index;
    if (index == s_io.window_count + 1) {
        if (index >= kMaxWindows) return false;
        s_io.windows[index] = port;
        ++s_io.window_count;
    }
    for (uint32_t w = (port.first - kIoFirst) >> 2; w <= (port.last - kIoFirst) >> 2; ++w)
        s_io.window_of[w] = (uint8_t)index;
    return true;
}

const IoPort* io_port_at(uint32_t phys) {
    const IoPort& w = window_at(phys);
    return &w == &s_io.windows[0] ? nullptr : &w;
}

void io_reset_windows() {
    for (uint32_t i = 1; i <= s_io.window_count; ++i)
        if (s_io.windows[i].reset) s_io.windows[i].reset();
}

uint32_t gp0_port_source() {
    CPUState* cpu = debug_cpu_ptr;
    if (!cpu || g_debug_last_store_pc != 0x80050B1Cu || psx_bios_image.crc32 != PSX_SCPH1001_CRC32) return 0x1F801810u;
    uint32_t ram_word = 0, rom_word = 0;
    if (!psx_peek_word(0x80050B1Cu, &ram_word) || !psx_peek_word(0xBFC38B1Cu, &rom_word) || ram_word != rom_word)
        return 0x1F801810u;
    return psx_gpu_packet_key(cpu->gpr[4] - 4);
}

} // namespace psx

extern "C" {

uint64_t g_mmio_access_count = 0;
uint64_t g_shadow_mmio_hits = 0;
uint64_t g_shadow_mmio_watch = 0;
uint64_t g_io_openbus_reads = 0;
uint64_t g_io_openbus_writes = 0;

uint32_t mmio_read32(uint32_t p) { return read_window<&psx::IoPort::read32, 4>(p); }
uint32_t mmio_read16(uint32_t p) { return read_window<&psx::IoPort::read16, 2>(p); }
uint32_t mmio_read8(uint32_t p) { return read_window<&psx::IoPort::read8, 1>(p); }
void mmio_write32(uint32_t p, uint32_t value) { write_window<&psx::IoPort::write32, 4, 0xFFFFFFFFu>(p, value); }
void mmio_write16(uint32_t p, uint32_t value) { write_window<&psx::IoPort::write16, 2, 0xFFFFu>(p, value); }
void mmio_write8(uint32_t p, uint32_t value) { write_window<&psx::IoPort::write8, 1, 0xFFu>(p, value); }

void render_pass_mmio_write(uint32_t p, uint32_t value, uint32_t width) {
    if (width == 2)
        mmio_write16(p, value & 0xFFFFu);
    else if (width == 4)
        mmio_write32(p, value);
    else
        mmio_write8(p, value & 0xFFu);
}

} // extern "C"
