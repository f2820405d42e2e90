// Opening a Beetle-style pack: the root, its two layouts, the file names and Hashes.ini,
// the entries with their ambiguity rule and the pack identity. The folder is only read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>

#include "hdassets/hd_texture_pack_internal.h"
#include "hdassets/hdassets_switches.h"

namespace fs = std::filesystem;

namespace psx::hdpack {
namespace {

// Accepts one to eight hex digits in either case and nothing else, so no prefix, sign or space.
// Eight digits are the most that 32 bits can hold. Leading zeros are optional, so "1f" and
// "0000001F" are the same number and two differently named files can share a key.
std::optional<uint32_t> parse_hex_u32(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
        else return std::nullopt;
        v = v << 4 | d;
    }
    return v;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The C locale's space class.
std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Keys with their names; a list that cannot be opened names nothing.
std::unordered_map<uint64_t, std::string> read_name_list(const fs::path& file) {
    std::unordered_map<uint64_t, std::string> names;
    std::ifstream in(file, std::ios::binary);
    if (!in) return names;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view t = trim(line);
        // Blank lines, # comments and [section] headers carry no key.
        if (t.empty() || t.front() == '#' || t.front() == '[') continue;
        // Splits at the first equals sign, so a name may itself contain one: "1a-index = a=b"
        // yields the name "a=b".
        const size_t eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        const auto key = parse_key_text(trim(t.substr(0, eq)));
        const std::string_view value = trim(t.substr(eq + 1));
        if (!key || value.empty()) continue;
        // When a key is listed twice, the later line replaces the earlier name.
        names[*key] = std::string(value);
    }
    return names;
}

bool is_regular(const fs::path& p) {
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// A trailing separator would make the parent the root itself.
fs::path normal_dir(const fs::path& p) {
    fs::path n = p.lexically_normal();
    // "/packs/a/" has an empty file name, so its parent "/packs/a" is taken. The second test
    // leaves a bare "/" as it is.
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

// One fitting file name is enough, and a directory that cannot be read counts as holding none.
bool holds_replacement_file(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // A separate code per entry keeps one unreadable entry from ending the loop, which stops
        // when ec is set.
        std::error_code tec;
        if (it->is_regular_file(tec) && parse_png_filename(it->path().filename().string())) return true;
    }
    return false;
}

std::vector<fs::path> replacement_folders(const fs::path& root) {
    static constexpr std::string_view kSuffix = "-texture-replacements";
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code tec;
        if (!it->is_directory(tec)) continue;
        const std::string name = lower(it->path().filename().string());
        // The length test must come first, since the subtraction would wrap for a name shorter
        // than the suffix.
        if (name.size() >= kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
            found.push_back(it->path());
    }
    return found;
}

// FNV-1a over the eight bytes of each key, low byte first. The keys are sorted because an
// unordered_map has no dependable order. Only keys count, ambiguous ones included: moving the pack
// or renaming textures in the list leaves the identity unchanged.
uint32_t pack_identity(const std::unordered_map<uint64_t, EntryRecord>& entries) {
    std::vector<uint64_t> keys;
    keys.reserve(entries.size());
    for (const auto& [key, entry] : entries) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    uint32_t h = 0x811C9DC5u;
    for (uint64_t key : keys)
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<uint8_t>(key >> (8 * i));
            h *= 16777619u;
        }
    // Zero is what hd_texture_pack_identity returns for a null pack, so a real pack never gets it.
    return h ? h : 1;
}

// Thrown by open_pack and turned into error text by hd_texture_pack_create. It holds a bare
// pointer, so the message must be a string literal or live as long.
struct Failure {
    const char* message;
};

std::unique_ptr<HdTexturePack> open_pack(const char* root_arg) {
    std::string root_text;
    // An explicit root wins; the switch is consulted only when the argument is null or empty.
    if (root_arg && *root_arg) {
        root_text = root_arg;
    } else {
        const auto env = switches::kHdTextureRoot.get();
        if (!env || env->empty()) throw Failure{"HD asset root is unset (VAVADADIZ_HD_TEXTURE_ROOT)"};
        root_text = *env;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(root_text), ec);
    if (ec) throw Failure{"HD asset root is not a directory"};
    const fs::path root = normal_dir(absolute);
    if (!fs::is_directory(root, ec)) throw Failure{"HD asset root is not a directory"};

    fs::path folder, name_list;
    // The flat layout is tried first: with numeric PNGs in the root itself, the name list may lie
    // there or in the parent, and may be absent altogether. The other layout needs both Hashes.ini
    // and a replacement folder in the root.
    if (holds_replacement_file(root)) {
        folder = root;
        name_list = is_regular(root / "Hashes.ini") ? root / "Hashes.ini" : root.parent_path() / "Hashes.ini";
    } else {
        if (!is_regular(root / "Hashes.ini")) throw Failure{"no numeric PNGs or Hashes.ini + replacement directory found"};
        const std::vector<fs::path> found = replacement_folders(root);
        // Two candidate folders are refused just like none, rather than letting directory order
        // pick one.
        if (found.size() != 1) throw Failure{"pack root must contain exactly one *-texture-replacements directory"};
        folder = found.front().lexically_normal();
        name_list = root / "Hashes.ini";
    }

    auto pack = std::make_unique<HdTexturePack>();
    pack->root = root.string();
    pack->replacement_dir = folder.string();

    const auto names = read_name_list(name_list);
    // Counts the distinct keys in the list, whether or not a PNG exists for them.
    pack->named_key_count = names.size();

    std::vector<std::pair<fs::path, uint64_t>> files;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code tec;
        if (!it->is_regular_file(tec)) continue;
        if (const auto key = parse_png_filename(it->path().filename().string()))
            files.emplace_back(it->path().lexically_normal(), *key);
    }
    // A scan that breaks off midway refuses the whole pack, since a partial file list would also
    // change the identity and could hide duplicates.
    if (ec) throw Failure{"failed to scan replacement directory"};
    if (files.empty()) throw Failure{"replacement directory has no numeric PNGs"};
    // Directory order varies between systems. Sorting by path fixes which file's path a duplicated
    // key keeps.
    std::sort(files.begin(), files.end());

