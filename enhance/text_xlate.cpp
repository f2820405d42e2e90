// Text translation: the tables, the look at every guest call, the in-place RAM writes,
// the VRAM patches and the translator's report. All tables live under one mutex; the
// flags the per-call and per-upload hooks test first are atomics, so that with
// translation off a call costs two loads.
#include "enhance/text_xlate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <toml.hpp>

#include "codegen/seams/enhance.h"
#include "config/toml_text.h"
#include "enhance/enhance_switches.h"
#include "enhance/widescreen.h"
#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/enhance.h"
#include "machine/seams/frontend.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kHashStart = 0x14650FB0739D0383ull;
constexpr uint64_t kHashPrime = 0x100000001B3ull;
constexpr size_t kMaxCaptures = 60000;
constexpr size_t kCaptureBytes = 96;
constexpr uint32_t kScanMax = 512;
// The called function's frames grow down from the stack pointer, so they have these 2304 bytes
// before they reach a translation written there.
constexpr uint32_t kScratchBelowSp = 2304;
// Further redirects of one call each get their own area this far below the previous one:
// the largest output (512 bytes) and its terminator fit, rounded to 8.
constexpr uint32_t kScratchStride = 520;
// Covers the largest output, 512 bytes, with a two-byte terminator, and stays below kScratchStride
// so that neighbouring areas do not overlap.
constexpr uint32_t kRecentSpan = 516;
constexpr uint32_t kPatchEvery = 512;
// An address outside the first 8 MB of its segment.
constexpr uint32_t kOutsideWindow = 0x1F800000u;

// How a text ends. In a table file, NUL is also what a missing or unknown term gives, and for a
// call it means keeping the terminator the game's text had. With none, an in-place message gets
// neither padding nor terminator, while a redirected call still gets one zero byte.
enum Term : int32_t { kTermNone = 0, kTermNul = 1, kTermFfff = 2 };

struct TableEntry {
    std::string en;
    int32_t term = kTermNul;
};
struct GlyphLabel {
    uint32_t addr = 0, width = 0;
    std::vector<uint8_t> src;
    std::string en;
    bool patched = false;
};
// A message overwritten where it stands in RAM once its source bytes are found there. done is also
// set when nothing of the translation fits, so that it is not tried again.
struct MsgInplace {
    uint32_t addr = 0;
    std::vector<uint8_t> src;
    std::string en;
    uint32_t term = kTermNul;
    bool done = false;
};
// A full-width space at a fixed address that is to become the FF FF terminator.
struct NulSep {
    uint32_t addr = 0;
    bool done = false;
};
// A rectangle of VRAM halfwords, row by row; src is what must be there before dst is written.
// applied counts how often that happened, since the game may upload the source again.
struct VramPatch {
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::vector<uint16_t> src, dst;
    uint64_t applied = 0;
};
// A text seen in a call, kept under its hash. bytes holds at most the first 96 bytes, while len is
// the full length; addr, pc and ra are those of the latest sighting, first_frame that of the
// first.
struct CapRec {
    uint8_t bytes[kCaptureBytes] = {};
    uint8_t stored_len = 0;
    uint16_t len = 0;
    uint32_t addr = 0, pc = 0, ra = 0, first_frame = 0;
    uint64_t count = 0;
    uint32_t term = kTermNul;
    bool xl = false;
};

// One load's result; swapped in whole only when the load got through.
struct Tables {
    std::unordered_map<uint64_t, TableEntry> table;
    std::vector<GlyphLabel> glyphs;
    std::vector<MsgInplace> msgs;
    std::vector<NulSep> seps;
    std::vector<VramPatch> vpatches;
    size_t entries_stored = 0;
    size_t files = 0;
};

// Captures sit outside Tables, so they survive a reload. recent is a ring of the last 32 scratch
// areas written, with 0 for an unused place.
struct Module {
    std::mutex mtx;
    std::string lang = "en";
    fs::path dir;
    Tables t;
    std::unordered_map<uint64_t, CapRec> caps;
    std::array<uint32_t, 32> recent{};
    // The lowest and highest base among them, for a one-compare test of most addresses.
    uint32_t recent_lo = 0, recent_hi = 0;
};
Module s_m;

// Bits of the table's hashes, set by every load: a text whose bits are not all set has no
// entry, which the per-call look learns without taking the lock.
constexpr size_t kFilterWords = 1024;
std::array<std::atomic<uint64_t>, kFilterWords> g_filter{};

// The filter has 65536 bits, so 16 bits of the hash pick one. A hash ending in 0x00051234 uses bit
// 0x1234, which is bit 52 of word 72, and bit 5 of word 0.
uint32_t filter_bit(uint64_t h, int k) { return static_cast<uint32_t>(h >> (k * 16)) & (kFilterWords * 64 - 1); }
bool filter_may_hold(uint64_t h) {
    for (int k = 0; k < 2; ++k) {
        const uint32_t b = filter_bit(h, k);
        if (!(g_filter[b >> 6].load(std::memory_order_relaxed) >> (b & 63) & 1)) return false;
    }
    return true;
}
// The bits are gathered in a local array first, so the shared filter is not emptied while
// lock-free readers look at it.
void filter_rebuild(const std::unordered_map<uint64_t, TableEntry>& table) {
    std::array<uint64_t, kFilterWords> bits{};
    for (const auto& [h, e] : table)
        for (int k = 0; k < 2; ++k) bits[filter_bit(h, k) >> 6] |= uint64_t(1) << (filter_bit(h, k) & 63);
    for (size_t i = 0; i < kFilterWords; ++i) g_filter[i].store(bits[i], std::memory_order_relaxed);
}

std::atomic<bool> g_capture{false}, g_apply{false};
std::atomic<int32_t> g_glyph_pending{0}, g_msg_pending{0}, g_sep_pending{0}, g_vpatch_count{0};
std::atomic<uint64_t> g_calls{0}, g_hits{0};

bool off_mode(const std::string& lang) { return lang.empty() || lang == "jp" || lang == "off"; }

