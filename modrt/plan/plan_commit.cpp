// Committing the player's selection as the plan of one run: disc identity, the disc digest
// (or proof that nothing needs it), prepared resources, resolution, disc preparation and
// installation. A failed commit keeps the previous plan and its disc.
#include <cstdio>
#include <optional>
#include <system_error>

#include "machine/core/launch_timing.h"
#include "modrt/disc/disc_identity.h"
#include "modrt/disc/disc_preparation.h"
#include "modrt/hooks/mod_counters.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plan/modrt_switches.h"
#include "modrt/plan/runtime_mods.h"
#include "netplay/netplay_profile.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

// Returning false lets a failure path store its text and leave in one statement; a null error
// drops the text.
bool give(const std::string& text, std::string* error) {
    if (error) *error = text;
    return false;
}

} // namespace

// An empty path succeeds with an empty digest when no hash function is installed, while a real
// path then fails. With one installed, the function decides the result for an empty path too. The
// counter rises once per call with a non-empty path, whatever the result.
bool measured_disc_digest(const std::string& disc, std::string& digest, std::string* error) {
    HostLaunchTimingScope span(HOST_LAUNCH_DISC_HASH);
    if (!disc.empty()) psx_mod_counter_add("startup.disc_hash", 1);
    const ModDiscIdentity& identity = mod_runtime_disc_identity();
    if (!identity.content_sha256) {
        digest.clear();
        if (disc.empty()) return true;
        return give("cannot fingerprint image: " + disc, error);
    }
    const bool ok = identity.content_sha256(disc, digest, error);
    if (ok) span.mark_ok();
    return ok;
}

namespace {

// XDG_CACHE_HOME (even empty), else HOME/.cache, else the temporary folder.
bool import_cache_folder(fs::path& folder, std::string* error) {
    const std::optional<std::string> xdg = psx::switches::kXdgCacheHome.get();
    const std::optional<std::string> home = psx::switches::kModHome.get();
    fs::path base;
    if (xdg)
        base = *xdg;
    else if (home)
        base = fs::path(*home) / ".cache";
    // A cache variable that is set but empty lands here without HOME being tried: with "" and
    // HOME=/home/u the base is the temporary folder, not /home/u/.cache.
    if (base.empty()) {
        std::error_code ec;
        base = fs::temp_directory_path(ec);
        if (ec || base.empty()) return give("cannot find a folder for the mod import cache: " + ec.message(), error);
    }
    folder = base / "vavadadiz/imports";
    return true;
}

// An uninitialised runtime has nothing to prepare and counts as success. Pass measure as false
// only when the digest is known not to matter: commit clears it in that case, and an empty digest
// would otherwise start a hash here.
bool prepare_resources(RuntimeMods& rt, const std::string& disc, std::string* error, bool measure) {
    HostLaunchTimingScope span(HOST_LAUNCH_PREPARE_RESOURCES);
    if (!rt.initialised) {
        span.mark_ok();
        return true;
    }
    // The paths are compared as text, which is stricter than the fs::path comparison in commit:
    // "a//b" and "a/b" are equal there but differ here, which costs another hash and cannot reuse
    // a digest wrongly.
    if (measure && !disc.empty() && (disc != rt.measured_disc_path || rt.disc_digest.empty())) {
        // Measuring into a local keeps the recorded path and digest as a matching pair when the
        // hash fails.
        std::string fresh;
        if (!measured_disc_digest(disc, fresh, &rt.last_error)) return give(rt.last_error, error);
        rt.measured_disc_path = disc;
        rt.disc_digest = fresh;
    }
    fs::path imports;
    if (!import_cache_folder(imports, &rt.last_error)) return give(rt.last_error, error);
    ModPrepareProgress progress;
    if (ModPrepareProgress* active = active_prepare_progress()) progress = *active;
    // The measuring flag is ours: every preparation of a plan runs the preparers' main functions.
    constexpr bool use_alternate = false;
    if (!rt.packages.prepare_resources(rt.game_id, disc, imports, &rt.last_error, use_alternate, progress))
        return give(rt.last_error, error);
    span.mark_ok();
    return true;
}

// "*" matches any game, and a package that lists no targets matches none.
bool aimed_at(const ModPackage& p, const std::string& game_id) {
    for (const ModTarget& t : p.targets)
        if (t.game_id == "*" || t.game_id == game_id) return true;
    return false;
}

// Whether the enabled mods resolve the same whatever the disc's bytes are.
bool offline_disc_independent(const RuntimeMods& rt) {
    const ModDiscIdentity& identity = mod_runtime_disc_identity();
    // An identity without this hook counts as not needing the digest.
    if (identity.requires_disc_digest && identity.requires_disc_digest()) return false;
    const ModPackageManager& m = rt.packages;
    for (const auto& [id, versions] : m.catalog) {
        const ModPackage* p = m.selected_package(id);
        if (!p || !aimed_at(*p, rt.game_id)) continue;
        // This comes before the feature test, so a target pinned to a disc digest forces the
        // measurement even when all of the package's features are off.
        for (const ModTarget& t : p->targets)
            if ((t.game_id == "*" || t.game_id == rt.game_id) && !t.disc_sha256.empty()) return false;
        // A feature that another one switched on counts like one the player chose.
        const auto on = [&](const std::string& feature) {
            return m.feature_enabled(id, feature) || m.feature_implicitly_enabled(id, feature);
        };
        bool any_on = false;
        for (const ModFeature& f : p->features) any_on = any_on || on(f.id);
        if (!any_on) continue;
        // These three belong to the package as a whole, so one enabled feature is enough to make
        // them count, whichever feature it is.
        if (p->resolver != "declarative" || !p->prepare.empty() || !p->derived_discs.empty()) return false;
        for (const ModResource& r : p->resources)
            if (on(r.feature) && m.feature_resource_active(id, r.feature, r.id)) return false;
        for (const ModOverlay& o : p->overlays)
            if (on(o.feature)) return false;
        // Patches to the main executable do not depend on the disc's bytes; a patch with another
        // target does, so it needs the digest.
        for (const ModPatch& patch : p->patches)
            if (on(patch.feature) && patch.target != ModPatchTarget::main_exe) return false;
    }
    return true;
}

// A run without any package or choice has nothing to save; a mods folder that cannot be
// written must not keep such a player from playing.
bool has_choices(const ModPackageManager& m) {
    return !m.catalog.empty() || !m.selections.empty() || !m.quick_mods.empty() || !m.sources.empty();
}

// Works on a copy of the shared wait, so the cancel check is added for this commit only. The check
// passes no error slot because it only answers whether to go on.
DecoderWait commit_wait() {
    DecoderWait wait = mod_runtime_decoder_wait();
    wait.keep_going = [] { return preparation_continues(-1.0f, "Building derived disc", nullptr); };
    return wait;
}

} // namespace

