// Netplay plan commits: before a match every player runs the same plan or none. A failed
// commit puts the player's selection back; a failed profile commit leaves a vanilla match.
#include "modrt/plan/netplay_commits.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "modrt/disc/disc_identity.h"
#include "modrt/hooks/func_override.h"
#include "modrt/plan/live_options.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plugins/plugin_activation.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/plan/runtime_mods.h"
#include "netplay/lobby_client.h"
#include "mods/seams/resolve_registries.h"
#include "netplay/netplay_profile.h"

namespace VAVAdadizV4 {

namespace {

// The offer is a static object refilled on each call, so the returned pointer stays valid but its
// contents change with the next call. A valid match gives present 1 and package_count 0, which
// mod_runtime_commit_for_netplay handles as a match without package mods.
const NetplayModOffer* lobby_offer() {
    // The lobby client's record tells only whether a match was offered, never a mod plan.
    static NetplayModOffer offer;
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    offer = NetplayModOffer{};
    offer.present = caps && caps->valid ? 1u : 0u;
    return &offer;
}

// Not null at any time: the setter swaps null for lobby_offer, which is why
// mod_runtime_netplay_offer can call it without a test.
NetplayModOfferSource s_offer_source = lobby_offer;

// Stores the text as the runtime's last error too, so it can still be read when the caller passed
// no error string. The constant false lets callers write "return fail(...)".
bool fail(const std::string& text, std::string* error) {
    runtime_mods().last_error = text;
    if (error) *error = text;
    return false;
}

bool succeed(std::string* error) {
    if (error) error->clear();
    return true;
}

// A package whose single feature is marked legacy is switched as a whole with set_enabled; other
// packages are switched feature by feature.
bool is_toggle_only(const ModPackage& p) { return p.features.size() == 1 && p.features[0].legacy; }

bool package_has_enabled_feature(const ModPackageManager& m, const ModPackage& p) {
    for (const ModFeature& f : p.features)
        if (m.feature_enabled(p.id, f.id)) return true;
    return false;
}

// The manager's message, or a fallback when it gave none.
std::string message_or(const std::string& message, const std::string& fallback) {
    return message.empty() ? fallback : message;
}

// Only the selections change in a netplay commit; restoring them leaves the catalog (which
// the committed plan points into) untouched.
void restore_selection(RuntimeMods& rt, const ModPackageManager& copy, const std::string& fp) {
    rt.packages.selections = copy.selections;
    // The fingerprint goes back together with the selection, because it describes the plan that
    // selection belonged to.
    mod_runtime_set_session_plan_fp(fp);
}

// Keeps just the first copy. A second commit before mod_runtime_end_netplay would otherwise save
// the first match's selection as if it were the player's own.
void keep_backup(const ModPackageManager& copy) {
    if (!netplay_saved_packages()) netplay_saved_packages() = copy;
}

} // namespace

void mod_runtime_set_netplay_offer_source(NetplayModOfferSource source) {
    s_offer_source = source ? source : lobby_offer;
}

const NetplayModOffer* mod_runtime_netplay_offer() { return s_offer_source(); }

// Shared with the title profile commit. An empty optional means a match has replaced nothing, so
// mod_runtime_end_netplay has nothing to put back.
std::optional<ModPackageManager>& netplay_saved_packages() {
    static std::optional<ModPackageManager> saved;
    return saved;
}

// The plugin sessions and netplay flags are reset even before the runtime is initialised; the rest
// needs a runtime to work on. plan_committed ends up true although the plan was dropped: a vanilla
// session counts as a finished commit, not as one still to come.
bool mod_runtime_clear_for_netplay(std::string* error) {
    mod_reset_plugin_sessions();
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_loading(0);
    psx_mod_netplay_set_options_identity("");
    RuntimeMods& rt = runtime_mods();
    if (!rt.initialised) return succeed(error);
    disc_request_provider() = {};
    drop_plan_and_preview(rt);
    rt.plan_committed = true;
    rt.effective_disc_path.clear();
    rt.main_writes_done = rt.main_writes_rejected = false;
    rt.disc_patches_enabled = rt.disc_plan_rejected = rt.netplay_view_committed = false;
    rt.last_error.clear();
    func_override_reset_package_armed();
    for (FunctionOverridePlugin& p : recorded_function_overrides()) p.armed = false;
    std::printf("vavadadiz: mods cleared for netplay (vanilla session)\n");
    std::fflush(stdout);
    return succeed(error);
}

// Stops at the first resource that has no loaded bytes or whose hash text is not 64 characters,
// the length of a SHA-256 in hex. An empty list passes.
bool netplay_resources_verified(const std::vector<ModResolution::Resource>& resources, std::string* error) {
    for (const ModResolution::Resource& r : resources)
        if (!r.data || r.data->empty() || r.sha256.size() != 64)
            return fail(r.package_id + "/" + r.feature_id +
                            ": netplay requires a verified size and SHA-256 for resource " + r.resource_id,
                        error);
    return true;
}

// Without a host fingerprint there is nothing to compare, so the test passes. If this machine
// cannot produce its own, the test fails, and the message then leaves out the two 16-character
// prefixes.
bool mod_runtime_verify_session_plan_fp(std::string* error) {
    const std::string host = mod_runtime_session_plan_fp_text();
    if (host.empty()) return true;
    const std::string here = mod_runtime_plan_fingerprint_portable(runtime_mods().measured_disc_path);
    if (!here.empty() && here == host) return true;
    std::string message = "this machine resolves the session's mods differently from the host";
    if (!here.empty()) message += " (host " + host.substr(0, 16) + ", here " + here.substr(0, 16) + ")";
    return fail(message, error);
}

// A title with its own netplay profile is handed over before anything else is touched. Otherwise
// the player's current selection is committed, and its portable fingerprint becomes the one for
// the session.
bool mod_runtime_commit_for_direct_netplay(const std::string& disc_path, std::string& error) {
    error.clear();
    if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc_path, error);
    RuntimeMods& rt = runtime_mods();
    if (!rt.initialised) {
        mod_runtime_set_session_plan_fp("");
        return true;
    }
    const ModPackageManager restore = rt.packages;
    const std::string fp = mod_runtime_session_plan_fp_text();
    // The old value is held in fp for the way back. While the text is empty,
    // mod_runtime_verify_session_plan_fp accepts any plan, which suits a commit that has no host
    // plan to match.
    mod_runtime_set_session_plan_fp("");
    if (!mod_runtime_commit(disc_path, error, false)) {
        restore_selection(rt, restore, fp);
        return false;
    }
    const std::string portable = mod_runtime_plan_fingerprint_portable(rt.measured_disc_path);
    if (portable.size() == 64) {
        mod_runtime_set_session_plan_fp(portable);
        keep_backup(restore);
        return true;
    }
    restore_selection(rt, restore, fp);
    return fail("LAN mods did not produce a verified content fingerprint.", &error);
}

