// "HDT1" tracking states of every shape loaded into an open pack. A check and a load must
// agree; an accepted state must save back to the same bytes and keep working under writes,
// draws and the debug listing; a refused one must leave the tracking as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "hdassets/hd_texture_pack.h"

namespace {

std::vector<uint8_t> save(const HdTexturePack* pack, bool must) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!hd_texture_pack_tracking_state_save(pack, &data, &size)) {
        if (must) std::abort();
        return {};
    }
    std::vector<uint8_t> out(data, data + size);
    std::free(data);
    return out;
}

HdTexturePack* open_pack() {
    const uint8_t none = 0;
    const std::string file = fuzz::put("00000001-index.png", &none, 0);
    const std::string dir = file.substr(0, file.rfind('/'));
    HdTexturePack* pack = nullptr;
    char err[256];
    if (!hd_texture_pack_create(dir.c_str(), &pack, err, sizeof err)) std::abort();
    return pack;
}

uint32_t word_at(const uint8_t* data, size_t size, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | (at + i < size ? data[at + i] : 0);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HdTexturePack* pack = open_pack();
    static std::vector<uint16_t>* vram = new std::vector<uint16_t>(1024 * 512, 0x1234);

    hd_texture_pack_reset_tracking(pack);
    const std::vector<uint16_t> words(64, 1);
    hd_texture_pack_track_upload(pack, 8, 8, 8, 8, words.data(), words.size(), nullptr);
    const std::vector<uint8_t> before = save(pack, true);

    const int checked = hd_texture_pack_tracking_state_check(data, size);
    const int loaded = hd_texture_pack_tracking_state_load(pack, data, size);
    if (checked != loaded) std::abort();
    if (!loaded) {
        if (save(pack, true) != before) std::abort();
        return 0;
    }
    const std::vector<uint8_t> again = save(pack, true);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();

    // Work on the loaded tracking with rectangles taken from the input's tail.
    const uint32_t a = word_at(data, size, size >= 8 ? size - 8 : 0), b = word_at(data, size, size >= 4 ? size - 4 : 0);
    char listing[512];
    hd_texture_pack_debug_uploads_at(pack, a & 1023, (a >> 10) & 511, listing, sizeof listing);
    HdTextureMatch m;
    hd_texture_pack_match_draw(pack, b, a & 1023, (b >> 16) & 511, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8),
                               static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(a >> 24), vram->data(), vram->size(),
                               &m);
    hd_texture_pack_invalidate(pack, a & 2047, b & 1023, (a >> 11 & 1023) + 1, (b >> 10 & 511) + 1);
    hd_texture_pack_match_draw(pack, a, b & 1023, (b >> 16) & 511, static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8),
                               static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(b >> 24), vram->data(), vram->size(),
                               &m);
    hd_texture_pack_track_upload(pack, static_cast<int>(b), static_cast<int>(a), 8, 8, words.data(), words.size(),
                                 nullptr);
    // Writes may split pieces past what a state holds; whatever saves must load again.
    const std::vector<uint8_t> after = save(pack, false);
    if (!after.empty() && !hd_texture_pack_tracking_state_check(after.data(), after.size())) std::abort();
    return 0;
}
