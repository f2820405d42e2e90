// Which replacements of a DuckStation-layout pack supply a draw: through the uploads under it
// (by their snapshot hashes) and through the page groups of its format (by hashing VRAM), with
// palettes checked, duplicates removed, fixed budgets, a fixed order and a cache of answers.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

#include "hdassets/duck_texture_pack_internal.h"

namespace psx::duckpack {
namespace {

// Budgets for one fresh match. kExaminedLimit counts pack entries looked at in both passes
// together, kGroupLimit counts page groups that touch the draw, and kHashedLimit counts bytes
// hashed on cache misses. Passing one of these, or kCandidateLimit, makes the whole answer -1, not
// a shortened list. kMatchLimit applies later, once duplicates are gone.
constexpr size_t kMatchCacheSize = 256;
constexpr size_t kCandidateLimit = 256;
constexpr size_t kExaminedLimit = 4096;
constexpr size_t kGroupLimit = 4096;
constexpr uint64_t kHashedLimit = 4 * kMiB;
constexpr size_t kMatchLimit = 64;

bool is_paletted(uint8_t format) { return format <= DUCK_TEXTURE_P8; }

// The VRAM words a draw's palette takes up, cut at the right edge of VRAM: a P8 palette at x 960
// in a 1024-word row gives 64 words, not 256. Direct colour and out-of-range positions give an
// empty rectangle.
Rect query_palette_row(const HdTextureDrawQuery& q) {
    if (!is_paletted(q.mode) || q.palette_x >= kVramWidth || q.palette_y >= kVramHeight) return {};
    const uint32_t length = q.mode == DUCK_TEXTURE_P4 ? 16 : 256;
    return {q.palette_x, q.palette_y, std::min(length, kVramWidth - q.palette_x), 1};
}

struct QueryKey {
    uint64_t words[2];
};

// Packs the query fields and the semi-transparency mode side by side, so comparing two words
// compares them all. The palette position counts for C16 draws too, so two such draws that differ
// only there get separate cache entries.
QueryKey query_key(const HdTextureDrawQuery& q, uint32_t mode) {
    return {{uint64_t{q.page_x} | uint64_t{q.page_y} << 16 | uint64_t{q.palette_x} << 32 | uint64_t{q.palette_y} << 48,
             uint64_t{q.mode} | uint64_t{q.u_min} << 8 | uint64_t{q.u_max} << 16 | uint64_t{q.v_min} << 24 |
                 uint64_t{q.v_max} << 32 | uint64_t{mode} << 40}};
}

// Compares the VRAM pointer, not the words behind it, so an entry holds only while the VRAM words
// its answer came from stay as they were.
bool same_query(const MatchCacheEntry& e, const QueryKey& k, const uint16_t* vram) {
    return e.query_key[0] == k.words[0] && e.query_key[1] == k.words[1] && e.vram == vram;
}

// Equal in everything that places the texels; the semi-transparency flag, the replacement
// and the path may differ.
bool same_placement(const DuckTextureMatch& a, const DuckTextureMatch& b) {
    // The key's source size and region offset are not compared; for uploads the offset is already
    // worked into the origin.
    return a.key.source_kind == b.key.source_kind && a.key.format == b.key.format &&
           a.key.texture_hash == b.key.texture_hash && a.key.palette_hash == b.key.palette_hash &&
           a.key.palette_first == b.key.palette_first && a.key.palette_last == b.key.palette_last &&
           a.origin_u == b.origin_u && a.origin_v == b.origin_v && a.width == b.width && a.height == b.height &&
           a.covered_u == b.covered_u && a.covered_v == b.covered_v && a.covered_width == b.covered_width &&
           a.covered_height == b.covered_height;
}

// Pages come before uploads, then larger regions, then lower entry numbers. One entry can be
// offered for several uploads, so the covered corner breaks the remaining ties.
bool match_before(const DuckTextureMatch& a, const DuckTextureMatch& b) {
    const bool a_page = a.key.source_kind == DUCK_TEXTURE_KIND_PAGE, b_page = b.key.source_kind == DUCK_TEXTURE_KIND_PAGE;
    if (a_page != b_page) return a_page;
    const uint32_t a_area = uint32_t{a.width} * a.height, b_area = uint32_t{b.width} * b.height;
    if (a_area != b_area) return a_area > b_area;
    if (a.replacement != b.replacement) return a.replacement < b.replacement;
    if (a.covered_v != b.covered_v) return a.covered_v < b.covered_v;
    return a.covered_u < b.covered_u;
}

// State of one match, used for a single call and then dropped. rect is the draw in VRAM words and
// t the texels per word. Once exceeded is set it stays set, and the candidates gathered so far
// must not be used.
struct Matcher {
    DuckTexturePack& pack;
    const HdTextureDrawQuery& q;
    Rect rect;
    uint32_t t;
    std::vector<DuckTextureMatch> candidates;
    size_t examined = 0;
    size_t groups = 0;
    uint64_t hashed = 0;
    bool exceeded = false;
    // Palette hashes already taken for this draw, by word count.
    std::array<std::pair<uint32_t, uint64_t>, 8> palettes{};
    size_t palette_count = 0;