// Picks one of four ways, in this order: the title's profile, the direct commit when there is no
// offer, a session with only host-only features when the offer lists no packages, and last the
// host's offered packages and options.
bool mod_runtime_commit_for_netplay(const std::string& disc_path, std::string& error) {
    error.clear();
    if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc_path, error);
    const NetplayModOffer* offer = mod_runtime_netplay_offer();
    if (!offer || !offer->present) return mod_runtime_commit_for_direct_netplay(disc_path, error);
    if (offer->package_count <= 0) {
        mod_runtime_set_session_plan_fp("");
        std::string ignored;
        // The player's own features are optional here, so the message is dropped and the commit
        // succeeds either way.
        commit_netplay_own_features(disc_path, &ignored, true);
        return true;
    }
    // The length is bounded by the array, so a text that fills all 96 bytes without a NUL is not
    // read past its end.
    const std::string host_fp(offer->plan_fingerprint,
                              strnlen(offer->plan_fingerprint, sizeof offer->plan_fingerprint));
    if (host_fp.empty()) return fail("Netplay mod plan is missing its fingerprint.", &error);

    RuntimeMods& rt = runtime_mods();
    const ModPackageManager restore = rt.packages;
    const std::string previous_fp = mod_runtime_session_plan_fp_text();
    // Set before the commit, so that the host's value is in place for
    // mod_runtime_verify_session_plan_fp to compare with. From here on, errors must leave through
    // the failure lambda, which puts back both selection and fingerprint.
    mod_runtime_set_session_plan_fp(host_fp);
    const auto failure = [&](const std::string& message) {
        restore_selection(rt, restore, previous_fp);
        return fail(message, &error);
    };
    // offered_packages has 12 entries, so a count of 20 is read as 12.
    const int count = offer->package_count > 12 ? 12 : offer->package_count;
    const auto field = [](const char* s, size_t n) { return std::string(s, strnlen(s, n)); };
    struct Offered {
        std::string id, version, features;
    };
    std::vector<Offered> offered;
    for (int i = 0; i < count; ++i) {
        const NetplayModOffer::Package& p = offer->offered_packages[i];
        offered.push_back(
            {field(p.id, sizeof p.id), field(p.version, sizeof p.version), field(p.features, sizeof p.features)});
    }

    if (rt.initialised) {
        ModPackageManager& m = rt.packages;
        // Versions come first, since selected_package and the feature lists used below depend on
        // the selected version.
        for (const Offered& o : offered) {
            if (o.id.empty() || o.version.empty()) continue;
            std::string message;
            if (!m.select_version(o.id, o.version, &message))
                return failure(message_or(message, o.id + " " + o.version + " is not installed"));
        }
        // Switching one package may change the state of another that this pass has already
        // visited, so passes repeat until one changes nothing, with eight as the limit.
        for (int pass = 0; pass < 8; ++pass) {
            bool changed = false;
            for (const auto& [id, versions] : m.catalog) {
                const ModPackage* p = m.selected_package(id);
                if (!p) continue;
                const Offered* record = nullptr;
                for (const Offered& o : offered)
                    if (o.id == id) {
                        record = &o;
                        break;
                    }
                if (is_toggle_only(*p)) {
                    const bool on = record != nullptr;
                    if (on == package_has_enabled_feature(m, *p)) continue;
                    std::string message;
                    // A refused switch-on ends the commit. A refused switch-off still counts as a
                    // change, so the next pass tries it again.
                    if (!m.set_enabled(id, on, &message) && on) return failure(message);
                    changed = true;
                    continue;
                }
                for (const ModFeature& f : p->features) {
                    if (f.host_only) continue;
                    const bool want = record && feat_csv_wants(record->features.c_str(), f.id);
                    const bool now = m.feature_enabled(id, f.id);
                    // Skips what is already right. For a package missing from the offer, an
                    // enabled feature goes on with want false and is switched off, while a
                    // disabled one is skipped.
                    if ((!record && !now) || (record && want == now)) continue;
                    std::string message;
                    if (m.set_feature_enabled(id, f.id, want, &message))
                        changed = true;
                    else if (want)
                        return failure(message);
                }
            }
            if (!changed) break;
        }
        // The passes above skip features already in the right state and ignore options. This walk
        // sets each offered package outright, checks the feature names and applies the host's
        // options.
        for (const Offered& o : offered) {
            if (o.id.empty()) continue;
            const ModPackage* p = m.selected_package(o.id);
            if (!p) return failure(o.id + " is not installed");
            std::string message;
            if (is_toggle_only(*p)) {
                if (!m.set_enabled(o.id, true, &message)) return failure(message);
                continue;
            }
            bool unknown = false;
            std::string name;
            size_t start = 0;
            // Takes the list token by token. For "a,b" the first token runs from 0 to the comma at
            // 1; the second starts at 2 and ends at the size, 3; start then becomes 4 and the loop
            // ends. It also ends at the first unknown feature, leaving its name for the message.
            while (!unknown && start < o.features.size()) {
                size_t comma = o.features.find(',', start);
                if (comma == std::string::npos) comma = o.features.size();
                std::string options;
                feat_token_split(o.features.substr(start, comma - start), name, options);
                unknown = m.selected_feature(o.id, name) == nullptr;
                start = comma + 1;
            }
            if (unknown) return failure(o.id + ": unknown netplay feature " + name);
            for (const ModFeature& f : p->features) {
                if (f.host_only) continue;
                const bool want = feat_csv_wants(o.features.c_str(), f.id);
                message.clear();
                const bool ok = m.set_feature_enabled(o.id, f.id, want, &message);
                // A refusal to switch off an unwanted feature is passed over; only wanted features
                // can fail the commit.
                if (!want) continue;
                if (!ok) return failure(message);
                if (!feat_csv_apply_options(m, o.id, f.id, o.features.c_str(), &message)) return failure(message);
            }
        }
    }
    std::string message;
    if (!mod_runtime_commit(disc_path, message, false)) return failure(message);
    // Saved only after success, since a failed commit has already put the selection back itself.
    keep_backup(restore);
    return true;
}

} // namespace VAVAdadizV4

// An active title profile is cleared even when no backup exists, because a profile without a
// loading plugin leaves the packages as they were. With a backup, the plan is cleared before the
// packages are replaced, as it points into their catalog.
extern "C" void mod_runtime_end_netplay(void) {
    using namespace VAVAdadizV4;
    if (psx_mod_netplay_is_active()) mod_runtime_clear_for_netplay(nullptr);
    std::optional<ModPackageManager>& saved = netplay_saved_packages();
    if (!saved) return;
    mod_runtime_clear_for_netplay(nullptr);
    RuntimeMods& rt = runtime_mods();
    rt.packages = std::move(*saved);
    // A moved-from optional still holds a value. Without the reset, keep_backup would skip the
    // next match's copy and its end would restore the emptied manager.
    saved.reset();
    mod_runtime_set_session_plan_fp("");
    // Must follow both the clear, which drops the preview, and the restore, so that the preview
    // shows the player's own selection.
    rt.preview = rt.packages.resolve(rt.game_id, rt.executable_digest, rt.disc_digest, true);
}