// ---- Text encodings ----

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One code point of a translation at p, and how many bytes it took; continuation bytes
// are not checked, and what cannot be read is a space.
uint32_t decode_lenient(const std::string& s, size_t p, size_t* used) {
    // Sequences of up to three bytes are read. The bytes of a four-byte character, or of one cut
    // off by the end of the string, are not joined: a four-byte character comes out as four
    // spaces.
    const size_t n = s.size();
    const uint32_t c = static_cast<uint8_t>(s[p]);
    auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i])); };
    if (c < 0x80) {
        *used = 1;
        return c;
    }
    if ((c & 0xE0) == 0xC0 && p + 1 < n) {
        *used = 2;
        return ((c & 0x1F) << 6) | (at(p + 1) & 0x3F);
    }
    if ((c & 0xF0) == 0xE0 && p + 2 < n) {
        *used = 3;
        return ((c & 0x0F) << 12) | ((at(p + 1) & 0x3F) << 6) | (at(p + 2) & 0x3F);
    }
    *used = 1;
    return 0x20;
}

uint16_t full_width(uint32_t c) {
    // Full-width forms are folded to ASCII first: U+FF21 becomes 0x41 and then 0x8260. Anything
    // from 0x7F up, such as an accented letter, ends as a space.
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == 0x3000) c = 0x20;
    if (c >= 0x7F) c = 0x20;
    return psx::text_xlate::fw_sjis_for_ascii(c);
}

// ---- Guest RAM ----

struct Ram {
    uint8_t* base;
    uint32_t mask;
    // Drops the segment bits and folds mirrors: with a mask of 0x1FFFFF, 0x80200010 and 0x00000010
    // are the same byte.
    uint32_t phys(uint32_t a) const { return (a & 0x1FFFFFFFu) & mask; }
    uint8_t byte(uint32_t a) const { return base[phys(a)]; }
    static bool in_window(uint32_t a) { return (a & kOutsideWindow) == 0; }
    // A byte outside the window reads as 0.
    uint8_t window_byte(uint32_t a) const { return in_window(a) ? byte(a) : 0; }
    void write(uint32_t a, uint8_t v) const {
        if (!in_window(a)) return;
        base[phys(a)] = v;
        psx_kernel_bless_note_range(phys(a), 1);
    }
    // The written range as the text image of its pages, cut at the end of RAM.
    void bless(uint32_t a, uint32_t len) const {
        if (!in_window(a)) return;
        // mask is the RAM size less one, so room is what is left from p to the end.
        const uint32_t p = phys(a), room = mask + 1 - p;
        dirty_ram_text_bless(p, base + p, std::min(len, room));
    }
    // The guard for the in-place writes: memory is changed only where the expected source stands,
    // so an address the game uses for something else at the moment is left alone.
    bool holds(uint32_t a, const std::vector<uint8_t>& src) const {
        for (size_t i = 0; i < src.size(); ++i)
            if (window_byte(a + static_cast<uint32_t>(i)) != src[i]) return false;
        return true;
    }
};

std::optional<Ram> guest_ram() {
    uint8_t* base = memory_get_ram_ptr();
    if (!base) return std::nullopt;
    return Ram{base, g_psx_ram_mask};
}

// ---- Loading ----

// A string key of the wrong kind counts as absent.
std::optional<std::string> string_key(const toml::value& t, const char* key) {
    if (!t.contains(key)) return std::nullopt;
    const toml::value& v = t.at(key);
    if (!v.is_string()) return std::nullopt;
    return v.as_string().str;
}

std::optional<int64_t> integer_key(const toml::value& t, const char* key) {
    if (!t.contains(key)) return std::nullopt;
    const toml::value& v = t.at(key);
    if (!v.is_integer()) return std::nullopt;
    return v.as_integer();
}

// The language's own key, else en; a text key that is there but not a string is empty.
std::string text_key(const toml::value& t, const std::string& lang, const std::string& fallback = "en") {
    // A key for the language that is present wins even when its text is empty, so there is no fall
    // back to en in that case, and the readers that need a text drop the element.
    const std::string& key = t.contains(lang) ? lang : fallback;
    if (!t.contains(key)) return {};
    const toml::value& v = t.at(key);
    return v.is_string() ? v.as_string().str : std::string();
}

int32_t term_mode(const toml::value& t) {
    const std::optional<std::string> term = string_key(t, "term");
    if (!term) return kTermNul;
    if (*term == "FFFF" || *term == "ffff") return kTermFfff;
    if (*term == "none") return kTermNone;
    return kTermNul;
}

// The elements of an array key; an element that is not a table fails the whole load.
template <typename Fn>
void each_element(const toml::value& root, const char* key, const fs::path& file, Fn&& fn) {
    if (!root.contains(key)) return;
    const toml::value& arr = root.at(key);
    if (!arr.is_array()) return;
    size_t i = 0;
    for (const toml::value& e : arr.as_array()) {
        if (!e.is_table())
            throw std::runtime_error(file.string() + ": element " + std::to_string(i) + " of " + key +
                                     " is not a table");
        fn(e);
        ++i;
    }
}

void read_entry(const toml::value& e, const std::string& lang, Tables& t) {
    const std::optional<std::string> hex = string_key(e, "src_hex");
    if (!hex) return;
    std::vector<uint8_t> src = psx::text_xlate::hex_to_bytes(*hex);
    std::string text = text_key(e, lang);
    if (src.empty() || text.empty()) return;
    const int32_t term = term_mode(e);
    // An entry with a nonzero ram_addr is used in two ways: as a message to overwrite in place,
    // and as a table entry for calls that pass the text.
    const uint32_t ram_addr = static_cast<uint32_t>(integer_key(e, "ram_addr").value_or(0));
    const uint64_t h = psx::text_xlate::text_hash(src.data(), src.size());
    if (ram_addr != 0) t.msgs.push_back({ram_addr, src, text, static_cast<uint32_t>(term), false});
    // The same source given twice keeps the later translation, while entries_stored counts both,
    // so it can exceed the size of the table.
    t.table[h] = {std::move(text), term};
    ++t.entries_stored;
}