    bool count_one() {
        if (++examined > kExaminedLimit) exceeded = true;
        return !exceeded;
    }

    // Many keys ask for the same palette length, so each length is hashed once while the table has
    // room; a ninth length is hashed on every request. The caller must have checked that the words
    // stay inside the VRAM row.
    uint64_t palette_hash(uint32_t words) {
        for (size_t i = 0; i < palette_count; ++i)
            if (palettes[i].first == words) return palettes[i].second;
        const uint64_t h = duck_texture_hash_words_le(q.vram + size_t{q.palette_y} * kVramWidth + q.palette_x, words);
        if (palette_count < palettes.size()) palettes[palette_count++] = {words, h};
        return h;
    }

    // Tells whether the palette in VRAM is the one the key names. A key without a palette must
    // carry a zero palette hash.
    bool palette_fits(const DuckTextureKey& key) {
        if (!is_paletted(key.format)) return key.palette_hash == 0;
        const uint32_t entries = key.format == DUCK_TEXTURE_P4 ? 16 : 256;
        if (key.palette_first > key.palette_last || key.palette_last >= entries) return false;
        if (q.palette_x % 16 != 0 || q.palette_x > kVramWidth - 1 || q.palette_y > kVramHeight - 1) return false;
        uint32_t words;
        // A key for the full palette is clipped at the right edge of VRAM, while a partial range
        // that would run over the edge is refused below. Full P8 at palette_x 960 in a 1024-word
        // row hashes 64 words.
        if (key.palette_first == 0 && key.palette_last == entries - 1) {
            words = std::min(entries, kVramWidth - q.palette_x);
        } else {
            // Only the length of the range decides what is hashed: entries 4 to 7 give 4 words,
            // taken from entries 0 to 3.
            words = uint32_t{key.palette_last} - key.palette_first + 1;
            if (uint32_t{q.palette_x} + key.palette_last > kVramWidth - 1) return false;
        }
        // Counted from the palette's first entry, as packs made elsewhere are named.
        return palette_hash(words) == key.palette_hash;
    }

    // Adds entry e as a candidate if its palette fits and it supplies at least one texel of the
    // draw. Origins are texels relative to the draw's page and may be negative, since an upload
    // can start left of or above the page; hence the signed 64-bit arithmetic. region is in VRAM
    // words.
    void offer(uint32_t e, int64_t origin_u, int64_t origin_v, const Rect& region) {
        const Entry& entry = pack.entries[e];
        const DuckTextureKey& key = entry.key;
        if (!palette_fits(key)) return;
        const int64_t px = q.page_x, py = q.page_y;
        // Coverage is the overlap of the matched VRAM region, the replacement's own region and the
        // draw's range, with exclusive ends. For P4 with page_x 320, a region at x 336 that is 32
        // words wide, origin 64, width 128 and u 0 to 100, cu is 64 and right is min(192, 192,
        // 101) = 101, so 37 texels are covered.
        const int64_t cu = std::max({(int64_t{region.x} - px) * t, origin_u, int64_t{q.u_min}});
        const int64_t right =
            std::min({(static_cast<int64_t>(region.right()) - px) * t, origin_u + key.region_width, int64_t{q.u_max} + 1});
        const int64_t cv = std::max({int64_t{region.y} - py, origin_v, int64_t{q.v_min}});
        const int64_t bottom =
            std::min({static_cast<int64_t>(region.bottom()) - py, origin_v + key.region_height, int64_t{q.v_max} + 1});
        if (cu >= right || cv >= bottom) return;
        if (candidates.size() >= kCandidateLimit) {
            exceeded = true;
            return;
        }
        DuckTextureMatch m{};
        m.key = key;
        // Entry numbers are shifted by one, so zero never names an entry; match_fresh subtracts it
        // again.
        m.replacement = uint64_t{e} + 1;
        // Borrowed from the entry's string, so a match, cached or handed out, must not outlive
        // that entry or a change to its path.
        m.path = entry.path.c_str();
        m.origin_u = static_cast<int32_t>(origin_u);
        m.origin_v = static_cast<int32_t>(origin_v);
        m.width = key.region_width;
        m.height = key.region_height;
        m.covered_u = static_cast<int32_t>(cu);
        m.covered_v = static_cast<int32_t>(cv);
        m.covered_width = static_cast<uint16_t>(right - cu);
        m.covered_height = static_cast<uint16_t>(bottom - cv);
        candidates.push_back(m);
    }

