// Shared pieces of the DuckStation-layout pack tests: a pack over a folder the test fills,
// a VRAM it writes into, replacement files named from keys, and draw queries.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hdassets/duck_texture_pack.h"
#include "hdassets/duck_texture_pack_internal.h"
#include "support/temp_dir.h"

namespace duck_test {

namespace fs = std::filesystem;

struct PackDeleter {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};
using DuckPtr = std::unique_ptr<DuckTexturePack, PackDeleter>;

// The result has no extension; callers add ".png". A key that cannot be formatted fails the test
// but does not stop it.
inline std::string name_of(const DuckTextureKey& key) {
    char buf[192];
    EXPECT_EQ(duck_texture_format_name(&key, buf, sizeof buf), 1);
    return buf;
}

// For uploads the source size is in VRAM words and the region in texels, so a whole P4 upload of
// 16 x 64 words has a 64 x 64 region. C16 has no palette, so its palette hash and range are set to
// 0 whatever the caller passes.
inline DuckTextureKey key(uint8_t kind, uint8_t format, uint64_t texture_hash, uint64_t palette_hash, uint16_t sw,
                          uint16_t sh, uint16_t ox, uint16_t oy, uint16_t rw, uint16_t rh, uint8_t first = 0,
                          uint8_t last = 15, uint8_t st = 0) {
    DuckTextureKey k{};
    k.source_kind = kind;
    k.format = format;
    k.texture_hash = texture_hash;
    k.palette_hash = format == DUCK_TEXTURE_C16 ? 0 : palette_hash;
    k.source_width = sw;
    k.source_height = sh;
    k.offset_x = ox;
    k.offset_y = oy;
    k.region_width = rw;
    k.region_height = rh;
    k.palette_first = format == DUCK_TEXTURE_C16 ? 0 : first;
    k.palette_last = format == DUCK_TEXTURE_C16 ? 0 : last;
    k.semi_transparent = st;
    return k;
}

// The query points into vram rather than copying it, so the vector must outlive the query and must
// not be resized. The u and v limits are inclusive.
inline HdTextureDrawQuery query(const std::vector<uint16_t>& vram, uint16_t page_x, uint16_t page_y, uint8_t mode,
                                uint8_t u0, uint8_t u1, uint8_t v0, uint8_t v1, uint16_t pal_x = 0,
                                uint16_t pal_y = 0) {
    return {page_x, page_y, mode, u0, u1, v0, v1, pal_x, pal_y, vram.data(), vram.size()};
}

// Spins (yielding, never sleeping) until done() holds; false when it never did.
inline bool settle(const std::function<bool()>& done) {
    // The limit is a number of polls, not a time, so a condition that never holds ends in false
    // instead of hanging the test.
    for (long i = 0; i < 200000000L; ++i) {
        if (done()) return true;
        std::this_thread::yield();
    }
    return false;
}

class DuckPackTest : public ::testing::Test {
  protected:
    DuckPackTest() : vram_(1024 * 512) {
        // The multiplier is odd, so 65536 consecutive words all differ; the pattern repeats only
        // 64 rows further down. Word 0 is 17 and word 1 is 40520.
        for (size_t i = 0; i < vram_.size(); ++i) vram_[i] = static_cast<uint16_t>(i * 40503u + 17);
    }
    fs::path root() const { return dir_.path(); }
    fs::path replacements() const { return dir_.path() / "replacements"; }
    void put_file(const std::string& name, const std::string& bytes = "x") {
        fs::create_directories(replacements());
        vdz_test::write_file(replacements() / name, bytes);
    }
    void put_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::create_directories(replacements());
        vdz_test::write_bytes(replacements() / name, bytes);
    }
    DuckTexturePack* open(const std::string& yaml = "") {
        // An empty yaml leaves the config.yaml of an earlier open() in place, so its settings
        // still apply.
        if (!yaml.empty()) vdz_test::write_file(root() / "config.yaml", yaml);
        DuckTexturePack* pack = nullptr;
        char err[256] = "";
        EXPECT_EQ(duck_texture_pack_create(root().string().c_str(), &pack, err, sizeof err), 1) << err;
        // The old pack is destroyed only after the new one was created. Pointers into the old
        // pack, and its tracked uploads, are gone from here on.
        pack_.reset(pack);
        return pack;
    }
    DuckTexturePack* pack() { return pack_.get(); }
    int track(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        return duck_texture_pack_track_upload(pack(), x, y, w, h, vram_.data(), vram_.size());
    }
    // Hashes VRAM as it is now, so names must be built after fill() and before later writes.
    uint64_t hash(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
        return duck_texture_hash_rect(vram_.data(), vram_.size(), x, y, w, h);
    }
    void fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::function<uint16_t(uint32_t, uint32_t)>& f) {
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w; ++c) vram_[(y + r) * 1024 + x + c] = f(c, r);
    }
    // Writing through this reference does not tell the pack; a test that changes words already in
    // use calls the invalidate function itself.
    uint16_t& at(uint32_t x, uint32_t y) { return vram_[y * 1024 + x]; }

    // Members are destroyed in reverse order, so the pack goes before the VRAM and the folder it
    // works on.
    vdz_test::TempDir dir_;
    std::vector<uint16_t> vram_;
    DuckPtr pack_;
};

} // namespace duck_test
