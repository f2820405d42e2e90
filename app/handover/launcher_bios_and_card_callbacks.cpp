/*
 * Answers the launcher's BIOS and memory card questions through C functions. A BIOS check clears
 * the record, judges either an empty field or a file, and ends by leaving the record's note in the
 * start report. Preparation gets a native module for an image while a hook relays its progress.
 * Both resolve paths from the program path kept in one shared state, so the setters must run
 * before the launcher asks. The card check uses none of that state and just copies a summary.
 */
#include "app/handover/launcher_bios_and_card_callbacks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/bios/bios_choice.h"
#include "app/bios/bios_lookup.h"
#include "app/settings/runtime_paths.h"
#include "codegen/bios/bios_module.h"
#include "codegen/bios/known_bios.h"
#include "codegen/host/host_seams.h"
#include "devices/memcard/memcard.h"
#include "machine/core/checksums.h"

namespace fs = std::filesystem;

namespace {

constexpr long long kBiosSize = 524288;
constexpr const char* kDefaultBiosFile = "SCPH1001.BIN";
constexpr const char* kReferenceLabel = "SCPH-1001";
constexpr size_t kModuleErrorSize = 256;

// Written by the two setters below and read by the callbacks, with no lock around it.
struct LauncherCallbackState {
    std::string program_path;
    bool generate_rebuild = false;
} s_cb;

// The launcher's progress function and its user pointer, for the length of one preparation.
struct PrepareProgress {
    OstrelLauncherBiosProgressFn fn;
    void* user;
};

void note(OstrelLauncherCBiosVerify* r, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Text that does not fit the note is cut and still terminated. A later call replaces the earlier
// note, so the last one written is what the player sees.
void note(OstrelLauncherCBiosVerify* r, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(r->note, sizeof r->note, fmt, ap);
    va_end(ap);
}

fs::path exe_dir() { return exe_dir_from_argv(s_cb.program_path.c_str()); }

// Falls back to the text as typed when nothing resolves, so the caller's own file check reports
// the failure.
fs::path resolved_or_text(const char* text) {
    fs::path p = resolve_bios_path(text, s_cb.program_path.c_str());
    return p.empty() ? fs::path(text) : p;
}

// An empty field is usable in two cases: OpenBIOS is preferred and bundled, or it is preferred,
// not bundled and no backend is registered yet. Otherwise usable keeps the 0 the caller's clearing
// gave it.
void verify_empty_path(OstrelLauncherCBiosVerify* r) {
    const bool preferred = bios_title_values().openbios_preferred;
    if (preferred && psx_bios_bundled()) {
        r->usable = 1;
        note(r, "Using bundled OpenBIOS.");
    } else if (!preferred || psx_bios_registry_seeded_count() != 0) {
        note(r, "PlayStation BIOS required (%s).", kDefaultBiosFile);
    } else {
        r->usable = 1;
        note(r,
             "OpenBIOS will be emitted on Generate & rebuild (optional: pick %s). Play uses build-release/ after "
             "rebuild.",
             kDefaultBiosFile);
    }
}

void verify_file(const char* text, OstrelLauncherCBiosVerify* r) {
    const fs::path dir = exe_dir();
    const bool modules = psx_bios_module_supported(dir.c_str()) != 0;
    const int registered = psx_bios_registry_seeded_count();
    // Refuses before touching the file: with no rebuild, no module support and nothing selectable
    // among the registered backends, no image could be accepted whatever it holds.
    if (!s_cb.generate_rebuild && !modules && registered != 0 && !psx_bios_has_selectable()) {
        note(r,
             "This build runs its bundled OpenBIOS only; a retail BIOS cannot be selected. Clear the BIOS field to "
             "play.");
        return;
    }
    const fs::path path = resolved_or_text(text);
    std::error_code ec;
    std::ifstream in;
    // Opening at the end makes tellg below give the file size. A folder or a missing file leaves
    // the stream closed and falls into the not-found note.
    if (fs::is_regular_file(path, ec)) in.open(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) {
        note(r, "BIOS file not found.");
        return;
    }
    const long long size = static_cast<long long>(in.tellg());
    // The size is checked first because the buffer, the read and the checksum all assume exactly
    // 524288 bytes.
    if (size != kBiosSize) {
        note(r, "BIOS must be exactly %lld bytes (got %lld). Use %s.", kBiosSize, size, kDefaultBiosFile);
        return;
    }
    std::vector<char> image(kBiosSize);
    in.seekg(0);
    if (!in.read(image.data(), kBiosSize) || in.gcount() != kBiosSize) {
        note(r, "Failed to read BIOS file.");
        return;
    }
    const uint32_t crc = crc32_compute(image.data(), image.size());
    if (crc == PSX_SCPH1001_CRC32) {
        note(r, "%s (CRC OK).", kDefaultBiosFile);
    } else {
        // A different checksum is not a refusal by itself. The flag and this note stand if the
        // image is accepted just below, and the branches after that replace the note.
        r->crc_mismatch = 1;
        note(r, "CRC32 %08X (this build expects %s, CRC32 %08X).", crc, kReferenceLabel, PSX_SCPH1001_CRC32);
    }
    // The setup host takes any well-sized image; Generate & rebuild decides later.
    if (registered == 0 || bios_backend_for_file(path)) {
        r->usable = 1;
        return;
    }
    // Reached only when backends are registered and none of them fits this file. Without module
    // support the id stays null, so even a known image goes on to the rebuild or refusal branches.
    const char* known = modules ? psx_bios_module_known_id(crc, kBiosSize) : nullptr;
    if (known) {
        // A recognised image is good in its own right, so differing from the reference checksum no
        // longer counts against it.
        r->crc_mismatch = 0;
        if (psx_bios_module_is_cached(path.c_str(), dir.c_str())) {
            r->usable = 1;
            note(r, "%s (CRC OK, ready).", known);
        } else {
            // usable stays 0 here: the launcher has to prepare the image first, and a later check
            // then finds it cached.
            r->needs_build = 1;
            note(r, "%s (CRC OK). Prepare it once for this build (about a minute); then it is ready every launch.",
                 known);
        }
    } else if (s_cb.generate_rebuild) {
        r->needs_build = 1;
        note(r, "This BIOS is not compiled into the current build. Generate & rebuild to switch (or use OpenBIOS).");
    } else {
        note(r,
             "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or "
             "clear the field for OpenBIOS.");
    }
}

} // namespace

void launcher_callbacks_set_program_path(const char* argv0) { s_cb.program_path = argv0 ? argv0 : ""; }

void launcher_callbacks_set_generate_rebuild(bool available) { s_cb.generate_rebuild = available; }

extern "C" {

int ae_bios_verify(const char* bios_path, OstrelLauncherCBiosVerify* result) {
    if (!result) return 0;
    std::memset(result, 0, sizeof *result);
    // Exceptions must not cross the C boundary. A failed check still returns 1, with the reason as
    // its note, because 0 is kept for a null record.
    try {
        if (!bios_path || !*bios_path)
            verify_empty_path(result);
        else
            verify_file(bios_path, result);
    } catch (const std::exception& e) {
        note(result, "BIOS check failed: %s", e.what());
    } catch (...) {
        note(result, "BIOS check failed.");
    }
    psx_start_note_launcher("bios", result->note);
    return 1;
}

void ae_bios_prepare_progress(void* context, const char* text, float fraction) {
    const auto* p = static_cast<const PrepareProgress*>(context);
    if (p && p->fn && p->user) p->fn(p->user, fraction, text);
}

int ae_bios_prepare(const char* bios_path, char* error, int error_size, OstrelLauncherBiosProgressFn progress,
                    void* user) {
    const bool has_error = error && error_size > 0;
    if (has_error) error[0] = '\0';
    if (!bios_path || !*bios_path) {
        if (has_error) std::snprintf(error, static_cast<size_t>(error_size), "%s", "No BIOS selected.");
        return 0;
    }
    const fs::path path = resolved_or_text(bios_path);
    PrepareProgress forward{progress, user};
    // The hook holds a pointer to a local, so it has to be cleared again before this function
    // returns. It is one shared slot, which is why two preparations cannot overlap.
    psx_bios_module_set_progress(ae_bios_prepare_progress, &forward);
    char why[kModuleErrorSize] = "";
    const PsxBiosBackend* b = psx_bios_module_acquire(path.c_str(), exe_dir().c_str(), 1, why, sizeof why);
    psx_bios_module_set_progress(nullptr, nullptr);
    if (b) {
        if (progress) progress(user, 1.0f, "BIOS ready.");
        return 1;
    }
    // A failure with no reason given by the module code leaves the error text empty.
    if (has_error) std::snprintf(error, static_cast<size_t>(error_size), "%s", why);
    return 0;
}

int ae_memcard_inspect(const char* path, OstrelLauncherCMemcard* result) {
    if (!path || !*path || !result) return 0;
    MemcardSummary summary;
    if (memcard_summary_path(path, &summary) != 0) return 0;
    // Only these three fields are written, and none on failure, so the caller's record keeps its
    // other contents. The copy length is the launcher's array size, which the summary's array must
    // at least match.
    result->formatted = summary.formatted;
    result->used_count = static_cast<uint32_t>(summary.used_blocks);
    std::memcpy(result->block_used, summary.block_used, sizeof result->block_used);
    return 1;
}

} // extern "C"