void read_glyph_label(const toml::value& e, const std::string& lang, Tables& t) {
    const std::optional<int64_t> addr = integer_key(e, "addr");
    const std::optional<std::string> hex = string_key(e, "src_hex");
    if (!addr || !hex) return;
    GlyphLabel g;
    g.addr = static_cast<uint32_t>(*addr);
    g.src = psx::text_xlate::hex_to_bytes(*hex);
    g.en = text_key(e, lang);
    g.width = static_cast<uint32_t>(integer_key(e, "width").value_or(static_cast<int64_t>(g.src.size())));
    // width is the room in bytes and defaults to the source's length; a source longer than its
    // room is refused, as its comparison would run past the label.
    if (g.src.empty() || g.en.empty() || g.addr == 0 || g.width == 0 || g.src.size() > g.width) return;
    t.glyphs.push_back(std::move(g));
}

void read_vram_patch(const toml::value& e, const std::string& lang, Tables& t) {
    const std::optional<std::string> hex = string_key(e, "src_hex");
    if (!hex) return;
    const int64_t x = integer_key(e, "x").value_or(-1), y = integer_key(e, "y").value_or(-1);
    const int64_t w = integer_key(e, "w").value_or(0), h = integer_key(e, "h").value_or(0);
    // The rectangle must lie within the 1024 by 512 halfwords of VRAM. A missing x or y reads as
    // -1 and a missing w or h as 0, so each of them is in effect required.
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > 1024 || y + h > 512) return;
    VramPatch p;
    p.src = psx::text_xlate::hex_to_halfwords(*hex);
    p.dst = psx::text_xlate::hex_to_halfwords(text_key(e, lang + "_hex", "en_hex"));
    const size_t n = static_cast<size_t>(w * h);
    // Both images need exactly one halfword for each position, because the patcher indexes them by
    // row and column without a further check.
    if (p.src.size() != n || p.dst.size() != n) return;
    p.x = static_cast<int32_t>(x);
    p.y = static_cast<int32_t>(y);
    p.w = static_cast<int32_t>(w);
    p.h = static_cast<int32_t>(h);
    t.vpatches.push_back(std::move(p));
}

void read_msg_sep(const toml::value& e, Tables& t) {
    const uint32_t addr = static_cast<uint32_t>(integer_key(e, "addr").value_or(0));
    if (addr != 0) t.seps.push_back({addr, false});
}

// Reads every table file of dir; throws when an element is not a table, leaving nothing
// of the module changed.
Tables read_tables(const fs::path& dir, const std::string& lang) {
    Tables t;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->path().extension() == ".toml" && fs::is_regular_file(it->path(), sec)) files.push_back(it->path());
    }
    // Directory order is not fixed; sorting makes it certain which file wins when two translate
    // the same source.
    std::sort(files.begin(), files.end());
    const bool off = off_mode(lang);
    for (const fs::path& file : files) {
        toml::value root;
        // A file that cannot be read or parsed is skipped and the others still load. An element of
        // the wrong kind is treated differently: each_element throws and the whole load is given
        // up.
        try {
            root = VAVAdadizV4::parse_toml_file(file);
        } catch (const VAVAdadizV4::TomlFileUnreadable&) {
            continue;
        } catch (const toml::syntax_error&) {
            continue;
        }
        if (!root.is_table()) continue;
        each_element(root, "entry", file, [&](const toml::value& e) { read_entry(e, lang, t); });
        // Entries are read even with translation off, so that captures can still be marked as
        // translated; the patch lists are not needed then.
        if (!off) {
            each_element(root, "glyph_label", file, [&](const toml::value& e) { read_glyph_label(e, lang, t); });
            each_element(root, "vram_patch", file, [&](const toml::value& e) { read_vram_patch(e, lang, t); });
            each_element(root, "msg_sep", file, [&](const toml::value& e) { read_msg_sep(e, t); });
        }
        ++t.files;
    }
    return t;
}

// The loader; the caller holds the mutex. Throws on a malformed table file with the
// tables in force unchanged.
void load_tables_locked() {
    Module& m = s_m;
    std::error_code ec;
    const bool have_dir = !m.dir.empty() && fs::exists(m.dir, ec);
    // Everything that can throw on a bad file happens before the assignment to m.t, which is what
    // keeps the old tables whole.
    Tables fresh = have_dir ? read_tables(m.dir, m.lang) : Tables{};
    m.t = std::move(fresh);
    const Tables& t = m.t;
    filter_rebuild(t.table);
    // The fresh tables have nothing marked as patched, so the pending counts start again at the
    // full list sizes.
    g_glyph_pending.store(static_cast<int32_t>(t.glyphs.size()));
    g_vpatch_count.store(static_cast<int32_t>(t.vpatches.size()));
    g_msg_pending.store(static_cast<int32_t>(t.msgs.size()));
    g_sep_pending.store(static_cast<int32_t>(t.seps.size()));
    const bool apply = have_dir && !off_mode(m.lang) &&
                       !(t.table.empty() && t.glyphs.empty() && t.vpatches.empty() && t.msgs.empty() && t.seps.empty());
    g_apply.store(apply);
    // Captures outlast the tables, so their translated marks have to be worked out anew against
    // the new ones.
    for (auto& [h, rec] : m.caps) rec.xl = t.table.count(h) != 0;
    if (!have_dir) return;
    std::fprintf(stderr,
                 "[xlate] loaded %zu entries + %zu glyph-labels + %zu vram-patches + %zu msg-inplace from %zu file(s) "
                 "in %s (lang=%s apply=%s)\n",
                 t.entries_stored, t.glyphs.size(), t.vpatches.size(), t.msgs.size(), t.files, m.dir.string().c_str(),
                 m.lang.c_str(), apply ? "on" : "off");
}

// ---- In-place RAM writes ----

