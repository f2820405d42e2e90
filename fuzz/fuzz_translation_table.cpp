// Translation tables and the texts they meet: the input's first two bytes split it into a
// table file and the bytes of guest RAM that a call's arguments point into. A table may
// only be refused with an exception; no table and no RAM may make the loader, the look at
// a call, the in-place writes, the VRAM patches or the report touch memory they do not own.
#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "enhance/text_xlate.h"
#include "enhance/widescreen.h"
#include "fuzz_common.h"
#include "machine/cpu/cpu_state.h"
#include "machine/seams/enhance.h"

// What text translation needs of the machine and the renderer: 2 MB of RAM and a VRAM.
namespace {
std::vector<uint8_t> s_ram(2u << 20);
std::vector<uint16_t> s_vram(1024u * 512u);
} // namespace

extern "C" {
uint32_t g_psx_ram_mask = 0x1FFFFF;
uint64_t s_frame_count = 0;
uint8_t* memory_get_ram_ptr(void) { return s_ram.data(); }
void psx_kernel_bless_note_range(uint32_t p, uint32_t) {
    if (p >= s_ram.size()) std::abort();
}
int dirty_ram_text_bless(uint32_t addr, const uint8_t* src, uint32_t len) {
    if (src < s_ram.data() || src + len > s_ram.data() + s_ram.size() || addr >= s_ram.size()) std::abort();
    return 0;
}
uint16_t gr_vram_read(int x, int y) {
    if (x < 0 || y < 0 || x >= 1024 || y >= 512) std::abort();
    return s_vram[static_cast<size_t>(y) * 1024 + x];
}
void gr_vram_write(int x, int y, uint16_t pixel) {
    if (x < 0 || y < 0 || x >= 1024 || y >= 512) std::abort();
    s_vram[static_cast<size_t>(y) * 1024 + x] = pixel;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t split = std::min<size_t>(size - 2, data[0] | data[1] << 8);
    const uint8_t* table = data + 2;
    const uint8_t* ram_bytes = table + split;
    const size_t ram_len = size - 2 - split;
    std::filesystem::create_directories(fuzz::scratch() + "/translations");
    fuzz::put("translations/t.toml", table, split);
    psx::text_xlate::reset_for_tests();
    try {
        text_xlate_init(fuzz::scratch().c_str(), "en");
    } catch (const std::exception&) {
        return 0;
    }
    // The RAM's last bytes and its first, where texts run off the end or into the mirror.
    std::memset(s_ram.data(), 0, 4096);
    std::memset(s_ram.data() + s_ram.size() - 4096, 0, 4096);
    const size_t half = std::min<size_t>(ram_len, 2048);
    std::memcpy(s_ram.data() + s_ram.size() - half, ram_bytes, half);
    std::memcpy(s_ram.data(), ram_bytes + half, std::min<size_t>(ram_len - half, 4096));
    CPUState ctx{};
    ctx.gpr[29] = 0x801FF000u;
    ctx.gpr[4] = 0x80200000u - static_cast<uint32_t>(half);
    ctx.gpr[5] = 0x807FFFF0u;
    ctx.gpr[6] = 0x80000000u;
    ctx.gpr[7] = 0x00000010u;
    for (int i = 0; i < 3; ++i) text_xlate_on_dispatch(&ctx, 0x80010000u);
    text_xlate_vram_upload(0, 0, 1024, 512);
    std::vector<char> report(4096);
    for (const char* name : {"stats", "glyph", "vpatch", "todo", "all", "reload"})
        text_xlate_debug_json(name, report.data(), static_cast<int>(report.size()));
    return 0;
}
