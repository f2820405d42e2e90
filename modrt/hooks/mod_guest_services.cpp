/*
 * Lets plugins run guest functions and move data into RAM, sound RAM and VRAM while the guest's
 * own state stays consistent. Both kinds of guest call end in one helper that saves the registers,
 * dispatches and puts them back; the uncharged kind wraps it in a clock window and may also
 * restore the CPU's timing words. The data services check alignment and range first, then feed
 * bytes or words to the host-write functions or to the SPU and GPU ports. Every entry point tests
 * the host-output scope before touching the machine, and returns 0 inside it.
 */
#include "modrt/hooks/mod_guest_services.h"

#include <cstddef>
#include <cstring>

#include "devices/spu/spu.h"
#include "gpu/gpu_ports.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/dma/dma.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/memory/bus.h"
#include "machine/seams/codegen.h"
#include "machine/seams/devices.h"
#include "machine/seams/mods.h"
#include "render_gl/seams/mod_guest.h"

namespace {

// Drops the top three address bits, so 0x80010000 and 0xA0010000 both become 0x00010000.
constexpr uint32_t kPhysical = 0x1FFFFFFFu;

struct SavedRegisters {
    uint32_t gpr[32];
    uint32_t pc, hi, lo;
};

// The timing words from the multiply/divide-ready cycle up to the pending load fields.
constexpr size_t kTimingStart = offsetof(CPUState, muldiv_ready_cycle);
// The saved span depends on field order in CPUState: a field moved between these two members is
// saved and restored with the timing words.
constexpr size_t kTimingEnd = offsetof(CPUState, load_delay_reg);

// All 32 registers are restored, so v0 (register 2) has to be read first. Memory and device
// changes made by the guest function remain.
uint32_t run_guest(CPUState* cpu, uint32_t address, uint32_t return_address, uint32_t a0, uint32_t a1, uint32_t a2,
                   uint32_t a3) {
    SavedRegisters saved;
    std::memcpy(saved.gpr, cpu->gpr, sizeof saved.gpr);
    saved.pc = cpu->pc;
    saved.hi = cpu->hi;
    saved.lo = cpu->lo;
    cpu->gpr[4] = a0;
    cpu->gpr[5] = a1;
    cpu->gpr[6] = a2;
    cpu->gpr[7] = a3;
    cpu->gpr[31] = return_address;
    psx_snapshot_host_call_begin();
    psx_dispatch_call(cpu, address, return_address);
    const uint32_t result = cpu->gpr[2];
    std::memcpy(cpu->gpr, saved.gpr, sizeof saved.gpr);
    cpu->pc = saved.pc;
    cpu->hi = saved.hi;
    cpu->lo = saved.lo;
    psx_snapshot_host_call_end();
    return result;
}

// The guest range [address, address + length) lies inside RAM.
bool in_ram(uint32_t address, uint32_t length) {
    const uint32_t physical = address & kPhysical;
    // Comparing length with the space left avoids a sum that could wrap. An address exactly at the
    // end of RAM fails even when length is 0.
    return physical < g_psx_ram_size && length <= g_psx_ram_size - physical;
}

} // namespace

