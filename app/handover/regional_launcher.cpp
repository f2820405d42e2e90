/*
 * Matches a disc to one of several cataloged program backends and remembers the choice. Loading
 * the catalog fills the shared program path, root folder and profile list that identifying,
 * remembering and picking rely on, so it has to come first. Start-up takes the disc from the
 * command line or the saved record; a later pick runs the same identification and notes another
 * backend's profile as pending. Start-up returns -1 when the normal start should go on, and
 * otherwise an exit status.
 */
#include "app/handover/regional_launcher.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "app/disc/disc_choice.h"
#include "app/settings/runtime_paths.h"
#include "codegen/host/codegen_host.h"
#include "config/file_replace.h"
#include "config/toml_text.h"
#include "devices/disc/disc_identity.h"
#include "devices/disc/disc_path.h"

namespace fs = std::filesystem;

namespace VAVAdadizV4::regional {

fs::path self;
// The folder that holds the catalog; backends are resolved against it and the selection record is
// written there.
fs::path root;
// Empty when no catalog was found; picking then accepts any disc.
std::vector<Profile> profiles;
bool disc_selection_locked = false;
std::string selected_disc;
// Arguments left over once the disc, the game and the probe-only options are taken out.
std::vector<std::string> launch_flags;
// Set by a pick whose disc belongs to another backend; a copy, so reloading the profiles does not
// affect it.
std::optional<Profile> pending;
std::string pending_disc;

namespace {

constexpr const char* kCatalogName = "regional-launch.toml";
constexpr const char* kSelectionName = "europe-selection.toml";
// The catalog may sit beside the program or up to three folders above it.
constexpr int kCatalogFolders = 4;

fs::path canonical_form(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(p, ec);
    return ec ? p : out;
}

// The second test recognises one file under two names, such as a link. A missing file makes it
// report an error, which counts as different.
bool same_backend(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

bool is_self(const Profile& p) { return same_backend(p.backend, self); }

// A bare program name was found through PATH: its folder is not the working directory.
fs::path program_path(const char* argv0) {
    if (!argv0 || !*argv0) return {};
    if (std::strchr(argv0, '/')) return argv0;
    return exe_dir_from_argv(argv0) / argv0;
}

std::string normalised_disc(const std::string& disc) {
    return fs::absolute(fs::path(disc)).lexically_normal().string();
}

// High half first, in lower case: 0xAF becomes "af". The catalog's digests are compared as exact
// text, so they have to be lower case too.
std::string hex_digest(const uint8_t (&digest)[32]) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

} // namespace

// Old state is dropped first and the profiles are published last, so a catalog that throws midway
// leaves the list empty, not half filled.
void load(const fs::path& program) {
    self = canonical_form(fs::absolute(program));
    root.clear();
    profiles.clear();
    disc_selection_locked = false;

    fs::path folder = self.parent_path();
    fs::path catalog;
    for (int i = 0; i < kCatalogFolders && !folder.empty(); ++i) {
        std::error_code ec;
        if (fs::is_regular_file(folder / kCatalogName, ec)) {
            catalog = folder / kCatalogName;
            break;
        }
        const fs::path up = folder.parent_path();
        // The filesystem root is its own parent, so the climb ends there.
        if (up == folder) break;
        folder = up;
    }
    // A missing catalog is no error: the list just stays empty.
    if (catalog.empty()) return;

    // Has to be set before the entries are read, because each backend path is resolved against it.
    root = canonical_form(folder);
    const toml::value doc = parse_toml_file(catalog);
    disc_selection_locked = toml::find_or<bool>(doc, "disc_selection_locked", false);

    std::vector<Profile> read;
    for (const toml::value& entry : toml::find<toml::array>(doc, "profile")) {
        Profile p;
        p.id = toml::find<std::string>(entry, "id");
        p.sha256 = toml::find<std::string>(entry, "sha256");
        p.size = toml::find<int64_t>(entry, "size");
        p.backend = inside(toml::find<std::string>(entry, "backend"));
        // 64 characters are the 32 digest bytes in hex; only the length is checked here.
        if (p.id.empty() || p.sha256.size() != 64 || p.size == 0) throw std::runtime_error("Invalid regional identity");
        for (const Profile& earlier : read)
            if (earlier.id == p.id || same_backend(earlier.backend, p.backend))
                throw std::runtime_error("Duplicate regional profile");
        read.push_back(std::move(p));
    }
    // The running program has to be one of the backends, or it could not tell its own discs from
    // another's.
    bool declared = false;
    for (const Profile& p : read) declared = declared || is_self(p);
    if (!declared) throw std::runtime_error("Executable not declared in regional catalog");
    profiles = std::move(read);
}

fs::path inside(const std::string& backend) {
    const fs::path rel(backend);
    if (backend.empty() || rel.is_absolute()) throw std::runtime_error("Profile backend must be relative");
    // Resolved before the comparison, so links and ".." parts cannot hide where the path really
    // ends. With root /opt/g, "bin/eu" passes, while "../x" and "." are refused.
    const fs::path full = canonical_form(root / rel);
    const fs::path within = full.lexically_relative(root);
    if (within.empty() || within == "." || *within.begin() == "..")
        throw std::runtime_error("Profile backend escapes package");
    return full;
}

// Returns null for no match. The pointer leads into the profile list and is valid only until the
// next load.
const Profile* identify(const fs::path& disc, bool backend_required) {
    const std::shared_ptr<psx::app::DiscChoice> choice = psx::app::resolve_disc_choice(disc, {});
    const DiscPathResolution& where = choice->where;
    const DiscIdentity& id = choice->identity;
    if (!id.readable || !id.has_iso9660 || where.fell_back) return nullptr;
    std::error_code ec;
    const auto size = fs::file_size(where.data_file, ec);
    if (ec) return nullptr;
    // Hashing a disc is slow; only profiles whose serial and size match pay for it.
    std::string digest;
    for (const Profile& p : profiles) {
        // Ids are unique in the catalog, so at most one profile gets past this line to the hash.
        if (p.id != id.boot_serial || (int64_t)size != p.size) continue;
        if (digest.empty()) {
            uint8_t raw[32];
            if (psx_sha256_file(where.data_file.string().c_str(), raw) != 0) return nullptr;
            digest = hex_digest(raw);
        }
        if (digest != p.sha256) continue;
        // A matching profile whose program file is absent counts as no match.
        if (backend_required && !fs::is_regular_file(p.backend, ec)) continue;
        return &p;
    }
    return nullptr;
}

// Throws when the write fails, so callers need a handler. Start-up reads only the disc back and
// identifies it again.
void remember(const Profile& profile, const std::string& disc) {
    const toml::value record(toml::table{{"profile", profile.id}, {"disc", disc}});
    std::ostringstream text;
    text << record;
    // A unique temporary name and a synced rename: two starts at once cannot mix records.
    if (!text || !replace_file_atomically(root / kSelectionName, text.str(), 0644))
        throw std::runtime_error("Cannot save regional selection");
}

// Returns 0 when this program can run the disc or there is no catalog, 1 when another backend is
// now pending, and -1 when the disc is refused or something threw, including a failed save.
int picked(const std::string& disc) {
    if (profiles.empty()) return 0;
    try {
        const std::string normal = normalised_disc(disc);
        const Profile* p = identify(normal, true);
        if (!p) return -1;
        if (!is_self(*p)) {
            pending = *p;
            pending_disc = normal;
            return 1;
        }
        remember(*p, normal);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional selection: %s\n", e.what());
        return -1;
    }
}

int startup(int argc, char** argv) {
    try {
        const fs::path program = program_path(argc > 0 ? argv[0] : nullptr);
        if (program.empty()) return -1;
        load(program);
        if (profiles.empty()) return -1;

        bool probe = false, select_only = false, exec_probe = false, ui_route_probe = false;
        std::string disc;
        bool disc_from_option = false;
        launch_flags.clear();
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--regional-probe") {
                probe = true;
            } else if (arg == "--regional-select-only") {
                select_only = true;
            } else if (arg == "--regional-ui-route-probe") {
                ui_route_probe = true;
                launch_flags.push_back("--regional-exec-probe");
            } else if (arg == "--regional-exec-probe") {
                exec_probe = true;
                launch_flags.push_back(arg);
            } else if (arg == "--disc" && i + 1 < argc) {
                disc = argv[++i];
                disc_from_option = true;
            } else if (arg == "--game" && i + 1 < argc) {
                ++i;
            } else {
                launch_flags.push_back(arg);
            }
        }
        const bool probing = probe || select_only;

