// Whether a folder the player picked holds a complete DuckStation-layout texture pack for
// the title: the pack root found within a bounded search, every replacement decoded once.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <toml.hpp>
#include <vector>

#include "hdassets/duck_texture_pack.h"
#include "hdassets/hd_textures.h"
#include "hdassets/texture_image.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kSearchEntries = 4096;
// The directory iterator counts depth from 0 for direct children, so 3 reaches folders up to four
// levels below the chosen one.
constexpr int kSearchDepth = 3;
constexpr uintmax_t kMaxFileBytes = uintmax_t{64} << 20;
constexpr uintmax_t kMaxTotalBytes = uintmax_t{4} << 30;
constexpr size_t kMaxImages = 65536;
// Handed to the decoder with each image; 4096 x 4096 pixels at four bytes each come to exactly
// this figure.
constexpr size_t kMaxRgbaBytes = size_t{64} << 20;

// Carries a refusal worded for the player. The entry point catches it together with filesystem and
// TOML exceptions and puts "Not installed - " in front of its text.
struct CheckError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Keeps ASCII letters and digits only, upper-cased, so punctuation and case don't matter:
// "slus_001.23" and "SLUS-00123" both become "SLUS00123". Both sides of a comparison must go
// through this.
std::string normalised_id(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (std::isalnum(c) && c < 128) out.push_back(static_cast<char>(std::toupper(c)));
    return out;
}

// A manifest, when present, has the last word: the folder name is then not consulted, even if it
// would match. A manifest that doesn't parse or has no game_ids list throws, which ends the whole
// check instead of passing over this folder.
bool pack_candidate(const fs::path& dir, const std::string& target) {
    if (!fs::is_directory(dir / "replacements")) return false;
    const fs::path manifest = dir / "texture-pack.toml";
    if (fs::is_regular_file(manifest)) {
        const toml::value root = toml::parse(manifest.string());
        for (const std::string& id : toml::find<std::vector<std::string>>(root, "game_ids"))
            if (normalised_id(id) == target) return true;
        return false;
    }
    return normalised_id(dir.filename().string()) == target;
}

std::vector<fs::path> find_candidates(const fs::path& folder, const std::string& target) {
    // A chosen folder that matches is taken at once, so other packs nested inside it can't make
    // the choice ambiguous.
    if (pack_candidate(folder, target)) return {folder};
    std::vector<fs::path> found;
    size_t visited = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // Files count towards the limit as well as folders, since the count rises before any
        // filtering.
        if (++visited > kSearchEntries) throw CheckError("Folder scan limit reached; select the pack folder itself.");
        const fs::directory_entry& entry = *it;
        if (entry.is_symlink()) {
            it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_directory()) continue;
        if (it.depth() > kSearchDepth) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = entry.path().filename().string();
        // The folder itself costs one visit, but its contents are not walked, so a large image set
        // doesn't use up the scan limit.
        if (name == "replacements" || name == "dumps") {
            it.disable_recursion_pending();
            continue;
        }
        if (pack_candidate(entry.path(), target)) found.push_back(entry.path());
        // A folder at depth 3 is still tested as a candidate; only its children are left out.
        if (it.depth() >= kSearchDepth) it.disable_recursion_pending();
    }
    return found;
}

std::string lower_extension(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Returns the number of images that passed every test. The first bad one throws, so there is no
// partial success; files with other extensions are neither counted nor refused.
size_t validate_images(const fs::path& root) {
    size_t validated = 0;
    uintmax_t total = 0;
    for (auto it = fs::recursive_directory_iterator(root / "replacements"); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::directory_entry& entry = *it;
        if (entry.is_symlink()) throw CheckError("Linked replacement files are not supported.");
        if (!entry.is_regular_file()) continue;
        const std::string ext = lower_extension(entry.path());
        if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".webp") continue;
        const std::string name = entry.path().filename().string();
        DuckTextureKey key{};
        if (!duck_texture_parse_name(name.c_str(), &key)) throw CheckError("Invalid replacement filename: " + name);
        const uintmax_t size = entry.file_size();
        total += size;
        // Tested before the file is read, so an oversized one is never loaded into memory. The
        // total already includes the current file.
        if (size < 1 || size > kMaxFileBytes || total > kMaxTotalBytes || validated + 1 > kMaxImages)
            throw CheckError("Replacement image exceeds installer limits.");
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        DecodedTextureImage image;
        std::string error;
        // A failed open sets failbit without eofbit and is caught here; the size comparison below
        // catches a read that stopped short.
        if (!in.good() && !in.eof())
            error = "could not be read";
        else if (bytes.size() != size)
            error = "could not be read whole";
        // A read error short-circuits the decode, so its text reaches the message unchanged.
        if (!error.empty() || !texture_image_decode(bytes.data(), bytes.size(), kMaxRgbaBytes, image, error))
            throw CheckError("Invalid image " + name + ": " + error);
        const uint32_t rw = key.region_width, rh = key.region_height;
        // The image must be the region enlarged by one whole factor on both axes. For a 64 x 32
        // region, 256 x 128 passes at 4, while 256 x 64 fails because 4 differs from 2. The zero
        // tests come first to keep the remainders from dividing by zero; the last test refuses a
        // zero-width image, whose remainder is also 0.
        if (!rw || !rh || image.width % rw || image.height % rh || image.width / rw != image.height / rh ||
            image.width / rw == 0)
            throw CheckError("Replacement image has an incompatible scale: " + name);
        ++validated;
    }
    return validated;
}

