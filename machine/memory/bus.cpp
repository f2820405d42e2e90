#include "machine/memory/bus.h"

#include <cstring>

// Interim bus: main RAM with mirrors, scratchpad and open bus elsewhere.
namespace {
alignas(64) uint8_t s_ram[PSX_RAM_CAPACITY];

bool decode(uint32_t addr, uint32_t width, uint8_t** p) {
    if (addr >= 0xC0000000u) return false;
    uint32_t phys = addr & 0x1FFFFFFFu;
    if ((phys & 0x1F800000u) == 0) {
        *p = s_ram + ((phys & g_psx_ram_mask) & ~(width - 1));
        return true;
    }
    if ((phys & 0x1FFFFC00u) == 0x1F800000u) {
        *p = g_psx_scratchpad + ((phys & 0x3FFu) & ~(width - 1));
        return true;
    }
    return false;
}
}  // namespace

extern "C" {

uint8_t* g_psx_ram = s_ram;
uint32_t g_psx_ram_size = 0x200000u;
uint32_t g_psx_ram_mask = 0x1FFFFFu;
uint8_t g_psx_scratchpad[PSX_SCRATCHPAD_SIZE];

uint32_t psx_read_word(uint32_t addr) {
    uint8_t* p;
    if (!decode(addr, 4, &p)) return 0;
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint32_t psx_read_half(uint32_t addr) {
    uint8_t* p;
    if (!decode(addr, 2, &p)) return 0;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t psx_read_byte(uint32_t addr) {
    uint8_t* p;
    return decode(addr, 1, &p) ? *p : 0;
}
void psx_write_word(uint32_t addr, uint32_t value) {
    uint8_t* p;
    if (decode(addr, 4, &p)) std::memcpy(p, &value, 4);
}
void psx_write_half(uint32_t addr, uint32_t value) {
    uint8_t* p;
    uint16_t v = (uint16_t)value;
    if (decode(addr, 2, &p)) std::memcpy(p, &v, 2);
}
void psx_write_byte(uint32_t addr, uint32_t value) {
    uint8_t* p;
    if (decode(addr, 1, &p)) *p = (uint8_t)value;
}
uint32_t psx_read_word_raw(uint32_t addr) { return psx_read_word(addr); }
void psx_host_write_word(uint32_t addr, uint32_t value) { psx_write_word(addr, value); }
int psx_peek_word(uint32_t addr, uint32_t* out) {
    uint8_t* p;
    if ((addr & 3) || !decode(addr, 4, &p)) return 0;
    if (out) std::memcpy(out, p, 4);
    return 1;
}
void psx_memory_reset(void) {
    std::memset(s_ram, 0, sizeof s_ram);
    std::memset(g_psx_scratchpad, 0, sizeof g_psx_scratchpad);
}

}  // extern "C"
