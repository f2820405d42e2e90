/*
 * Checks a resolved plan's disc inputs before they are used, then files its writes and overlays by
 * sector. Overlay checks and the derived-disc build both start from rt.measured_disc_path, with
 * raw_image_path turning a cue sheet into the file that holds the bytes. The build tries the
 * cached disc and its stamp first, and otherwise decodes into a temporary file that takes the
 * cached name after its size and digest pass. Texture verdicts live in one process-wide map shared
 * by all the texture functions here. Functions that take rt and can fail return false or an empty
 * path, mostly leaving the reason in rt.last_error.
 */
#include "modrt/disc/disc_preparation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>
#include <unistd.h>

#include "devices/disc/iso_reader.h"
#include "hdassets/hd_textures.h"
#include "machine/core/checksums.h"
#include "machine/core/launch_timing.h"
#include "modrt/disc/derived_disc_stamp.h"
#include "modrt/plan/modrt_switches.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

// Offsets of disc_raw overlays and writes count bytes in 2352-byte sectors, those of disc_user in
// 2048-byte ones. The same byte offset therefore names different sectors: 5000 lies in sector 2 of
// either, but at byte 296 of a raw sector and byte 904 of a user sector.
constexpr uint64_t kRawSector = 2352;
constexpr uint64_t kUserSector = 2048;
constexpr uint64_t kRawUserOffset = 24; // Mode 2 Form 1: sync, header, subheader

// message holds the validator's text for either outcome, while root is filled only for a valid
// verdict.
struct TextureVerdict {
    bool valid = false;
    std::string message;
    std::string root; // the pack folder the check accepted (valid verdicts)
};

// Keys are the texture game id, a newline and the pack path. Verdicts last until
// drop_texture_install_verdicts clears the map or a forced check overwrites one, so a pack changed
// on disk keeps its old verdict until then.
std::map<std::string, TextureVerdict>& texture_install_cache() {
    static std::map<std::string, TextureVerdict> cache;
    return cache;
}

// The verdict on one pack folder for a texture game id, asked of the validator when missing
// or forced.
const TextureVerdict& texture_verdict(const std::string& texture_game_id, const std::string& path, bool force) {
    // validated_texture_pack_root splits the key at its first newline, so the separator has to
    // stay the same in both places.
    const std::string key = texture_game_id + "\n" + path;
    auto& cache = texture_install_cache();
    auto found = cache.find(key);
    if (found == cache.end() || force) {
        // Both buffers start zeroed and get their last byte cleared after the call, so reading
        // them as C strings below stays inside them.
        std::vector<char> status(4096, 0);
        std::vector<char> message(1024, 0);
        const int valid = gpu_hd_textures_validate_install(path.c_str(), texture_game_id.c_str(), status.data(),
                                                           int(status.size()), message.data(), int(message.size()));
        message.back() = '\0';
        status.back() = '\0';
        // On success the status text is taken as the accepted pack root; on failure it is dropped,
        // so a root is not handed out for a rejected pack.
        found = cache.insert_or_assign(key, TextureVerdict{valid != 0, message.data(), valid ? status.data() : ""})
                    .first;
    }
    // Map nodes do not move, so the reference survives later insertions. A forced check of the
    // same key changes what it refers to, and clearing the map ends its life.
    return found->second;
}

// Changes ASCII letters only, so comparing extensions does not depend on the locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Returns false so that a caller can record the reason and leave in one statement.
bool fail(RuntimeMods& rt, std::string text) {
    rt.last_error = std::move(text);
    return false;
}

// Any target other than disc_raw is measured in user-data sectors.
uint64_t unit_of(ModPatchTarget target) { return target == ModPatchTarget::disc_raw ? kRawSector : kUserSector; }

// Feeds ctx the stock bytes that the overlay would cover, decoded sector by sector through the
// reader. The range is as long as the overlay's own data, so the expected digest has to be taken
// over exactly that many bytes from its offset.
bool hash_chd_range(RuntimeMods& rt, const ModResolution::Overlay& o, PsxSha256Ctx& ctx) {
    PS1::ISOReader reader;
    if (!reader.Open(rt.measured_disc_path)) return fail(rt, "cannot open stock CHD range: " + rt.measured_disc_path);
    const uint64_t unit = unit_of(o.target);
    uint64_t pos = o.offset;
    uint64_t left = o.data.size();
    uint8_t sector[kRawSector];
    while (left > 0) {
        const uint64_t lba = pos / unit;
        if (lba >= reader.GetSectorCount()) return fail(rt, "overlay expected range exceeds stock CHD");
        const bool read = o.target == ModPatchTarget::disc_raw ? reader.ReadRawSector(uint32_t(lba), sector)
                                                               : reader.ReadSector(uint32_t(lba), sector);
        if (!read) return fail(rt, "cannot decode stock CHD overlay range");
        // The first piece may start inside a sector and the last may end inside one. A user-data
        // range at 5000 starts in sector 2 at byte 904 and takes at most 1144 bytes there; the
        // next piece starts at byte 0 of sector 3.
        const uint64_t from = pos - lba * unit;
        const uint64_t piece = std::min(left, unit - from);
        psx_sha256_update(&ctx, sector + from, size_t(piece));
        pos += piece;
        left -= piece;
    }
    return true;
}