    void from_uploads() {
        std::vector<UploadList::iterator> hits;
        pack.upload_cells.find(rect, hits);
        const auto& index = pack.upload_index[q.mode];
        for (UploadList::iterator u : hits) {
            Source& s = *u->source;
            // Set before the lookup, so a source counts as drawn even when the pack has no
            // replacement for it.
            s.drawn = 1;
            const auto it = index.find(s.hash);
            if (it == index.end()) continue;
            for (uint32_t e : it->second) {
                if (!count_one()) return;
                const DuckTextureKey& key = pack.entries[e].key;
                // An equal hash is not enough: the upload must also have the width in words and
                // the height that the key names.
                if (key.source_width != s.area.width || key.source_height != s.area.height) continue;
                // Offsets and widths in a key are texels, VRAM is addressed in words. valid_key
                // demands whole words, so the division is exact for keys that pass it: a P4 offset
                // of 64 is 16 words.
                const Rect area{s.area.x + key.offset_x / t, s.area.y + key.offset_y, key.region_width / t, key.region_height};
                if (!intersects(area, rect)) continue;
                // For P4 with an upload at x 304, page_x 320 and offset 128, the origin is 128 + 4
                // * (304 - 320) = 64. Coverage is cut to u->rect rather than to the source's whole
                // area.
                offer(e, int64_t{key.offset_x} + int64_t{t} * (int64_t{s.area.x} - q.page_x),
                      int64_t{s.area.y} + key.offset_y - q.page_y, u->rect);
                if (exceeded) return;
            }
        }
    }

    // Hash of a VRAM rectangle, from the cache if the same rectangle of the same VRAM is there.
    // Returns 0 when the byte budget runs out, so callers must test exceeded before using the
    // result.
    uint64_t region_hash(const Rect& area) {
        for (auto it = pack.hash_cache.rbegin(); it != pack.hash_cache.rend(); ++it)
            if (it->rect == area && it->vram == q.vram) return it->hash;
        // Only misses are charged, at two bytes per word: a 64x256 area costs 32 KiB, so 128 of
        // them use up the 4 MiB.
        hashed += uint64_t{area.width} * area.height * 2;
        if (hashed > kHashedLimit) {
            exceeded = true;
            return 0;
        }
        const uint64_t h = duck_texture_hash_rect(q.vram, q.vram_words, area.x, area.y, area.width, area.height);
        // A capacity of zero turns the cache off. Eviction is by age of insertion, since a hit
        // does not move its entry.
        if (pack.hash_cache_capacity > 0) {
            while (pack.hash_cache.size() >= pack.hash_cache_capacity) pack.hash_cache.pop_front();
            pack.hash_cache.push_back({area, h, q.vram});
            pack.census.stale = true;
        }
        return h;
    }

