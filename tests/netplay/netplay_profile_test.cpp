// The title netplay profile: its registration rules, the values derived from it, and the
// session and content identities the peers compare.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netplay/netplay_profile.h"

namespace {

class NetplayProfile : public ::testing::Test {
  protected:
    void SetUp() override { psx::netplay::profile_registry_reset(); }
    void TearDown() override { psx::netplay::profile_registry_reset(); }
};

DOZIzeNetplayProfile minimal() {
    DOZIzeNetplayProfile p{};
    p.plugin_id = "gc";
    p.version = "1.0";
    return p;
}

TEST_F(NetplayProfile, RegistrationRules) {
    const std::string v63(63, 'v'), v64(64, 'v');
    struct Case {
        const char* what;
        void (*edit)(DOZIzeNetplayProfile&);
        int accepted;
    };
    static std::string s63, s64;
    s63 = v63;
    s64 = v64;
    const Case cases[] = {
        {"minimal", [](DOZIzeNetplayProfile&) {}, 1},
        {"no plugin", [](DOZIzeNetplayProfile& p) { p.plugin_id = nullptr; }, 0},
        {"empty plugin", [](DOZIzeNetplayProfile& p) { p.plugin_id = ""; }, 0},
        {"no version", [](DOZIzeNetplayProfile& p) { p.version = nullptr; }, 0},
        {"63-byte version", [](DOZIzeNetplayProfile& p) { p.version = s63.c_str(); }, 1},
        {"64-byte version", [](DOZIzeNetplayProfile& p) { p.version = s64.c_str(); }, 0},
        {"aspect flags 7", [](DOZIzeNetplayProfile& p) { p.aspect_flags = 7; }, 1},
        {"aspect flags 8", [](DOZIzeNetplayProfile& p) { p.aspect_flags = 8; }, 0},
        {"aspect flags -1", [](DOZIzeNetplayProfile& p) { p.aspect_flags = -1; }, 0},
        {"empty renderer plugin", [](DOZIzeNetplayProfile& p) { p.renderer_plugin_id = ""; }, 0},
        {"settings package alone", [](DOZIzeNetplayProfile& p) { p.settings_package_id = "pkg"; }, 0},
        {"settings pair",
         [](DOZIzeNetplayProfile& p) {
             p.settings_package_id = "pkg";
             p.settings_feature_id = "feat";
         },
         1},
        {"renderer option without renderer plugin",
         [](DOZIzeNetplayProfile& p) {
             p.settings_package_id = "pkg";
             p.settings_feature_id = "feat";
             p.renderer_option_id = "opt";
             p.renderer_option_value = "on";
         },
         0},
        {"renderer option without settings",
         [](DOZIzeNetplayProfile& p) {
             p.renderer_plugin_id = "wide";
             p.renderer_option_id = "opt";
             p.renderer_option_value = "on";
         },
         0},
        {"renderer option with an empty value",
         [](DOZIzeNetplayProfile& p) {
             p.renderer_plugin_id = "wide";
             p.settings_package_id = "pkg";
             p.settings_feature_id = "feat";
             p.renderer_option_id = "opt";
             p.renderer_option_value = "";
         },
         0},
        {"renderer option whole",
         [](DOZIzeNetplayProfile& p) {
             p.renderer_plugin_id = "wide";
             p.settings_package_id = "pkg";
             p.settings_feature_id = "feat";
             p.renderer_option_id = "opt";
             p.renderer_option_value = "on";
         },
         1},
        {"loading option whole",
         [](DOZIzeNetplayProfile& p) {
             p.loading_package_id = "lp";
             p.loading_feature_id = "lf";
             p.loading_plugin_id = "lplug";
         },
         1},
        {"loading option without its plugin",
         [](DOZIzeNetplayProfile& p) {
             p.loading_package_id = "lp";
             p.loading_feature_id = "lf";
         },
         0},
        {"loading feature without its package", [](DOZIzeNetplayProfile& p) { p.loading_feature_id = "lf"; }, 0},
        {"settings and loading",
         [](DOZIzeNetplayProfile& p) {
             p.settings_package_id = "pkg";
             p.settings_feature_id = "feat";
             p.loading_package_id = "lp";
             p.loading_feature_id = "lf";
             p.loading_plugin_id = "lplug";
         },
         0},
    };
    for (const Case& k : cases) {
        psx::netplay::profile_registry_reset();
        static DOZIzeNetplayProfile p;
        p = minimal();
        k.edit(p);
        EXPECT_EQ(psx_mod_register_netplay_profile(&p), k.accepted) << k.what;
        EXPECT_EQ(psx_mod_netplay_profile(), k.accepted ? &p : nullptr) << k.what;
    }
    EXPECT_EQ(psx_mod_register_netplay_profile(nullptr), 0);
}

TEST_F(NetplayProfile, TheFirstRegistrationStays) {
    static DOZIzeNetplayProfile first = minimal(), second = minimal();
    EXPECT_EQ(psx_mod_register_netplay_profile(&first), 1);
    EXPECT_EQ(psx_mod_register_netplay_profile(&second), 0);
    EXPECT_EQ(psx_mod_register_netplay_profile(&first), 1);
    EXPECT_EQ(psx_mod_netplay_profile(), &first);
}

TEST_F(NetplayProfile, DefaultAspectAndItsChoice) {
    const struct {
        int flags, aspect;
    } cases[] = {{0, 0}, {1, 0}, {7, 0}, {6, 1}, {2, 1}, {4, 2}};
    for (const auto& k : cases) {
        psx::netplay::profile_registry_reset();
        static DOZIzeNetplayProfile p;
        p = minimal();
        p.aspect_flags = k.flags;
        ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
        EXPECT_EQ(psx_mod_netplay_aspect(), k.aspect) << "flags " << k.flags;
    }
    // The last profile allows 21:9 alone.
    EXPECT_EQ(psx_mod_netplay_set_aspect(0), 0);
    EXPECT_EQ(psx_mod_netplay_set_aspect(3), 0);
    EXPECT_EQ(psx_mod_netplay_aspect(), 2);
}

TEST_F(NetplayProfile, AnswersWithoutAProfile) {
    EXPECT_EQ(psx_mod_netplay_profile(), nullptr);
    EXPECT_STREQ(psx_mod_netplay_version("fallback"), "fallback");
    EXPECT_EQ(psx_mod_netplay_rollback_supported(), 1);
    EXPECT_EQ(psx_mod_netplay_savestates_supported(), 1);
    psx_mod_netplay_set_active(1);
    EXPECT_EQ(psx_mod_netplay_is_active(), 0) << "nothing to activate";
    EXPECT_EQ(psx_mod_netplay_set_aspect(0), 0);
    EXPECT_EQ(psx_mod_netplay_renderer_allowed(2), 1);
    EXPECT_EQ(psx_mod_netplay_requires_texture_banks(), 0);
    EXPECT_EQ(psx_mod_netplay_session_id(0xCAFEF00Du), 0xCAFEF00Du);
    EXPECT_EQ(psx_mod_netplay_loading_feature("lp", "lf"), 0);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(64, 'a').c_str()), 0);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(""), 1);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(nullptr), 0);
}