// Does the same for an image stored as a plain file, reading bytes directly. A disc_raw offset is
// used as the file offset unchanged; a user-data offset is too, unless the image holds raw
// sectors.
bool hash_image_range(RuntimeMods& rt, const ModResolution::Overlay& o, PsxSha256Ctx& ctx) {
    const fs::path image = raw_image_path(rt);
    if (image.empty()) return false;
    std::ifstream in(image, std::ios::binary);
    if (!in) return fail(rt, "cannot open stock image range: " + image.string());
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return fail(rt, "cannot size stock image: " + image.string());
    bool raw = false;
    // Geometry matters only for user-data offsets, so a disc_raw overlay does not probe the image.
    if (o.target != ModPatchTarget::disc_raw && !PS1::ISOReader::FirstFileIsRaw(rt.measured_disc_path, &raw))
        return fail(rt, "cannot determine stock image sector geometry: " + rt.measured_disc_path);
    const bool user_in_raw = o.target != ModPatchTarget::disc_raw && raw;
    uint64_t pos = o.offset;
    uint64_t left = o.data.size();
    uint8_t buffer[kUserSector];
    while (left > 0) {
        uint64_t at = pos;
        uint64_t piece = left;
        if (user_in_raw) {
            // Skips the 304 bytes per sector that are not user data. For pos 5000 that is 904 + 2
            // * 2352 + 24 = 5632, and the piece stops after 1144 bytes, where the user data of
            // that sector ends.
            at = pos % kUserSector + pos / kUserSector * kRawSector + kRawUserOffset;
            piece = std::min(piece, kUserSector - pos % kUserSector);
        }
        piece = std::min(piece, kUserSector);
        // Comparing by subtraction, after ruling out a start beyond the end, keeps a huge offset
        // from wrapping around and passing.
        if (at > uint64_t(size) || uint64_t(size) - at < piece) return fail(rt, "overlay expected range exceeds stock image");
        in.clear();
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(buffer), std::streamsize(piece)))
            return fail(rt, "cannot read stock image overlay range");
        psx_sha256_update(&ctx, buffer, size_t(piece));
        pos += piece;
        left -= piece;
    }
    return true;
}

// A patch or a decoded image is one plain file: its bytes are what the manifest hashed.
bool file_digest_is(const fs::path& file, const std::string& want) { return psx::sha256_file_hex(file) == want; }

// An empty switch value counts as unset. The default is a file named xdelta3 beside the packages
// root, not inside it.
fs::path decoder_path(const RuntimeMods& rt) {
    const std::optional<std::string> chosen = psx::switches::kXdelta3Decoder.get();
    if (chosen && !chosen->empty()) return *chosen;
    return rt.packages.root.parent_path() / "xdelta3";
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

} // namespace

// Overlays without an expected digest are passed over. Each remaining one is hashed with a fresh
// context, and the first that fails ends the check.
bool verify_stock_overlays(RuntimeMods& rt, const ModResolution& plan) {
    HostLaunchTimingScope span(HOST_LAUNCH_OVERLAY_VERIFY);
    for (const ModResolution::Overlay& o : plan.overlays) {
        if (o.expected_sha256.empty()) continue;
        PsxSha256Ctx ctx;
        psx_sha256_init(&ctx);
        // The container is told by extension in any case: a .chd has to be decoded, while other
        // images can be read as bytes.
        const bool chd = lower(fs::path(rt.measured_disc_path).extension().string()) == ".chd";
        if (!(chd ? hash_chd_range(rt, o, ctx) : hash_image_range(rt, o, ctx))) return false;
        uint8_t digest[32];
        psx_sha256_final(&ctx, digest);
        if (psx::sha256_hex(digest) != o.expected_sha256)
            return fail(rt, o.package_id + "/" + o.feature_id + ": stock overlay range checksum failed");
    }
    span.mark_ok();
    return true;
}