// The steps that can refuse come before the first change to the installed plan. Once the old plan
// is dropped below, no return reports failure, so a new check belongs above that point.
bool install_plan(RuntimeMods& rt, ModResolution resolution, bool persist, bool verify, std::string* error) {
    // Set before the checks, so the preview shows a refused resolution too. It has to be a copy
    // because the resolution is moved into the plan later.
    rt.preview = resolution;
    for (const ModResolution::ImplicitFeature& f : resolution.implicit_features)
        std::printf("vavadadiz: mod feature %s/%s activated implicitly (required by %s/%s)\n", f.package_id.c_str(),
                    f.feature_id.c_str(), f.required_by_package_id.c_str(), f.required_by_feature_id.c_str());
    // Hands the caller what the failing step wrote to last_error, so a check added here must write
    // its reason there before it returns false.
    const auto failed = [&] { return give(rt.last_error, error); };
    if (!resolution.ok) {
        rt.last_error.clear();
        // Errors are joined with newlines and no trailing one: "a" and "b" give "a\nb".
        for (size_t i = 0; i < resolution.errors.size(); ++i) rt.last_error += (i ? "\n" : "") + resolution.errors[i];
        return failed();
    }
    for (const ModResolution::Plugin& plugin : resolution.plugins) {
        if (plugin.plugin_id != "psx.hd-textures") continue;
        const ModPackage* p = rt.packages.selected_package(plugin.package_id);
        if (p && !texture_install_check(rt, *p, plugin.feature_id, &rt.last_error, true)) return failed();
    }
    if (verify && (!netplay_resources_verified(resolution.resources, &rt.last_error) ||
                   !mod_runtime_verify_session_plan_fp(&rt.last_error)))
        return failed();
    if (!verify_stock_overlays(rt, resolution)) return failed();
    fs::path derived;
    if (!prepare_derived_disc(rt, resolution, derived, commit_wait())) return failed();
    // The last point at which a cancel is honoured; saving and the switch to the new plan follow
    // without asking.
    if (!preparation_continues(1.0f, "Content ready", &rt.last_error)) return failed();
    // commit passes its local flag as persist, so a netplay commit does not write its selection
    // over the player's saved choices.
    if (persist && has_choices(rt.packages)) {
        HostLaunchTimingScope span(HOST_LAUNCH_SAVE_STATE);
        // The choices are in memory and this run uses them; a file that cannot be written (a
        // full disk) costs the next start its memory of them, not this start.
        std::string why;
        if (rt.packages.save_state(&why))
            span.mark_ok();
        else
            std::fprintf(stderr, "vavadadiz: mod choices not saved for the next start: %s\n", why.c_str());
    }

    // The order matters: the provider holds a pointer to a plugin of the old plan, and disc
    // extents may point into its resource bytes. Both go before the assignment below releases that
    // plan.
    disc_request_provider() = {};
    drop_applied_plan(rt);
    rt.plan = std::move(resolution);
    rt.plan_committed = true;
    reset_live_option_overrides();
    build_disc_index(rt);
    rt.effective_disc_path = derived;
    // These flags describe the previous plan's writes to the executable and say nothing about the
    // new one.
    rt.main_writes_done = rt.main_writes_rejected = false;
    rt.last_error.clear();
    return true;
}