    // Page groups gather entries with the same rectangle within a page, so one hash answers for
    // all of them. Groups that do not touch the draw cost neither budget nor hashing.
    void from_page_groups() {
        for (const auto& [group_key, group] : pack.page_groups[q.mode]) {
            const Rect area{group.x / t + q.page_x, group.y + q.page_y, group.width / t, group.height};
            if (!intersects(area, rect)) continue;
            if (++groups > kGroupLimit) {
                exceeded = true;
                return;
            }
            const uint64_t h = region_hash(area);
            if (exceeded) return;
            const auto it = group.hashes.find(h);
            if (it == group.hashes.end()) continue;
            for (uint32_t e : it->second) {
                if (!count_one()) return;
                offer(e, group.x, group.y, area);
                if (exceeded) return;
            }
        }
    }
};

// A buffer that is too small gets -1 and no partial list, with *out_count left at the zero set by
// the entry point. The empty case skips memcpy because out may be null then.
int copy_out(const std::vector<DuckTextureMatch>& matches, int result, DuckTextureMatch* out, size_t capacity,
             size_t* out_count) {
    if (capacity < matches.size()) return -1;
    if (!matches.empty()) std::memcpy(out, matches.data(), matches.size() * sizeof(DuckTextureMatch));
    *out_count = matches.size();
    return result;
}

// Kept out of line, so the cache hit before it stays a short call.
[[gnu::noinline]] int match_fresh(DuckTexturePack& pack, const HdTextureDrawQuery& q, uint32_t mode,
                                  const QueryKey& key, DuckTextureMatch* out, size_t capacity, size_t* out_count) {
    const std::optional<Rect> rect = query_rect(&q);
    // A draw that query_rect refuses has no matches and is not cached.
    if (!rect) return 0;

    Matcher m{pack, q, *rect, texels_per_word(q.mode), {}};
    m.candidates.reserve(16);
    m.from_uploads();
    if (!m.exceeded) m.from_page_groups();
    if (m.exceeded && !pack.budget_noted) {
        pack.budget_noted = true;
        pack.note("page candidate geometry/hash budget exceeded");
    }

    std::vector<DuckTextureMatch> taken;
    // Stays -1 if a budget ran out. That answer is cached like the others, so repeating the draw
    // does not repeat the costly search.
    int result = -1;
    if (!m.exceeded) {
        // Of candidates with the same placement one is kept: the first, unless a later one has the
        // draw's semi-transparency flag and the kept one does not. With mode 1, a plain key
        // followed by its ST twin leaves the ST one. A key with the other flag still serves when
        // it is alone.
        for (const DuckTextureMatch& c : m.candidates) {
            const auto same = std::find_if(taken.begin(), taken.end(), [&](const auto& t) { return same_placement(t, c); });
            if (same == taken.end()) taken.push_back(c);
            else if (c.key.semi_transparent == mode && same->key.semi_transparent != mode) *same = c;
        }
        const bool duplicate = std::any_of(taken.begin(), taken.end(), [&](const DuckTextureMatch& t) {
            return pack.entries[t.replacement - 1].duplicate;
        });
        if (taken.size() > kMatchLimit) result = -1;
        else if (duplicate) result = 2;
        else result = taken.empty() ? 0 : 1;
        // Matches go out only with result 1; for 0, 2 and -1 the list is empty.
        if (result != 1) taken.clear();
        std::sort(taken.begin(), taken.end(), match_before);
    }

    if (pack.match_cache.size() >= kMatchCacheSize) pack.match_cache.pop_front();
    MatchCacheEntry entry;
    entry.page_rect = *rect;
    entry.palette_row = query_palette_row(q);
    entry.query_key[0] = key.words[0];
    entry.query_key[1] = key.words[1];
    entry.vram = q.vram;
    entry.result = result;
    entry.matches = std::move(taken);
    pack.match_cache.push_back(std::move(entry));
    pack.census.stale = true;
    // The list was moved into the cache, so it is copied out from there. A call refused for
    // capacity can thus be repeated with a larger buffer and answered from the cache.
    const MatchCacheEntry& cached = pack.match_cache.back();
    return copy_out(cached.matches, cached.result, out, capacity, out_count);
}

int match_parts(DuckTexturePack& pack, const HdTextureDrawQuery& q, uint32_t mode, DuckTextureMatch* out,
                size_t capacity, size_t* out_count) {
    // Only valid queries are cached, and validity rests on the key and the VRAM size alone.
    const QueryKey key = query_key(q, mode);
    // The VRAM size is not part of the key, so it is tested here; otherwise a query with too few
    // words could hit an entry stored for the same pointer.
    if (q.vram_words >= kVramWords)
        for (auto it = pack.match_cache.rbegin(); it != pack.match_cache.rend(); ++it)
            if (same_query(*it, key, q.vram)) return copy_out(it->matches, it->result, out, capacity, out_count);
    return match_fresh(pack, q, mode, key, out, capacity, out_count);
}

// u_max and v_max are inclusive, the covered end is exclusive: coverage from 0 with width 64 holds
// u_max 63 but not 64.
bool covers_draw(const DuckTextureMatch& m, const HdTextureDrawQuery& q) {
    return m.covered_u <= q.u_min && m.covered_v <= q.v_min && q.u_max < m.covered_u + m.covered_width &&
           q.v_max < m.covered_v + m.covered_height;
}

} // namespace

// The VRAM words a draw can read, or nothing if the query is malformed.
std::optional<Rect> query_rect(const HdTextureDrawQuery* q) {
    if (!q || !q->vram || q->vram_words < kVramWords || q->mode > DUCK_TEXTURE_C16) return std::nullopt;
    if (q->u_max < q->u_min || q->v_max < q->v_min) return std::nullopt;
    if (q->page_x % 64 != 0 || q->page_x >= kVramWidth || (q->page_y != 0 && q->page_y != 256)) return std::nullopt;
    // Shifts, not divisions: this runs for every draw.
    const uint32_t shift = q->mode == DUCK_TEXTURE_P4 ? 2 : q->mode == DUCK_TEXTURE_P8 ? 1 : 0;
    // The whole page must fit, however little of it is drawn: in a 1024-word row a C16 page may
    // start at 768 at the latest, a P4 page at 960.
    if (q->page_x + (256u >> shift) > kVramWidth) return std::nullopt;
    // Partly used words count whole: P4 texels 5 to 10 lie in words 1 to 2.
    const uint32_t first = uint32_t{q->u_min} >> shift, last = uint32_t{q->u_max} >> shift;
    const Rect r{q->page_x + first, q->page_y + uint32_t{q->v_min}, last - first + 1u, uint32_t{q->v_max} - q->v_min + 1u};
    if (r.right() > kVramWidth || r.bottom() > kVramHeight) return std::nullopt;
    return r;
}

} // namespace psx::duckpack