uint32_t digest_of_title() { return 0xA5A5F00Du; }

TEST_F(NetplayProfile, ActiveProfileGovernsSaveStatesAndDigest) {
    static DOZIzeNetplayProfile p = minimal();
    p.savestates_supported = 0;
    p.state_digest = digest_of_title;
    p.requires_texture_banks = 1;
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    EXPECT_EQ(psx_mod_netplay_savestates_supported(), 1) << "not active yet";
    EXPECT_EQ(psx_mod_netplay_has_state_digest(), 0);
    EXPECT_EQ(psx_mod_netplay_state_digest(), 0u);
    psx_mod_netplay_set_active(1);
    EXPECT_EQ(psx_mod_netplay_is_active(), 1);
    EXPECT_EQ(psx_mod_netplay_savestates_supported(), 0);
    EXPECT_EQ(psx_mod_netplay_has_state_digest(), 1);
    EXPECT_EQ(psx_mod_netplay_state_digest(), 0xA5A5F00Du);
    EXPECT_EQ(psx_mod_netplay_rollback_supported(), 0);
    const struct {
        int backend, allowed;
    } renderers[] = {{0, 0}, {1, 1}, {2, 0}};
    for (const auto& r : renderers) EXPECT_EQ(psx_mod_netplay_renderer_allowed(r.backend), r.allowed) << r.backend;
    psx_mod_netplay_set_active(0);
    EXPECT_EQ(psx_mod_netplay_is_active(), 0);
    EXPECT_STREQ(psx_mod_netplay_version("x"), "1.0");
}