extern "C" {

uint32_t psx_mod_call_guest(CPUState* cpu, uint32_t address, uint32_t return_address, uint32_t a0, uint32_t a1,
                            uint32_t a2, uint32_t a3) {
    if (!cpu || psx_mod_host_output_scope()) return 0;
    return run_guest(cpu, address, return_address, a0, a1, a2, a3);
}

uint32_t psx_mod_call_guest_uncharged_counted(CPUState* cpu, uint32_t address, uint32_t return_address, uint32_t a0,
                                              uint32_t a1, uint32_t a2, uint32_t a3, uint64_t budget, int* charged,
                                              uint64_t* counted) {
    // Cleared before the refusals, so a refused call still leaves defined outputs.
    if (charged) *charged = 0;
    if (counted) *counted = 0;
    if (!cpu || psx_mod_host_output_scope()) return 0;
    unsigned char timing[kTimingEnd - kTimingStart];
    std::memcpy(timing, reinterpret_cast<const unsigned char*>(cpu) + kTimingStart, sizeof timing);
    PsxCycleClockSave clock{};
    const bool window = psx_cycle_uncharged_begin(&clock, budget) != 0;
    uint32_t result = 0;
    if (!psx_mod_host_output_scope()) result = run_guest(cpu, address, return_address, a0, a1, a2, a3);
    int was_charged = 0;
    uint64_t spent = 0;
    if (window) {
        // The count is read while the window is still open.
        spent = psx_cycle_uncharged_counted();
        if (psx_cycle_uncharged_end(&clock)) {
            // Cycles taken off the clock take their timing words with them. After an overrun the
            // cycles stay, and so do the timing words the call left.
            std::memcpy(reinterpret_cast<unsigned char*>(cpu) + kTimingStart, timing, sizeof timing);
        } else {
            was_charged = 1;
        }
    }
    if (charged) *charged = was_charged;
    if (counted) *counted = spent;
    return result;
}

uint32_t psx_mod_call_guest_uncharged(CPUState* cpu, uint32_t address, uint32_t return_address, uint32_t a0,
                                      uint32_t a1, uint32_t a2, uint32_t a3, uint64_t budget, int* charged) {
    if (charged) *charged = 0;
    if (psx_mod_host_output_scope()) return 0;
    return psx_mod_call_guest_uncharged_counted(cpu, address, return_address, a0, a1, a2, a3, budget, charged,
                                                nullptr);
}

int psx_mod_dma_write_ram(uint32_t address, const void* data, uint32_t length, int32_t tag) {
    if (psx_mod_host_output_scope()) return 0;
    return dma_host_cdrom_write(address, data, length, tag);
}

int psx_mod_host_write_ram(uint32_t address, const void* data, uint32_t length) {
    // Null data is accepted only with length 0. Addresses from 0xC0000000 are refused here because
    // masking would fold them onto RAM.
    if (psx_mod_host_output_scope() || (!data && length != 0) || address >= 0xC0000000u) return 0;
    if (!in_ram(address, length)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t a = address;
    uint32_t left = length;
    // Bytes up to a word boundary, then whole words, then the tail: 10 bytes at 0x80010003 go as 1
    // byte, 2 words and 1 byte.
    while (left > 0 && (a & 3u) != 0) {
        psx_host_write_byte(a++, *bytes++);
        --left;
    }
    // Each word is put together low byte first, so the source needs no alignment and host byte
    // order does not matter.
    for (; left >= 4; left -= 4, a += 4, bytes += 4)
        psx_host_write_word(a, uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                   uint32_t(bytes[3]) << 24);
    while (left > 0) {
        psx_host_write_byte(a++, *bytes++);
        --left;
    }
    return 1;
}

int psx_mod_spu_upload(uint32_t spu_address, uint32_t guest_address, uint32_t count, int stop) {
    if (psx_mod_host_output_scope()) return 0;
    if ((spu_address & 7u) != 0 || spu_address > 0x7FFFFu) return 0;
    if ((guest_address & 3u) != 0 || guest_address > 0xBFFFFFFFu) return 0;
    if ((count & 3u) != 0 || count > 0x80000u || !in_ram(guest_address, count)) return 0;
    // The transfer address register counts in units of 8 bytes, hence the alignment check: 0x1000
    // is written as 0x200.
    spu_write(0x1F801DA6u, spu_address / 8);
    // Bits 4 and 5 select the transfer mode. They are cleared first so that 0x20 gives DMA write
    // whatever was set before, and the same cleared value ends the transfer.
    const uint32_t ctrl = spu_ctrl_read() & ~0x30u;
    spu_write(0x1F801DAAu, ctrl | 0x20u);
    for (uint32_t i = 0; i < count; i += 4) spu_dma_write(psx_mod_read_word(guest_address + i));
    if (stop) spu_write(0x1F801DAAu, ctrl);
    return 1;
}

int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t guest_address) {
    if (psx_mod_host_output_scope() || (guest_address & 3u) != 0) return 0;
    if (x >= 1024 || width == 0 || width > 1024 || y >= 512 || height == 0 || height > 512) return 0;
    if (guest_address >= 0xC0000000u) return 0;
    // Two pixels share a word and an odd count rounds up: 3 by 3 is 9 pixels, so 5 words are read
    // and sent.
    const uint32_t words = (width * height + 1) / 2;
    const uint32_t base = guest_address & 0x1FFFFFFCu;
    if (!in_ram(base, words * 4)) return 0;
    gpu_set_gp0_source(guest_address);
    // DMA direction off, texture cache cleared, then the CPU-to-VRAM copy command, whose position
    // and size words must come before the pixels.
    gpu_write_gp1(0x04000000u);
    gpu_write_gp0(0x01000000u);
    gpu_write_gp0(0xA0000000u);
    gpu_write_gp0(x | y << 16);
    gpu_write_gp0(width | height << 16);
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t source = guest_address + 4 * i;
        gpu_set_gp0_source(source);
        gpu_write_gp0(psx_mod_read_word(source));
    }
    // Over 30 pixels means at least 16 words; only then is the DMA direction left at CPU to GP0.
    if (width * height > 30) gpu_write_gp1(0x04000002u);
    return 1;
}

} // extern "C"