using namespace psx::duckpack;

extern "C" int duck_texture_pack_match_parts(DuckTexturePack* pack, const HdTextureDrawQuery* query,
                                             int semi_transparent, DuckTextureMatch* out, size_t capacity,
                                             size_t* out_count) {
    if (!out_count) return -1;
    *out_count = 0;
    if (!pack || !query || (!out && capacity > 0)) return -1;
    // Exceptions, such as a failed allocation, must not cross the C boundary, so they become -1
    // with a zero count.
    try {
        return match_parts(*pack, *query, semi_transparent ? 1 : 0, out, capacity, out_count);
    } catch (...) {
        *out_count = 0;
        return -1;
    }
}

// Returns 1 with a match only if exactly one part covers the whole draw. In the other cases a
// non-null out is left zeroed.
extern "C" int duck_texture_pack_match_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query,
                                            int semi_transparent, DuckTextureMatch* out) {
    if (!out) return -1;
    *out = {};
    if (!pack || !query) return -1;
    // As large as kMatchLimit, so copy_out cannot refuse for lack of room; the two must change
    // together.
    DuckTextureMatch parts[64];
    size_t count = 0;
    const int r = duck_texture_pack_match_parts(pack, query, semi_transparent, parts, 64, &count);
    if (r != 1) return r;
    const DuckTextureMatch* whole = nullptr;
    size_t covering = 0;
    for (size_t i = 0; i < count; ++i)
        if (covers_draw(parts[i], *query)) {
            whole = &parts[i];
            ++covering;
        }
    // Several parts that only together supply the draw are as ambiguous as several whole ones.
    if (covering == 0) return count > 1 ? 2 : 0;
    if (covering > 1) return 2;
    *out = *whole;
    return 1;
}

// Asks as an opaque draw, so plain keys win over ST keys of the same placement, though an ST key
// can still be returned.
extern "C" int duck_texture_pack_match(DuckTexturePack* pack, const HdTextureDrawQuery* query, DuckTextureMatch* out) {
    return duck_texture_pack_match_draw(pack, query, 0, out);
}