        std::error_code ec;
        // A disc given on the command line wins, and the saved record is then not even read.
        if (!disc_from_option && fs::exists(root / kSelectionName, ec)) {
            // Caught here so that a damaged record counts as no record; the outer handler would
            // end the start with 1.
            try {
                disc = toml::find<std::string>(parse_toml_file(root / kSelectionName), "disc");
            } catch (const std::exception&) {
                std::fprintf(stderr, "Ignoring unreadable European selection record\n");
                disc.clear();
            }
        }
        // A probe without a disc has failed, while an ordinary start goes on without one.
        if (disc.empty()) return probing ? 1 : -1;

        disc = normalised_disc(disc);
        const Profile* p = identify(disc, true);
        if (!p) {
            std::fprintf(stderr, "Unsupported European disc or missing backend\n");
            // A stale remembered disc does not block a normal start.
            return (disc_from_option || probing) ? 1 : -1;
        }
        // Comes before the check for the own backend, so a probe reports any matching profile.
        // Only "--regional-select-only" saves the choice.
        if (probing) {
            if (select_only) remember(*p, disc);
            std::printf("regional profile=%s backend=%s\n", p->id.c_str(), p->backend.filename().string().c_str());
            return 0;
        }
        if (is_self(*p)) {
            if (exec_probe || ui_route_probe) {
                std::printf("regional entered=%s\n", p->id.c_str());
                return 0;
            }
            selected_disc = disc;
            remember(*p, disc);
            return -1;
        }
        // Nothing starts another backend: the start ends here.
        if (ui_route_probe) picked(disc);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional launcher: %s\n", e.what());
        return 1;
    }
}

} // namespace VAVAdadizV4::regional
