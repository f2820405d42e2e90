// Launcher texts and which mod features and packages the mod screens list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/model/launcher_i18n.h"

namespace {

TEST(LauncherTexts, EnglishPassesTextsThrough) {
    EXPECT_STREQ(launcher_i18n_language(), "en");
    const char* text = "Preparing your game...";
    // EXPECT_EQ on two char pointers compares addresses, so English has to hand back the caller's
    // own pointer, not an equal copy.
    EXPECT_EQ(launcher_i18n_text(text), text);
    ASSERT_NE(launcher_i18n_text(nullptr), nullptr);
    EXPECT_STREQ(launcher_i18n_text(nullptr), "");
}

// One row behind the fake provider. concealable ends up in the hidden field of the feature the
// launcher reads.
struct Feature {
    const char* package;
    int concealable;
    int enabled;
};
// The two callbacks are plain functions that ignore their context pointer, so the rows live in
// globals. A test fills them before it calls the launcher and empties them again.
std::vector<Feature> g_features;
std::vector<int> g_failing; // indexes whose fetch fails

int count(void*) { return static_cast<int>(g_features.size()); }
// Returns 0 and leaves out untouched for an index out of range or listed in g_failing; 1 means out
// was filled.
int get(void*, int i, OstrelLauncherCModFeature* out) {
    if (i < 0 || i >= static_cast<int>(g_features.size())) return 0;
    for (int f : g_failing)
        if (f == i) return 0;
    std::snprintf(out->package_id, sizeof out->package_id, "%s", g_features[static_cast<size_t>(i)].package);
    out->hidden = g_features[static_cast<size_t>(i)].concealable;
    out->enabled = g_features[static_cast<size_t>(i)].enabled;
    return 1;
}

OstrelLauncherCModProvider provider(int conceal) {
    OstrelLauncherCModProvider p{};
    p.feature_count = count;
    p.feature_get = get;
    p.hide_hidden_features = conceal;
    return p;
}

// Without concealment a feature drops out of the list just when it is concealable and disabled.
// With concealment a concealable one goes whatever its state, and that case alone counts as
// concealed.
TEST(ModListing, FeaturesByConcealmentAndState) {
    struct Case {
        int conceal, concealable, enabled;
        bool listed, concealed;
    };
    const Case cases[] = {
        {0, 0, 0, true, false}, {0, 0, 1, true, false}, {0, 1, 0, false, false}, {0, 1, 1, true, false},
        {1, 0, 0, true, false}, {1, 1, 1, false, true},  {1, 1, 0, false, true},
    };
    for (const Case& c : cases) {
        const OstrelLauncherCModProvider p = provider(c.conceal);
        OstrelLauncherCModFeature f{};
        f.hidden = c.concealable;
        f.enabled = c.enabled;
        EXPECT_EQ(launcher_mod_feature_listed(&p, &f), c.listed) << c.conceal << c.concealable << c.enabled;
        EXPECT_EQ(launcher_mod_feature_concealed(&p, &f), c.concealed) << c.conceal << c.concealable << c.enabled;
    }
    OstrelLauncherCModFeature plain{};
    EXPECT_FALSE(launcher_mod_feature_listed(nullptr, nullptr));
    // No provider means no concealment, so an ordinary feature is listed; a null feature is not.
    EXPECT_TRUE(launcher_mod_feature_listed(nullptr, &plain));
    EXPECT_FALSE(launcher_mod_feature_concealed(nullptr, &plain));
}

TEST(ModListing, CountsAndPackages) {
    // The open provider loses the disabled concealable rows, the second secret and the first
    // mixed: 6 - 2 = 4. The hiding one keeps the rows that are not concealable, the first cam and
    // the last mixed: 2.
    g_features = {{"cam", 0, 0}, {"cam", 1, 1}, {"secret", 1, 1}, {"secret", 1, 0}, {"mixed", 1, 0}, {"mixed", 0, 1}};
    g_failing.clear();
    OstrelLauncherCModProvider open = provider(0), hiding = provider(1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&open), 4);
    EXPECT_EQ(launcher_mod_listed_feature_count(&hiding), 2);
    g_failing = {0};
    EXPECT_EQ(launcher_mod_listed_feature_count(&hiding), 1) << "failed fetches are skipped";
    g_failing.clear();

    EXPECT_TRUE(launcher_mod_package_listed(&hiding, "cam"));
    EXPECT_FALSE(launcher_mod_package_listed(&hiding, "secret")) << "every feature concealable";
    EXPECT_TRUE(launcher_mod_package_listed(&hiding, "mixed"));
    // A package is dropped when it has features and all of them are concealed. With no features at
    // all there is nothing to conceal, so it stays.
    EXPECT_TRUE(launcher_mod_package_listed(&hiding, "featureless"));
    EXPECT_TRUE(launcher_mod_package_listed(&open, "secret")) << "a provider that does not conceal";
    EXPECT_TRUE(launcher_mod_package_listed(&hiding, nullptr));
    EXPECT_TRUE(launcher_mod_package_listed(nullptr, "secret"));

    // Without a getter no feature can be read: the count is 0, and the package stays listed
    // because nothing shows it to be concealed.
    OstrelLauncherCModProvider no_get = hiding;
    no_get.feature_get = nullptr;
    EXPECT_EQ(launcher_mod_listed_feature_count(&no_get), 0);
    EXPECT_TRUE(launcher_mod_package_listed(&no_get, "secret"));
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
    g_features.clear();
    EXPECT_EQ(launcher_mod_listed_feature_count(&open), 0);
}

} // namespace