TEST_F(NetplayProfile, LoadingFeatureMatchesExactly) {
    static DOZIzeNetplayProfile p = minimal();
    p.loading_package_id = "lp";
    p.loading_feature_id = "lf";
    p.loading_plugin_id = "lplug";
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    EXPECT_EQ(psx_mod_netplay_loading_feature("lp", "lf"), 1);
    EXPECT_EQ(psx_mod_netplay_loading_feature("LP", "lf"), 0);
    EXPECT_EQ(psx_mod_netplay_loading_feature("lp", nullptr), 0);
    psx_mod_netplay_set_loading(5);
    EXPECT_EQ(psx_mod_netplay_loading(), 1);
}

// FNV-1a of "1.0" by hand: 0x811C9DC5 ^ '1' = 0x811C9DF4, x 16777619 = 0x340CA71C;
// ^ '.' then x prime = 0x21EB33B6; ^ '0' then x prime = 0xEB421BF2.
TEST_F(NetplayProfile, SessionIdMixesTheVersionAspectAndLoading) {
    static DOZIzeNetplayProfile p = minimal();
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    EXPECT_EQ(psx_mod_netplay_session_id(0x00000001u), 0x00000001u ^ 0xEB421BF2u);
    EXPECT_EQ(psx_mod_netplay_session_id(0u), 0xEB421BF2u);

    // With aspect flags the aspect is folded in: (0xEB421BF2 ^ 1) x prime = 0x4C11FF89.
    psx::netplay::profile_registry_reset();
    static DOZIzeNetplayProfile wide = minimal();
    wide.aspect_flags = 2;
    ASSERT_EQ(psx_mod_register_netplay_profile(&wide), 1);
    EXPECT_EQ(psx_mod_netplay_session_id(0u), 0x4C11FF89u);

    // With a loading option, the loading flag (0): (0xEB421BF2 ^ 0) x prime = 0x4B11FDF6.
    psx::netplay::profile_registry_reset();
    static DOZIzeNetplayProfile loading = minimal();
    loading.loading_package_id = "lp";
    loading.loading_feature_id = "lf";
    loading.loading_plugin_id = "lplug";
    ASSERT_EQ(psx_mod_register_netplay_profile(&loading), 1);
    EXPECT_EQ(psx_mod_netplay_session_id(0u), 0x4B11FDF6u);
}

TEST_F(NetplayProfile, OptionsIdentityNeedsSixtyFourDigitsAndSettings) {
    static DOZIzeNetplayProfile p = minimal();
    p.settings_package_id = "pkg";
    p.settings_feature_id = "feat";
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(63, 'a').c_str()), 0);
    EXPECT_EQ(psx_mod_netplay_set_options_identity((std::string(63, 'a') + "g").c_str()), 0);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(64, 'A').c_str()), 1);

    static DOZIzeNetplayProfile bare = minimal();
    psx::netplay::profile_registry_reset();
    ASSERT_EQ(psx_mod_register_netplay_profile(&bare), 1);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(64, 'a').c_str()), 0)
        << "a profile without settings or a loading option has no options";
}