namespace {

// Picks one of three ways to settle the disc digest, then prepares, resolves and installs. An
// offline selection that ignores the disc skips the hash, a local commit of the same disc reuses
// the last digest, and the rest measure afresh. A commit that is not local thus never relies on a
// remembered digest.
bool commit(const std::string& disc, std::string* error, bool local) {
    HostLaunchTimingScope span(HOST_LAUNCH_COMMIT);
    const ModDiscIdentity& identity = mod_runtime_disc_identity();
    // Runs before the record is touched and before the initialised test, so required content is
    // enforced even when no mods are in use.
    if (identity.required_content_matches && !identity.required_content_matches(disc, error)) return false;
    RuntimeMods& rt = runtime_mods();
    rt.netplay_view_committed = false;
    if (!rt.initialised) {
        span.mark_ok();
        return true;
    }
    if (!preparation_continues(-1.0f, "Checking selected content", error)) return false;

    bool prepared;
    bool verify = false;
    if (local && !psx_mod_netplay_is_active() && mod_runtime_session_plan_fp_text().empty() &&
        offline_disc_independent(rt)) {
        rt.measured_disc_path = disc;
        // Clearing the digest keeps one from an earlier disc out of the resolution, and makes the
        // next commit that needs a digest measure it.
        rt.disc_digest.clear();
        prepared = prepare_resources(rt, disc, error, false);
    } else if (local && !rt.disc_digest.empty() && fs::path(disc) == fs::path(rt.measured_disc_path)) {
        prepared = prepare_resources(rt, disc, error, true);
    } else {
        std::string fresh;
        // A failure is not final here: the digest stays empty, so prepare_resources measures a
        // non-empty path again, and a second failure ends the commit with its error text.
        if (!measured_disc_digest(disc, fresh, nullptr)) fresh.clear();
        rt.measured_disc_path = disc;
        rt.disc_digest = fresh;
        verify = !local;
        prepared = prepare_resources(rt, disc, error, true);
    }
    if (!prepared) return false;

    ModResolution resolution;
    {
        HostLaunchTimingScope resolve_span(HOST_LAUNCH_RESOLVE);
        // A failed resolution is passed on as it is; install_plan turns its errors into the
        // message.
        resolution = rt.packages.resolve(rt.game_id, rt.executable_digest, rt.disc_digest, false);
        if (resolution.ok) resolve_span.mark_ok();
    }
    if (!install_plan(rt, std::move(resolution), local, verify, error)) return false;
    span.mark_ok();
    return true;
}

} // namespace

DecoderWait& mod_runtime_decoder_wait() {
    static DecoderWait wait = default_decoder_wait();
    return wait;
}

bool mod_runtime_commit(const std::string& disc_path, std::string& error, bool local) {
    error.clear();
    return commit(disc_path, &error, local);
}

bool mod_runtime_prepare_for_launcher(const std::string& disc_path, std::string* error,
                                      const ModPrepareProgress& progress) {
    // The active pointer will refer to a local of this function, so the destructor puts the
    // previous one back on every way out, exceptions included.
    struct Restore {
        ModPrepareProgress* previous = active_prepare_progress();
        ~Restore() { active_prepare_progress() = previous; }
    } restore;
    // The active slot holds a pointer to non-const, so the const parameter is copied.
    ModPrepareProgress own = progress;
    active_prepare_progress() = &own;
    return commit(disc_path, error, true);
}

bool mod_runtime_prepare_resources(const std::string& disc_path, std::string* error) {
    return prepare_resources(runtime_mods(), disc_path, error, true);
}

bool mod_runtime_try_prepare_cached(const std::string&) { return false; }

} // namespace VAVAdadizV4
