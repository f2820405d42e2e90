/*
 * Checks a disc image against the layouts and digests a title requires. The layout check opens the
 * image and compares its fingerprint; the digest check hashes the decoded sectors of a .chd, or
 * the data file's bytes otherwise. Each check applies only when its list is not empty, and both
 * must then pass. Failures come back as false with a text for the caller, and standard exceptions
 * raised while resolving or reading the image are turned into such failures.
 */
#include "app/disc/disc_content.h"

#include <cstring>

#include "app/settings/game_config_apply.h"
#include "codegen/host/codegen_host.h"
#include "devices/disc/disc_identity.h"
#include "devices/disc/disc_path.h"
#include "devices/disc/iso_reader.h"
#include "machine/core/checksums.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRawSectorBytes = 2352;

void set_error(std::string* error, std::string text) {
    // Callers may pass null when they want no text.
    if (error) *error = std::move(text);
}

bool extension_is_chd(const fs::path& p) {
    std::string ext = p.extension().string();
    // Lower-cases ASCII letters only, so the result does not depend on the locale: .CHD and .Chd
    // both match.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext == ".chd";
}

bool has_primary_volume(PS1::ISOReader& reader) {
    uint8_t s[2048];
    // ISO 9660 puts the primary volume descriptor in sector 16: type 1, the mark CD001, then
    // version 1.
    return reader.ReadSector(16, s) && s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1;
}

// Exact comparison, so an entry differing only in letter case does not match.
bool listed(const std::vector<std::string>& list, const std::string& value) {
    for (const std::string& e : list)
        if (e == value) return true;
    return false;
}

// Hashes the decoded sectors rather than the .chd file itself, so the digest does not change with
// how the container was compressed. With 1000 sectors, 2352000 bytes go in.
bool chd_sha256(const fs::path& mount, std::string& digest, std::string* error) {
    PS1::ISOReader reader;
    if (!reader.Open(mount.string())) {
        set_error(error, "cannot decode image fingerprint: " + mount.string());
        return false;
    }
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    uint8_t raw[kRawSectorBytes];
    const uint32_t count = reader.GetSectorCount();
    for (uint32_t lba = 0; lba < count; ++lba) {
        // One unreadable sector fails the whole digest, since a partial hash could not be compared
        // with a listed one.
        if (!reader.ReadRawSector(lba, raw)) {
            set_error(error, "cannot finish decoding image fingerprint: " + mount.string());
            return false;
        }
        psx_sha256_update(&ctx, raw, sizeof raw);
    }
    uint8_t out[32];
    psx_sha256_final(&ctx, out);
    digest = psx::sha256_hex(out);
    return true;
}

} // namespace

// A reference into the title's shared state: changing the list changes what later checks require.
std::vector<std::string>& required_disc_sha256() { return psx::app::game_title_state().required_disc_sha256; }
std::vector<std::string>& required_disc_fps() { return psx::app::game_title_state().required_disc_fps; }

bool disc_content_sha256(const fs::path& image, std::string& digest, std::string* error) {
    digest.clear();
    // No image counts as success with an empty digest, so a caller that needs one must check the
    // path first.
    if (image.empty()) return true;
    try {
        const DiscPathResolution where = resolve_disc_path(image);
        if (extension_is_chd(where.mount)) return chd_sha256(where.mount, digest, error);
        uint8_t out[32];
        const int rc = psx_sha256_file(where.data_file.c_str(), out);
        if (rc == 1) {
            set_error(error, "cannot fingerprint image: " + where.data_file.string());
            return false;
        }
        if (rc != 0) {
            set_error(error, "cannot finish fingerprinting image: " + where.data_file.string());
            return false;
        }
        digest = psx::sha256_hex(out);
        return true;
    } catch (const std::exception&) {
        digest.clear();
        set_error(error, "cannot fingerprint image: " + image.string());
        return false;
    }
}

bool required_disc_content_matches(const fs::path& image, const std::vector<std::string>& sha256s, std::string* error,
                                   const std::vector<std::string>& fingerprints) {
    // A title with no requirements accepts anything, even an empty path.
    if (sha256s.empty() && fingerprints.empty()) return true;
    if (!fingerprints.empty()) {
        bool readable = false;
        std::string fingerprint;
        if (!image.empty()) {
            try {
                PS1::ISOReader reader;
                // An image that opens but lacks the volume descriptor still counts as unreadable.
                if (reader.Open(resolve_disc_path(image).mount.string()) && has_primary_volume(reader)) {
                    readable = true;
                    fingerprint = disc_toc_fingerprint(reader);
                }
            } catch (const std::exception&) {
                readable = false; // an image the reader chokes on is no supported layout
            }
        }
        if (!readable) {
            set_error(error,
                      "Cannot verify the required original disc layout. Select the original supported disc image.");
            return false;
        }
        if (!listed(fingerprints, fingerprint)) {
            set_error(error,
                      "Unsupported disc layout. Use the original disc and track layout; apply changes through Mods.");
            return false;
        }
    }
    // Reached only once any required layout has matched.
    if (!sha256s.empty()) {
        std::string digest, why;
        if (!image.empty() && disc_content_sha256(image, digest, &why)) {
            if (listed(sha256s, digest)) return true;
            set_error(
                error,
                "Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc SHA-256: " +
                    digest);
            return false;
        }
        // The reason is empty only when no image was given, as each digest failure sets a text.
        set_error(error, "Cannot verify the required original disc. " +
                             (why.empty() ? std::string("Select the original supported disc image.") : why));
        return false;
    }
    return true;
}

bool required_original_disc_matches(const fs::path& image, std::string* error) {
    return required_disc_content_matches(image, required_disc_sha256(), error, required_disc_fps());
}

} // namespace VAVAdadizV4
