// The title's netplay profile plan (its own plugins with at most one shared settings or
// loading feature) and the own-view plans that keep only what never reaches the game.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "machine/core/checksums.h"
#include "modrt/disc/disc_identity.h"
#include "modrt/plan/live_options.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plan/netplay_commits.h"
#include "modrt/plan/runtime_mods.h"
#include "mods/seams/resolve_registries.h"
#include "netplay/netplay_profile.h"

namespace VAVAdadizV4 {

namespace {

bool fail(const std::string& text, std::string* error) {
    runtime_mods().last_error = text;
    if (error) *error = text;
    return false;
}

// Profile texts may be null; they then read as empty.
std::string text(const char* s) { return s ? s : ""; }
std::string field(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// A present offer with zero packages does not count, so the player's own settings apply. A
// negative count does count and is refused by the exact tests for one package.
bool offer_counts(const NetplayModOffer* offer) { return offer && offer->present && offer->package_count != 0; }

// Hashes plain lines, for example the tag line, "pkg", "1.0", "feat" and "speed=2", each ended by
// a newline, into 64 hex characters. Both machines must build the same bytes, so changing the tag,
// the order or the separators breaks the match between them.
std::string settings_fingerprint(const std::string& package, const ModSelection& selection,
                                 const std::string& feature) {
    std::string bytes = "psx-trusted-settings-v1\n" + package + "\n" + selection.version + "\n" + feature + "\n";
    const auto it = selection.features.find(feature);
    if (it != selection.features.end())
        for (const auto& [id, value] : it->second.values) bytes += id + "=" + value + "\n"; // a map: byte order
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    return psx::sha256_hex(digest);
}

// A plugin with none of these marks may reach the shared game, which keeps its feature out of the
// own-view plan.
bool any_flag(const ModResolution::Plugin& p) {
    return p.netplay_local_view || p.netplay_input || p.netplay_host_output || p.netplay_host_only;
}

} // namespace

// Fills plan.selections and the fingerprint and leaves the player's packages alone. With a counted
// offer, the values are the defaults overlaid with the host's options; without one, they are the
// player's current values.
bool prepare_profile_settings(const DOZIzeNetplayProfile& profile, const NetplayModOffer* offer, ModResolution& plan,
                              std::string& fingerprint, std::string* error) {
    RuntimeMods& rt = runtime_mods();
    if (!rt.initialised) return fail("Title netplay settings catalog is not initialized", error);
    fingerprint.clear();
    // A profile without a settings package succeeds with an empty fingerprint and an untouched
    // plan.
    if (!profile.settings_package_id) return true;
    const std::string package = profile.settings_package_id;
    const std::string feature = text(profile.settings_feature_id);
    const ModPackage* p = rt.packages.selected_package(package);
    if (!p || !rt.packages.selected_feature(package, feature))
        return fail("Title netplay settings feature is not installed", error);
    const bool with_offer = offer_counts(offer);
    // Options are set on this copy, so a failure halfway needs no undo.
    ModPackageManager copy = rt.packages;
    std::string message;
    if (!copy.set_feature_enabled(package, feature, true, &message)) return fail(message, error);
    std::string list;
    if (with_offer) {
        const NetplayModOffer::Package& record = offer->offered_packages[0];
        if (offer->package_count != 1 || field(record.id, sizeof record.id) != package ||
            field(record.version, sizeof record.version) != p->version)
            return fail("Title netplay profile accepts only its declared settings package", error);
        list = field(record.features, sizeof record.features);
        std::string id, options;
        // The whole list is split as one token, so a second feature would show up as a comma,
        // which the next test refuses.
        feat_token_split(list, id, options);
        if (id != feature || list.find(',') != std::string::npos)
            return fail("Title netplay profile accepts only its declared settings feature", error);
    }
    for (const ModOption& o : p->options) {
        if (o.feature != feature) continue;
        // Under an offer the player's own value is not used: an option the host's text leaves out
        // must get the same value on both machines.
        const std::string value =
            with_offer ? o.default_value : rt.packages.feature_option_value(package, feature, o.id);
        message.clear();
        if (!copy.set_feature_option(package, feature, o.id, value, &message)) return fail(message, error);
    }
    // Runs after the defaults are in place, so that the host's values win.
    if (with_offer && !feat_csv_apply_options(copy, package, feature, list.c_str(), &message))
        return fail(message, error);
    // Built from nothing, with values read back from the copy, so the fingerprint covers this one
    // feature and the values the manager holds for it.
    ModSelection selection;
    selection.version = p->version;
    ModFeatureSelection& fs = selection.features[feature];
    fs.enabled = fs.enabled_explicit = true;
    for (const ModOption& o : p->options)
        if (o.feature == feature) fs.values[o.id] = copy.feature_option_value(package, feature, o.id);
    plan.selections[package] = selection;
    fingerprint = settings_fingerprint(package, selection, feature);
    return true;
}

// Runs the same steps as the commit on a scratch plan, so the result can be compared with the one
// the commit computes. It needs an offer with exactly one package.
bool mod_runtime_netplay_settings_fingerprint(const NetplayModOffer* offer, std::string& fingerprint,
                                              std::string* error) {
    fingerprint.clear();
    const DOZIzeNetplayProfile* profile = psx_mod_netplay_profile();
    if (!profile || !profile->settings_package_id || !offer || !offer->present || offer->package_count != 1)
        return fail("Title netplay settings offer is missing", error);
    ModResolution scratch;
    return prepare_profile_settings(*profile, offer, scratch, fingerprint, error);
}

// Reads the given manager while changing a copy. Packages other than the loading package go off,
// and so do features that psx_mod_netplay_loading_feature turns down. The results of the switches
// are not tested here; mod_runtime_commit_netplay examines the resolved plan instead.
ModPackageManager title_loading_selection(const ModPackageManager& packages) {
    ModPackageManager copy = packages;
    const DOZIzeNetplayProfile* profile = psx_mod_netplay_profile();
    const std::string loading = profile ? text(profile->loading_package_id) : std::string();
    for (const auto& [id, versions] : packages.catalog) {
        const ModPackage* p = packages.selected_package(id);
        if (!p) continue;
        if (id != loading) copy.set_enabled(id, false);
        for (const ModFeature& f : p->features)
            if (!psx_mod_netplay_loading_feature(id.c_str(), f.id.c_str())) copy.set_feature_enabled(id, f.id, false);
    }
    return copy;
}

// Clears to vanilla first and assigns the runtime's plan only after the checks have passed, so an
// early return leaves no profile plan behind. Between the two it builds a loading plan or a
// settings plan, compares its fingerprint with the host's, and adds the simulation plugin and, if
// wanted, the renderer.
bool mod_runtime_commit_netplay(const std::string& disc_path, std::string& error) {
    error.clear();
    mod_runtime_clear_for_netplay(&error);
    const DOZIzeNetplayProfile* profile = psx_mod_netplay_profile();
    if (!profile) return true;
    RuntimeMods& rt = runtime_mods();
    const std::string simulation = text(profile->plugin_id);
    if (!rt.initialised || !mod_plugin_registered(simulation))
        return fail("Title netplay simulation plugin is not registered", &error);

    ModResolution plan;
    std::string settings_fp;
    const NetplayModOffer* offer = mod_runtime_netplay_offer();
    const bool offered = offer && offer->present;
    // A placeholder on an empty path. It is replaced when the profile has a loading plugin, and
    // only then does it move into the runtime below.
    ModPackageManager manager{std::filesystem::path()};
    bool loading_on = false;
    std::string message;
    if (profile->loading_plugin_id) {
        const std::string package = text(profile->loading_package_id);
        const std::string feature = text(profile->loading_feature_id);
        manager = title_loading_selection(rt.packages);
        // An offer decides the loading feature for the player: one package switches it on, none
        // switches it off. Without an offer the player's own choice stands.
        if (offered) {
            const char* unsupported = "Unsupported mod in the title netplay loading plan";
            if (offer->package_count > 1) return fail(unsupported, &error);
            if (offer->package_count == 1) {
                const NetplayModOffer::Package& r = offer->offered_packages[0];
                // The whole feature text must equal the feature's id, so added options or a second
                // feature are refused as well.
                if (field(r.id, sizeof r.id) != package || field(r.features, sizeof r.features) != feature)
                    return fail(unsupported, &error);
                if (!manager.select_version(package, field(r.version, sizeof r.version), &message))
                    return fail(message, &error);
            }
            if (offer->package_count <= 1 &&
                !manager.set_feature_enabled(package, feature, offer->package_count == 1, &message))
                return fail(message, &error);
        }
        loading_on = manager.feature_enabled(package, feature);
        rt.measured_disc_path = disc_path;
        // Emptied before measuring, so that an earlier disc's digest does not stay beside the new
        // path if measuring fails.
        rt.disc_digest.clear();
        if (!measured_disc_digest(disc_path, rt.disc_digest, &message)) return fail(message, &error);
        plan = manager.resolve(rt.game_id, rt.executable_digest, rt.disc_digest, false);
        const std::string loading_plugin = profile->loading_plugin_id;
        // The loading choice may bring in its one plugin and nothing else: no writes, overlays,
        // derived discs or resources. The size test stands before plugins[0], so the index is used
        // only when there is exactly one entry.
        const bool clean =
            plan.ok && plan.writes.empty() && plan.overlays.empty() && plan.derived_discs.empty() &&
            plan.resources.empty() && plan.plugins.size() == (loading_on ? 1u : 0u) &&
            (!loading_on || (plan.plugins[0].plugin_id == loading_plugin && mod_plugin_registered(loading_plugin)));
        if (!clean) return fail("Title loading option must resolve to its native plugin", &error);
        // Compared only when the host offers the package. With zero packages the feature is off
        // and the plan has just been shown to be empty.
        if (offered && offer->package_count == 1 &&
            plan.fingerprint != field(offer->plan_fingerprint, sizeof offer->plan_fingerprint))
            return fail("Title loading option differs from the host's verified plan", &error);
        settings_fp = plan.fingerprint;
    } else if (!prepare_profile_settings(*profile, offer, plan, settings_fp, &error)) {
        return false;
    }
    if (profile->settings_package_id && offer_counts(offer) &&
        settings_fp != field(offer->plan_fingerprint, sizeof offer->plan_fingerprint))
        return fail("Title netplay settings fingerprint does not match the host offer", &error);
    // The option is read from the plan, not from the player's selection, so under an offer the
    // host's value decides. The pointer tests come first because the names may be null.
    const bool wide_settings =
        profile->renderer_option_id && profile->settings_package_id &&
        rt.packages.feature_option_value(plan, profile->settings_package_id, text(profile->settings_feature_id),
                                         profile->renderer_option_id) == text(profile->renderer_option_value);
    bool renderer = false;
    // Either a non-zero aspect or the matching option asks for the renderer. A profile that names
    // no renderer plugin goes on without one.
    if ((psx_mod_netplay_aspect() != 0 || wide_settings) && profile->renderer_plugin_id) {
        if (!mod_plugin_registered(profile->renderer_plugin_id))
            return fail("Title netplay renderer plugin is not registered", &error);
        renderer = true;
    }
    // With neither settings nor loading, the profile has nothing to check an offered package
    // against, so it refuses the offer instead of ignoring it.
    if (!profile->settings_package_id && !profile->loading_plugin_id && offer_counts(offer))
        return fail("Title netplay profile does not accept package mod plans", &error);
    // Has to come after the clear at the top, which sets this identity to an empty text.
    if (!psx_mod_netplay_set_options_identity(settings_fp.c_str()))
        return fail("Title netplay settings identity is invalid", &error);
    if (profile->loading_plugin_id) psx_mod_netplay_set_loading(loading_on ? 1 : 0);
    plan.ok = true;
    plan.fingerprint = text(profile->version);
    // Without settings, the profile's version alone is the plan's fingerprint. Otherwise it is the
    // content identity, whose buffer has room for 64 characters and the NUL.
    if (!settings_fp.empty()) {
        char identity[65] = {};
        if (!psx_mod_netplay_content_identity("", identity)) return fail("", &error);
        plan.fingerprint = identity;
    }
    // Added after the loading plugin, if there is one, and before the renderer. Its package and
    // feature stay empty when the profile has no settings package.
    ModResolution::Plugin sim;
    sim.plugin_id = simulation;
    sim.package_id = text(profile->settings_package_id);
    sim.feature_id = text(profile->settings_feature_id);
    plan.plugins.push_back(sim);
    if (renderer) {
        ModResolution::Plugin r;
        r.plugin_id = profile->renderer_plugin_id;
        plan.plugins.push_back(r);
    }
    rt.measured_disc_path = disc_path;
    rt.plan = std::move(plan);
    rt.plan_committed = true;
    // Overrides made for an earlier plan must not carry over into this one.
    reset_live_option_overrides();
    if (!profile->loading_plugin_id) {
        mod_runtime_set_session_plan_fp("");
    } else {
        // The player's packages are saved before the manager replaces them, and only if no earlier
        // copy waits. The runtime takes over the manager that resolved the plan, because a
        // committed plan points into its catalog.
        if (!netplay_saved_packages()) netplay_saved_packages() = rt.packages;
        rt.packages = std::move(manager);
        mod_runtime_set_session_plan_fp(settings_fp);
        std::printf("vavadadiz: title netplay loading = %s\n", loading_on ? "resident assets" : "original disc loader");
    }
    // Set last, once the plan and the packages are in place. mod_runtime_end_netplay reads this
    // flag to know that a profile plan needs clearing.
    psx_mod_netplay_set_active(1);
    std::printf("vavadadiz: title netplay profile %s (%s)\n", text(profile->version).c_str(), simulation.c_str());
    std::fflush(stdout);
    return true;
}

std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan) {
    std::map<std::string, bool> marks;
    for (const ModResolution::Plugin& p : plan.plugins) {
        const std::string key = p.package_id + "/" + p.feature_id;
        const auto it = marks.find(key);
        // Once false, a key stays false: plugins with marks yes, no, yes give true, false, false.
        marks[key] = any_flag(p) && (it == marks.end() || it->second);
    }
    // These run after the plugins, so that they overwrite a true mark.
    for (const ModResolution::Write& w : plan.writes) marks[w.package_id + "/" + w.feature_id] = false;
    for (const ModResolution::Overlay& o : plan.overlays) marks[o.package_id + "/" + o.feature_id] = false;
    for (const ModResolution::DerivedDisc& d : plan.derived_discs) marks[d.package_id + "/*"] = false;
    std::vector<std::string> keys;
    for (const auto& [key, yes] : marks) {
        if (!yes) continue;
        const std::string package = key.substr(0, key.find('/'));
        if (!marks.count(package + "/*")) keys.push_back(key);
    }
    return keys;
}

// Resolves twice: first with the player's full selection, to learn which features touch only the
// view, then with the others switched off. With host_only, just the features that
// mod_runtime_feature_host_only accepts remain. If nothing is left, the session stays vanilla,
// without an error.
void commit_netplay_own_features(const std::string& disc_path, std::string* error, bool host_only) {
    std::string scratch;
    mod_runtime_clear_for_netplay(&scratch);
    RuntimeMods& rt = runtime_mods();
    if (!rt.initialised) return;
    // Measures the disc again only for a new path or an empty digest. A failed measurement leaves
    // the digest empty, so the next call tries again.
    if (disc_path != rt.measured_disc_path || rt.disc_digest.empty()) {
        std::string digest;
        if (!measured_disc_digest(disc_path, digest, nullptr)) digest.clear();
        rt.measured_disc_path = disc_path;
        rt.disc_digest = digest;
    }
    const ModResolution first = rt.packages.resolve(rt.game_id, rt.executable_digest, rt.disc_digest, false);
    if (!first.ok) return;
    std::vector<std::string> keep;
    for (const std::string& key : mod_runtime_netplay_view_features(first)) {
        const size_t slash = key.find('/');
        if (!host_only || mod_runtime_feature_host_only(key.substr(0, slash), key.substr(slash + 1)))
            keep.push_back(key);
    }
    if (keep.empty()) return;
    const std::set<std::string> kept(keep.begin(), keep.end());
    // A copy to edit; the player's own selections must survive the match unchanged.
    std::map<std::string, ModSelection> own = rt.packages.selections;
    for (const auto& [id, versions] : rt.packages.catalog) {
        const ModPackage* p = rt.packages.selected_package(id);
        if (!p) continue;
        for (const ModFeature& f : p->features) {
            if (f.legacy) {
                // A whole-package switch left on would bring its game bytes into the plan.
                if (!kept.count(id + "/" + f.id)) own[id].enabled = false;
                continue;
            }
            ModFeatureSelection& fs = own[id].features[f.id];
            if (!kept.count(id + "/" + f.id)) {
                fs.enabled = false;
                // Marked explicit so that the off state is recorded as a choice.
                fs.enabled_explicit = true;
            }
        }
    }
    // resolve reads the manager's own selections, so the edited copy is swapped in for that one
    // call and swapped out again. A return between the two swaps would leave the player with the
    // reduced selection.
    std::swap(rt.packages.selections, own);
    ModResolution second = rt.packages.resolve(rt.game_id, rt.executable_digest, rt.disc_digest, false);
    std::swap(rt.packages.selections, own);
    std::string message;
    // The view flag is set only after the plan is installed, as the two query functions below rely
    // on it.
    if (install_plan(rt, std::move(second), false, false, &message)) {
        rt.netplay_view_committed = true;
        for (const std::string& key : keep)
            std::printf("vavadadiz: netplay keeps %s for this player's own view only\n", key.c_str());
        std::fflush(stdout);
        if (error) error->clear();
        return;
    }
    std::fprintf(stderr, "vavadadiz: netplay own-view mods unavailable (%s)\n", message.c_str());
    // Clears again in case the install got partway. The reason goes to stderr only: the clear
    // succeeds and empties error, so the caller sees a vanilla session and not a failure.
    mod_runtime_clear_for_netplay(error);
}

// Without a title profile this reports success even when no view feature could be kept.
bool mod_runtime_commit_netplay_view(const std::string& disc_path, std::string& error) {
    error.clear();
    if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc_path, error);
    commit_netplay_own_features(disc_path, &error, false);
    return true;
}

// True only in an own-view session, since the clear drops the view flag; the title profile commit
// starts with that clear and does not set the flag again.
bool mod_runtime_netplay_input_active() {
    const RuntimeMods& rt = runtime_mods();
    if (!rt.netplay_view_committed || !rt.plan.ok) return false;
    for (const ModResolution::Plugin& p : rt.plan.plugins)
        if (p.netplay_input) return true;
    return false;
}

} // namespace VAVAdadizV4

// An installed own-view plan without plugins counts as not active.
extern "C" int mod_runtime_netplay_view_active(void) {
    const VAVAdadizV4::RuntimeMods& rt = VAVAdadizV4::runtime_mods();
    return rt.netplay_view_committed && rt.plan.ok && !rt.plan.plugins.empty() ? 1 : 0;
}