    pack->entries.max_load_factor(1.0f);
    for (const auto& [path, key] : files) {
        ++pack->png_file_count;
        auto [slot, fresh] = pack->entries.try_emplace(key);
        EntryRecord& e = slot->second;
        // Several files with one key make it ambiguous, and it is counted once however many there
        // are. The entry stays in the map so that lookups can answer 2 instead of reporting a
        // miss.
        if (!fresh) {
            if (!e.ambiguous) ++pack->ambiguous_key_count;
            e.ambiguous = true;
            continue;
        }
        e.texture_hash = static_cast<uint32_t>(key >> 32);
        e.palette_hash = static_cast<uint32_t>(key);
        e.path = path.string();
        if (const auto n = names.find(key); n != names.end()) e.name = n->second;
        // Lets hd_texture_pack_has_texture answer for a texture under any palette, ambiguous keys
        // included.
        pack->texture_hashes.insert(e.texture_hash);
    }
    pack->identity = pack_identity(pack->entries);
    pack->decode_slots_create();
    return pack;
}

void put_error(char* err, size_t err_size, const char* message) {
    // snprintf cuts a long message to the buffer and still terminates it.
    if (err && err_size) std::snprintf(err, err_size, "%s", message);
}

} // namespace

// Needs exactly one dash with a texture hash before it and a palette hash or the word "index", in
// any case, after it. "1-2-3" is refused, and an empty side fails in parse_hex_u32.
std::optional<uint64_t> parse_key_text(std::string_view text) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos) return std::nullopt;
    const std::string_view tail = text.substr(dash + 1);
    std::optional<uint32_t> palette;
    if (lower(tail) == "index") palette = HD_TEXTURE_PALETTE_INDEX;
    else palette = parse_hex_u32(tail);
    const auto texture = parse_hex_u32(text.substr(0, dash));
    if (!palette || !texture) return std::nullopt;
    return make_key(*texture, *palette);
}

// "1A2B-3c.PNG" yields texture 0x1A2B with palette 0x3C. Only the last extension is removed, so
// "1-2.bak.png" leaves "1-2.bak" and is refused.
std::optional<uint64_t> parse_png_filename(std::string_view filename) {
    const fs::path p{std::string(filename)};
    if (lower(p.extension().string()) != ".png") return std::nullopt;
    return parse_key_text(p.stem().string());
}

} // namespace psx::hdpack

using namespace psx::hdpack;

extern "C" {

// Returns 1 and hands ownership to the caller, who ends it with hd_texture_pack_destroy. On
// failure it returns 0, leaves *out_pack null and puts the reason in err. Standard exceptions are
// caught here so that they do not reach C callers.
int hd_texture_pack_create(const char* root, HdTexturePack** out_pack, char* err, size_t err_size) {
    if (out_pack) *out_pack = nullptr;
    if (err && err_size) err[0] = '\0';
    if (!out_pack) {
        put_error(err, err_size, "out_pack is null");
        return 0;
    }
    try {
        *out_pack = open_pack(root).release();
        return 1;
    } catch (const Failure& f) {
        put_error(err, err_size, f.message);
    } catch (const std::exception& e) {
        put_error(err, err_size, e.what());
    }
    return 0;
}

// Null is allowed. Strings obtained through the info, lookup and match calls belong to the pack
// and end with it.
void hd_texture_pack_destroy(HdTexturePack* pack) { delete pack; }

void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* info) {
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    if (!pack) return;
    info->root = pack->root.c_str();
    info->replacement_dir = pack->replacement_dir.c_str();
    info->png_file_count = pack->png_file_count;
    // The map holds each ambiguous key once. Ten files of which three share a key make eight
    // entries, one of them ambiguous, so seven are usable.
    info->usable_keys = pack->entries.size() - pack->ambiguous_key_count;
    info->ambiguous_key_count = pack->ambiguous_key_count;
    info->named_key_count = pack->named_key_count;
}

int hd_texture_pack_lookup(const HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash,
                           HdTexturePackEntry* out) {
    if (out) std::memset(out, 0, sizeof *out);
    if (!pack) return -1;
    // Looks up exactly the given pair, without the fallback to the index palette that matching
    // has.
    const auto it = pack->entries.find(make_key(texture_hash, palette_hash));
    if (it == pack->entries.end()) return 0;
    const EntryRecord& e = it->second;
    if (e.ambiguous) return 2;
    if (out) {
        out->texture_hash = e.texture_hash;
        out->palette_hash = e.palette_hash;
        out->path = e.path.c_str();
        out->name = e.name.c_str();
    }
    return 1;
}

uint32_t hd_texture_pack_identity(const HdTexturePack* pack) { return pack ? pack->identity : 0; }

bool hd_texture_pack_has_texture(const HdTexturePack* pack, uint32_t texture_hash) {
    return pack && pack->texture_hashes.count(texture_hash) != 0;
}

} // extern "C"