void glyph_labels_patch_locked(const Ram& ram) {
    int32_t count = 0;
    for (GlyphLabel& g : s_m.t.glyphs) {
        if (g.patched || g.en.empty() || g.width == 0) continue;
        // Both ends must be in the window and the source must be in place. If not, the label stays
        // pending and is tried again on a later pass, as the game may not have loaded that text
        // yet.
        if ((g.addr & kOutsideWindow) || ((g.addr + g.width - 1) & kOutsideWindow) || g.src.size() > g.width ||
            !ram.holds(g.addr, g.src)) {
            ++count;
            continue;
        }
        // Characters are two bytes, so an odd width loses its last byte: a width of 7 holds three
        // characters.
        const size_t limit = g.width & ~1u;
        std::vector<uint8_t> label;
        for (size_t p = 0; p < g.en.size();) {
            if (label.size() + 2 > limit) break;
            size_t used = 1;
            const uint16_t code = full_width(decode_lenient(g.en, p, &used));
            p += used;
            label.push_back(static_cast<uint8_t>(code));
            label.push_back(static_cast<uint8_t>(code >> 8));
        }
        // Fills the rest with full-width spaces, 0x8140 with the low byte first, so that no tail
        // of the source shows behind a shorter label.
        while (label.size() + 2 <= limit) {
            label.push_back(0x40);
            label.push_back(0x81);
        }
        if (label.empty()) {
            ++count;
            continue;
        }
        for (size_t i = 0; i < label.size(); ++i) ram.write(g.addr + static_cast<uint32_t>(i), label[i]);
        ram.bless(g.addr, static_cast<uint32_t>(label.size()));
        g.patched = true;
    }
    // Once this reaches 0, run_ram_patches no longer takes the lock for labels.
    g_glyph_pending.store(count);
}

void msg_inplace_patch_locked(const Ram& ram) {
    int32_t count = 0;
    for (MsgInplace& msg : s_m.t.msgs) {
        if (msg.done || msg.en.empty() || msg.src.empty()) continue;
        const uint32_t n = static_cast<uint32_t>(msg.src.size());
        if ((msg.addr & kOutsideWindow) || ((msg.addr + n - 1) & kOutsideWindow) || !ram.holds(msg.addr, msg.src)) {
            ++count;
            continue;
        }
        std::vector<uint8_t> out;
        // Units are written low byte first, unlike the default order of encode_for_call.
        auto unit = [&](uint8_t lo, uint8_t hi) {
            out.push_back(lo);
            out.push_back(hi);
        };
        for (size_t p = 0; p < msg.en.size();) {
            size_t used = 1;
            const uint32_t c = decode_lenient(msg.en, p, &used);
            p += used;
            // Carriage return, form feed and line feed become the two-byte codes 10 FC, 30 FC and
            // FE FF; other characters go through the full-width table.
            if (c == 0x0D)
                unit(0x10, 0xFC);
            else if (c == 0x0C)
                unit(0x30, 0xFC);
            else if (c == 0x0A)
                unit(0xFE, 0xFF);
            else {
                const uint16_t code = full_width(c);
                unit(static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8));
            }
        }
        while (out.size() > n) out.resize(out.size() >= 2 ? out.size() - 2 : 0);
        // The cut dropped whole units, so no half character is left: with room for 5 bytes, an
        // 8-byte text shrinks to 6 and then to 4. With room for one byte nothing remains, and the
        // message is closed without a write.
        if (out.empty()) {
            msg.done = true;
            continue;
        }
        // Padding carries the text to the source's length, so that the terminator lands where the
        // source ended. For an 8-byte source, "AB" takes 4 bytes, two spaces fill it to 8, and the
        // terminator goes to offset 8.
        if (msg.term != kTermNone)
            while (out.size() + 2 <= n) unit(0x40, 0x81);
        const uint32_t len = static_cast<uint32_t>(out.size());
        for (uint32_t i = 0; i < len; ++i) ram.write(msg.addr + i, out[i]);
        if (msg.term == kTermNul) {
            if (((msg.addr + len) & kOutsideWindow) == 0) ram.write(msg.addr + len, 0x00);
        } else if (msg.term == kTermFfff) {
            if (((msg.addr + len + 1) & kOutsideWindow) == 0) {
                ram.write(msg.addr + len, 0xFF);
                ram.write(msg.addr + len + 1, 0xFF);
            }
        }
        ram.bless(msg.addr, len + 2);
        msg.done = true;
    }
    g_msg_pending.store(count);
}

void msg_seps_patch_locked(const Ram& ram) {
    int32_t count = 0;
    for (NulSep& sep : s_m.t.seps) {
        if (sep.done) continue;
        // addr is known to be in the window, so addr + 1 can leave it only by setting bit 23, and
        // testing that one bit is enough.
        if ((sep.addr & kOutsideWindow) || ((sep.addr + 1) & 0x00800000u) || ram.byte(sep.addr) != 0x40 ||
            ram.byte(sep.addr + 1) != 0x81) {
            ++count;
            continue;
        }
        ram.write(sep.addr, 0xFF);
        ram.write(sep.addr + 1, 0xFF);
        ram.bless(sep.addr, 2);
        sep.done = true;
    }
    g_sep_pending.store(count);
}

// The pending counts are read without the lock, so a pass with nothing left to do costs three
// loads. The lock is taken per list and not held across all three.
void run_ram_patches(const Ram& ram) {
    if (g_glyph_pending.load(std::memory_order_relaxed) >= 1) {
        std::lock_guard<std::mutex> lock(s_m.mtx);
        glyph_labels_patch_locked(ram);
    }
    if (g_msg_pending.load(std::memory_order_relaxed) >= 1) {
        std::lock_guard<std::mutex> lock(s_m.mtx);
        msg_inplace_patch_locked(ram);
    }
    if (g_sep_pending.load(std::memory_order_relaxed) >= 1) {
        std::lock_guard<std::mutex> lock(s_m.mtx);
        msg_seps_patch_locked(ram);
    }
}

// ---- The look at a call ----

bool lead_byte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// These are the Shift-JIS ranges: lead and trail byte of a two-byte character, and below them
// ASCII with the half-width katakana. 0xFF is in none of them, so it can serve as a terminator.
bool trail_byte(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
bool printable(uint8_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF); }

struct Candidate {
    uint8_t bytes[kScanMax];
    uint32_t len = 0;
    uint32_t term = kTermNul;
};