// Destroys the pack on every way out of the block, including the throws that follow its creation.
struct PackHolder {
    DuckTexturePack* pack = nullptr;
    ~PackHolder() { duck_texture_pack_destroy(pack); }
};

// Cuts text that is too long to fit and still terminates it; a null or zero-sized buffer is left
// alone.
void put(char* buf, size_t size, const std::string& text) {
    if (buf && size) std::snprintf(buf, size, "%s", text.c_str());
}

} // namespace

// Returns 1 with the pack root's absolute path in out_path, or 0 with out_path empty and the
// reason in message. A null message buffer is accepted, but success needs an out_path large enough
// for the path.
extern "C" int gpu_hd_textures_validate_install(const char* folder, const char* game_id, char* out_path,
                                                size_t out_path_size, char* message, size_t message_size) {
    if (out_path && out_path_size) out_path[0] = '\0';
    if (message && message_size) message[0] = '\0';
    const std::string id = game_id ? game_id : "";
    if (!folder || !*folder) {
        put(message, message_size, "No texture pack installed");
        return 0;
    }
    try {
        fs::path dir(folder);
        // A path ending in a separator has an empty filename; dropping it turns "packs/ABC/" into
        // "packs/ABC", which the name comparisons below rely on.
        if (!dir.has_filename() && dir.has_parent_path()) dir = dir.parent_path();
        if (!fs::is_directory(dir)) {
            put(message, message_size, "No texture pack installed - selected folder is missing.");
            return 0;
        }
        // Picking the image folder itself also works: the search then starts at its parent, where
        // a candidate has to be.
        if (dir.filename() == "replacements") dir = dir.parent_path();
        const std::vector<fs::path> candidates = find_candidates(dir, normalised_id(id));
        if (candidates.empty())
            throw CheckError("Incompatible or unidentified pack: no target for " + id +
                             ". Select a matching game-ID folder or a pack declaring game_ids in texture-pack.toml.");
        if (candidates.size() > 1) throw CheckError("Several compatible packs found; select the desired pack folder.");
        const fs::path root = candidates.front();
        PackHolder holder;
        char err[1024] = "";
        if (!duck_texture_pack_create(root.string().c_str(), &holder.pack, err, sizeof err)) throw CheckError(err);
        DuckTexturePackInfo info{};
        duck_texture_pack_get_info(holder.pack, &info);
        // Any note from the pack loader counts as a refusal, and its text is preferred to the
        // general wording.
        if (info.duplicates > 0 || (info.notes && *info.notes))
            throw CheckError(info.notes && *info.notes ? info.notes : "Ambiguous replacement names.");
        const size_t validated = validate_images(root);
        if (validated == 0) {
            put(message, message_size, "No texture pack installed");
            return 0;
        }
        // The loader and the walk above count the replacements independently; a difference means
        // they don't agree on what the pack holds.
        if (validated != info.replacements)
            throw CheckError("Incomplete or aliased pack: replacement/image counts differ.");
        const std::string absolute = fs::absolute(root).string();
        // The extra byte is for the terminator, so a path is refused rather than cut short.
        if (!out_path || absolute.size() + 1 > out_path_size) throw CheckError("Selected path is too long.");
        std::snprintf(out_path, out_path_size, "%s", absolute.c_str());
        put(message, message_size,
            "Installed - " + std::to_string(validated) + " validated images; target " + id +
                ". Asset coverage depends on the pack.");
        return 1;
    } catch (const std::exception& e) {
        // Needed again because building the success message can still throw after the path has
        // been written.
        if (out_path && out_path_size) out_path[0] = '\0';
        put(message, message_size, std::string("Not installed - ") + e.what());
        return 0;
    }
}
