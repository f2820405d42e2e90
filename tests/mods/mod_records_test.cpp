// The package records' defaults, their value semantics and the channel texts.
#include <gtest/gtest.h>

#include <string>

#include "mods/mod_records.h"

namespace {

using namespace VAVAdadizV4;

TEST(ModRecords, NewRecordsCarryTheirDefaults) {
    const ModPackage p;
    EXPECT_EQ(p.format_version, 0u);
    EXPECT_EQ(p.resolver, "declarative");
    EXPECT_EQ(p.save_compatibility, "shared");
    EXPECT_EQ(p.channel, ModChannel::stable);
    EXPECT_EQ(p.origin, ModPackageOrigin::installed);
    EXPECT_TRUE(p.id.empty() && p.version.empty() && p.name.empty() && p.author.empty() && p.prepare.empty());
    EXPECT_TRUE(p.source_name.empty() && p.source_url.empty() && p.directory.empty());
    EXPECT_TRUE(p.targets.empty() && p.dependencies.empty() && p.conflicts.empty() && p.features.empty());
    EXPECT_TRUE(p.options.empty() && p.patches.empty() && p.overlays.empty() && p.plugins.empty());
    EXPECT_TRUE(p.resources.empty() && p.derived_discs.empty() && p.constraints.empty() && p.requirements.empty());

    EXPECT_EQ(ModFeature{}.group, "General");
    EXPECT_EQ(ModOption{}.step, 1);
    EXPECT_EQ(ModOption{}.group, "General");
    EXPECT_EQ(ModOverlay{}.target, ModPatchTarget::disc_raw);
    EXPECT_TRUE(ModOverlay{}.when_feature_enabled);
    EXPECT_EQ(ModResource{}.format, "file");
    EXPECT_EQ(ModDerivedDisc{}.kind, "vcdiff");
    EXPECT_EQ(ModFeatureRequirement{}.version, "*");
    EXPECT_EQ(ModRequirement{}.version, ""); // the manifest reader supplies "*"
    const ModPlugin plugin;
    EXPECT_FALSE(plugin.netplay_local_view || plugin.netplay_input || plugin.netplay_host_output ||
                 plugin.netplay_host_only);
    EXPECT_EQ(ModPatch{}.target, ModPatchTarget::main_exe);
    EXPECT_FALSE(ModFeatureSelection{}.enabled_explicit);
}

TEST(ModRecords, EnumerationsHoldTheirFileValues) {
    // Stored in 32 bits with the numbers other files and the plan use.
    static_assert(sizeof(ModChannel) == 4 && sizeof(ModPatchTarget) == 4 && sizeof(ModValueEncoding) == 4);
    EXPECT_EQ(static_cast<int>(ModPatchTarget::disc_user), 2);
    EXPECT_EQ(static_cast<int>(ModValueEncoding::mips_lui_ori_u32), 3);
    EXPECT_EQ(static_cast<int>(ModIntegerPredicateOp::ge), 5);
    EXPECT_EQ(static_cast<int>(ModOptionType::integer), 2);
    EXPECT_EQ(static_cast<int>(ModConstraintKind::requires_feature), 1);
    EXPECT_EQ(static_cast<int>(ModConstraintDirection::nonincreasing), 1);
    EXPECT_EQ(static_cast<int>(ModPackageOrigin::bundled), 0);
}

struct ChannelRow {
    std::string text;
    bool accepted;
    ModChannel result; // the channel afterwards, starting from experimental
};

TEST(ModRecords, ChannelFromNameIsExactAndLeavesTheChannelOnFailure) {
    const ChannelRow rows[] = {
        {"stable", true, ModChannel::stable},
        {"experimental", true, ModChannel::experimental},
        {"developer", true, ModChannel::developer},
        {"Stable", false, ModChannel::experimental},
        {" stable", false, ModChannel::experimental},
        {"stable ", false, ModChannel::experimental},
        {"", false, ModChannel::experimental},
        {"dev", false, ModChannel::experimental},
    };
    for (const ChannelRow& row : rows) {
        ModChannel channel = ModChannel::experimental;
        EXPECT_EQ(mod_channel_from_name(row.text, channel), row.accepted) << '"' << row.text << '"';
        EXPECT_EQ(channel, row.result) << '"' << row.text << '"';
    }
}

TEST(ModRecords, ChannelNameOfEveryValue) {
    EXPECT_STREQ(mod_channel_name(ModChannel::stable), "stable");
    EXPECT_STREQ(mod_channel_name(ModChannel::experimental), "experimental");
    EXPECT_STREQ(mod_channel_name(ModChannel::developer), "developer");
    EXPECT_STREQ(mod_channel_name(static_cast<ModChannel>(7)), "stable");
    EXPECT_STREQ(mod_channel_name(static_cast<ModChannel>(0xFFFFFFFFu)), "stable");
}

ModPackage sample_package() {
    ModPackage p;
    p.id = "pkg";
    p.targets.push_back({"SLUS-00001", "", ""});
    ModFeature f;
    f.id = "fast";
    f.name = "Fast";
    p.features.push_back(f);
    ModOption o;
    o.feature = "fast";
    o.id = "speed";
    o.choices.push_back({"1", "One"});
    p.options.push_back(o);
    ModPatch patch;
    patch.expected = {1, 2, 3};
    patch.when["speed"] = "1";
    p.patches.push_back(patch);
    return p;
}

TEST(ModRecords, ACopyIsIndependentOfItsSource) {
    const ModPackage source = sample_package();
    ModPackage copy = source;
    copy.id = "other";
    copy.targets[0].game_id = "*";
    copy.features[0].name = "Slow";
    copy.features.push_back(ModFeature{});
    copy.options[0].choices[0].label = "Uno";
    copy.patches[0].expected[0] = 9;
    copy.patches[0].when["speed"] = "2";
    copy.patches[0].when["extra"] = "x";

    EXPECT_EQ(source.id, "pkg");
    EXPECT_EQ(source.targets[0].game_id, "SLUS-00001");
    ASSERT_EQ(source.features.size(), 1u);
    EXPECT_EQ(source.features[0].name, "Fast");
    EXPECT_EQ(source.options[0].choices[0].label, "One");
    EXPECT_EQ(source.patches[0].expected, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(source.patches[0].when, (ModConditions{{"speed", "1"}}));

    ModSelection selection;
    selection.features["fast"].values["speed"] = "1";
    ModSelection selection_copy = selection;
    selection_copy.features["fast"].values["speed"] = "3";
    EXPECT_EQ(selection.features["fast"].values["speed"], "1");
}

TEST(ModRecords, MoveTakesTheSourcesStorage) {
    ModPackage source = sample_package();
    const ModPackage moved = std::move(source);
    EXPECT_EQ(moved.features.size(), 1u);
    EXPECT_TRUE(source.features.empty()); // NOLINT(bugprone-use-after-move): the records promise it
    EXPECT_TRUE(source.patches.empty());
}

} // namespace