// The text starting at a, when it is one: its bytes (terminator excluded) and terminator.
// In place: the scan cannot reach the end of the window or of RAM, so RAM is read directly.
template <bool InPlace>
bool scan_text_from(const Ram& ram, uint32_t a, Candidate& c) {
    const uint8_t* const direct = ram.base + ram.phys(a);
    auto byte = [&](uint32_t i) { return InPlace ? direct[i] : ram.byte(a + i); };
    auto past_window = [&](uint32_t i) { return !InPlace && ((a + i) & 0x00800000u); };
    auto readable = [&](uint32_t i) { return InPlace || ((a + i) & 0x01800000u) == 0; };
    uint32_t chars = 0, doubles = 0, i = 0;
    c.len = 0;
    for (;;) {
        if (past_window(i)) {
            c.term = kTermNul;
            break;
        }
        const uint8_t b = byte(i);
        const bool next_readable = readable(i + 1);
        // The terminators are tested before the byte is taken as text. A lone FF is not one; it is
        // kept as an ordinary byte that does not count as a character.
        if (b == 0xFF && next_readable && byte(i + 1) == 0xFF) {
            c.term = kTermFfff;
            break;
        }
        if (b == 0) {
            c.term = kTermNul;
            break;
        }
        if (lead_byte(b)) {
            // A lead byte without a valid trail falls through and is kept as a single byte, so the
            // scan moves on by one and can fall into step again.
            const uint8_t t = next_readable ? byte(i + 1) : 0;
            if (trail_byte(t)) {
                if (c.len >= kScanMax - 1 || i + 1 >= kScanMax - 1) return false;
                c.bytes[c.len++] = b;
                c.bytes[c.len++] = t;
                ++chars;
                ++doubles;
                i += 2;
                continue;
            }
        }
        // At most 511 bytes of text are accepted; without a terminator by then, this is taken to
        // be data and not a text.
        if (i >= kScanMax - 1) return false;
        c.bytes[c.len++] = b;
        if (printable(b)) ++chars;
        ++i;
    }
    // Needs two double-byte characters or three characters of any kind: "Hi" is refused and "OK!"
    // passes.
    return !(doubles < 2 && chars < 3);
}

bool scan_text(const Ram& ram, uint32_t a, Candidate& c) {
    // The scan looks at most one byte past its last position, so the limit plus 2 covers every
    // read. When that much fits in both the window and RAM, the bounds tests can be compiled out.
    const uint32_t reach = kScanMax + 2;
    if ((a & 0x007FFFFFu) + reach <= 0x00800000u && ram.phys(a) + reach <= ram.mask + 1u)
        return scan_text_from<true>(ram, a, c);
    return scan_text_from<false>(ram, a, c);
}

void capture(const Ram& ram, const CPUState* ctx, uint32_t pc, uint32_t a, const Candidate& c, uint64_t h) {
    // The text must begin right after a terminator or at the start of the window. A pointer into
    // the middle of a text would otherwise be recorded as a text of its own.
    const uint32_t before = a - 1;
    const bool boundary = (before & kOutsideWindow) || ram.byte(before) == 0 ||
                          (ram.byte(before) == 0xFF && ((a - 2) & kOutsideWindow) == 0 && ram.byte(a - 2) == 0xFF);
    if (!boundary || c.len < 4) return;
    // m counts double-byte characters, g those with a lead byte from the accepted ranges, gb the
    // bytes of those, and q the characters with lead 0x83, or with lead 0x82 and a trail above
    // 0x4E.
    uint32_t m = 0, g = 0, gb = 0, q = 0;
    for (uint32_t p = 0; p + 1 < c.len;) {
        const uint8_t lead = c.bytes[p], trail = c.bytes[p + 1];
        if (lead_byte(lead) && trail_byte(trail)) {
            ++m;
            if ((lead >= 0x81 && lead <= 0x83) || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA)) {
                ++g;
                gb += 2;
            }
            if (lead == 0x83 || (lead == 0x82 && trail > 0x4E)) ++q;
            p += 2;
        } else {
            p += 1;
        }
    }
    // Keeps what looks like real text: at least two of the q kind, four fifths of the double-byte
    // characters in the accepted ranges, and these making up half the bytes. With m = 4, g = 4
    // gives 20 >= 16 and passes, while g = 3 gives 15 and fails.
    if (!(q >= 2 && m >= 1 && 5 * g >= 4 * m && 2 * gb >= c.len)) return;
    std::lock_guard<std::mutex> lock(s_m.mtx);
    auto it = s_m.caps.find(h);
    if (it != s_m.caps.end()) {
        ++it->second.count;
        it->second.addr = a;
        it->second.pc = pc;
        it->second.ra = ctx->gpr[31];
        return;
    }
    // At the limit new texts are dropped, but those already known go on being counted above.
    if (s_m.caps.size() >= kMaxCaptures) return;
    CapRec r;
    r.stored_len = static_cast<uint8_t>(std::min<uint32_t>(c.len, kCaptureBytes));
    std::memcpy(r.bytes, c.bytes, r.stored_len);
    r.len = static_cast<uint16_t>(c.len);
    r.addr = a;
    r.pc = pc;
    r.ra = ctx->gpr[31];
    r.first_frame = static_cast<uint32_t>(s_frame_count);
    r.count = 1;
    r.term = c.term;
    r.xl = s_m.t.table.count(h) != 0;
    s_m.caps.emplace(h, r);
}