// Scans for the first line that gives a usable name. The keyword is matched in any case after
// leading blanks, and a line with no name or an unclosed quote is skipped rather than treated as
// an error.
fs::path cue_source_file(const fs::path& cue, std::string* error) {
    std::ifstream in(cue);
    if (!in) {
        if (error) *error = "cannot open disc CUE: " + cue.string();
        return {};
    }
    std::string line;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line.size() - i <= 4) continue;
        std::string keyword = line.substr(i, 4);
        for (char& c : keyword)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (keyword != "FILE") continue;
        i = line.find_first_not_of(" \t", i + 4);
        if (i == std::string::npos) continue;
        std::string name;
        // A quoted name may contain blanks; an unquoted one ends at the first. FILE "My Game.bin"
        // BINARY gives My Game.bin.
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string::npos) continue;
            name = line.substr(i + 1, close - i - 1);
        } else {
            const size_t end = line.find_first_of(" \t", i);
            name = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
        }
        // The name is taken relative to the cue sheet's folder, and the path is tidied as text
        // without checking that the file exists.
        return (cue.parent_path() / name).lexically_normal();
    }
    if (error) *error = "disc CUE has no source file: " + cue.string();
    return {};
}

fs::path raw_image_path(RuntimeMods& rt) {
    const fs::path disc = rt.measured_disc_path;
    if (lower(disc.extension().string()) != ".cue") return disc;
    return cue_source_file(disc, &rt.last_error);
}

// Compares the size alone, a cheap first test. Content is proven by the stamp for a cached disc
// and by the full digest for a fresh one.
bool valid_cached_disc(const fs::path& file, const ModResolution::DerivedDisc& disc) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    const uintmax_t size = fs::file_size(file, ec);
    return !ec && size == disc.output_size;
}

bool prepare_derived_disc(RuntimeMods& rt, const ModResolution& plan, fs::path& path, const DecoderWait& wait) {
    HostLaunchTimingScope span(HOST_LAUNCH_DERIVED_DISC);
    path.clear();
    if (plan.derived_discs.empty()) {
        span.mark_ok();
        return true;
    }
    const ModResolution::DerivedDisc& d = plan.derived_discs.front();
    const std::string& label = d.package_id;
    // The patch is hashed before the cache is consulted, so even a finished disc is refused while
    // its patch file does not match.
    if (!file_digest_is(d.patch, d.patch_sha256)) return fail(rt, label + ": derived-disc patch checksum failed");

    const fs::path cache = rt.packages.root / "cache";
    const fs::path cached = cache / (plan.fingerprint + ".bin");
    const fs::path decoder = decoder_path(rt);
    DerivedDiscStamp made_by;
    made_by.fingerprint = plan.fingerprint;
    made_by.output_size = d.output_size;
    made_by.output_sha256 = d.output_sha256;
    // With no decoder present the digest stays empty and the stamp comparison leaves it out, so a
    // disc built earlier can still be mounted.
    if (regular_file(decoder)) made_by.decoder_sha256 = psx::sha256_file_hex(decoder).value_or("");
    if (valid_cached_disc(cached, d)) {
        if (derived_disc_stamp_matches(cached, made_by)) {
            path = cached;
            span.mark_ok();
            return true;
        }
        std::printf("vavadadiz: cached derived disc %s is not the one this plan made; building it again\n",
                    cached.c_str());
    }
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (ec) return fail(rt, "cannot create derived-disc cache: " + ec.message());

    // Checked after the cache because only a build needs the decoder.
    if (!regular_file(decoder))
        return fail(rt, "this mod needs the trusted xdelta3 decoder, but it is missing: " + decoder.string());
    const fs::path source = raw_image_path(rt);
    if (source.empty()) {
        if (rt.measured_disc_path.empty() && rt.last_error.empty()) rt.last_error = "this mod's derived disc needs the stock disc image";
        return false;
    }
    // The process id keeps two processes from writing the same temporary file, and using the cache
    // folder itself lets the rename stay within one directory.
    const fs::path temp = cache / (plan.fingerprint + ".tmp." + std::to_string(getpid()));
    remove_quietly(temp);
    std::printf("vavadadiz: building derived disc for %s...\n", label.c_str());

    DecoderWait bounded = wait;
    // The shorter of the caller's limit and the one derived from the output size applies.
    bounded.limit = std::min(wait.limit, decode_time_limit(d.output_size));
    const DecodeOutcome outcome = run_xdelta_decode(decoder, source, d.patch, temp, bounded);
    if (outcome != DecodeOutcome::ok) {
        remove_quietly(temp);
        return fail(rt, decode_failure_text(outcome));
    }
    if (!valid_cached_disc(temp, d)) {
        remove_quietly(temp);
        return fail(rt, label + ": derived disc has the wrong output size");
    }
    // The full digest is checked before the rename, so a wrong decode does not reach the cached
    // name.
    if (!file_digest_is(temp, d.output_sha256)) {
        remove_quietly(temp);
        return fail(rt, label + ": derived disc checksum failed");
    }
    fs::rename(temp, cached, ec);
    // If the rename fails, the existing cached file is removed and the rename tried once more. A
    // second failure discards the new disc as well, leaving path empty.
    if (ec) {
        remove_quietly(cached);
        ec.clear();
        fs::rename(temp, cached, ec);
        if (ec) {
            remove_quietly(temp);
            return fail(rt, "cannot publish derived-disc cache: " + ec.message());
        }
    }
    // Without its stamp the disc is built again at the next start; this start still has it.
    std::string why;
    const std::optional<DerivedDiscStamp> measured = measure_derived_disc(cached);
    if (measured) {
        // Size, hunk digests and time come from the published file; the other fields come from
        // what was expected, whose output digest the new disc has just passed.
        DerivedDiscStamp stamp = *measured;
        stamp.fingerprint = made_by.fingerprint;
        stamp.decoder_sha256 = made_by.decoder_sha256;
        stamp.output_sha256 = made_by.output_sha256;
        if (!write_derived_disc_stamp(cached, stamp, why))
            std::fprintf(stderr, "vavadadiz: derived disc stamp not written: %s\n", why.c_str());
    }
    std::printf("vavadadiz: cached derived disc %s\n", cached.c_str());
    path = cached;
    span.mark_ok();
    return true;
}

