// Opening a DuckStation-layout pack: the root, the bounded scan of "replacements", the
// replacement index with its canonical stems and duplicates, the notes, and the accessors.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "hdassets/duck_texture_pack_internal.h"

namespace fs = std::filesystem;

namespace psx::duckpack {
namespace {

// Counts each directory entry met, folders and ignored files too, so a huge unrelated tree stops
// the scan even when it holds few candidates.
constexpr size_t kVisitLimit = 1048576;
constexpr int kDepthLimit = 16;

// Fatal at creation: the text is the call's error.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Locale plays no part: bytes outside A-Z, such as those of UTF-8 letters, pass through unchanged.
std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Case-sensitive. A "vram-write-" name passes here but is no texupload or texpage name, so it ends
// as a note in open_pack instead of being ignored silently.
bool starts_with_any(const std::string& name) {
    for (std::string_view prefix : {"texupload-", "texpage-", "vram-write-"})
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// The candidate files, in path order. A missing folder holds none.
std::vector<fs::path> scan_replacements(DuckTexturePack& pack, const fs::path& folder) {
    std::vector<fs::path> taken;
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    // These two errors mean an absent folder, which leaves a pack without replacements; another
    // error ends creation.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw Failure("cannot inspect replacement directory: " + ec.message());
    if (!fs::is_directory(status)) return taken;

    size_t visited = 0;
    // An error turns the iterator into the end iterator, so the loop stops the same way for a
    // failure and a finished scan. Only the check of ec after the loop tells them apart.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (visited >= kVisitLimit) throw Failure("texture replacement directory scan limit exceeded");
        // Entries directly in the folder have depth 0. A folder at depth 16 is noted and not
        // entered, while a file at that depth is noted and still goes through the checks below.
        if (it.depth() >= kDepthLimit) {
            std::error_code dec;
            if (it->is_directory(dec)) it.disable_recursion_pending();
            pack.note("replacement nesting exceeds 16 levels");
        }
        ++visited;
        // Kept apart from ec, which the loop tests: an entry whose type cannot be read is skipped
        // without ending the scan.
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        const std::string name = it->path().filename().string();
        if (!starts_with_any(name)) continue;
        if (!image_extension(name)) {
            pack.note("unsupported replacement image format");
            continue;
        }
        if (taken.size() >= kEntryLimit) throw Failure("texture replacement file limit (262144) exceeded");
        taken.push_back(it->path());
    }
    if (ec) throw Failure("cannot scan replacement directory: " + ec.message());
    // Directory order is unspecified. Sorting makes the entry indices, and which file of a
    // duplicated stem is kept, repeatable between runs.
    std::sort(taken.begin(), taken.end());
    return taken;
}

// Until the caller releases it, the unique_ptr owns the pack, so a throw at any step frees what
// was built so far.
std::unique_ptr<DuckTexturePack> open_pack(const char* root_arg) {
    auto pack = std::make_unique<DuckTexturePack>();
    std::error_code ec;
    fs::path root = fs::absolute(fs::path(root_arg), ec);
    if (ec) throw Failure("texture pack root is not a directory");
    root = root.lexically_normal();
    // "/pack/" would otherwise end in an empty name.
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
    if (!fs::is_directory(root, ec)) throw Failure("texture pack root is not a directory");

    fs::path replacements = root / "replacements";
    // The caller may name the replacements folder itself: "/pack/Replacements" gives the root
    // "/pack", so the dumps and config.yaml are still looked for beside that folder, whose own
    // spelling is kept.
    if (ascii_lower(root.filename().string()) == "replacements") {
        replacements = root;
        root = root.parent_path();
    }
    pack->root = root.string();
    pack->replacements_dir = replacements.string();
    pack->dumps_dir = (root / "dumps").string();

    for (const fs::path& path : scan_replacements(*pack, replacements)) {
        DuckTextureKey key{};
        if (!duck_texture_parse_name(path.filename().string().c_str(), &key)) {
            pack->note("invalid or unsupported replacement filename");
            continue;
        }
        pack->add_entry(key, path.string());
    }
    pack->read_config((root / "config.yaml").string());
    return pack;
}

void put_error(char* err, size_t err_size, const char* message) {
    if (err && err_size) std::snprintf(err, err_size, "%s", message);
}

void join_text(std::string& text, const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += "; ";
    text += part;
}

} // namespace

// Only a is tested for being empty, so a running total goes in as a. {2, 3, 4, 5} with {10, 1, 2,
// 2} has right edge 12 and bottom edge 8, giving {2, 1, 10, 7}.
Rect united(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    const uint32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    const uint64_t r = std::max(a.right(), b.right()), btm = std::max(a.bottom(), b.bottom());
    return {x, y, static_cast<uint32_t>(r - x), static_cast<uint32_t>(btm - y)};
}

} // namespace psx::duckpack

using namespace psx::duckpack;

// These values stand until read_config runs; the other settings start at 0.
DuckTexturePack::DuckTexturePack() {
    config.dump_texture_width_threshold = 16;
    config.dump_texture_height_threshold = 16;
    config.dump_vram_write_width_threshold = 128;
    config.dump_vram_write_height_threshold = 128;
    config.dump_vram_write_force_alpha_channel = 1;
    config.reduce_palette_range = 1;
}

