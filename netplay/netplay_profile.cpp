/*
 * Holds the one netplay profile a title registers, together with the aspect, loading option and
 * options identity chosen for it. Registration validates the record and sets the default aspect;
 * the setters then adjust the choices within what the profile permits. The session id and the
 * content identity are computed from that state on each call, so the choices must be made before
 * either is asked for. Without a profile the queries fall back to permissive or neutral answers.
 */
#include "netplay/netplay_profile.h"

#include <cctype>
#include <cstring>
#include <string>

#include "machine/core/checksums.h"

namespace {

struct Registry {
    // Points at the title's own record, which is not copied; the record and its texts must stay
    // alive and unchanged.
    const DOZIzeNetplayProfile* profile = nullptr;
    int aspect = 0;
    bool active = false;
    bool loading = false;
    char options_identity[65] = "";
};
Registry s_reg;

constexpr uint32_t kFnvBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

// Null means not given, while "" is given but not filled. The rules below need the difference: an
// optional text may be left out, but not supplied empty.
bool given(const char* t) { return t != nullptr; }
bool filled(const char* t) { return t && t[0]; }

// The table's rules, in its order.
bool acceptable(const DOZIzeNetplayProfile& p) {
    if (!filled(p.plugin_id)) return false;
    if (!filled(p.version) || std::strlen(p.version) >= 64) return false;
    // Three aspect bits make 7 the highest valid value.
    if (p.aspect_flags < 0 || p.aspect_flags > 7) return false;
    if (given(p.renderer_plugin_id) && !filled(p.renderer_plugin_id)) return false;
    if (given(p.settings_package_id) != given(p.settings_feature_id)) return false;
    if (given(p.settings_package_id) && (!filled(p.settings_package_id) || !filled(p.settings_feature_id)))
        return false;
    if (given(p.renderer_option_id) != given(p.renderer_option_value)) return false;
    if (given(p.renderer_option_id) &&
        (!filled(p.renderer_option_id) || !given(p.renderer_plugin_id) || !given(p.settings_package_id) ||
         !filled(p.renderer_option_value)))
        return false;
    // A loading option needs all three texts and excludes settings. Later code relies on this: it
    // compares the feature id without a null check, and at most one of the two optional blocks
    // enters the content hash.
    if (given(p.loading_package_id)) {
        if (!filled(p.loading_package_id) || !filled(p.loading_feature_id) || !filled(p.loading_plugin_id) ||
            given(p.settings_package_id))
            return false;
    } else if (given(p.loading_feature_id) || given(p.loading_plugin_id)) {
        return false;
    }
    return true;
}

// Picks the lowest permitted aspect, with 0 when no flags are set: flags 6 (16:9 and 21:9) give 1,
// flags 4 give 2.
int default_aspect(int flags) {
    if (flags == 0 || (flags & 1)) return 0;
    return (flags & 2) ? 1 : 2;
}

// 0 or 64 hexadecimal digits of either case, lowered into out (65 bytes); false otherwise.
bool lowered_digest_text(const char* t, char* out) {
    // On failure out may already hold some digits, so callers pass a local buffer and copy it only
    // after success.
    const size_t n = std::strlen(t);
    if (n != 0 && n != 64) return false;
    for (size_t i = 0; i < n; ++i) {
        // isxdigit and tolower are undefined for negative values, which a plain char can hold.
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (!std::isxdigit(c)) return false;
        out[i] = static_cast<char>(std::tolower(c));
    }
    out[n] = '\0';
    return true;
}

// A text with its terminating zero; absent counts as empty.
void add_text(PsxSha256Ctx& ctx, const char* t) {
    const char* s = t ? t : "";
    // The zero marks where each text ends: "ab" then "c" hashes differently from "a" then "bc".
    psx_sha256_update(&ctx, s, std::strlen(s) + 1);
}

} // namespace

namespace psx::netplay {
void profile_registry_reset() { s_reg = Registry{}; }
} // namespace psx::netplay

