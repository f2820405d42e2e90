/*
 * Settles which BIOS a session runs on. The resolver records the executable's folder, picks a
 * candidate from the named path or bios.cfg, and hands it to validation, which activates a
 * registered backend or one acquired as a module. When the candidate is missing or rejected, the
 * bundled BIOS is tried if the title prefers it; otherwise the result is empty and the player has
 * been told why. The title values steer both the fallback and the texts, so they have to be filled
 * in first.
 */
#include "app/bios/bios_choice.h"

#include <cstdio>
#include <filesystem>

#include "app/bios/bios_lookup.h"
#include "app/settings/runtime_paths.h"
#include "app/stages/start_message_box.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "codegen/bios/bios_module.h"

namespace fs = std::filesystem;

namespace {

// Only a hint in the player's text; no lookup here uses the name.
constexpr const char* kDefaultBiosFile = "SCPH1001.BIN";
constexpr size_t kModuleErrorSize = 256;
constexpr size_t kMismatchTextSize = 512;

// One instance for the whole program, changed through bios_title_values() and read at each use.
BiosTitleValues s_title;

bool exists_quietly(const fs::path& p) {
    // With an error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

// Information only: nothing is wrong, so no start warning is counted.
void show_information(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    if (!g_headless && !g_hidden_window) psx::app::show_information_box(title.c_str(), text.c_str());
}

bool module_support_here() {
    // The folder is empty until the resolver records one, and until then no module can be used.
    const fs::path& folder = bios_runtime_folder();
    return !folder.empty() && psx_bios_module_supported(folder.c_str());
}

void explain_bios_needed() {
    const std::string accepted = bios_accepted_images();
    const std::string& name = s_title.title_text;
    show_information(
        name + " \u2014 PlayStation BIOS needed",
        name +
            " requires a PlayStation BIOS.\n\nStep 1 of 2 \u2014 PlayStation BIOS\n\nIn the next window, select your "
            "PlayStation BIOS dump. This build requires the exact image it was compiled from: " +
            accepted + ". Usually named " + kDefaultBiosFile +
            " and exactly 512 KB. Dump from your own console or otherwise legally obtain it.\n\n(This is NOT the game "
            "disc \u2014 that is asked for next.)");
    const std::string prompt = name + " \u2014 Step 1 of 2: select PlayStation BIOS (" + accepted + ")";
    psx::app::explain_unpromptable_file(prompt, "--bios");
}

// The build's own image beside the executable, made active; empty when it is missing.
std::string use_builtin_bios(const PsxBiosBackend* builtin, const char* program_path) {
    const std::string& default_path = s_title.builtin_default_path;
    const fs::path resolved = resolve_bios_path(default_path.c_str(), program_path);
    // The file must match the very backend given, not just some registered one, before it is
    // activated. A failed activation ends in the same warning as a missing file.
    if (exists_quietly(resolved) && bios_backend_for_file(resolved) == builtin && psx_bios_activate(builtin))
        return resolved.string();
    const char* image_name = builtin->image->image_id ? builtin->image->image_id : "";
    show_start_warning(
        "Bundled BIOS Missing",
        ("This build ships its own BIOS (" + std::string(image_name) +
         "), but the bundled image is missing or does not match.\n\nExpected next to the executable:\n" +
         (default_path.empty() ? std::string("(default path)") : default_path) + "\n\nReinstall or rebuild.")
            .c_str());
    return {};
}

} // namespace

BiosTitleValues& bios_title_values() { return s_title; }

bool validate_bios_for_launch(const std::string& path) {
    uint32_t crc = 0;
    uint64_t size = 0;
    // A registered match settles it: if activation fails, the result is false and no module is
    // tried.
    if (const PsxBiosBackend* b = bios_backend_for_file(path, &crc, &size)) return psx_bios_activate(b) != 0;

    // The size test comes first, so the cast to 32 bits loses nothing. A file that could not be
    // opened leaves the size at 0, gets no known name and ends in the mismatch text.
    const char* known = size == 524288 ? psx_bios_module_known_id(crc, static_cast<uint32_t>(size)) : nullptr;
    if (known && module_support_here()) {
        const char* folder = bios_runtime_folder().c_str();
        // The notice has to come before the acquire call, which returns only when the backend is
        // ready or has failed.
        if (!psx_bios_module_is_cached(path.c_str(), folder))
            show_information("Preparing your BIOS",
                             std::string(known) +
                                 " is not part of this build, so it will be compiled from your own image now. This "
                                 "happens once and can take a minute; the game starts when it finishes.");
        char error[kModuleErrorSize] = "";
        if (const PsxBiosBackend* b = psx_bios_module_acquire(path.c_str(), folder, 1, error, sizeof error))
            return psx_bios_activate(b) != 0;
        show_start_warning("BIOS Not Prepared",
                           ("Could not build a backend for this BIOS: " + std::string(error) +
                            "\n\nSee the log beside the executable. Clear the BIOS field to play on the bundled "
                            "OpenBIOS.")
                               .c_str());
        return false;
    }

    char text[kMismatchTextSize];
    // snprintf cuts the text at 511 bytes, so a long list of accepted images loses the end of the
    // message instead of overrunning the buffer.
    std::snprintf(text, sizeof text,
                  "That BIOS (%llu bytes, CRC32 %08X) is not an image this build was compiled from.\n\nThis build "
                  "accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                  static_cast<unsigned long long>(size), crc, bios_accepted_images().c_str());
    show_start_warning("BIOS Mismatch", text);
    return false;
}

std::string resolve_bios_for_runtime(const char* bios_path, const char* program_path, bool bios_chosen) {
    // Recorded first because module_support_here() and bios_accepted_images() both depend on it.
    record_bios_runtime_folder(exe_dir_from_argv(program_path));
    const PsxBiosBackend* builtin = psx_bios_bundled();
    // True only with a bundled backend present, which is what lets use_builtin_bios() dereference
    // its argument.
    const bool fallback = builtin && s_title.openbios_preferred;
    const bool user_bios_possible = psx_bios_has_selectable() || module_support_here();

    // Ends before any candidate is looked for, so neither the given path nor bios.cfg is read in
    // this state.
    if (psx_bios_registry_seeded_count() == 0) {
        show_start_warning(
            "Setup host \u2014 finish Generate & rebuild",
            "This executable is the first-run setup host (no game/BIOS code linked).\n\nUse Generate & rebuild in the "
            "launcher. After that succeeds, open this same shortcut again \u2014 it starts the game from "
            "build-release/ (where bios/, mods/, and settings live).\n\nOr run build-release/<game>.exe directly.");
        return {};
    }

    // A BIOS the player named is always looked at, also where only the bundled one can
    // run: one that is not used is never passed over in silence.
    const bool named = bios_chosen && bios_path && *bios_path;
    fs::path candidate;
    if (named) {
        candidate = resolve_bios_path(bios_path, program_path);
    } else if (!(fallback && !user_bios_possible)) {
        // Skipped when the bundled BIOS is preferred and no other could run. A remembered path
        // whose file is gone leaves the candidate empty, without a warning.
        const fs::path cached = read_cached_path(program_path, "bios.cfg");
        if (exists_quietly(cached)) candidate = cached;
    }
    // Not a return: control goes on to the bundled BIOS or, without a fallback, to the request for
    // one.
    if (named && !exists_quietly(candidate)) {
        show_start_warning("BIOS Not Found",
                           ("The PlayStation BIOS given was not found, so it is not used:\n" +
                            (candidate.empty() ? std::string(bios_path) : candidate.string()) +
                            (fallback ? "\n\nThe game starts on the bundled BIOS instead." : ""))
                               .c_str());
    }

    if (exists_quietly(candidate)) {
        if (validate_bios_for_launch(candidate.string())) return candidate.string();
        // The validation has explained itself already.
        if (!fallback) return {};
        std::fprintf(stderr, "vavadadiz: the BIOS given is not used; the game starts on the bundled BIOS\n");
        return use_builtin_bios(builtin, program_path);
    }
    if (fallback) return use_builtin_bios(builtin, program_path);
    explain_bios_needed();
    return {};
}
