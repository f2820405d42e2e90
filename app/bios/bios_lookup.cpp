/*
 * Finds BIOS images on disk and decides by content whether this build can use them. Path lookup
 * and first-run discovery both climb from the executable's folder towards the root; a file's size
 * and CRC-32 are then compared with the registered backends. The runtime folder is shared state,
 * empty until recorded, and the accepted-images text lists buildable modules only after that.
 * Discovery does not use it and asks about the executable's folder instead.
 */
#include "app/bios/bios_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/settings/runtime_paths.h"
#include "codegen/bios/bios_module.h"
#include "codegen/bios/known_bios.h"
#include "codegen/host/bios_adoption.h"
#include "config/bios_resolve.h"
#include "machine/core/checksums.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kRetailImageSize = 524288;
// The image is hashed in blocks: a huge or endless file named as the BIOS costs no memory.
constexpr size_t kCrcBlock = 64 * 1024;

// Both letter cases are listed because file names may be case-sensitive; this is also the order of
// trial.
const char* const kDiscoveryNames[] = {"SCPH1001.BIN", "scph1001.bin", "SCPH-1001.BIN", "scph-1001.bin"};
// Tried in this order at each level; the empty entry stands for the level's own folder.
const char* const kSubdirs[] = {"bios", "", "system", "firmware", "vavadadiz/bios", "vavadadiz-v4/bios"};

struct LookupState {
    fs::path runtime_folder;
} s_lookup;

bool exists_quietly(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

fs::path absolute_or_unchanged(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    return ec ? p : abs;
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads exactly size bytes into the running CRC register; false on a short read.
bool crc_of_whole_file(int fd, uint64_t size, uint32_t* crc) {
    std::vector<uint8_t> block(kCrcBlock);
    uint32_t reg = 0xFFFFFFFFu;
    uint64_t left = size;
    while (left > 0) {
        // Asks for no more than the size taken after opening, so a file that grows meanwhile
        // cannot prolong the loop. For 524288 bytes this makes eight reads of 65536 when none
        // comes back short.
        const size_t want = left < block.size() ? static_cast<size_t>(left) : block.size();
        const ssize_t n = ::read(fd, block.data(), want);
        // A signal interrupted the read before any data came; left is unchanged, so the same read
        // is repeated.
        if (n < 0 && errno == EINTR) continue;
        // Zero here means the file ended early, since left is still above zero.
        if (n <= 0) return false;
        reg = crc32_update(reg, block.data(), static_cast<size_t>(n));
        left -= static_cast<uint64_t>(n);
    }
    *crc = ~reg;
    return true;
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool adoptable(const fs::path& candidate, const fs::path& exe_dir) {
    // The setup host (no BIOS code at all) adopts the reference image only.
    if (psx_bios_registry_seeded_count() == 0) return codegen_host::is_retail_bios_image(candidate.c_str());
    uint32_t crc = 0;
    uint64_t size = 0;
    const PsxBiosBackend* e = bios_backend_for_file(candidate, &crc, &size);
    // A registered match decides: a bundled image is turned down, any other accepted, and no
    // module is considered.
    if (e) return !e->image->bundled;
    // A retail image no backend exists for yet, when a module can be built for it here.
    // Discovery runs before any runtime folder is recorded, so it asks for the executable's.
    return size == kRetailImageSize && psx_bios_module_supported(exe_dir.c_str()) &&
           psx_bios_module_known_id(crc, static_cast<uint32_t>(size)) != nullptr;
}

} // namespace

fs::path resolve_bios_path(const char* text, const char* argv0) {
    if (!text || !*text) return {};
    const fs::path p(text);
    if (exists_quietly(p)) return absolute_or_unchanged(p);
    // resolve_bios_rom() handing back its argument is taken as nothing found.
    const fs::path rom = VAVAdadizV4::resolve_bios_rom(p);
    if (rom != p) return absolute_or_unchanged(rom);
    // A rooted path is not searched for elsewhere; it comes back as given even though it was not
    // found.
    if (p.has_root_directory()) return p;

    const fs::path exe_dir = exe_dir_from_argv(argv0);
    if (fs::path above = find_upward(exe_dir, p); !above.empty()) return above / p;
    // With the program in /opt/game and the text bios/a.bin, this tries /opt/game/bios/a.bin,
    // /opt/bios/a.bin and /bios/a.bin through resolve_bios_rom(), then stops because the root is
    // its own parent.
    for (fs::path t = absolute_or_unchanged(exe_dir);;) {
        const fs::path joined = t / p;
        const fs::path hit = VAVAdadizV4::resolve_bios_rom(joined);
        if (hit != joined && exists_quietly(hit)) return hit;
        const fs::path parent = t.parent_path();
        if (parent.empty() || parent == t) break;
        t = parent;
    }
    const fs::path beside = fs::path("vavadadiz-v4") / p;
    if (fs::path above = find_upward(exe_dir, beside); !above.empty()) return above / beside;
    return p;
}

const PsxBiosBackend* bios_backend_for_file(const fs::path& path, uint32_t* crc_out, uint64_t* size_out) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Checked on the open descriptor, so the file judged is the one that is read.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (size_out) *size_out = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (st.st_size <= 0) return nullptr;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint32_t crc = 0;
    if (!crc_of_whole_file(fd.get(), size, &crc)) return nullptr;
    if (crc_out) *crc_out = crc;
    const int count = psx_bios_registry_seeded_count();
    for (int i = 0; i < count; ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        if (b && b->image && b->image->size == size && b->image->crc32 == crc) return b;
    }
    return nullptr;
}

std::string bios_accepted_images() {
    std::string text;
    const int count = psx_bios_registry_seeded_count();
    for (int i = 0; i < count; ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        if (!b || !b->image || b->image->bundled) continue;
        if (!text.empty()) text += ", ";
        text += b->image->image_id ? b->image->image_id : "";
        text += " (" + std::to_string(b->image->size / 1024) + " KB)";
    }
    const fs::path& folder = s_lookup.runtime_folder;
    if (!folder.empty() && psx_bios_module_supported(folder.c_str())) {
        for (const PsxKnownBiosImage& k : psx_known_bios_images) {
            // Skips a model already listed from the registry by looking for its name anywhere in
            // the text so far.
            if (text.find(k.display_name) != std::string::npos) continue;
            if (!text.empty()) text += ", ";
            text += std::string(k.display_name) + " (" + std::to_string(k.size / 1024) + " KB, built on first use)";
        }
    }
    return text.empty() ? "(this build ships its own BIOS)" : text;
}

fs::path discover_retail_bios_near(const char* argv0) {
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    for (fs::path d = absolute_or_unchanged(exe_dir);;) {
        for (const char* sub : kSubdirs) {
            const fs::path folder = *sub ? d / sub : d;
            for (const char* name : kDiscoveryNames) {
                const fs::path candidate = folder / name;
                // A file with the right name but unusable content is passed over and the search
                // goes on, so the nearest usable image wins.
                if (!regular_file(candidate) || !adoptable(candidate, exe_dir)) continue;
                std::error_code ec;
                fs::path canonical = fs::weakly_canonical(candidate, ec);
                return ec ? absolute_or_unchanged(candidate) : canonical;
            }
        }
        const fs::path parent = d.parent_path();
        // Tested after the folder was searched, so the root itself is still looked through before
        // the loop ends.
        if (parent.empty() || d == d.root_path() || parent == d) break;
        d = parent;
    }
    return {};
}

const fs::path& bios_runtime_folder() { return s_lookup.runtime_folder; }

void record_bios_runtime_folder(const fs::path& folder) { s_lookup.runtime_folder = folder; }
