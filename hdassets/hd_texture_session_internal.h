// The HD texture session's state, shared by the session, the composition of partial
// matches and their tests.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "hdassets/duck_texture_pack.h"
#include "hdassets/hd_texture_pack.h"
#include "hdassets/hd_textures.h"

namespace psx::hd {

struct Composition {
    std::vector<uint64_t> signature;
    std::vector<uint8_t> pixels; // RGBA8, width x 4 bytes per row
    uint32_t width = 0, height = 0;
    uint64_t key = 0;
    uint64_t last_use = 0;
    uint64_t part_mask = 0; // parts that had a decoded image
};

struct UploadRect {
    uint16_t x, y, width, height;
    bool operator==(const UploadRect&) const = default;
};

struct SessionStats {
    uint64_t draw_queries = 0, matched_draws = 0, ready_draws = 0, applied_draws = 0;
    uint64_t composition_hits = 0, composition_builds = 0, composition_pixels = 0;
    uint64_t gl_uploads = 0, gl_evictions = 0;
};

constexpr size_t kCompositionEntries = 256;
constexpr uint64_t kCompositionBytes = 64ull << 20;
constexpr uint32_t kCompositionSide = 8192;
constexpr size_t kReplacedUploadEntries = 256;
constexpr uint64_t kReplacedUploadWords = 524288;

// Keeps an image's pixels alive while the renderer draws with them. Counted, so that the
// session can hand the same lease to a repeated draw without allocating.
struct Lease {
    HdTexturePixels beetle{};
    DuckTexturePixels duck{};
    std::shared_ptr<Composition> composition;
    uint32_t refs = 1;
    ~Lease() {
        hd_texture_pixels_release(&beetle);
        duck_texture_pixels_release(&duck);
    }
};

inline void lease_drop(Lease* lease) {
    if (lease && --lease->refs == 0) delete lease;
}

struct Session {
    std::string dir;
    HdTexturePack* beetle = nullptr;
    DuckTexturePack* duck = nullptr;
    bool replacements = false;
    bool dumps = false;
    bool dump_failed = false;
    bool copy_pending = false;
    std::vector<std::shared_ptr<Composition>> compositions;
    uint64_t composition_bytes = 0;
    uint64_t use_clock = 0;
    std::string dump_error;
    std::deque<std::string> diag_texts;
    std::deque<UploadRect> replaced_uploads;
    SessionStats stats;
    // The last image handed out, kept for a repeat of the same draw: a single replacement
    // by its number, or a composition.
    Lease* recent = nullptr;
    uint64_t recent_replacement = 0;
    // The last draw answered by one whole replacement, until the next VRAM report.
    bool memo_valid = false;
    HdTextureDrawQuery memo_query{};
    int memo_semi = 0;
    DuckTextureMatch memo_match{};
    // The memo's draw as the renderer asked it, so that a repeat skips the bounds work.
    struct RawDraw {
        uint16_t texpage = 0, clut_x = 0, clut_y = 0;
        GpuHdTexelBox box{};
        uint32_t window = 0;
        const uint16_t* vram = nullptr;
    } memo_raw{};

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        lease_drop(recent);
        hd_texture_pack_destroy(beetle);
        duck_texture_pack_destroy(duck);
    }
};

// Signature of everything that decides a composed image's pixels; fills palette (256 words).
std::vector<uint64_t> composition_signature(const HdTextureDrawQuery& query, const DuckTextureMatch* matches,
                                            size_t count, const DuckTexturePack* duck, uint16_t* palette);
// A cached composition with this signature built from exactly these parts; counts the hit.
std::shared_ptr<Composition> find_composition(Session& session, const std::vector<uint64_t>& signature,
                                              uint64_t part_mask);
// Native texels scaled up with every decoded part painted over them; null when refused.
std::shared_ptr<Composition> compose(Session& session, const HdTextureDrawQuery& query, const DuckTextureMatch* matches,
                                     const DuckTexturePixels* parts, size_t count, std::vector<uint64_t>&& signature,
                                     const uint16_t* palette);

// The current session, null without one (tests and the benchmark look at it).
Session* current_session();

} // namespace psx::hd
