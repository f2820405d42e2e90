// Switching features and their options in the player's selection (saved at once, preview
// refreshed) and the netplay feature-list grammar.
#include <string>

#include "hdassets/hd_textures.h"
#include "modrt/disc/disc_preparation.h"
#include "modrt/plan/live_options.h"
#include "modrt/plan/runtime_mods.h"

namespace VAVAdadizV4 {
namespace {

// The implied feature of a manifest without [[feature]] stands for the whole package.
bool is_toggle_feature(const ModFeature* f) { return f && f->legacy; }

// The common end of a successful switch. Saving comes first: if it fails, the function returns
// before the preview is touched, and the text is left in last_error for the launcher to read.
int finish_change(RuntimeMods& rt, std::string& message) {
    if (!rt.packages.save_state(&message)) {
        rt.last_error = message;
        return 0;
    }
    // The preview is resolved against the digests of the measured disc. With no measured path it
    // becomes empty, so diagnostics from the previous selection do not linger.
    rt.preview = rt.measured_disc_path.empty()
                     ? ModResolution{}
                     : rt.packages.resolve(rt.game_id, rt.executable_digest, rt.disc_digest, true);
    rt.last_error.clear();
    return 1;
}

int fail(RuntimeMods& rt, const std::string& message) {
    rt.last_error = message;
    return 0;
}

// The HD texture packs of the feature pass the install check before replacements go on.
bool texture_packs_valid(RuntimeMods& rt, const std::string& package, const std::string& feature,
                         std::string& message) {
    const ModPackage* p = rt.packages.selected_package(package);
    // With no selected version there are no resources to check, so this passes and leaves the
    // verdict to the set_feature_option call that follows.
    if (!p) return true;
    for (const ModResource& r : p->resources) {
        if (r.feature != feature || r.texture_game_id.empty()) continue;
        const std::string path = rt.packages.feature_resource_path(package, feature, r.id).string();
        std::string status(4096, '\0');
        std::string text(1024, '\0');
        if (!gpu_hd_textures_validate_install(path.c_str(), r.texture_game_id.c_str(), status.data(),
                                              int(status.size()), text.data(), int(text.size()))) {
            // Terminating the last byte bounds the read below, and c_str() then cuts the 1024-byte
            // buffer down to the text itself.
            text.back() = '\0';
            message = text.c_str();
            return false;
        }
    }
    return true;
}

} // namespace

// Null ids return 0 without touching last_error, while every later failure goes through fail() and
// leaves a text there.
int feature_enable_impl(const char* package, const char* feature, int on) {
    if (!package || !feature) return 0;
    RuntimeMods& rt = runtime_mods();
    std::string message;
    const ModFeature* f = rt.packages.selected_feature(package, feature);
    const ModPackage* p = rt.packages.selected_package(package);
    // Runs before the selection is changed, so a refused texture install leaves the feature as it
    // was. Switching off skips the check, so a feature whose textures no longer pass can still be
    // disabled.
    if (on && p && !texture_install_check(rt, *p, feature, &message, false)) return fail(rt, message);
    const bool ok = is_toggle_feature(f) ? rt.packages.set_enabled(package, on != 0, &message)
                                         : rt.packages.set_feature_enabled(package, feature, on != 0, &message);
    if (!ok) return fail(rt, message);
    return finish_change(rt, message);
}

int feature_set_option_impl(const char* package, const char* feature, const char* option, const char* value) {
    if (!package || !feature || !option || !value) return 0;
    RuntimeMods& rt = runtime_mods();
    std::string message;
    const ModFeature* f = rt.packages.selected_feature(package, feature);
    bool ok = false;
    // An implied feature keeps its options on the package, so they go through set_option. An
    // unknown feature gives a null f and takes the other branch.
    if (is_toggle_feature(f)) {
        ok = rt.packages.set_option(package, option, value, &message);
    } else {
        // Only turning replacements on needs valid packs. Any other option or value, "false"
        // included, goes straight to the manager.
        if (std::string(option) == "replacements" && std::string(value) == "true" &&
            !texture_packs_valid(rt, package, feature, message))
            return fail(rt, message);
        ok = rt.packages.set_feature_option(package, feature, option, value, &message);
    }
    if (!ok) return fail(rt, message);
    return finish_change(rt, message);
}

// Splits at the first "=" only: "hd=scale~2+filter~on" gives the feature "hd" and the options
// "scale~2+filter~on". Without "=" the whole token is the feature and options is empty.
void feat_token_split(const std::string& token, std::string& feature, std::string& options) {
    const size_t eq = token.find('=');
    feature = token.substr(0, eq);
    options = eq == std::string::npos ? std::string() : token.substr(eq + 1);
}

namespace {
// The tokens of a list; a "," at the very end ends it without an empty token.
template <typename Fn>
bool for_each_token(const std::string& list, Fn fn) {
    // A callback that returns true ends the walk, and that true is passed on. "a,,b" yields "a",
    // an empty token and "b", while "a," yields only "a".
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (fn(list.substr(start, comma - start))) return true;
        start = comma + 1;
    }
    return false;
}
} // namespace

// A null or empty list wants every feature. Otherwise the id must match exactly, as spaces around
// a token are not trimmed.
bool feat_csv_wants(const char* list, const std::string& feature) {
    if (!list || !*list) return true;
    return for_each_token(list, [&](const std::string& token) {
        std::string id, options;
        feat_token_split(token, id, options);
        return id == feature;
    });
}

// Works on the manager it is given and neither saves nor refreshes the preview. Options are
// applied one by one from left to right, so those before a failing one stay set.
bool feat_csv_apply_options(ModPackageManager& manager, const std::string& package, const std::string& feature,
                            const char* list, std::string* error) {
    if (!list || !*list) return true;
    bool result = true;
    for_each_token(list, [&](const std::string& token) {
        std::string id, options;
        feat_token_split(token, id, options);
        // A bare token does not end the search: in "hd,hd=scale~2" the second token supplies the
        // options.
        if (id != feature || options.empty()) return false;
        size_t start = 0;
        while (start < options.size()) {
            size_t plus = options.find('+', start);
            if (plus == std::string::npos) plus = options.size();
            const std::string option = options.substr(start, plus - start);
            start = plus + 1;
            const size_t tilde = option.find('~');
            // An option needs a "~" with an id before it, so "scale" and "~2" are malformed, as is
            // the empty piece in "a~1++b~2". An empty value, as in "scale~", is passed on to the
            // manager.
            if (tilde == std::string::npos || tilde == 0) {
                if (error) *error = package + "/" + feature + ": malformed option in netplay mod plan";
                result = false;
                return true;
            }
            const std::string option_id = option.substr(0, tilde);
            std::string message;
            if (!manager.set_feature_option(package, feature, option_id, option.substr(tilde + 1), &message)) {
                if (error)
                    *error = !message.empty() ? message
                                              : package + "/" + feature + ": unsupported netplay option " + option_id;
                result = false;
                return true;
            }
        }
        return true; // only the first token with options counts
    });
    return result;
}

} // namespace VAVAdadizV4

extern "C" {
int psx_mod_feature_enable(const char* package, const char* feature, int on) {
    return VAVAdadizV4::feature_enable_impl(package, feature, on);
}
int psx_mod_feature_set_option(const char* package, const char* feature, const char* option, const char* value) {
    return VAVAdadizV4::feature_set_option_impl(package, feature, option, value);
}
}
