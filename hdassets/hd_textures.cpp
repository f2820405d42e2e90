// The HD texture session: opens the chosen pack folder, keeps both layouts' upload tracking
// in step with VRAM, answers textured draws, offers them to the dump writer and keeps the
// Beetle-style tracking for save states.
#include "hdassets/hd_textures.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "hdassets/hd_texture_session_internal.h"
#include "hdassets/seams/renderers.h"

namespace fs = std::filesystem;

namespace psx::hd {

namespace {

// 1024 words by 512 lines.
constexpr size_t kVramWords = 524288;
// 512 MiB, shared by both layouts. The message in preload prints the 512 as a literal, so the two
// must change together.
constexpr uint64_t kPreloadCap = 536870912ull;
constexpr uint32_t kResidencyMagic = 0x52444850u; // "PHDR"
// Loading accepts this exact number and nothing else, so a change to the saved layout needs a new
// one.
constexpr uint32_t kResidencyVersion = 2;

// State that outlives a session: the VRAM pointer, the dump suppression and the generation stay
// when the pack is replaced or removed. `vram` and `test` are borrowed and not freed here.
struct HdTextures {
    std::unique_ptr<Session> session;
    uint16_t* vram = nullptr;
    // Goes up each time a session is installed or removed and is handed out as key_b. A texture
    // cached under an earlier pack then no longer matches, even if its replacement key is the
    // same.
    uint64_t generation = 0;
    bool suppress_dumps = false;
    const TestSession* test = nullptr;
    ~HdTextures() {
        // Pack workers must stop before the process tears the rest down.
        session.reset();
    }
};
HdTextures s_hd;

void put_message(char* buf, size_t size, const std::string& text) {
    if (buf && size) std::snprintf(buf, size, "%s", text.c_str());
}

bool same_query(const HdTextureDrawQuery& a, const HdTextureDrawQuery& b) {
    return a.page_x == b.page_x && a.page_y == b.page_y && a.mode == b.mode && a.u_min == b.u_min &&
           a.u_max == b.u_max && a.v_min == b.v_min && a.v_max == b.v_max && a.palette_x == b.palette_x &&
           a.palette_y == b.palette_y && a.vram == b.vram;
}

// Compares the draw's arguments as they came in, before the texture window is applied, so a repeat
// needs no call to texel_bounds. A null VRAM never matches, as texel_bounds would refuse that draw
// too. The caller compares the semi-transparency flag itself.
[[gnu::always_inline]] inline bool same_raw(const Session::RawDraw& r, uint16_t texpage, uint16_t clut_x,
                                            uint16_t clut_y, const GpuHdTexelBox& box, uint32_t window) {
    return r.texpage == texpage && r.clut_x == clut_x && r.clut_y == clut_y && r.box.u_min == box.u_min &&
           r.box.u_max == box.u_max && r.box.v_min == box.v_min && r.box.v_max == box.v_max && r.window == window &&
           r.vram == s_hd.vram && s_hd.vram;
}

// Forgets what is known about VRAM's contents while the session and its packs stay open.
// replaced_uploads is deliberately left alone: gpu_hd_textures_restage calls this first and then
// reads that list.
void full_reset(Session& s) {
    s.memo_valid = false;
    gl_renderer_clear_hd_texture_cache();
    s.compositions.clear();
    s.composition_bytes = 0;
    lease_drop(s.recent);
    s.recent = nullptr;
    s.copy_pending = false;
    hd_texture_pack_reset_tracking(s.beetle);
    duck_texture_pack_reset_tracking(s.duck);
}

// The renderer is taken out of HD mode and its cache emptied while the session still exists; only
// then is the session destroyed.
void remove_session() {
    gl_renderer_set_hd_texture_mode(0);
    gl_renderer_clear_hd_texture_cache();
    s_hd.session.reset();
    ++s_hd.generation;
}

// Recognises the Beetle layout by a Hashes.ini in the folder or its parent, or by a name such as
// "game-texture-replacements". The error_code overloads turn an unreadable path into "not found"
// instead of an exception.
bool beetle_layout(const fs::path& dir) {
    std::error_code ec;
    if (fs::exists(dir / "Hashes.ini", ec)) return true;
    if (fs::exists(dir.parent_path() / "Hashes.ini", ec)) return true;
    const std::string name = dir.filename().string();
    static constexpr std::string_view kSuffix = "-texture-replacements";
    // The length test must come first: for a shorter name the subtraction would underflow and
    // compare would throw.
    return name.size() >= kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// The folder as given, without a trailing separator, so that its last component is its name.
fs::path as_folder(const char* dir) {
    // "packs/game/" has an empty last component, so its parent path "packs/game" is taken. Without
    // this the name tests in beetle_layout and configure would see an empty string.
    fs::path p(dir);
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    return p;
}

// Decodes images ahead of the first draw, while configure still holds the session privately. The
// Duck pack goes first and the Beetle pack gets what remains of the shared cap: after 200 MiB of
// Duck images, 312 MiB.
void preload(Session& s) {
    const auto start = std::chrono::steady_clock::now();
    DuckTexturePreloadStats duck{};
    const int duck_result = duck_texture_pack_preload(s.duck, kPreloadCap, 4, &duck);
    // Starts as 1, the complete result, so that a session without a Beetle pack can still be
    // reported as complete.
    int beetle_result = 1;
    HdTexturePreloadStats beetle{};
    if (s.beetle) {
        // Guards the unsigned subtraction, which would wrap to an enormous allowance if the first
        // pack had gone past the cap.
        const uint64_t rest = duck.resident_bytes >= kPreloadCap ? 0 : kPreloadCap - duck.resident_bytes;
        beetle_result = hd_texture_pack_preload(s.beetle, rest, 4, &beetle);
    }
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const int total = static_cast<int>(duck.total) + beetle.usable;
    const bool error = duck_result < 0 || beetle_result < 0;
    if (total <= 0 && !error) return;
    const char* suffix = error                                      ? " (preload error)"
                         : (duck_result == 1 && beetle_result == 1) ? " (complete)"
                                                                    : " (partial)";
    std::printf(
        "vavadadiz: texture pack: preloaded %d/%d images (%.1f MiB) in %lld ms%s; %d over the %u MiB preload "
        "cap, %d failed (%d worker errors); the rest decode on demand\n",
        static_cast<int>(duck.resident) + beetle.loaded, total,
        static_cast<double>(duck.resident_bytes + beetle.bytes) / 1048576.0, ms, suffix,
        static_cast<int>(duck.over_cap) + beetle.over_cap, 512u, static_cast<int>(duck.not_loaded) + beetle.failed,
        static_cast<int>(duck.errors) + beetle.worker_errors);
    std::fflush(stdout);
}

// Words of a rectangle of VRAM, both coordinates wrapping.
bool read_rect(const uint16_t* vram, int x, int y, int w, int h, std::vector<uint16_t>& out) {
    try {
        // A failed allocation is reported as false. gpu_hd_textures_track_upload answers with a
        // full reset, and gpu_hd_textures_restage skips the rectangle.
        out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int j = 0; j < h; ++j) {
        const uint16_t* row = vram + static_cast<size_t>((y + j) & 511) * 1024;
        for (int i = 0; i < w; ++i) out[static_cast<size_t>(j) * w + i] = row[(x + i) & 1023];
    }
    return true;
}

// Remembers where uploads known to the Beetle pack were made, so that gpu_hd_textures_restage can
// find them again. A rectangle already listed keeps its old place in the queue.
void note_replaced_upload(Session& s, UploadRect r) {
    if (std::find(s.replaced_uploads.begin(), s.replaced_uploads.end(), r) == s.replaced_uploads.end())
        s.replaced_uploads.push_back(r);
    auto area = [&] {
        uint64_t a = 0;
        for (const auto& e : s.replaced_uploads) a += uint64_t{e.width} * e.height;
        return a;
    };
    // The oldest entries go first until both the entry limit and the word limit hold. The newest
    // one stays even if it exceeds the word limit alone, because the loop stops at one entry.
    while (s.replaced_uploads.size() >= 2 &&
           (s.replaced_uploads.size() > kReplacedUploadEntries || area() > kReplacedUploadWords))
        s.replaced_uploads.pop_front();
}

// The draw's texel bounds after the texture window; false when it cannot be looked up.
bool texel_bounds(uint16_t texpage, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* box, uint32_t window,
                  HdTextureDrawQuery& q) {
    // Bits 7 and 8 give the colour depth: 0 for 4-bit, 1 for 8-bit and 2 for 15-bit texels. The
    // reserved value 3 is not looked up.
    const uint8_t mode = static_cast<uint8_t>((texpage >> 7) & 3);
    if (mode == 3 || !s_hd.vram || !box) return false;
    // Both ends of the box are inclusive, and the checks also make the later narrowing to uint8_t
    // lossless.
    if (box->u_min < 0 || box->v_min < 0 || box->u_max > 255 || box->v_max > 255 || box->u_max < box->u_min ||
        box->v_max < box->v_min)
        return false;
    // The window forces the masked coordinate bits to the offset's, in steps of 8 texels. That can
    // fold a range, so each coordinate is mapped rather than just the ends. With mask 1 and offset
    // 0, texels 4 to 11 become 4 to 7 and 0 to 3, a range of 0 to 7, while the ends alone would
    // give 3 to 4.
    auto mapped = [](int lo, int hi, uint32_t mask, uint32_t offset, int& out_lo, int& out_hi) {
        if (mask == 0) {
            out_lo = lo;
            out_hi = hi;
            return;
        }
        const int clear = static_cast<int>(~(mask * 8)), set = static_cast<int>((offset & mask) * 8);
        // Starts as an inverted range so that the first mapped value sets both ends.
        out_lo = 255;
        out_hi = 0;
        for (int v = lo; v <= hi; ++v) {
            const int m = (v & clear) | set;
            out_lo = std::min(out_lo, m);
            out_hi = std::max(out_hi, m);
        }
    };
    int u0, u1, v0, v1;
    // The window word packs four 5-bit fields from bit 0 upward: u mask, v mask, u offset, v
    // offset.
    mapped(box->u_min, box->u_max, window & 31, (window >> 10) & 31, u0, u1);
    mapped(box->v_min, box->v_max, (window >> 5) & 31, (window >> 15) & 31, v0, v1);
    q.page_x = static_cast<uint16_t>((texpage & 15) * 64);
    q.page_y = (texpage & 16) ? 256 : 0;
    q.mode = mode;
    q.u_min = static_cast<uint8_t>(u0);
    q.u_max = static_cast<uint8_t>(u1);
    q.v_min = static_cast<uint8_t>(v0);
    q.v_max = static_cast<uint8_t>(v1);
    q.palette_x = clut_x;
    q.palette_y = clut_y;
    q.vram = s_hd.vram;
    q.vram_words = kVramWords;
    return true;
}

// The first failure sets dump_failed, and the callers then stop offering draws, so a broken dump
// target is not tried again on every draw. The text is kept for the diagnostics.
void offer_dump(Session& s, const HdTextureDrawQuery& q, int semi) {
    char err[256] = "";
    if (duck_texture_pack_dump_draw(s.duck, &q, semi, err, sizeof err) < 0) {
        s.dump_failed = true;
        s.dump_error = err;
    }
}

// The session holds a reference of its own to the last lease, apart from the caller's, so the
// image can serve the next draw after the caller lets go. Compositions are stored with replacement
// 0.
void keep_recent(Session& s, Lease* lease, uint64_t replacement) {
    if (s.recent == lease) return;
    lease_drop(s.recent);
    ++lease->refs;
    s.recent = lease;
    s.recent_replacement = replacement;
}

// The held lease when it already carries this image, else a fresh one.
inline Lease* lease_for(Session& s, uint64_t replacement, const Composition* composition) {
    Lease* r = s.recent;
    // Replacement 0 means "not a single replacement" and must not match, because a held
    // composition also has recent_replacement 0. A hit adds a reference, which the caller has to
    // drop.
    if (r && ((replacement && s.recent_replacement == replacement && r->duck.pixels) ||
              (composition && r->composition.get() == composition))) {
        ++r->refs;
        return r;
    }
    return new (std::nothrow) Lease;
}

// A fresh lease with the replacement's decoded image, kept as the recent one; null while
// it is not ready.
[[gnu::noinline]] Lease* decoded_lease(Session& s, Lease* lease, uint64_t replacement) {
    // Takes over the lease passed in: on failure it is dropped here, so the caller must not use
    // its pointer again. An image that is not ready simply leaves this draw without a replacement,
    // and a later draw asks again.
    if (duck_texture_pack_request_decode(s.duck, replacement) != 1 ||
        duck_texture_pack_acquire_decoded(s.duck, replacement, &lease->duck) != 1 || !lease->duck.pixels) {
        lease_drop(lease);
        return nullptr;
    }
    keep_recent(s, lease, replacement);
    return lease;
}

// Where one whole replacement's image (its size already filled in) lies for the draw.
inline void describe_single(const DuckTextureMatch& m, GpuHdTextureImage& out) {
    // Four bytes to a pixel. The width must be set before this runs, or the row size would come
    // out as zero.
    out.row_bytes = out.width * 4;
    out.src_x = m.origin_u;
    out.src_y = m.origin_v;
    out.src_w = m.width;
    out.src_h = m.height;
    // The same number is given to gl_renderer_hd_texture_cached, together with the generation that
    // becomes key_b, so the renderer can recognise the image.
    out.key_a = m.replacement;
    out.mode = m.key.semi_transparent ? 3 : 2;
}

// Serves a draw that lies wholly inside one replacement. If the renderer already holds the
// texture, `pixels` stays null and only the size is filled in, so no decoding is needed. Returns
// null when the image is not ready or a lease cannot be allocated.
Lease* single_match(Session& s, const DuckTextureMatch& m, bool ask_renderer, GpuHdTextureImage& out) {
    Lease* lease = nullptr;
    bool cached = false;
    if (ask_renderer) {
        int w = 0, h = 0;
        if (gl_renderer_hd_texture_cached(m.replacement, s_hd.generation, &w, &h)) {
            cached = true;
            out.width = w;
            out.height = h;
        }
    }
    if (!cached) {
        lease = lease_for(s, m.replacement, nullptr);
        if (!lease) return nullptr;
        if (!lease->duck.pixels && !(lease = decoded_lease(s, lease, m.replacement))) return nullptr;
        out.pixels = lease->duck.pixels;
        out.width = static_cast<int32_t>(lease->duck.width);
        out.height = static_cast<int32_t>(lease->duck.height);
    } else if (s.recent) {
        // The renderer draws from its own copy; any lease will do for the record.
        lease = s.recent;
        ++lease->refs;
    } else {
        // An empty lease, so that the draw record carries one even though no decoded image is
        // held.
        lease = new (std::nothrow) Lease;
        if (!lease) return nullptr;
    }
    describe_single(m, out);
    return lease;
}

[[gnu::noinline]] Lease* composed(Session& s, const HdTextureDrawQuery& q, const DuckTextureMatch* matches,
                                  size_t count, GpuHdTextureImage& out) {
    // Building the signature, the lookup and the composition may allocate and throw. An exception
    // becomes a null result, so the draw goes on without a replacement.
    try {
        // Filled while the signature is made and used again by compose, so both work from the same
        // palette.
        std::array<uint16_t, 256> palette;
        std::vector<uint64_t> sig = composition_signature(q, matches, count, s.duck, palette.data());
        // One bit for each match, so three matches give 7. Shifting a 64-bit value by 64 is
        // undefined, hence the separate case for a full list.
        const uint64_t full = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
        std::shared_ptr<Composition> c = find_composition(s, sig, full);
        if (!c) {
            std::array<DuckTexturePixels, 64> parts{};
            // Releases the decoded parts on every way out of this block, including the early
            // return and an exception from compose.
            struct Release {
                std::array<DuckTexturePixels, 64>& p;
                ~Release() {
                    for (auto& x : p) duck_texture_pixels_release(&x);
                }
            } release{parts};
            bool any = false;
            // Each match gets its request even when an earlier one is not ready. parts[i] stays in
            // step with matches[i], and a part without pixels does not prevent composing the
            // others.
            for (size_t i = 0; i < count; ++i) {
                if (duck_texture_pack_request_decode(s.duck, matches[i].replacement) != 1) continue;
                if (duck_texture_pack_acquire_decoded(s.duck, matches[i].replacement, &parts[i]) == 1 &&
                    parts[i].pixels)
                    any = true;
                else
                    duck_texture_pixels_release(&parts[i]);
            }
            if (!any) return nullptr;
            c = compose(s, q, matches, parts.data(), count, std::move(sig), palette.data());
        }
        if (!c) return nullptr;
        // Passing replacement 0 leaves the composition pointer as the only thing a held lease can
        // match on.
        Lease* lease = lease_for(s, 0, c.get());
        if (!lease) return nullptr;
        // A reused lease already carries the composition; only a fresh one needs it. The shared
        // pointer keeps the pixels alive for the draw even if full_reset clears the session's
        // composition list meanwhile.
        if (!lease->composition) {
            lease->composition = c;
            keep_recent(s, lease, 0);
        }
        out.pixels = c->pixels.data();
        out.width = static_cast<int32_t>(c->width);
        out.height = static_cast<int32_t>(c->height);
        out.row_bytes = out.width * 4;
        // The composed image covers just the draw's own bounds. These are inclusive, so u from 16
        // to 47 gives a width of 32.
        out.src_x = q.u_min;
        out.src_y = q.v_min;
        out.src_w = q.u_max - q.u_min + 1u;
        out.src_h = q.v_max - q.v_min + 1u;
        out.key_a = c->key;
        out.mode = 4;
        return lease;
    } catch (...) {
        return nullptr;
    }
}

// Everything but the memo's repeat: bounds, dumps, the pack's match and composition. Out of
// line, so that its large frame (the match list) is not set up for a repeated draw.
[[gnu::noinline]] int acquire_lookup(Session* s, uint16_t texpage, uint16_t clut_x, uint16_t clut_y,
                                     const GpuHdTexelBox* box, uint32_t window, int semi, GpuHdTextureImage* out,
                                     bool ask_renderer) {
    HdTextureDrawQuery q{};
    if (!texel_bounds(texpage, clut_x, clut_y, box, window, q)) return 0;
    // Comes before the replacement test because a session may dump without replacing anything.
    if (s->dumps && !s->dump_failed && !s_hd.suppress_dumps) offer_dump(*s, q, semi);
    if (!s->replacements) return 0;
    Lease* lease = nullptr;
    if (s->beetle) {
        HdTextureMatch m{};
        if (hd_texture_pack_match(s->beetle, &q, &m) != 1) return 0;
        // Counted as soon as the pack knows the texture; ready_draws goes up only once there is an
        // image to hand over.
        ++s->stats.matched_draws;
        if (hd_texture_pack_request_decode(s->beetle, m.texture_hash, m.palette_hash) != 1) return 0;
        lease = new (std::nothrow) Lease;
        if (!lease) return 0;
        if (hd_texture_pack_acquire_decoded(s->beetle, m.texture_hash, m.palette_hash, &lease->beetle) != 1 ||
            !lease->beetle.pixels) {
            lease_drop(lease);
            return 0;
        }
        // Texels in one VRAM word: 4, 2 or 1 for modes 0, 1 and 2. It converts the upload's width
        // and offset, which count words, into texels.
        const uint32_t t = 4u >> q.mode;
        out->pixels = lease->beetle.pixels;
        out->width = static_cast<int32_t>(lease->beetle.width);
        out->height = static_cast<int32_t>(lease->beetle.height);
        out->row_bytes = static_cast<int32_t>(lease->beetle.stride);
        out->src_w = t * m.upload_width;
        out->src_h = m.upload_height;
        // u_min is rounded down to a word boundary before the offset is taken away. In mode 0,
        // u_min = 37 and source_x = 10 give 36 - 40 = -4, which is why both sides are cast to
        // signed first.
        out->src_x = static_cast<int32_t>(q.u_min / t * t) - static_cast<int32_t>(t * m.source_x);
        out->src_y = static_cast<int32_t>(q.v_min) - static_cast<int32_t>(m.source_y);
        // The texture hash fills the upper half and the palette hash the lower, so one image under
        // two palettes gets two keys.
        out->key_a = uint64_t{m.texture_hash} << 32 | m.palette_hash;
        out->mode = m.palette_hash == HD_TEXTURE_PALETTE_INDEX ? 5 : 1;
    } else {
        // A second chance for the memo, now on the computed bounds. It catches repeats that the
        // test in acquire passes over, such as draws while dumping is on, or different raw
        // arguments that come to the same texels.
        if (s->memo_valid && s->memo_semi == semi && same_query(s->memo_query, q) && s->recent &&
            s->recent_replacement == s->memo_match.replacement && s->recent->duck.pixels) {
            ++s->stats.matched_draws;
            lease = single_match(*s, s->memo_match, ask_renderer, *out);
            if (lease) {
                out->key_b = s_hd.generation;
                out->lease = lease;
                ++s->stats.ready_draws;
                return 1;
            }
        }
        DuckTextureMatch matches[64]; // filled by the matcher up to count
        size_t count = 0;
        if (duck_texture_pack_match_parts(s->duck, &q, semi, matches, 64, &count) != 1 || count == 0) return 0;
        ++s->stats.matched_draws;
        const DuckTextureMatch& m = matches[0];
        // A single match may still leave part of the draw uncovered. The draw's ends are inclusive
        // and the covered end is exclusive: with covered_u 0 and covered_width 64, u_max 63 fits
        // and 64 does not, and then the draw goes to composed.
        const bool whole = count == 1 && m.covered_u <= q.u_min && m.covered_v <= q.v_min &&
                           q.u_max < m.covered_u + m.covered_width && q.v_max < m.covered_v + m.covered_height;
        lease = whole ? single_match(*s, m, ask_renderer, *out) : composed(*s, q, matches, count, *out);
        // Only whole matches are remembered, in both forms: the computed query for the test above
        // and the raw arguments for the quicker one in acquire.
        if (whole && lease) {
            s->memo_valid = true;
            s->memo_query = q;
            s->memo_semi = semi;
            s->memo_match = m;
            s->memo_raw = {texpage, clut_x, clut_y, *box, window, s_hd.vram};
        }
        if (!lease) {
            std::memset(out, 0, sizeof *out);
            return 0;
        }
    }
    out->key_b = s_hd.generation;
    out->lease = lease;
    ++s->stats.ready_draws;
    return 1;
}

// The common entry for both draw paths. `out` is zeroed before anything can fail, so a result of 0
// leaves no stale pointer or lease in it. A repeat of the last whole match is answered right here;
// everything else goes to acquire_lookup.
[[gnu::always_inline]] inline int acquire(uint16_t texpage, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* box,
                                          uint32_t window, int semi, GpuHdTextureImage* out, bool ask_renderer) {
    if (!out) return 0;
    std::memset(out, 0, sizeof *out);
    Session* s = s_hd.session.get();
    if (!s) return 0;
    ++s->stats.draw_queries;
    // The memo's draw again, with nothing to dump: its bounds are the memo's.
    if (s->memo_valid && !s->beetle && s->replacements && !s->dumps && box && s->memo_semi == semi &&
        same_raw(s->memo_raw, texpage, clut_x, clut_y, *box, window) && s->recent &&
        s->recent_replacement == s->memo_match.replacement && s->recent->duck.pixels) {
        // What single_match gives here, spelled out: the held lease always carries the image.
        ++s->stats.matched_draws;
        Lease* lease = s->recent;
        int w = 0, h = 0;
        // When the renderer has the texture, `pixels` stays null; otherwise the held lease
        // supplies them.
        if (ask_renderer && gl_renderer_hd_texture_cached(s->memo_match.replacement, s_hd.generation, &w, &h)) {
            out->width = w;
            out->height = h;
        } else {
            out->pixels = lease->duck.pixels;
            out->width = static_cast<int32_t>(lease->duck.width);
            out->height = static_cast<int32_t>(lease->duck.height);
        }
        // This reference belongs to the caller, who gives it back through
        // gpu_hd_textures_release_image.
        ++lease->refs;
        describe_single(s->memo_match, *out);
        out->key_b = s_hd.generation;
        out->lease = lease;
        ++s->stats.ready_draws;
        return 1;
    }
    return acquire_lookup(s, texpage, clut_x, clut_y, box, window, semi, out, ask_renderer);
}

// Builds the new session completely before the current one is replaced, so a failure returns 0
// with a message and the old session stays installed. An empty folder with both features off means
// removing the session; with either one on it is an error.
int configure(const char* dir, int replacements, int dumps, char* buf, size_t size) {
    if (buf && size) buf[0] = '\0';
    if (!dir || !*dir) {
        if (!replacements && !dumps) {
            remove_session();
            return 1;
        }
        put_message(buf, size, "Select an external texture-pack directory.");
        return 0;
    }
    // Owned locally until the swap, so an early return or an exception discards the unfinished
    // session.
    auto next = std::make_unique<Session>();
    try {
        next->dir = dir;
        next->replacements = replacements != 0;
        next->dumps = dumps != 0;
        const fs::path folder = as_folder(dir);
        if (beetle_layout(folder)) {
            // A folder with the Beetle layout must open as such, and its error goes to the caller.
            // For other folders the attempt is optional: its message is thrown away and the
            // session goes on without a Beetle pack.
            if (!hd_texture_pack_create(dir, &next->beetle, buf, size)) return 0;
        } else {
            char ignored[256] = "";
            if (!hd_texture_pack_create(dir, &next->beetle, ignored, sizeof ignored)) next->beetle = nullptr;
        }
        if (!next->beetle) {
            // If the chosen folder is itself "replacements", its parent is the root, so
            // "pack/replacements" gets "pack/dumps" beside it. A folder that cannot be created
            // throws and ends in the handler below.
            const fs::path root = folder.filename() == "replacements" ? folder.parent_path() : folder;
            fs::create_directories(root / "replacements");
            fs::create_directories(root / "dumps");
        }
        if (!duck_texture_pack_create(dir, &next->duck, buf, size)) return 0;
        if (next->replacements) preload(*next);
        Session* cur = s_hd.session.get();
        if (cur) {
            gl_renderer_clear_hd_texture_cache();
            char err[256] = "";
            // The old session's queued dumps are written out while it still exists. If that fails,
            // the switch is called off.
            if (duck_texture_pack_flush_dumps(cur->duck, err, sizeof err) < 0) {
                cur->dump_error = err;
                put_message(buf, size, err);
                return 0;
            }
            // The game will not repeat the uploads it has already made, so a reload of the same
            // folder carries their tracking over. A different folder starts with empty tracking.
            if ((cur->replacements || cur->dumps) && cur->dir == next->dir) {
                if (!duck_texture_pack_copy_tracking(next->duck, cur->duck)) {
                    put_message(buf, size, "Could not preserve texture-upload tracking during reload.");
                    return 0;
                }
                if (cur->beetle && next->beetle) {
                    // Beetle tracking moves through its save-state form. The buffer belongs to
                    // this function and is freed before the result is examined, so both outcomes
                    // release it.
                    uint8_t* blob = nullptr;
                    size_t n = 0;
                    if (!hd_texture_pack_tracking_state_save(cur->beetle, &blob, &n)) {
                        put_message(buf, size, "Could not save Beetle texture-upload tracking during reload.");
                        return 0;
                    }
                    const int loaded = hd_texture_pack_tracking_state_load(next->beetle, blob, n);
                    std::free(blob);
                    if (!loaded) {
                        put_message(buf, size, "Could not restore Beetle texture-upload tracking during reload.");
                        return 0;
                    }
                    next->replaced_uploads = cur->replaced_uploads;
                }
            }
        }
        gl_renderer_set_hd_texture_mode(next->replacements || next->dumps);
        gl_renderer_clear_hd_texture_cache();
        s_hd.session = std::move(next);
        // Must go up together with the swap, so that images handed out from here on do not share
        // keys with the old pack's.
        ++s_hd.generation;
    } catch (const std::exception& e) {
        put_message(buf, size, e.what());
        return 0;
    }
    Session& s = *s_hd.session;
    DuckTexturePackInfo duck{};
    duck_texture_pack_get_info(s.duck, &duck);
    // The Duck pack's counts serve as the default; when a Beetle pack is open its own counts are
    // the ones reported.
    size_t count = duck.replacements, ambiguous = duck.duplicates;
    if (s.beetle) {
        HdTexturePackInfo info{};
        hd_texture_pack_get_info(s.beetle, &info);
        count = info.usable_keys;
        ambiguous = info.ambiguous_key_count;
    }
    std::printf("vavadadiz: texture pack '%s': %zu replacements, %zu ambiguous, %zu ignored\n", dir, count, ambiguous,
                static_cast<size_t>(duck.notes_count));
    std::fflush(stdout);
    if (duck.notes && *duck.notes) std::fprintf(stderr, "vavadadiz: texture pack: %s\n", duck.notes);
    return 1;
}

} // namespace

// The session stays owned here. The pointer is null without a session and dangles once configure
// or shutdown replaces it.
Session* current_session() { return s_hd.session.get(); }
// While this is set, many of the entry points below call its hooks instead of the real session.
// The object is not copied, so it must outlive its use; null brings back normal operation.
void set_test_session(const TestSession* session) { s_hd.test = session; }
const uint16_t* vram() { return s_hd.vram; }

} // namespace psx::hd

using namespace psx::hd;

extern "C" {

int gpu_hd_textures_configure(const char* dir, int replacements, int dumps, char* buf, size_t size) {
    return configure(dir, replacements, dumps, buf, size);
}

int gpu_hd_textures_reload(char* buf, size_t size) {
    if (buf && size) buf[0] = '\0';
    Session* s = s_hd.session.get();
    if (!s) {
        put_message(buf, size, "No texture-pack session is active.");
        return 0;
    }
    // A copy is needed: configure destroys this session when it installs the new one and still
    // prints the folder name afterwards.
    const std::string dir = s->dir;
    return configure(dir.c_str(), s->replacements, s->dumps, buf, size);
}

void gpu_hd_textures_shutdown(void) { remove_session(); }

void gpu_hd_textures_set_dump_enabled(int on) {
    Session* s = s_hd.session.get();
    const bool want = on != 0;
    if (!s || s->dumps == want) return;
    gl_renderer_render_thread_sync("hd_set_dump");
    // Switching off first writes the queued dumps. If that fails, `dumps` stays set with the error
    // recorded, and dump_failed keeps further draws from being offered.
    if (!want) {
        char err[256] = "";
        if (duck_texture_pack_flush_dumps(s->duck, err, sizeof err) < 0) {
            s->dump_error = err;
            s->dump_failed = true;
            return;
        }
    } else if (!s->replacements) {
        // Neither feature was on until now, so tracking starts afresh instead of building on what
        // was recorded before.
        full_reset(*s);
    }
    gl_renderer_set_hd_texture_mode(want || s->replacements);
    s->dumps = want;
    // Clears an earlier failure, so that switching dumps on again makes a new attempt.
    s->dump_failed = false;
}

void gpu_hd_textures_reset_tracking(void) {
    if (Session* s = s_hd.session.get()) full_reset(*s);
}

int gpu_hd_textures_replacements_enabled(void) { return s_hd.session && s_hd.session->replacements ? 1 : 0; }

int gpu_hd_textures_dump_enabled(void) {
    if (s_hd.test) return s_hd.test->dump;
    return s_hd.session && s_hd.session->dumps ? 1 : 0;
}

int gpu_hd_textures_active(void) {
    if (s_hd.test) return s_hd.test->active;
    return s_hd.session && (s_hd.session->replacements || s_hd.session->dumps) ? 1 : 0;
}

void gpu_hd_textures_get_diag(GpuHdTextureDiag* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    Session* s = s_hd.session.get();
    if (!s) {
        out->root = "";
        out->diagnostic = "";
        return;
    }
    gl_renderer_render_thread_sync("hd_diag");
    // Points into the session, so it is valid only until the session is replaced or removed.
    out->root = s->dir.c_str();
    out->active = s->replacements || s->dumps;
    out->replacements = s->replacements;
    out->dump = s->dumps && !s->dump_failed;
    out->format = s->beetle ? 1 : 2;
    out->draw_queries = s->stats.draw_queries;
    out->matched_draws = s->stats.matched_draws;
    out->ready_draws = s->stats.ready_draws;
    out->applied_draws = s->stats.applied_draws;
    DuckTexturePackInfo duck{};
    duck_texture_pack_get_info(s->duck, &duck);
    out->dumped_textures = duck.dumps_queued;
    out->replacement_count = duck.replacements;
    if (s->beetle) {
        HdTexturePackInfo info{};
        hd_texture_pack_get_info(s->beetle, &info);
        out->replacement_count = info.usable_keys;
    }
    std::string text = duck.notes ? duck.notes : "";
    if (!text.empty() && !s->dump_error.empty()) text += "; ";
    text += s->dump_error;
    // The text is stored in the session because the caller receives a bare pointer. Asking again
    // with nothing changed reuses the last entry, so the list grows only when the text differs.
    if (s->diag_texts.empty() || s->diag_texts.back() != text) s->diag_texts.push_back(text);
    out->diagnostic = s->diag_texts.back().c_str();
    out->pending_dump_sources = duck.pending_dump_sources;
    out->composition_hits = s->stats.composition_hits;
    out->composition_builds = s->stats.composition_builds;
    out->composition_pixels = s->stats.composition_pixels;
    out->gl_uploads = s->stats.gl_uploads;
    out->gl_evictions = s->stats.gl_evictions;
    out->decoded_images = duck.decoded_images;
    out->decode_evictions = duck.decode_evictions;
    out->decoded_bytes = duck.decoded_bytes;
}

int gpu_hd_textures_debug_uploads_at(int x, int y, char* out, size_t out_size) {
    if (out && out_size) out[0] = '\0';
    Session* s = s_hd.session.get();
    // Negative positions are refused because the casts below would turn them into huge unsigned
    // ones.
    if (!s || x < 0 || y < 0) return 0;
    return static_cast<int>(
        hd_texture_pack_debug_uploads_at(s->beetle, static_cast<uint32_t>(x), static_cast<uint32_t>(y), out, out_size));
}

// Changes the pointer without forgetting any tracking, unlike gpu_hd_textures_set_vram, which
// treats the new memory as unknown contents.
void gpu_hd_textures_bind_vram(uint16_t* vram) { s_hd.vram = vram; }

void gpu_hd_textures_set_vram(uint16_t* vram) {
    s_hd.vram = vram;
    if (Session* s = s_hd.session.get()) full_reset(*s);
}

void gpu_hd_textures_invalidate(int x, int y, int w, int h) {
    if (s_hd.test) {
        if (s_hd.test->invalidate) s_hd.test->invalidate(x, y, w, h);
        return;
    }
    Session* s = s_hd.session.get();
    // A write may change which texture the last draw would find, so the remembered match goes even
    // if the size turns out to be unusable.
    if (s) s->memo_valid = false;
    if (!s || w <= 0 || h <= 0) return;
    // hd_texture_pack_invalidate ignores sizes larger than VRAM, which would leave stale uploads
    // behind; forgetting everything covers the case.
    if (w > 1024 || h > 512) {
        full_reset(*s);
        return;
    }
    const uint32_t ux = static_cast<uint32_t>(x) & 1023, uy = static_cast<uint32_t>(y) & 511;
    hd_texture_pack_invalidate(s->beetle, ux, uy, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    duck_texture_pack_invalidate(s->duck, ux, uy, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

void gpu_hd_textures_begin_upload(int x, int y, int w, int h) {
    if (s_hd.test) {
        if (s_hd.test->begin_upload) s_hd.test->begin_upload(x, y, w, h);
        return;
    }
    gpu_hd_textures_invalidate(x, y, w, h);
}

// Must be called after the words have reached VRAM: they are read back from there, and `pixels` is
// passed on only to a test hook.
void gpu_hd_textures_track_upload(int x, int y, int w, int h, const uint16_t* pixels) {
    if (s_hd.test) {
        if (s_hd.test->track_upload) s_hd.test->track_upload(x, y, w, h, pixels);
        return;
    }
    Session* s = s_hd.session.get();
    if (s) s->memo_valid = false;
    if (!s || !s_hd.vram || w < 1 || w > 1024 || h < 1 || h > 512) return;
    // An upload of the whole VRAM is not tracked as a texture; it just wipes out everything known
    // before.
    if (w == 1024 && h == 512) {
        full_reset(*s);
        return;
    }
    std::vector<uint16_t> words;
    if (!read_rect(s_hd.vram, x, y, w, h, words)) {
        full_reset(*s);
        return;
    }
    const int ux = x & 1023, uy = y & 511;
    uint32_t hash = 0;
    const int tracked = hd_texture_pack_track_upload(s->beetle, ux, uy, static_cast<uint32_t>(w),
                                                     static_cast<uint32_t>(h), words.data(), words.size(), &hash);
    duck_texture_pack_track_upload(s->duck, static_cast<uint32_t>(ux), static_cast<uint32_t>(uy),
                                   static_cast<uint32_t>(w), static_cast<uint32_t>(h), s_hd.vram, kVramWords);
    // Only uploads whose hash the Beetle pack knows are worth remembering for a later restage.
    if (s->beetle && tracked == 1 && hd_texture_pack_has_texture(s->beetle, hash))
        note_replaced_upload(*s, {static_cast<uint16_t>(ux), static_cast<uint16_t>(uy), static_cast<uint16_t>(w),
                                  static_cast<uint16_t>(h)});
}

void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    if (s_hd.test) {
        if (s_hd.test->begin_copy) s_hd.test->begin_copy(src_x, src_y, dst_x, dst_y, w, h);
        return;
    }
    Session* s = s_hd.session.get();
    if (s) s->memo_valid = false;
    if (!s || !s_hd.vram) return;
    // Drops a copy that was begun but never ended, so that its end cannot be applied to this one.
    s->copy_pending = false;
    if (w < 1 || w > 1024 || h < 1 || h > 512) {
        full_reset(*s);
        return;
    }
    const uint32_t sx = static_cast<uint32_t>(src_x) & 1023, sy = static_cast<uint32_t>(src_y) & 511;
    const uint32_t dx = static_cast<uint32_t>(dst_x) & 1023, dy = static_cast<uint32_t>(dst_y) & 511;
    // Beetle tracking does not follow copies: the destination merely loses the uploads that lay
    // there.
    hd_texture_pack_invalidate(s->beetle, dx, dy, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    // The Duck pack sees VRAM before the copy here and again in gpu_hd_textures_end_copy. If it
    // has nothing to carry over, the destination is invalidated like an ordinary write.
    if (duck_texture_pack_begin_copy(s->duck, sx, sy, dx, dy, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                     s_hd.vram, kVramWords) > 0)
        s->copy_pending = true;
    else
        duck_texture_pack_invalidate(s->duck, dx, dy, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

void gpu_hd_textures_end_copy(int) {
    if (s_hd.test) {
        if (s_hd.test->end_copy) s_hd.test->end_copy();
        return;
    }
    Session* s = s_hd.session.get();
    if (s) s->memo_valid = false;
    // A full reset between the two calls clears copy_pending, and the end of the copy then does
    // nothing.
    if (!s || !s->copy_pending) return;
    s->copy_pending = false;
    duck_texture_pack_end_copy(s->duck, s_hd.vram, kVramWords);
}

// Rebuilds Beetle tracking from VRAM as it stands now. Each remembered rectangle is read and
// hashed again, and it is tracked only if its present words are still a texture of the pack. The
// list itself is not changed, so this can be repeated.
void gpu_hd_textures_restage(void) {
    Session* s = s_hd.session.get();
    if (!s) return;
    full_reset(*s);
    if (!s->beetle || !s_hd.vram) return;
    std::vector<uint16_t> words;
    for (const UploadRect& r : s->replaced_uploads) {
        if (!read_rect(s_hd.vram, r.x, r.y, r.width, r.height, words)) continue;
        const uint32_t hash = hd_texture_crc32_words_le(words.data(), words.size());
        if (hd_texture_pack_has_texture(s->beetle, hash))
            hd_texture_pack_track_upload(s->beetle, r.x, r.y, r.width, r.height, words.data(), words.size(), nullptr);
    }
}

void gpu_hd_textures_suppress_dumps(int on) { s_hd.suppress_dumps = on != 0; }

// For the GL renderer, which may already hold the texture: a successful result can have null
// `pixels` and just the size and keys.
int gpu_hd_textures_acquire_gl_draw(uint16_t page, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* bounds,
                                    uint32_t texture_window, int semi_transparent, GpuHdTextureImage* out) {
    if (s_hd.test) {
        if (!out) return 0;
        std::memset(out, 0, sizeof *out);
        if (!s_hd.test->acquire_gl_draw) return 0;
        return s_hd.test->acquire_gl_draw(page, clut_x, clut_y, bounds, texture_window, semi_transparent, out) ? 1 : 0;
    }
    return acquire(page, clut_x, clut_y, bounds, texture_window, semi_transparent, out, true);
}

// Does not ask the renderer's cache, so a successful result carries pixels.
int gpu_hd_textures_acquire_draw(uint16_t page, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* bounds,
                                 uint32_t texture_window, int semi_transparent, GpuHdTextureImage* out) {
    return acquire(page, clut_x, clut_y, bounds, texture_window, semi_transparent, out, false);
}

void gpu_hd_textures_release_image(GpuHdTextureImage* image) {
    if (!image) return;
    lease_drop(static_cast<Lease*>(image->lease));
    // Zeroing the record also clears the lease pointer, so a second release cannot drop the same
    // reference twice.
    std::memset(image, 0, sizeof *image);
}

// Offers a draw to the dump writer without looking up a replacement, for draws that do not go
// through acquire.
void gpu_hd_textures_observe_draw(uint16_t page, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* box,
                                  uint32_t texture_window, int semi_transparent) {
    if (s_hd.test) {
        if (s_hd.test->observe_draw)
            s_hd.test->observe_draw(page, clut_x, clut_y, box, texture_window, semi_transparent);
        return;
    }
    Session* s = s_hd.session.get();
    if (!s || !s->dumps || s->dump_failed) return;
    HdTextureDrawQuery q{};
    if (!texel_bounds(page, clut_x, clut_y, box, texture_window, q)) return;
    ++s->stats.draw_queries;
    if (s_hd.suppress_dumps) return;
    offer_dump(*s, q, semi_transparent);
}

// Hands its argument back unchanged, so the count can be taken inside an expression.
int gpu_hd_textures_note_applied(int value) {
    if (Session* s = s_hd.session.get()) ++s->stats.applied_draws;
    return value;
}

void gpu_hd_textures_note_gl_cache(int evicted) {
    if (s_hd.test) {
        if (s_hd.test->note_gl_cache) s_hd.test->note_gl_cache(evicted);
        return;
    }
    Session* s = s_hd.session.get();
    if (!s) return;
    if (evicted)
        ++s->stats.gl_evictions;
    else
        ++s->stats.gl_uploads;
}

// Writes a 16-byte header (magic, version, VRAM checksum, pack identity) followed by the Beetle
// tracking state. On success the caller owns the malloc'd block and must free it; on failure the
// outputs are null and zero.
int gpu_hd_textures_residency_save(void** out, size_t* out_size) {
    if (out) *out = nullptr;
    if (out_size) *out_size = 0;
    Session* s = s_hd.session.get();
    if (!out || !out_size || !s || !s->beetle || !s_hd.vram) return 0;
    uint8_t* tracking = nullptr;
    size_t n = 0;
    if (!hd_texture_pack_tracking_state_save(s->beetle, &tracking, &n) || !tracking) return 0;
    auto* blob = static_cast<uint8_t*>(std::malloc(16 + n));
    if (!blob) {
        std::free(tracking);
        return 0;
    }
    auto put32 = [&](size_t at, uint32_t v) {
        // Low byte first, whatever the host, to match get32 in the loader.
        for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, kResidencyMagic);
    put32(4, kResidencyVersion);
    // Ties the state to these exact VRAM contents, because tracking says nothing true about any
    // others.
    put32(8, hd_texture_crc32_words_le(s_hd.vram, kVramWords));
    put32(12, hd_texture_pack_identity(s->beetle));
    std::memcpy(blob + 16, tracking, n);
    std::free(tracking);
    *out = blob;
    *out_size = 16 + n;
    return 1;
}

// VRAM must be restored before this is called, as the saved checksum is compared with its current
// words. All checks come before the load, so a refused blob leaves the present tracking as it was.
int gpu_hd_textures_residency_load(const void* blob, size_t size) {
    Session* s = s_hd.session.get();
    if (!blob || size < 16 || !s || !s->beetle || !s_hd.vram) return 0;
    const auto* b = static_cast<const uint8_t*>(blob);
    auto get32 = [&](size_t at) {
        // Each byte is widened to uint32_t before shifting; as a plain int, a top byte of 128 or
        // more would run into the sign bit.
        return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    };
    if (get32(0) != kResidencyMagic || get32(4) != kResidencyVersion) return 0;
    // The cheap comparisons come first, and the checksum over all 524288 words is made only for a
    // blob that belongs to this pack.
    if (get32(12) != hd_texture_pack_identity(s->beetle)) return 0;
    if (get32(8) != hd_texture_crc32_words_le(s_hd.vram, kVramWords)) return 0;
    if (!hd_texture_pack_tracking_state_check(b + 16, size - 16)) return 0;
    return hd_texture_pack_tracking_state_load(s->beetle, b + 16, size - 16) ? 1 : 0;
}

} // extern "C"
