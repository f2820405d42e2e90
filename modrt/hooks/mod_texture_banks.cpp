/*
 * Stores plugin images by bank number and answers the renderer's questions about packets that use
 * them. A plugin allocates packet memory, which records a region; a triangle packet inside a
 * region yields a bank number, and looking up that bank's pixels may first call the resolver to
 * define it. The trailer check works on the same regions. Everything sits in one static table
 * without a lock, apart from the atomic batching flag, so other calls must not overlap.
 */
#include "modrt/hooks/mod_texture_banks.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "machine/memory/mod_arenas.h"
#include "machine/seams/mods.h"
#include "machine/seams/render.h"
#include "render_gl/draw/hd_texture_cache.h"
#include "render_gl/seams/mod_guest.h"

namespace {

constexpr uint32_t kBankCount = 65536;
// Counts pixel bytes at two per pixel: a 1024 x 512 bank takes 1 MiB, so 256 of that size fill it.
constexpr uint64_t kBankBudget = 0x10000000u;
constexpr int kRegionSlots = 16;
constexpr uint32_t kPacketBytes = 36;
// The 36-byte packet, 4 bytes of magic, three weights (12) and six coordinates (24) end at 76.
constexpr uint32_t kTrailerEnd = 76;
constexpr uint32_t kTrailerMagic = 0x48545031u; // "1PTH"

struct Bank {
    std::unique_ptr<uint16_t[]> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t bytes() const { return uint64_t(width) * height * 2; }
};

struct Region {
    uint32_t start = 0; // physical
    uint32_t length = 0;
};

struct TextureBanks {
    std::unique_ptr<Bank[]> banks{new Bank[kBankCount]};
    uint64_t total_bytes = 0;
    Region regions[kRegionSlots];
    int region_count = 0;
    PsxModTextureBankResolver resolver = nullptr;
    // Set while the resolver runs. It stops nested resolving and makes forget and reset refuse, so
    // banks are not freed in the middle of a lookup.
    bool resolving = false;
};
TextureBanks& banks() {
    static TextureBanks s;
    return s;
}
std::atomic<int> s_batching{0};

void free_bank(TextureBanks& t, uint32_t id) {
    Bank& b = t.banks[id];
    if (!b.pixels) return;
    // The size comes from the bank's own width and height, so it must be subtracted before the
    // bank is cleared.
    t.total_bytes -= b.bytes();
    b = Bank{};
}

// The region holding the packet at physical address p with `need` bytes from it.
bool in_region(uint32_t p, uint32_t need, uint32_t min_length) {
    const TextureBanks& t = banks();
    for (int i = 0; i < t.region_count; ++i) {
        const Region& r = t.regions[i];
        // Ruling out regions shorter than need keeps the subtraction below from wrapping. With
        // length 40 and need 36, a packet may start at offset 0 to 4.
        if (r.length < min_length || r.length < need) continue;
        if (p >= r.start && p - r.start <= r.length - need) return true;
    }
    return false;
}

float read_float(uint32_t address) {
    const uint32_t word = psx_mod_read_word(address);
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

} // namespace

extern "C" {

int psx_mod_define_texture_bank(uint32_t id, uint32_t width, uint32_t height, const uint16_t* pixels) {
    if (id == 0 || id >= kBankCount || width == 0 || width > 1024 || height == 0 || height > 512 || !pixels)
        return 0;
    TextureBanks& t = banks();
    Bank& b = t.banks[id];
    const uint64_t size = uint64_t(width) * height * 2;
    // The size test must come before memcmp, which would otherwise read past a smaller stored
    // image.
    if (b.pixels)
        return b.width == width && b.height == height && std::memcmp(b.pixels.get(), pixels, size) == 0 ? 1 : 0;
    if (t.total_bytes + size > kBankBudget) return 0;
    std::unique_ptr<uint16_t[]> copy(new (std::nothrow) uint16_t[size / 2]);
    if (!copy) return 0;
    std::memcpy(copy.get(), pixels, size);
    b.pixels = std::move(copy);
    b.width = width;
    b.height = height;
    t.total_bytes += size;
    return 1;
}

int psx_mod_forget_texture_bank_range(uint32_t first, uint32_t count) {
    TextureBanks& t = banks();
    // The 64-bit sum cannot wrap: first 65535 with count 1 gives 65536 and passes, count 2 is
    // refused.
    if (first == 0 || count == 0 || uint64_t(first) + count > kBankCount || t.resolving) return 0;
    gl_renderer_forget_texture_bank_range(static_cast<int>(first), static_cast<int>(count));
    for (uint32_t id = first; id < first + count; ++id) free_bank(t, id);
    return 1;
}

void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver) { banks().resolver = resolver; }

void psx_mod_set_texture_bank_batching(int on) { s_batching.store(on != 0 ? 1 : 0); }

uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment) {
    TextureBanks& t = banks();
    // Checking for a free slot before allocating means a full table uses up no arena memory.
    if (psx_mod_host_output_scope() || length < 40 || t.region_count == kRegionSlots) return 0;
    const uint32_t address = psx_mod_gpu_dma_memory_alloc(length, alignment);
    if (address == 0) return 0;
    // Stored as a physical address so that the cached and uncached views match: 0x80100000 and
    // 0xA0100000 both become 0x00100000. The caller still gets the address as allocated.
    t.regions[t.region_count++] = Region{address & 0x1FFFFFFFu, length};
    return address;
}

