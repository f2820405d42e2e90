// Which save states the running game may load: the plan's own scope when a package keeps
// its states apart, and a digest of the live immediate choices when they change the code.
#include <cstdio>
#include <string>

#include "machine/core/checksums.h"
#include "machine/cpu/sites/site_hooks.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plan/runtime_mods.h"
#include "netplay/netplay_profile.h"

namespace VAVAdadizV4 {
namespace {

// Upper-case digits are refused, so one digest has exactly one accepted spelling.
bool lower_hex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A plan without resources passes. Only the length of each hash is checked, not its characters.
bool resources_prepared(const ModResolution& plan) {
    for (const ModResolution::Resource& r : plan.resources)
        if (!r.data || r.sha256.size() != 64) return false;
    return true;
}

void fail(RuntimeMods& rt, const std::string& text, std::string& error) {
    rt.last_error = text;
    error = text;
}

} // namespace

bool mod_runtime_plan_verified(const ModResolution& plan) {
    return plan.ok && lower_hex64(plan.fingerprint) && resources_prepared(plan);
}

// An empty result means no fingerprint, and error is written only by a failed disc hash, so test
// the result and not the text. With a loading plugin the disc is hashed again and the record's
// digest replaced; otherwise disc_path is unused and the recorded digest serves.
std::string mod_runtime_plan_fingerprint_portable(const std::string& disc_path, std::string* error) {
    RuntimeMods& rt = runtime_mods();
    if (!rt.initialised) return {};
    const DOZIzeNetplayProfile* profile = psx_mod_netplay_profile();
    ModPackageManager copy{std::filesystem::path()};
    if (profile && profile->loading_plugin_id) {
        rt.measured_disc_path = disc_path;
        rt.disc_digest.clear();
        if (!measured_disc_digest(disc_path, rt.disc_digest, error)) return {};
        // Resolving a copy leaves the player's selection unchanged.
        copy = title_loading_selection(rt.packages);
    } else {
        copy = rt.packages;
    }
    const ModResolution r = copy.resolve(rt.game_id, rt.executable_digest, rt.disc_digest, false);
    if (!r.ok || !resources_prepared(r)) return {};
    return r.fingerprint;
}

// Success with an empty scope means that the states are not kept apart.
bool mod_runtime_savestate_scope(std::string& scope, std::string& error) {
    scope.clear();
    error.clear();
    RuntimeMods& rt = runtime_mods();
    if (!rt.initialised) {
        // Without a mods root there is no catalog that could restrict states, so this is not an
        // error.
        if (rt.packages.root.empty()) return true;
        fail(rt, "Save-state mod catalog is unavailable", error);
        return false;
    }
    if (!rt.plan_committed) {
        fail(rt, "Save-state content plan has not been committed", error);
        return false;
    }
    for (const ModPackage* p : rt.plan.packages) {
        if (!p || p->save_compatibility != "isolated") continue;
        if (!mod_runtime_plan_verified(rt.plan)) {
            fail(rt, "Isolated save states require a verified content plan", error);
            return false;
        }
        // The fingerprint covers the whole plan, so the first isolated package settles the scope.
        scope = rt.plan.fingerprint;
        break;
    }
    if (g_psx_mod_immediate_live) {
        // The text starts with the scope found above, so the digest depends on both. The commas
        // keep choices distinct: 1 and 12 give "1,12,", while 11 and 2 give "11,2,".
        std::string text = "vavadadiz/fixed-immediates/v1\n" + scope + "\n";
        for (uint32_t slot = 0; slot < 64; ++slot) text += std::to_string(psx_mod_immediate_select(slot)) + ",";
        uint8_t digest[32];
        PsxSha256Ctx ctx;
        psx_sha256_init(&ctx);
        psx_sha256_update(&ctx, text.data(), text.size());
        psx_sha256_final(&ctx, digest);
        scope = psx::sha256_hex(digest);
    }
    return true;
}

} // namespace VAVAdadizV4
