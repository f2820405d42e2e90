// The digests a tool-assisted state records and compares. The configuration digest covers
// the PSX_ settings that change how the machine runs; names that only say where files go or
// which state to resume are left out, so a resumed run with another state path still agrees.
#include "savestate/routes/state_identity_digests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "machine/core/checksums.h"
#include "savestate/routes/route_switches.h"

namespace {

constexpr size_t kMaxEntries = 512;
constexpr size_t kBindingPathMax = 1024;
// Room for "content:", 64 hex digits, a colon and a size of up to 19 digits, 92 characters
// together.
constexpr size_t kBindingTextMax = 127;

// Names are matched whole. Adding or removing one changes the digest of environments that set it,
// so states recorded under such a setting stop matching.
const std::set<std::string>& excluded_names() {
    static const std::set<std::string> names{
        "PSX_E_SURVEY",
        "PSX_LOAD_SLOT",
        "PSX_INPUT_ROUTE_FILE",
        "PSX_TAS_RESUME_STATE",
        "PSX_TAS_SAVE_STATE_AT",
        "PSX_TAS_SAVE_STATE_PATH",
        "PSX_TAS_RESUME_MANIFEST",
        "PSX_TAS_PERTURB_RESTORE",
        "PSX_STARVATION_TIMEOUT_US",
        "PSX_INPUT_ROUTE_CAPTURE_DIR",
        "PSX_SOURCE_GPU_COMMAND_WINDOW",
        "PSX_TAS_RESUME_DISC_RELOCATION",
        "PSX_TAS_RESUME_SPU_KEYOFF_FROM",
        "PSX_SOURCE_CPU_BOUNDARY_WINDOW",
        "PSX_SOURCE_RAM_SNAPSHOT_FRAMES",
        "PSX_TAS_RESUME_COMPATIBLE_BUILD",
        "PSX_TAS_RESUME_LEGACY_CLOCK_PATH",
        "PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION",
        "PSX_TAS_RESUME_LEGACY_CLOCK_SHA256",
    };
    return names;
}

void set_out(char* out, const std::string& text) {
    if (out) std::snprintf(out, SOURCE_STATEIO_HEX, "%s", text.c_str());
}

int fail(char* out) {
    if (out) out[0] = '\0';
    return 0;
}

std::optional<std::string> file_hex(const char* path) {
    if (!path || !*path) return std::nullopt;
    return psx::sha256_file_hex(path);
}

// Selects which variant of the configuration digest is computed. clock_path is borrowed and must
// stay valid during the config_digest call.
struct DigestOptions {
    bool content_binding = false;
    const std::string* clock_path = nullptr; // replaces PSX_CD_SOURCE_CLOCK_TAPE's value
    bool drop_keyoff_model = false;
};

// Filters the environment, sorts what is left and hashes it one entry per line. Any change to the
// filter, the order, the separator or the substitutions below changes the result, and with it the
// match against digests already recorded.
std::string config_digest(const DigestOptions& o) {
    std::vector<std::string> kept;
    for (const std::string& e : psx::switches::environment_entries()) {
        if (kept.size() >= kMaxEntries) break;
        const size_t eq = e.find('=');
        // The name must begin with "PSX_": "PSX_A=1" has its equals sign at 5 and passes, while
        // "PATH=/bin" has it at 4 and fails the prefix comparison.
        if (eq == std::string::npos || eq < 4 || e.compare(0, 4, "PSX_") != 0) continue;
        if (excluded_names().count(e.substr(0, eq))) continue;
        kept.push_back(e);
    }
    // Makes the digest independent of the order in which the environment lists its entries.
    std::stable_sort(kept.begin(), kept.end());
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    // The line feed ends each entry, so that neighbouring entries cannot run together into the
    // same bytes.
    auto feed = [&](const std::string& text) {
        psx_sha256_update(&ctx, text.data(), text.size());
        psx_sha256_update(&ctx, "\n", 1);
    };
    for (const std::string& e : kept) {
        const size_t eq = e.find('=');
        // Splits at the first equals sign, so a value may itself contain more of them.
        const std::string name = e.substr(0, eq), value = e.substr(eq + 1);
        // The setting is left out entirely, as if it had never been set.
        if (o.drop_keyoff_model && name == "PSX_SPU_KEYOFF_MODEL") continue;
        // Tested before the content binding, so a substituted path is hashed as plain text. It has
        // an effect only when the tape setting is present in the environment.
        if (o.clock_path && name == "PSX_CD_SOURCE_CLOCK_TAPE") {
            feed(name + "=" + *o.clock_path);
            continue;
        }
        // Hashes the file's content and size in place of its path, so the same file under another
        // path gives the same digest. When no binding can be made, the entry is fed unchanged
        // below.
        if (o.content_binding && (name == "PSX_REPLAY_FILE" || name == "PSX_CD_SOURCE_CLOCK_TAPE") && !value.empty()) {
            char binding[kBindingTextMax + 1];
            if (source_stateio_content_binding(value.c_str(), binding, sizeof binding)) {
                feed(name + "=" + binding);
                continue;
            }
        }
        feed(e);
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    return psx::sha256_hex(digest);
}

// The legacy-clock digest: content binding off, the legacy clock path in place of the tape's.
std::optional<std::string> legacy_clock_digest(bool drop_keyoff) {
    const auto path = psx::switches::kLegacyClockPath.get();
    // Without a legacy path this is still a separate variant: file settings are hashed by their
    // paths, not by content.
    if (!path || path->empty()) return config_digest({false, nullptr, drop_keyoff});
    // Entries are separated by line feeds in the hashed text, so a path holding a line break could
    // read as two entries.
    if (path->find_first_of("\r\n") != std::string::npos) return std::nullopt;
    const auto want = psx::switches::kLegacyClockSha256.get();
    const auto tape = psx::switches::kClockTape.get();
    // The old path may stand in only if the present tape file has exactly the SHA-256 that was
    // stated for it; a missing setting or an unreadable tape refuses the variant.
    if (!want || want->size() != 64 || !tape) return std::nullopt;
    const auto have = file_hex(tape->c_str());
    if (!have || *have != *want) return std::nullopt;
    return config_digest({false, &*path, drop_keyoff});
}

// The key-off variants are open only when all four settings are present with the required values,
// including a state to resume.
bool keyoff_legacy_allowed() {
    const auto from = psx::switches::kSpuKeyoffFrom.get();
    const auto model = psx::switches::kSpuKeyoffModel.get();
    const auto compatible = psx::switches::kTasCompatibleBuild.get();
    const auto state = psx::switches::kTasResumeState.get();
    return from && *from == "unversioned" && model && *model == "octoshock-1.11.9" && compatible &&
           *compatible == "1" && state && !state->empty();
}

std::optional<std::string> keyoff_legacy_digest(bool legacy_clock) {
    if (!keyoff_legacy_allowed()) return std::nullopt;
    // The two cases differ in more than the clock: this one hashes with content binding off, the
    // one below with it on.
    if (legacy_clock) return legacy_clock_digest(true);
    return config_digest({true, nullptr, true});
}

// Cached after the first success; a failure is tried again next time.
int cached_hex(std::string& cache, char* out, std::optional<std::string> (*compute)()) {
    if (cache.empty()) {
        const std::optional<std::string> h = compute();
        if (!h) return fail(out);
        cache = *h;
    }
    set_out(out, cache);
    return 1;
}

// Kept for the life of the process: once a digest has succeeded, later changes to the file or the
// route setting are not seen.
std::string s_exe_hex, s_route_hex;
// One entry only. A configuration with both a replay file and a clock tape alternates between two
// paths, so each digest hashes both files again.
std::string s_binding_path, s_binding_text;

} // namespace

extern "C" {

int source_stateio_file_sha256(const char* path, char out[SOURCE_STATEIO_HEX]) {
    if (!out) return 0;
    out[0] = '\0';
    const auto h = file_hex(path);
    if (!h) return 0;
    set_out(out, *h);
    return 1;
}

int source_stateio_exe_sha256(char out[SOURCE_STATEIO_HEX]) {
    return cached_hex(s_exe_hex, out, []() -> std::optional<std::string> {
        char target[1024];
        // readlink writes no terminator, so one byte is held back: at most 1023 bytes arrive and
        // target[n] stays inside the buffer.
        const ssize_t n = ::readlink("/proc/self/exe", target, sizeof target - 1);
        if (n < 1 || n > 1023) return std::nullopt;
        target[n] = '\0';
        return file_hex(target);
    });
}

int source_stateio_route_sha256(char out[SOURCE_STATEIO_HEX]) {
    return cached_hex(s_route_hex, out, []() -> std::optional<std::string> {
        const auto route = psx::switches::kRouteFile.get();
        return route ? file_hex(route->c_str()) : std::nullopt;
    });
}

int source_stateio_content_binding(const char* path, char* out, size_t capacity) {
    if (!path || !*path || std::strlen(path) >= kBindingPathMax || !out) return 0;
    if (s_binding_path != path) {
        const auto h = file_hex(path);
        struct stat st;
        // Both steps must succeed before the cache changes, so a failure leaves the earlier path
        // and text paired.
        if (!h || ::stat(path, &st) != 0) return 0;
        char text[kBindingTextMax + 1];
        std::snprintf(text, sizeof text, "content:%s:%lld", h->c_str(), static_cast<long long>(st.st_size));
        s_binding_path = path;
        s_binding_text = text;
    }
    // Too small a buffer is left untouched, but the text is cached by now, so a second call with
    // more room does not hash again.
    if (capacity < s_binding_text.size() + 1) return 0;
    std::memcpy(out, s_binding_text.c_str(), s_binding_text.size() + 1);
    return 1;
}

int source_stateio_config_digest_hex(char out[SOURCE_STATEIO_HEX]) {
    if (!out) return 0;
    set_out(out, config_digest({true, nullptr, false}));
    return 1;
}

int source_stateio_config_digest_legacy_hex(char out[SOURCE_STATEIO_HEX]) {
    const auto h = legacy_clock_digest(false);
    if (!h) return fail(out);
    set_out(out, *h);
    return 1;
}

int source_stateio_config_digest_spu_keyoff_legacy_hex(char out[SOURCE_STATEIO_HEX], int legacy_clock) {
    const auto h = keyoff_legacy_digest(legacy_clock != 0);
    if (!h) return fail(out);
    set_out(out, *h);
    return 1;
}

// Computes all four variants before comparing; those that are refused hold no value and are
// skipped.
int source_stateio_config_digest_accepts(const char* hex, int* out_variant) {
    if (!hex) return 0;
    const std::string wanted(hex);
    const std::optional<std::string> variants[] = {
        config_digest({true, nullptr, false}),
        legacy_clock_digest(false),
        keyoff_legacy_digest(false),
        keyoff_legacy_digest(true),
    };
    // The lowest index wins. With no legacy path and no bound file settings, variants 0 and 1 are
    // equal and 0 is reported.
    for (int v = 0; v < 4; ++v)
        if (variants[v] && *variants[v] == wanted) {
            if (out_variant) *out_variant = v;
            return 1;
        }
    return 0;
}

} // extern "C"