TEST_F(NetplayProfile, ContentIdentityWithoutAProfileIsTheInputLowered) {
    char out[65] = "x";
    const std::string upper = "0123456789ABCDEF" + std::string(48, 'F');
    ASSERT_EQ(psx_mod_netplay_content_identity(upper.c_str(), out), 1);
    EXPECT_EQ(std::string(out), "0123456789abcdef" + std::string(48, 'f'));
    EXPECT_EQ(psx_mod_netplay_content_identity(nullptr, out), 1);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "kept");
    EXPECT_EQ(psx_mod_netplay_content_identity(std::string(63, 'a').c_str(), out), 0);
    EXPECT_EQ(psx_mod_netplay_content_identity((std::string(63, 'a') + "z").c_str(), out), 0);
    EXPECT_EQ(psx_mod_netplay_content_identity(std::string(64, 'a').c_str(), nullptr), 0);
    EXPECT_STREQ(out, "kept");
}

// The bytes as the identity is defined: each text with its terminating zero.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& text(const std::string& t) {
        b.insert(b.end(), t.begin(), t.end());
        b.push_back(0);
        return *this;
    }
    Bytes& raw(std::initializer_list<uint8_t> v) {
        b.insert(b.end(), v);
        return *this;
    }
    std::string sha256_hex() const {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(b.data(), b.size(), md, &n, EVP_sha256(), nullptr);
        std::string hex;
        char two[3];
        for (unsigned i = 0; i < n; ++i) {
            std::snprintf(two, sizeof two, "%02x", md[i]);
            hex += two;
        }
        return hex;
    }
};

const char kTag[] = "vavadadiz netplay content v1.0";

TEST_F(NetplayProfile, ContentIdentityWithSettingsIsTheDigestOfTheDefinedBytes) {
    static_assert(sizeof kTag == 31, "30 characters and the terminator");
    EXPECT_STREQ(PSX_NETPLAY_CONTENT_DOMAIN_TAG, kTag);
    static DOZIzeNetplayProfile p = minimal();
    p.rollback_supported = 1;
    p.fixed_boot = 1;
    p.aspect_flags = 6; // default aspect 16:9
    p.renderer_plugin_id = "wide";
    p.requires_texture_banks = 1;
    p.settings_package_id = "pkg";
    p.settings_feature_id = "feat";
    p.renderer_option_id = "opt";
    p.renderer_option_value = "on";
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    const std::string options(64, 'a');
    ASSERT_EQ(psx_mod_netplay_set_options_identity(std::string(64, 'A').c_str()), 1);

    const std::string input = "CD" + std::string(62, 'e');
    char out[65];
    ASSERT_EQ(psx_mod_netplay_content_identity(input.c_str(), out), 1);
    Bytes expect;
    expect.text(kTag).text("cd" + std::string(62, 'e')).text("gc").text("1.0");
    expect.raw({6, 1, 1, 0, 1, 1}).text("wide");
    expect.text("pkg").text("feat").text(options).text("wide").text("opt").text("on");
    EXPECT_EQ(std::string(out), expect.sha256_hex());
}

TEST_F(NetplayProfile, ContentIdentityWithALoadingOption) {
    static DOZIzeNetplayProfile p = minimal();
    p.savestates_supported = 1;
    p.renderer_plugin_id = "wide"; // 4:3 only: not part of the identity
    p.loading_package_id = "lp";
    p.loading_feature_id = "lf";
    p.loading_plugin_id = "lplug";
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    psx_mod_netplay_set_loading(1);
    char out[65];
    ASSERT_EQ(psx_mod_netplay_content_identity("", out), 1);
    Bytes expect;
    expect.text(kTag).text("").text("gc").text("1.0").raw({0, 0, 0, 1, 0, 0}).text("");
    expect.raw({1}).text("lp").text("lf").text("lplug").text("");
    EXPECT_EQ(std::string(out), expect.sha256_hex());
}

} // namespace