// Maps each sector to positions in rt.plan.writes and rt.plan.overlays, in plan order. The entries
// are positions rather than copies, so the index has to be rebuilt whenever those lists change.
void build_disc_index(RuntimeMods& rt) {
    HostLaunchTimingScope span(HOST_LAUNCH_BUILD_DISC_INDEX);
    rt.raw_write_index.clear();
    rt.user_write_index.clear();
    rt.raw_overlay_index.clear();
    rt.user_overlay_index.clear();
    for (uint64_t i = 0; i < rt.plan.writes.size(); ++i) {
        const ModResolution::Write& w = rt.plan.writes[i];
        if (w.target == ModPatchTarget::disc_raw)
            rt.raw_write_index[uint32_t(w.address / kRawSector)].push_back(i);
        else if (w.target == ModPatchTarget::disc_user)
            rt.user_write_index[uint32_t(w.address / kUserSector)].push_back(i);
    }
    for (uint64_t j = 0; j < rt.plan.overlays.size(); ++j) {
        const ModResolution::Overlay& o = rt.plan.overlays[j];
        // Empty data would make the last-sector sum below wrap when the offset is 0.
        if (o.data.empty()) continue;
        const bool raw = o.target == ModPatchTarget::disc_raw;
        const uint64_t unit = raw ? kRawSector : kUserSector;
        auto& index = raw ? rt.raw_overlay_index : rt.user_overlay_index;
        // An overlay is listed under every sector it touches: 100 user-data bytes at offset 2000
        // end at byte 2099, so they go under sectors 0 and 1.
        const uint64_t last = (o.offset + o.data.size() - 1) / unit;
        for (uint64_t s = o.offset / unit; s <= last; ++s) index[uint32_t(s)].push_back(j);
    }
    span.mark_ok();
}

bool texture_install_verdict(const std::string& texture_game_id, const std::string& path, std::string& message) {
    const TextureVerdict& verdict = texture_verdict(texture_game_id, path, false);
    message = verdict.message;
    return verdict.valid;
}

void drop_texture_install_verdicts() { texture_install_cache().clear(); }

// Looks at verdicts already cached and runs no check itself. The game id is ignored, so the first
// valid entry for the path in key order wins.
std::string validated_texture_pack_root(const std::string& chosen) {
    for (const auto& [key, verdict] : texture_install_cache()) {
        const size_t cut = key.find('\n');
        if (verdict.valid && !verdict.root.empty() && cut != std::string::npos && key.compare(cut + 1, std::string::npos, chosen) == 0)
            return verdict.root;
    }
    return {};
}

bool texture_install_check(RuntimeMods& rt, const ModPackage& package, const std::string& feature,
                           std::string* error, bool force) {
    // A feature whose replacements option is "false" passes without its packs being looked at.
    if (rt.packages.feature_option_value(package.id, feature, "replacements") == "false") return true;
    // Stops at the first pack that fails and reports its message; a feature without texture
    // resources passes.
    for (const ModResource& r : package.resources) {
        if (r.feature != feature || r.texture_game_id.empty()) continue;
        const fs::path pack = rt.packages.feature_resource_path(package.id, feature, r.id);
        const TextureVerdict& verdict = texture_verdict(r.texture_game_id, pack.string(), force);
        if (!verdict.valid) {
            if (error) *error = verdict.message;
            return false;
        }
    }
    return true;
}

} // namespace VAVAdadizV4