int mod_texture_banks_reset_session(void) {
    TextureBanks& t = banks();
    // Refused during a render pass or a resolver call, either of which may still be using bank
    // pixels.
    if (t.resolving || g_psx_render_pass_active) return 0;
    gl_renderer_forget_texture_bank_range(1, static_cast<int>(kBankCount - 1));
    for (uint32_t id = 1; id < kBankCount; ++id) free_bank(t, id);
    for (Region& r : t.regions) r = Region{};
    t.region_count = 0;
    s_batching.store(0);
    t.resolver = nullptr;
    return 1;
}

int mod_texture_banks_begin_session(int fresh) { return fresh ? mod_texture_banks_reset_session() : 1; }

const uint16_t* mod_texture_bank_pixels(uint32_t id, int* width, int* height) {
    if (id == 0 || id >= kBankCount || !width || !height) return nullptr;
    TextureBanks& t = banks();
    // The resolver's reported size is ignored; what counts is whether it defined the bank. If not,
    // the result is null with width and height 0.
    if (!t.banks[id].pixels && t.resolver && !t.resolving) {
        t.resolving = true;
        struct Clear {
            // Clears the flag on leaving the block, even if the resolver throws.
            ~Clear() { banks().resolving = false; }
        } clear;
        int w = 0, h = 0;
        t.resolver(id, &w, &h);
    }
    const Bank& b = t.banks[id];
    *width = static_cast<int>(b.width);
    *height = static_cast<int>(b.height);
    return b.pixels.get();
}

int mod_texture_bank_batchable(int bank_selected, int check_mask, int semi_mode) {
    const bool mode = semi_mode == 0 || semi_mode == 1 || semi_mode == 3;
    return bank_selected && check_mask == 0 && mode && s_batching.load() ? 1 : 0;
}

uint32_t mod_texture_packet_bank(uint32_t address, const uint32_t* words, int count) {
    // Accepts only nine-word packets with command bytes 0x34 to 0x37, the shaded textured
    // triangles.
    if (!words || count != 9 || (words[0] >> 24) >> 2 != 13) return 0;
    if (!in_region(address & 0x1FFFFFFFu, kPacketBytes, 0)) return 0;
    // The top bytes of the second and third colour words form the number: 0x12 in words[6] and
    // 0x34 in words[3] give bank 0x1234. Zero means no bank.
    return (words[6] >> 24) << 8 | (words[3] >> 24);
}

// On a 0 return the arrays may already be partly written, so callers must ignore them. Regions
// under 80 bytes can hold packets but no trailer.
int mod_texture_packet_precision(uint32_t address, float* weights, float* coords) {
    if (!weights || !coords) return 0;
    if (!in_region(address & 0x1FFFFFFFu, kTrailerEnd, 80)) return 0;
    if (psx_mod_read_word(address + 36) != kTrailerMagic) return 0;
    for (int i = 0; i < 3; ++i) {
        const float w = read_float(address + 40 + 4 * uint32_t(i));
        if (!std::isfinite(w) || !(w > 0.0f) || w > 1.0f) return 0;
        weights[i] = w;
    }
    for (int i = 0; i < 6; ++i) {
        const float c = read_float(address + 52 + 4 * uint32_t(i));
        if (!std::isfinite(c) || std::fabs(c) > 2048.0f) return 0;
        coords[i] = c;
    }
    return 1;
}

} // extern "C"
