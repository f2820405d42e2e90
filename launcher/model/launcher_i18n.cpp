/*
 * Passes launcher texts through unchanged and decides which mod features and packages the screens
 * show. The decisions rest on a feature's hidden flag and the provider's hide_hidden_features. The
 * count and the package test walk the provider's features afresh on each call, handing its context
 * to both callbacks, so a changed flag shows on the next call.
 */
#include "launcher/model/launcher_i18n.h"

#include <cstring>

namespace {
bool conceals(const OstrelLauncherCModProvider* p) { return p && p->hide_hidden_features != 0; }
bool can_walk(const OstrelLauncherCModProvider* p) { return p && p->feature_count && p->feature_get; }
} // namespace

const char* launcher_i18n_language() { return "en"; }

const char* launcher_i18n_text(const char* text) { return text ? text : ""; }

bool launcher_mod_feature_concealed(const OstrelLauncherCModProvider* provider,
                                    const OstrelLauncherCModFeature* feature) {
    return provider && feature && feature->hidden && conceals(provider);
}

bool launcher_mod_feature_listed(const OstrelLauncherCModProvider* provider, const OstrelLauncherCModFeature* feature) {
    if (!feature) return false;
    if (!feature->hidden) return true;
    if (conceals(provider)) return false;
    return feature->enabled != 0;
}

int launcher_mod_listed_feature_count(const OstrelLauncherCModProvider* provider) {
    if (!can_walk(provider)) return 0;
    const int n = provider->feature_count(provider->context);
    int listed = 0;
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModFeature f;
        // Cleared first so that any field feature_get leaves untouched reads as zero.
        std::memset(&f, 0, sizeof f);
        if (!provider->feature_get(provider->context, i, &f)) continue;
        if (launcher_mod_feature_listed(provider, &f)) ++listed;
    }
    return listed;
}

bool launcher_mod_package_listed(const OstrelLauncherCModProvider* provider, const char* package_id) {
    if (!can_walk(provider) || !package_id || !conceals(provider)) return true;
    const int n = provider->feature_count(provider->context);
    bool seen = false;
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModFeature f;
        std::memset(&f, 0, sizeof f);
        if (!provider->feature_get(provider->context, i, &f)) continue;
        if (std::strcmp(f.package_id, package_id) != 0) continue;
        if (!f.hidden) return true;
        seen = true;
    }
    // Reached when no visible feature matched: hidden ones alone give false, while a package with
    // no features at all still lists.
    return !seen;
}