extern "C" {

int psx_mod_register_netplay_profile(const DOZIzeNetplayProfile* profile) {
    if (!profile || !acceptable(*profile)) return 0;
    // The first registration wins. Sameness is judged by address, so an equal record at another
    // address is refused.
    if (s_reg.profile) return s_reg.profile == profile ? 1 : 0;
    s_reg.profile = profile;
    s_reg.aspect = default_aspect(profile->aspect_flags);
    return 1;
}

const DOZIzeNetplayProfile* psx_mod_netplay_profile(void) { return s_reg.profile; }

const char* psx_mod_netplay_version(const char* fallback) {
    return s_reg.profile ? s_reg.profile->version : fallback;
}

int psx_mod_netplay_rollback_supported(void) {
    return !s_reg.profile || s_reg.profile->rollback_supported ? 1 : 0;
}

int psx_mod_netplay_savestates_supported(void) {
    // The profile's restriction counts only while netplay is active; outside a match save states
    // stay available.
    return !s_reg.active || !s_reg.profile || s_reg.profile->savestates_supported ? 1 : 0;
}

// Without a registered profile the flag stays off, and registering one later does not turn it on.
void psx_mod_netplay_set_active(int active) { s_reg.active = active && s_reg.profile; }
int psx_mod_netplay_is_active(void) { return s_reg.active ? 1 : 0; }

// An FNV-1a hash (XOR, then multiply, modulo 2^32) over the version, then the aspect and the
// loading state where the profile offers them. Players whose choices differ therefore normally get
// different ids. With version "a", no flags, no loading option and base 1, the hash is 0xE40C292C
// and the id 0xE40C292D. Apply it once: passing the result back in as base cancels the XOR.
uint32_t psx_mod_netplay_session_id(uint32_t base) {
    const DOZIzeNetplayProfile* p = s_reg.profile;
    if (!p) return base;
    uint32_t h = kFnvBasis;
    for (const char* c = p->version; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * kFnvPrime;
    if (p->aspect_flags) h = (h ^ static_cast<uint32_t>(s_reg.aspect)) * kFnvPrime;
    if (p->loading_plugin_id) h = (h ^ (s_reg.loading ? 1u : 0u)) * kFnvPrime;
    return base ^ h;
}

int psx_mod_netplay_set_options_identity(const char* identity) {
    if (!identity) return 0;
    // Clearing works even without a profile; a digest needs one with settings or a loading option.
    if (!identity[0]) {
        s_reg.options_identity[0] = '\0';
        return 1;
    }
    const DOZIzeNetplayProfile* p = s_reg.profile;
    if (std::strlen(identity) != 64 || !p || !(p->settings_package_id || p->loading_plugin_id)) return 0;
    char lowered[65];
    if (!lowered_digest_text(identity, lowered)) return 0;
    std::memcpy(s_reg.options_identity, lowered, sizeof lowered);
    return 1;
}

int psx_mod_netplay_content_identity(const char* input, char* out) {
    if (!out) return 0;
    char normal[65];
    if (!lowered_digest_text(input ? input : "", normal)) return 0;
    const DOZIzeNetplayProfile* p = s_reg.profile;
    // Without a profile the lowered input is the identity, which may be empty; otherwise the
    // result is 64 hexadecimal digits.
    if (!p) {
        std::memcpy(out, normal, std::strlen(normal) + 1);
        return 1;
    }
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    // Order, terminators and the conditions on each part are an agreement between peers: changing
    // one changes the identity, and builds that differ here no longer match.
    add_text(ctx, PSX_NETPLAY_CONTENT_DOMAIN_TAG);
    add_text(ctx, normal);
    add_text(ctx, p->plugin_id);
    add_text(ctx, p->version);
    const uint8_t flags = static_cast<uint8_t>(p->aspect_flags & 0xFF);
    // One byte per property, so the layout does not depend on int size or byte order. Flags 6 with
    // aspect 1, rollback and save states but neither fixed boot nor texture banks give 6, 1, 1, 1,
    // 0, 0.
    const uint8_t shape[6] = {flags,
                              static_cast<uint8_t>(flags ? s_reg.aspect : 0),
                              static_cast<uint8_t>(p->rollback_supported ? 1 : 0),
                              static_cast<uint8_t>(p->savestates_supported ? 1 : 0),
                              static_cast<uint8_t>(p->fixed_boot ? 1 : 0),
                              static_cast<uint8_t>(p->requires_texture_banks ? 1 : 0)};
    psx_sha256_update(&ctx, shape, sizeof shape);
    // The renderer plugin counts only for an aspect other than 0; otherwise an empty text still
    // adds its zero byte.
    add_text(ctx, s_reg.aspect && p->renderer_plugin_id ? p->renderer_plugin_id : "");
    if (p->settings_package_id) {
        for (const char* t : {p->settings_package_id, p->settings_feature_id, (const char*)s_reg.options_identity,
                              p->renderer_plugin_id, p->renderer_option_id, p->renderer_option_value})
            add_text(ctx, t);
    }
    if (p->loading_plugin_id) {
        const uint8_t loading = s_reg.loading ? 1 : 0;
        psx_sha256_update(&ctx, &loading, 1);
        for (const char* t : {p->loading_package_id, p->loading_feature_id, p->loading_plugin_id,
                              (const char*)s_reg.options_identity})
            add_text(ctx, t);
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    const std::string hex = psx::sha256_hex(digest);
    std::memcpy(out, hex.c_str(), hex.size() + 1);
    return 1;
}

int psx_mod_netplay_set_aspect(int aspect) {
    // The range test comes before the shift. Flags 5 accept aspects 0 and 2 and refuse 1; a
    // refusal keeps the current aspect.
    if (aspect < 0 || aspect > 2 || !s_reg.profile || !(s_reg.profile->aspect_flags & (1 << aspect))) return 0;
    s_reg.aspect = aspect;
    return 1;
}
int psx_mod_netplay_aspect(void) { return s_reg.aspect; }

int psx_mod_netplay_has_state_digest(void) {
    return s_reg.active && s_reg.profile && s_reg.profile->state_digest ? 1 : 0;
}
uint32_t psx_mod_netplay_state_digest(void) {
    // A result of 0 can also be a real digest, so ask psx_mod_netplay_has_state_digest to tell the
    // cases apart.
    return psx_mod_netplay_has_state_digest() ? s_reg.profile->state_digest() : 0u;
}

int psx_mod_netplay_requires_texture_banks(void) {
    return s_reg.profile && s_reg.profile->requires_texture_banks ? 1 : 0;
}

int psx_mod_netplay_renderer_allowed(int backend) {
    // A profile that requires texture banks admits OpenGL alone; otherwise every backend passes.
    return !s_reg.profile || backend == 1 || !s_reg.profile->requires_texture_banks ? 1 : 0;
}

int psx_mod_netplay_loading_feature(const char* package_id, const char* feature_id) {
    const DOZIzeNetplayProfile* p = s_reg.profile;
    if (!p || !package_id || !feature_id || !p->loading_package_id) return 0;
    return std::strcmp(package_id, p->loading_package_id) == 0 && std::strcmp(feature_id, p->loading_feature_id) == 0
               ? 1
               : 0;
}

// Stored even without a profile, but it enters the two identities only when the profile has a
// loading plugin.
void psx_mod_netplay_set_loading(int on) { s_reg.loading = on != 0; }
int psx_mod_netplay_loading(void) { return s_reg.loading ? 1 : 0; }

} // extern "C"