// The translation's bytes as the game's text; empty when it has none.
std::vector<uint8_t> encode_for_call(const std::string& text, uint32_t mode) {
    // Sets the order of the two bytes of a character: 'A' is 0x8260, written as 82 60, or as 60 82
    // with the switch on.
    const bool le = psx::switches::kXlateLittleEndian.get();
    std::vector<uint8_t> first;
    for (size_t p = 0; p < text.size();) {
        size_t used = 1;
        const uint32_t c = decode_lenient(text, p, &used);
        p += used;
        if (c == 0x0D || c == 0x0C || c == 0x0A) {
            first.push_back(static_cast<uint8_t>(c));
            continue;
        }
        const uint16_t code = full_width(c);
        const uint8_t lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
        first.push_back(le ? trail : lead);
        first.push_back(le ? lead : trail);
    }
    std::vector<uint8_t> out;
    // Line marks are expanded in a second pass. That cannot hit a half of a character, because the
    // codes in the full-width table have no byte below 0x40.
    for (uint8_t b : first) {
        if (b == 0x0A) {
            // A line feed exists only for FF FF texts and is dropped otherwise. "A\nB" becomes 82
            // 60 FE FF 82 61 in that mode, and 82 60 82 61 in the others.
            if (mode == kTermFfff) {
                out.push_back(0xFE);
                out.push_back(0xFF);
            }
        } else if (b == 0x0D) {
            out.push_back(0x10);
            out.push_back(0xFC);
        } else if (b == 0x0C) {
            out.push_back(0x30);
            out.push_back(0xFC);
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// Writes the translation below the stack and points the register at it; false when it
// was not applied. slot numbers the redirects this call already made.
bool replace(const Ram& ram, CPUState* ctx, int reg, const Candidate& c, uint64_t h, uint32_t slot) {
    if (!filter_may_hold(h)) return false;
    TableEntry entry;
    {
        std::lock_guard<std::mutex> lock(s_m.mtx);
        auto it = s_m.t.table.find(h);
        if (it == s_m.t.table.end()) return false;
        // Copied out, so that the lock is free during the encoding and a reload cannot pull the
        // entry away.
        entry = it->second;
    }
    // A zero byte ends much that is not text, so a source ended by NUL must also be free of
    // unexpected control bytes, unless the switch lifts that. FF FF is taken as sign enough.
    if (c.term != kTermFfff && !psx::switches::kXlateAllowNul.get() && !psx::text_xlate::sj_clean_text(c.bytes, c.len))
        return false;
    if (entry.en.empty()) return false;
    // An entry with the default terminator follows the call, so one source can serve places that
    // end it differently; FFFF and none in the table override what was found.
    const uint32_t mode = entry.term == kTermNul ? c.term : static_cast<uint32_t>(entry.term);
    const std::vector<uint8_t> out = encode_for_call(entry.en, mode);
    const uint32_t sp = ctx->gpr[29];
    // With sp = 0x801FFF00 the first redirect goes to 0x801FF600 and the second, 520 bytes lower,
    // to 0x801FF3F8. Without the slot, a second translated argument of the same call would
    // overwrite the first.
    const uint32_t base = (sp & ~7u) - kScratchBelowSp - slot * kScratchStride;
    const uint32_t n = static_cast<uint32_t>(out.size());
    // If there is no usable room, or the output is longer than 512 bytes, the register is left
    // alone and the game shows its own text.
    if (out.empty() || sp < 0x80001000u || n > kScanMax || (base & kOutsideWindow) || ((base + n + 2) & 0x01800000u))
        return false;
    for (uint32_t i = 0; i < n; ++i) ram.write(base + i, out[i]);
    if (mode == kTermFfff) {
        ram.write(base + n, 0xFF);
        ram.write(base + n + 1, 0xFF);
    } else {
        ram.write(base + n, 0x00);
    }
    const uint64_t hits = g_hits.load(std::memory_order_relaxed);
    // Remembers the area before the register is pointed at it, because the game will pass this
    // address on to further calls, where own_scratch has to know it. The ring position comes from
    // the hit count, so the 33rd redirect replaces the first.
    s_m.recent[hits % s_m.recent.size()] = base;
    s_m.recent_lo = UINT32_MAX;
    s_m.recent_hi = 0;
    for (uint32_t b : s_m.recent)
        if (b != 0) {
            s_m.recent_lo = std::min(s_m.recent_lo, b);
            s_m.recent_hi = std::max(s_m.recent_hi, b);
        }
    // Registers 4 to 7 carry the first four arguments of a MIPS call.
    ctx->gpr[4 + reg] = base;
    g_hits.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool own_scratch(uint32_t a) {
    // Most addresses are settled by the outer bounds. The last area's extent is checked by
    // subtraction, which cannot overflow as the sum of recent_hi and the span might.
    if (s_m.recent_hi == 0 || a < s_m.recent_lo || (a >= s_m.recent_hi && a - s_m.recent_hi >= kRecentSpan))
        return false;
    // An area at 0x801FF600 claims the addresses up to 0x801FF803. Pointers into the middle count
    // too, since the game may walk along the text.
    for (uint32_t b : s_m.recent)
        if (b != 0 && b <= a && a - b < kRecentSpan) return true;
    return false;
}

// ---- VRAM patches ----

int vram_patches_apply_locked(int32_t x, int32_t y, int32_t width, int32_t height, bool force) {
    int written = 0;
    for (VramPatch& p : s_m.t.vpatches) {
        // The upload must cover the patch completely; the sums are 64-bit so that large
        // coordinates cannot overflow. force skips this test and tries the patches wherever they
        // lie.
        if (!force && !(p.x >= x && p.y >= y && int64_t(p.x) + p.w <= int64_t(x) + width &&
                        int64_t(p.y) + p.h <= int64_t(y) + height))
            continue;
        bool same = true;
        for (int32_t r = 0; r < p.h && same; ++r)
            for (int32_t col = 0; col < p.w; ++col)
                if (gr_vram_read(p.x + col, p.y + r) != p.src[static_cast<size_t>(r * p.w + col)]) {
                    same = false;
                    break;
                }
        // VRAM that differs in a single position is left untouched. This also stops a second pass
        // from counting again, as VRAM then holds the translated image, provided that it differs
        // from the source.
        if (!same) continue;
        for (int32_t r = 0; r < p.h; ++r)
            for (int32_t col = 0; col < p.w; ++col)
                gr_vram_write(p.x + col, p.y + r, p.dst[static_cast<size_t>(r * p.w + col)]);
        ++p.applied;
        ++written;
    }
    return written;
}

// ---- The report ----

// Formatted text into a caller's buffer that keeps counting past its end.
struct Report {
    char* buf;
    size_t size;
    size_t len = 0;
    [[gnu::format(printf, 2, 3)]] void put(const char* format, ...) {
        // When the buffer is full, room is 0 and vsnprintf merely measures. len thus becomes the
        // length the whole text would need, and later calls write nothing.
        const size_t room = len < size ? size - len : 0;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(room ? buf + len : nullptr, room, format, ap);
        va_end(ap);
        if (n > 0) len += static_cast<size_t>(n);
    }
};

std::string json_escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void report_stats(Report& r) {
    const Tables& t = s_m.t;
    size_t glyph_patched = 0, msg_done = 0;
    uint64_t vram_applied = 0;
    for (const GlyphLabel& g : t.glyphs) glyph_patched += g.patched;
    for (const MsgInplace& m : t.msgs) msg_done += m.done;
    for (const VramPatch& p : t.vpatches) vram_applied += p.applied;
    r.put(
        "{\"lang\":\"%s\",\"apply\":%s,\"capture\":%s,\"table_entries\":%zu,\"distinct_captured\":%zu,\"calls\":%llu,"
        "\"hits\":%llu,\"glyph_labels\":%zu,\"glyph_patched\":%zu,\"glyph_pending\":%d,\"vram_patches\":%zu,"
        "\"vram_applied\":%llu,\"msg_inplace\":%zu,\"msg_inplace_patched\":%zu,\"msg_inplace_pending\":%d}",
        json_escaped(s_m.lang).c_str(), g_apply.load() ? "true" : "false", g_capture.load() ? "true" : "false",
        t.table.size(), s_m.caps.size(), static_cast<unsigned long long>(g_calls.load()),
        static_cast<unsigned long long>(g_hits.load()), t.glyphs.size(), glyph_patched, g_glyph_pending.load(),
        t.vpatches.size(), static_cast<unsigned long long>(vram_applied), t.msgs.size(), msg_done,
        g_msg_pending.load());
}

void report_reload(Report& r) {
    // Calls the loader directly, because the caller already holds the mutex and it is not
    // recursive. On failure the reported count is that of the tables still in force.
    try {
        load_tables_locked();
        r.put("{\"reloaded\":true,\"entries\":%zu}", s_m.t.table.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[xlate] reload failed: %s\n", e.what());
        r.put("{\"reloaded\":false,\"entries\":%zu}", s_m.t.table.size());
    }
}

void report_vpatch(Report& r) {
    // With force set the rectangle is ignored, so this catches images uploaded before the patches
    // were loaded.
    const int now = g_apply.load() ? vram_patches_apply_locked(0, 0, 0, 0, true) : 0;
    r.put("{\"applied_now\":%d,\"patches\":[", now);
    bool first = true;
    for (const VramPatch& p : s_m.t.vpatches) {
        // A record needs well under 160 bytes, so stopping here leaves room to close the list
        // properly.
        if (r.len + 160 > r.size) break;
        r.put("%s{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"applied\":%llu}", first ? "" : ",", p.x, p.y, p.w, p.h,
              static_cast<unsigned long long>(p.applied));
        first = false;
    }
    r.put("]}");
}

void report_glyph(Report& r) {
    r.put("[");
    bool first = true;
    for (const GlyphLabel& g : s_m.t.glyphs) {
        if (r.len + 256 > r.size) break;
        r.put("%s{\"addr\":\"%08x\",\"width\":%u,\"patched\":%s,\"en\":\"%s\"}", first ? "" : ",", g.addr, g.width,
              g.patched ? "true" : "false", json_escaped(g.en).c_str());
        first = false;
    }
    r.put("]");
}

void report_captures(Report& r, bool todo_only) {
    r.put("[");
    bool first = true;
    for (const auto& [h, c] : s_m.caps) {
        if (todo_only && c.xl) continue;
        // The size is tested first, as r.size - 512 would wrap round for a smaller buffer. A
        // record with its 192 hex digits fits in the 512 bytes kept free.
        if (r.size < 512 || r.len > r.size - 512) break;
        r.put(
            "%s{\"hash\":\"%016llx\",\"addr\":\"%08x\",\"pc\":\"%08x\",\"ra\":\"%08x\",\"len\":%u,\"count\":%llu,"
            "\"term\":\"%s\",\"xl\":%s,\"hex\":\"",
            first ? "" : ",", static_cast<unsigned long long>(h), c.addr, c.pc, c.ra, static_cast<unsigned>(c.len),
            static_cast<unsigned long long>(c.count), c.term == kTermFfff ? "ffff" : "nul", c.xl ? "true" : "false");
        for (uint32_t i = 0; i < c.stored_len && r.len + 4 < r.size; ++i) r.put("%02x", c.bytes[i]);
        r.put("\"}");
        first = false;
    }
    r.put("]");
}

} // namespace

namespace psx::text_xlate {

uint16_t fw_sjis_for_ascii(uint32_t c) {
    // Digits and letters run in step with ASCII, so 'C' is 0x8260 + 2 = 0x8262. The punctuation
    // does not and needs its own list; a character without a case, such as '^', becomes the
    // full-width space 0x8140.
    if (c >= '0' && c <= '9') return static_cast<uint16_t>(0x824F + (c - '0'));
    if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(0x8260 + (c - 'A'));
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(0x8281 + (c - 'a'));
    switch (c) {
        case '!': return 0x8149;
        case '"': return 0x8168;
        case '$': return 0x8190;
        case '%': return 0x8193;
        case '&': return 0x8195;
        case '\'': return 0x8166;
        case '(': return 0x8169;
        case ')': return 0x816A;
        case '*': return 0x8196;
        case '+': return 0x817B;
        case ',': return 0x8143;
        case '-': return 0x817C;
        case '.': return 0x8144;
        case '/': return 0x815E;
        case ':': return 0x8146;
        case ';': return 0x8147;
        case '<': return 0x8183;
        case '=': return 0x8181;
        case '>': return 0x8184;
        case '?': return 0x8148;
        case '@': return 0x8197;
        case '[': return 0x816D;
        case ']': return 0x816E;
        case '_': return 0x8151;
        default: return 0x8140;
    }
}

std::vector<uint8_t> hex_to_bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    out.reserve(hex.size() / 2);
    // Digits are taken strictly in pairs, without separators. One bad digit empties the whole
    // result, which the loaders treat as a missing source, while a single digit left at the end is
    // ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

std::vector<uint16_t> hex_to_halfwords(const std::string& hex) {
    const std::vector<uint8_t> bytes = hex_to_bytes(hex);
    if (bytes.empty() || bytes.size() % 2) return {};
    std::vector<uint16_t> out(bytes.size() / 2);
    // The low byte comes first, as in guest memory: "34127856" gives 0x1234 and 0x5678.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

uint64_t text_hash(const uint8_t* bytes, size_t length) {
    uint64_t h = kHashStart;
    // The loader hashes src_hex with this same function and the hash is the lookup key, so table
    // sources must be the exact bytes in the game without their terminator.
    for (size_t i = 0; i < length; ++i) h = (h ^ bytes[i]) * kHashPrime;
    return h;
}

bool sj_clean_text(const uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length;) {
        if (i + 1 < length && lead_byte(bytes[i]) && trail_byte(bytes[i + 1])) {
            i += 2;
            continue;
        }
        const uint8_t b = bytes[i++];
        // Outside double-byte characters, 0x0A and 0x10 are the only control bytes let through.
        if (b < 0x20 && b != 0x0A && b != 0x10) return false;
    }
    return true;
}

bool hooks_active() { return g_capture.load(std::memory_order_relaxed) || g_apply.load(std::memory_order_relaxed); }

void reset_for_tests() {
    std::lock_guard<std::mutex> lock(s_m.mtx);
    s_m.lang = "en";
    s_m.dir.clear();
    s_m.t = Tables{};
    s_m.caps.clear();
    s_m.recent.fill(0);
    s_m.recent_lo = s_m.recent_hi = 0;
    filter_rebuild({});
    g_capture = false;
    g_apply = false;
    g_glyph_pending = g_msg_pending = g_sep_pending = g_vpatch_count = 0;
    g_calls = 0;
    g_hits = 0;
    psx::switches::kXlateAllowNul.reset();
    psx::switches::kXlateLittleEndian.reset();
}

} // namespace psx::text_xlate

extern "C" {

// Unlike text_xlate_set_language, this does not catch the loader's exception, so a table file with
// a malformed element is reported to the caller. Empty or null arguments leave the language and
// directory as they were.
void text_xlate_init(const char* project_root, const char* language) {
    std::lock_guard<std::mutex> lock(s_m.mtx);
    const std::optional<std::string> env = psx::switches::kXlateLang.get();
    if (env && !env->empty())
        s_m.lang = *env;
    else if (language && *language)
        s_m.lang = language;
    if (project_root && *project_root) s_m.dir = fs::path(project_root) / "translations";
    const std::optional<std::string> capture = psx::switches::kXlateCapture.get();
    if (capture && !capture->empty()) {
        // The first character decides; any value not starting with 0 or 1 leaves capturing as it
        // is.
        if ((*capture)[0] == '0') g_capture = false;
        if ((*capture)[0] == '1') g_capture = true;
    }
    load_tables_locked();
}

void text_xlate_set_language(const char* language) {
    const std::optional<std::string> env = psx::switches::kXlateLang.get();
    // A null or empty argument gives the empty language here, which off_mode treats as translation
    // off.
    const std::string lang = env && !env->empty() ? *env : (language ? language : "");
    std::lock_guard<std::mutex> lock(s_m.mtx);
    // Choosing the same language again is free: no file is read and patches already made stay
    // marked.
    if (lang == s_m.lang) return;
    std::string previous = std::move(s_m.lang);
    s_m.lang = lang;
    try {
        load_tables_locked();
    } catch (const std::exception& e) {
        // The player's choice cannot refuse a running start: the tables in force stay.
        s_m.lang = std::move(previous);
        std::fprintf(stderr, "[xlate] reload failed: %s\n", e.what());
    }
}

const char* text_xlate_language(void) { return s_m.lang.c_str(); }

void text_xlate_on_dispatch(CPUState* ctx, uint32_t pc) {
    const bool cap = g_capture.load(std::memory_order_relaxed);
    const bool apply = g_apply.load(std::memory_order_relaxed);
    if (!cap && !apply) return;
    const std::optional<Ram> ram = guest_ram();
    if (!ram) return;
    const uint64_t n = g_calls.fetch_add(1, std::memory_order_relaxed);
    // The very first call counted has n = 0 and so patches at once; after that, one call in 512
    // pays for looking at the pending writes.
    if (apply && n % kPatchEvery == 0) run_ram_patches(*ram);
    uint32_t redirects = 0;
    for (int reg = 0; reg < 4; ++reg) {
        const uint32_t a = ctx->gpr[4 + reg];
        if (a & kOutsideWindow) continue;
        const uint8_t first = ram->byte(a);
        // One byte rules out most pointers before the longer scan. A text that opens with a
        // control byte is therefore not considered.
        if (!printable(first) && !lead_byte(first)) continue;
        // A translation already put in place must not be scanned again, or it would be captured as
        // if it were the game's own text.
        if (own_scratch(a)) continue;
        Candidate c;
        if (!scan_text(*ram, a, c)) continue;
        const uint64_t h = psx::text_xlate::text_hash(c.bytes, c.len);
        // Capturing comes before the redirect, so the record keeps the address the game itself
        // passed.
        if (cap) capture(*ram, ctx, pc, a, c, h);
        if (apply && replace(*ram, ctx, reg, c, h, redirects)) ++redirects;
    }
}

int text_xlate_hooks_active(void) { return psx::text_xlate::hooks_active() ? 1 : 0; }

void text_xlate_vram_upload(int x, int y, int w, int h) {
    // Tested without the lock, because uploads are frequent and few runs have patches.
    if (g_vpatch_count.load(std::memory_order_relaxed) < 1 || !g_apply.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(s_m.mtx);
    vram_patches_apply_locked(x, y, w, h, false);
}

int text_xlate_debug_json(const char* name, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    std::lock_guard<std::mutex> lock(s_m.mtx);
    Report r{buffer, static_cast<size_t>(size)};
    buffer[0] = '\0';
    const std::string report = name ? name : "stats";
    if (report == "stats")
        report_stats(r);
    else if (report == "reload")
        report_reload(r);
    else if (report == "vpatch")
        report_vpatch(r);
    else if (report == "glyph")
        report_glyph(r);
    else
        report_captures(r, report == "todo");
    // This is the length the full report needs, as with snprintf, so a value of size or more tells
    // the caller that the text was cut.
    return static_cast<int>(r.len);
}

} // extern "C"