void DuckTexturePack::note(std::string_view text) {
    ++notes_count;
    // Tested before the append, so the last note goes in whole and may pass the cap: 2,040
    // characters plus "; " and a 37-character note make 2,079, and later notes are only counted.
    if (notes.size() > kNotesCap) return;
    if (!notes.empty()) notes += "; ";
    notes += text;
}

void DuckTexturePack::add_entry(const DuckTextureKey& key, std::string path) {
    char stem[kNameBuffer];
    if (!duck_texture_format_name(&key, stem, sizeof stem)) stem[0] = '\0';
    // The stem is rebuilt from the key, so the same name as .png and .webp collides. The later
    // file gets no entry, and duplicates counts stems, not files: three files with one stem add 1.
    if (const auto it = stems.find(stem); it != stems.end()) {
        Entry& first = entries[it->second];
        if (!first.duplicate) {
            first.duplicate = true;
            ++duplicates;
        }
        return;
    }
    if (entries.size() > kEntryLimit - 1) throw Failure("texture replacement entry limit (262144) exceeded");
    // Taken before the push_back at the end, so the maps already refer to the slot the entry will
    // fill. Callers see this index plus 1.
    const auto index = static_cast<uint32_t>(entries.size());
    stems.emplace(stem, index);
    if (key.source_kind == DUCK_TEXTURE_KIND_PAGE) {
        // Page replacements with the same rectangle share one group and are told apart by hash
        // inside it. The four fields are 16 bits wide, so different rectangles cannot give the
        // same key.
        const uint64_t group_key = page_group_key(key.offset_x, key.offset_y, key.region_width, key.region_height);
        auto [slot, fresh] = page_groups[key.format].try_emplace(group_key);
        if (fresh) slot->second = {key.offset_x, key.offset_y, key.region_width, key.region_height, {}};
        slot->second.hashes[key.texture_hash].push_back(index);
    } else {
        upload_index[key.format][key.texture_hash].push_back(index);
    }
    entries.push_back({key, std::move(path), false});
}

// Exceptions must not cross the C boundary, so both handlers turn them into 0 and a text. On
// success the caller owns the pack and ends it with duck_texture_pack_destroy.
extern "C" int duck_texture_pack_create(const char* root, DuckTexturePack** out_pack, char* err, size_t err_size) {
    if (out_pack) *out_pack = nullptr;
    if (!out_pack || !root || !*root) {
        put_error(err, err_size, "texture pack root is unset");
        return 0;
    }
    try {
        *out_pack = open_pack(root).release();
        return 1;
    } catch (const std::exception& e) {
        put_error(err, err_size, e.what());
    } catch (...) {
        put_error(err, err_size, "texture pack allocation failed");
    }
    return 0;
}

extern "C" void duck_texture_pack_destroy(DuckTexturePack* pack) {
    if (!pack) return;
    std::string ignored;
    // The order matters: flushing hands pending usage to the worker, stopping writes what is
    // queued and joins the thread, and only then may the memory the worker uses go.
    flush_dumps(*pack, ignored);
    stop_worker(*pack);
    delete pack;
}

extern "C" void duck_texture_pack_get_info(DuckTexturePack* pack, DuckTexturePackInfo* out) {
    if (!out) return;
    *out = {};
    if (!pack) return;
    // The text is rebuilt in the pack, so the notes pointer from an earlier call must not be used
    // after this one.
    pack->info_text = pack->notes;
    join_text(pack->info_text, pack->dump_error);
    {
        std::lock_guard lock(pack->worker.mutex);
        join_text(pack->info_text, pack->worker.error);
        out->decoded_images = pack->worker.decoded_images;
        out->decode_evictions = pack->worker.decode_evictions;
        out->decoded_bytes = pack->worker.decoded_bytes;
    }
    out->root = pack->root.c_str();
    out->notes = pack->info_text.c_str();
    out->replacements = pack->entries.size();
    out->duplicates = pack->duplicates;
    out->notes_count = pack->notes_count;
    out->dumps_queued = pack->dumps_queued;
    for (const SourcePtr& s : pack->sources) {
        // Sources owned by another pack are left out. One dirty source with three usage records
        // adds 1 and 3.
        if (s->owner != pack || !s->dirty || s->usage.empty()) continue;
        ++out->pending_dump_sources;
        out->pending_usage_records += s->usage.size();
    }
    out->snapshot_bytes = pack->snapshot_bytes;
}

extern "C" void duck_texture_pack_get_config(const DuckTexturePack* pack, DuckTexturePackConfig* out) {
    if (!out) return;
    *out = pack ? pack->config : DuckTexturePackConfig{};
}

extern "C" int duck_texture_pack_linear_filter(const DuckTexturePack* pack) {
    return pack && pack->config.replacement_scale_linear_filter ? 1 : 0;
}

// A pack's revision starts at 1, which keeps 0 free for no pack.
extern "C" uint64_t duck_texture_pack_revision(const DuckTexturePack* pack) { return pack ? pack->revision : 0; }
