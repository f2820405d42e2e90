// Live options and feature switching: the netplay feature-list grammar, live changes with
// their callbacks, the lookup's buffer bound, and the built-in enhancement parsers and
// request record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hdassets/hd_textures.h"
#include "duck_fixture.h"
#include "image_fixture.h"
#include "modrt/disc/disc_preparation.h"
#include "modrt/hooks/host_enhancements.h"
#include "modrt/plan/live_options.h"
#include "modrt/plan/runtime_mods.h"
#include "render_gl/seams/mod_guest.h"
#include "support/temp_dir.h"

namespace {
using namespace VAVAdadizV4;

// A manager holding package "p" with feature "x" whose options k and j take any value
// the lists below use.
ModPackageManager list_manager() {
    // Everything is built in memory and no selection is stored, so a value found later under
    // selections was put there by the call under test.
    ModPackageManager m{std::filesystem::path()};
    ModPackage p;
    p.id = "p";
    p.version = "1.0.0";
    ModFeature f;
    f.id = "x";
    f.default_enabled = true;
    p.features.push_back(f);
    p.targets.push_back({"*", "", ""});
    for (const char* id : {"k", "j"}) {
        ModOption o;
        o.feature = "x";
        o.id = id;
        o.type = ModOptionType::choice;
        o.default_value = "0";
        // The empty string and "a~b" are listed so that "x=k~" and "x=k~a~b" reach an accepted
        // value. "9" is left out so that "x=k~9" is refused as a value and not as bad grammar.
        for (const char* v : {"0", "1", "2", "", "a~b"}) o.choices.push_back({v, v});
        p.options.push_back(o);
    }
    // The catalog takes a copy, keyed by id and then version, so features and options must be
    // complete before this line.
    m.catalog["p"]["1.0.0"] = p;
    return m;
}

// A null or empty list wants the feature, while a list that names only other features does not.
// Options after '=' do not affect the answer.
TEST(FeatureList, WantsAndAppliesByTheGrammar) {
    EXPECT_TRUE(feat_csv_wants(nullptr, "x"));
    EXPECT_TRUE(feat_csv_wants("", "x"));
    EXPECT_FALSE(feat_csv_wants("a,b", "x"));
    EXPECT_TRUE(feat_csv_wants("a,x=k~1", "x"));
    EXPECT_FALSE(feat_csv_wants("xx,x2=k~1", "x")) << "whole ids only";

    const std::string malformed = "p/x: malformed option in netplay mod plan";
    // A comma parts features, '+' parts options, and the first '~' parts an option id from its
    // value, so "k~a~b" gives k the value "a~b". In "x=k~1++j~2" k becomes "1", the empty piece
    // between the two '+' is malformed and j is not reached; the value already set stays. When a
    // feature is listed twice, the first entry counts: "x=k~1,x=k~2" leaves "1".
    const struct {
        const char* list;
        bool ok;
        const char* k; // the value k holds afterwards; null when it was never set
        // Compared exactly, so an empty text here also demands that a successful call writes no
        // message.
        const char* error;
    } cases[] = {
        {"x=", true, nullptr, ""},
        {"x=~1", false, nullptr, malformed.c_str()},
        {"x=k", false, nullptr, malformed.c_str()},
        {"x=k~", true, "", ""},
        {"x=k~a~b", true, "a~b", ""},
        {"x=k~1,x=k~2", true, "1", ""},
        {"x=k~1+", true, "1", ""},
        {"x=k~1++j~2", false, "1", malformed.c_str()},
        {"a=k~2,x=k~1", true, "1", ""},
        {"x=k~9", false, nullptr, "invalid feature option value"},
        {"x=z~1", false, nullptr, "unknown feature option"},
    };
    // Each row needs a fresh manager, because applied values stay in its selections, even after a
    // call that fails partway.
    for (const auto& c : cases) {
        ModPackageManager m = list_manager();
        std::string error;
        EXPECT_EQ(feat_csv_apply_options(m, "p", "x", c.list, &error), c.ok) << c.list;
        EXPECT_EQ(error, c.error) << c.list;
        // operator[] creates the missing entries, so a row that sets nothing reads an empty map
        // here.
        const auto& values = m.selections["p"].features["x"].values;
        const auto it = values.find("k");
        if (c.k) {
            // This must stop the test before the next line dereferences the end iterator.
            ASSERT_NE(it, values.end()) << c.list;
            EXPECT_EQ(it->second, c.k) << c.list;
        } else {
            EXPECT_EQ(it, values.end()) << c.list;
        }
        EXPECT_FALSE(values.count("j")) << c.list;
    }
    ModPackageManager m = list_manager();
    EXPECT_FALSE(feat_csv_apply_options(m, "p", "x", "x=k", nullptr)) << "no error text wanted";
    // A null list applies nothing and counts as success, in line with feat_csv_wants, which takes
    // null as no restriction.
    EXPECT_TRUE(feat_csv_apply_options(m, "p", "x", nullptr, nullptr));
}

TEST(FeatureList, TokenSplitsAtTheFirstEquals) {
    // Both calls share these strings, so the second one also shows that a token without '=' clears
    // the options left by the first.
    std::string feature, options;
    feat_token_split("x=k~1=2", feature, options);
    EXPECT_EQ(feature, "x");
    EXPECT_EQ(options, "k~1=2");
    feat_token_split("x", feature, options);
    EXPECT_EQ(feature, "x");
    EXPECT_EQ(options, "");
}

// Two plugins of feature p/f with option-changed callbacks, one of another feature.
std::vector<std::string> s_seen;
// What the two callbacks return: nonzero accepts the new value, 0 refuses it. SetUp does not reset
// these, so a test that depends on an answer must set it first.
int s_first_answer = 0, s_second_answer = 0;
// Reads the option back during the call, by option id alone. That works only if the new value is
// already in place and the current plugin is set before the callback runs, so the recorded text
// proves both.
int first_changed(const char* option, const char* value) {
    char now[16];
    psx_mod_current_option_value(option, now, sizeof now);
    s_seen.push_back(std::string("first ") + option + "=" + value + " sees " + now);
    return s_first_answer;
}
int second_changed(const char* option, const char* value) {
    s_seen.push_back(std::string("second ") + option + "=" + value);
    return s_second_answer;
}
int netplay_on() { return 1; }

// All tests share the one object returned by runtime_mods(), so SetUp builds the whole state, a
// committed plan with p/f at level "low", and TearDown takes it away again.
struct LiveOptions : ::testing::Test {
    void SetUp() override {
        RuntimeMods& rt = runtime_mods();
        rt.initialised = true;
        rt.packages = ModPackageManager{std::filesystem::path()};
        ModPackage p;
        p.id = "p";
        p.version = "1.0.0";
        ModFeature f;
        f.id = "f";
        f.default_enabled = true;
        p.features.push_back(f);
        p.targets.push_back({"*", "", ""});
        ModOption o;
        o.feature = "f";
        o.id = "level";
        o.type = ModOptionType::choice;
        o.default_value = "low";
        o.choices = {{"low", "Low"}, {"high", "High"}};
        p.options.push_back(o);
        // Copies "level", so feature, type and choices are the same and only the id and default
        // differ. No selection is stored for it, so its value comes from the empty default.
        ModOption empty = o;
        empty.id = "empty";
        empty.default_value = "";
        p.options.push_back(empty);
        rt.packages.catalog["p"]["1.0.0"] = p;
        rt.packages.selections["p"].features["f"].values["level"] = "low";
        rt.plan = ModResolution{};
        rt.plan.ok = true;
        // All three plugins belong to p/f, but "live.quiet" registers no callback. A live change
        // is therefore expected to record two calls, not three.
        for (const char* id : {"live.first", "live.second", "live.quiet"}) {
            ModResolution::Plugin plugin;
            plugin.plugin_id = id;
            plugin.package_id = "p";
            plugin.feature_id = "f";
            rt.plan.plugins.push_back(plugin);
        }
        psx_mod_register_option_changed_plugin("live.first", first_changed);
        psx_mod_register_option_changed_plugin("live.second", second_changed);
        // An accepted live value outlasts the call that set it, so one left by an earlier test
        // would hide the committed "low".
        reset_live_option_overrides();
        s_seen.clear();
    }
    void TearDown() override {
        // netplay_on answers 1 every time. Left installed, it would make later tests get -1 for
        // their live changes.
        live_options_set_netplay_query(nullptr);
        reset_live_option_overrides();
        RuntimeMods& rt = runtime_mods();
        rt.plan = ModResolution{};
        rt.packages = ModPackageManager{std::filesystem::path()};
        rt.initialised = false;
    }
    static std::string value(const char* option) {
        // The longest value of these options is "high", five bytes with its terminator, so the
        // buffer is never the reason for a failure here.
        char buffer[32];
        psx_mod_option_value("p", "f", option, buffer, sizeof buffer);
        return buffer;
    }
};

// A change succeeds if at least one callback accepts it. Level goes from "low" to a refused "high"
// and back to "low", then to an accepted "high", and a refused "low" leaves "high".
TEST_F(LiveOptions, EveryCallbackIsCalledAndARefusedValueLeavesNoTrace) {
    EXPECT_EQ(psx_mod_option_live_capable("p", "f"), 1);
    EXPECT_EQ(psx_mod_option_live_capable("p", "g"), 0);
    s_first_answer = 0;
    s_second_answer = 0;
    EXPECT_EQ(psx_mod_set_option_live("p", "f", "level", "high"), 0);
    // "sees high" shows that the override is set before the callbacks run; the next check shows
    // that it is removed once all have refused.
    EXPECT_EQ(s_seen, (std::vector<std::string>{"first level=high sees high", "second level=high"}));
    EXPECT_EQ(value("level"), "low") << "the committed value again";
    EXPECT_EQ(runtime_mods().current_plugin, nullptr) << "context restored";

    s_seen.clear();
    s_first_answer = 1;
    EXPECT_EQ(psx_mod_set_option_live("p", "f", "level", "high"), 1);
    EXPECT_EQ(s_seen.size(), 2u) << "the second is called though the first accepted";
    EXPECT_EQ(value("level"), "high");

    s_first_answer = 0;
    // Rolling back restores what was in force before the call, here the override "high", and not
    // the committed "low".
    EXPECT_EQ(psx_mod_set_option_live("p", "f", "level", "low"), 0);
    EXPECT_EQ(value("level"), "high") << "the earlier override is put back";
}

TEST_F(LiveOptions, UnderNetplayOnlyHostOnlyFeaturesChange) {
    live_options_set_netplay_query(netplay_on);
    // -1 means the change was not allowed at all, as distinct from 0, where callbacks were asked
    // and none accepted.
    EXPECT_EQ(psx_mod_set_option_live("p", "f", "level", "high"), -1);
    EXPECT_EQ(psx_mod_set_option_live("q", "nowhere", "level", "high"), -1) << "not in the plan";
    // The refusal comes before any callback, so plugins never see a value that netplay forbids.
    EXPECT_TRUE(s_seen.empty());

    // The flag is set in the catalog after the plan was made and still takes effect, so the live
    // change looks the feature up there at the time of the call.
    runtime_mods().packages.catalog["p"]["1.0.0"].features[0].host_only = true;
    s_first_answer = 1;
    EXPECT_EQ(psx_mod_set_option_live("p", "f", "level", "high"), 1);
}

TEST_F(LiveOptions, TheValueMustFitWithItsTerminator) {
    char buffer[8];
    // The old text shows that a failed call overwrites the buffer with an empty string, so a
    // caller that ignores the result does not read stale data.
    std::strcpy(buffer, "stale");
    EXPECT_EQ(psx_mod_option_value("p", "f", "level", buffer, 3), 0) << "\"low\" needs four bytes";
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(psx_mod_option_value("p", "f", "level", buffer, 4), 1);
    EXPECT_STREQ(buffer, "low");
    // An empty value gives the same 0 as a failure, so the return value alone cannot tell the two
    // apart.
    EXPECT_EQ(psx_mod_option_value("p", "f", "empty", buffer, sizeof buffer), 0) << "an empty value";
    // The catalog and the selection still hold "low"; only the plan's ok flag changes, and that
    // alone is enough to withhold the value.
    runtime_mods().plan.ok = false;
    EXPECT_EQ(psx_mod_option_value("p", "f", "level", buffer, sizeof buffer), 0) << "no committed plan";
}

TEST_F(LiveOptions, SwitchingSavesTheSelectionAtOnce) {
    vdz_test::TempDir dir;
    RuntimeMods& rt = runtime_mods();
    // A copy, not a reference: it is put back after set_root, so the test does not depend on what
    // changing the root does to the catalog.
    const ModPackage p = rt.packages.catalog["p"]["1.0.0"];
    rt.packages.set_root(dir.path());
    rt.packages.catalog["p"]["1.0.0"] = p;
    rt.measured_disc_path.clear();
    // Preview and error text start with the opposite of what is expected, so the checks below
    // prove that the call changed them.
    rt.preview.ok = true;
    rt.last_error = "earlier";

    EXPECT_EQ(psx_mod_feature_set_option("p", "f", "level", "high"), 1);
    EXPECT_EQ(rt.last_error, "");
    EXPECT_FALSE(rt.preview.ok) << "no measured disc: the preview is empty";
    // Read straight after the call with no separate save step, so the option setter itself must
    // have written the file under the new root.
    EXPECT_NE(vdz_test::read_file(dir / "state.toml").find("level = \"high\""), std::string::npos);

    // "huge" is not among the choices. The call returns 0 and leaves the reason in last_error.
    EXPECT_EQ(psx_mod_feature_set_option("p", "f", "level", "huge"), 0);
    EXPECT_EQ(rt.last_error, "invalid feature option value");
    EXPECT_EQ(psx_mod_feature_enable("p", "f", 0), 1);
    // The feature is enabled by default, so false can only come from the stored choice to switch
    // it off.
    EXPECT_FALSE(rt.packages.feature_enabled("p", "f"));
    EXPECT_EQ(psx_mod_feature_enable(nullptr, "f", 1), 0);
}

TEST_F(LiveOptions, TheRunningPluginsNotesAndPackFolder) {
    RuntimeMods& rt = runtime_mods();
    const std::string note =
        "vavadadiz: mod p/f forces vsync off but its manifest does not declare [[feature]] vsync = \"off\"; "
        "the launcher can show that only from now on, not before the first session\n";
    // The functions below take no package or feature and find them through this pointer. It points
    // into the plan's plugin vector, so that vector must not grow or be replaced while it is set.
    rt.current_plugin = &rt.plan.plugins[0];
    // One capture spans both calls, so equality with a single note proves that the second call
    // printed nothing.
    testing::internal::CaptureStdout();
    mod_runtime_note_vsync_forced_off();
    mod_runtime_note_vsync_forced_off();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), note) << "once per feature";
    EXPECT_EQ(mod_runtime_vsync_forced_off(), 1);

    // The plan names no "pack" resource for this feature.
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_hd_texture_pack("pack", 1, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vavadadiz: HD textures require a selected pack folder\n");
    ModResolution::Resource r;
    r.package_id = "p";
    r.feature_id = "f";
    r.resource_id = "pack";
    r.path = "/packs/one";
    rt.plan.resources.push_back(r);
    // "/packs/one" is ten characters, so eleven bytes is the smallest buffer that holds it with
    // its terminator.
    char path[11];
    EXPECT_EQ(psx_mod_current_resource_path("pack", path, sizeof path), 1);
    EXPECT_STREQ(path, "/packs/one");
    EXPECT_EQ(psx_mod_current_resource_path("pack", path, 10), 0) << "one byte short";
    // TearDown replaces the plan but does not touch this pointer, so it has to be cleared here or
    // it would dangle.
    rt.current_plugin = nullptr;
    EXPECT_EQ(psx_mod_current_resource_path("pack", path, sizeof path), 0) << "outside a plugin call";
}

TEST(HostEnhancementParsers, TextsAndFallbacks) {
    using Parser = int (*)(const char*);
    // Unusable text gives each parser's fallback: 50 for strength and rewind depth, 15 for the
    // interval, -104 for internal resolution and -1 for several of the named kinds. A leading
    // space or '+' is accepted, but trailing text is not, so "7%" gives 50. Depth is no plain
    // range: "150" is taken and "120" is not.
    const struct {
        Parser parse;
        const char* text;
        int value;
    } cases[] = {
        {psx_host_enh_parse_screen_kind, "trinitron", 3},  {psx_host_enh_parse_screen_kind, "CRT", -1},
        {psx_host_enh_parse_tristate, "off", 0},           {psx_host_enh_parse_tristate, nullptr, -1},
        {psx_host_enh_parse_strength, "100", 100},         {psx_host_enh_parse_strength, " 7", 7},
        {psx_host_enh_parse_strength, "101", 50},          {psx_host_enh_parse_strength, "", 50},
        {psx_host_enh_parse_strength, "7%", 50},           {psx_host_enh_parse_smoothing, "sharp", 0},
        {psx_host_enh_parse_texture_filter, "xbr", 3},     {psx_host_enh_parse_texture_filter, "sharp", -1},
        {psx_host_enh_parse_fmv_filter, "bicubic", 3},     {psx_host_enh_parse_rewind_depth, "150", 150},
        {psx_host_enh_parse_rewind_depth, "120", 50},      {psx_host_enh_parse_rewind_interval, "2", 15},
        {psx_host_enh_parse_rewind_interval, "12", 12},    {psx_host_enh_parse_rewind_interval, "+4", 4},
        {psx_host_enh_parse_internal_resolution, "default", 0},
        {psx_host_enh_parse_internal_resolution, "4k", 2160},
        {psx_host_enh_parse_internal_resolution, "32x", -132},
        {psx_host_enh_parse_internal_resolution, "display", -1},
        {psx_host_enh_parse_internal_resolution, "33x", -104},
        {psx_host_enh_parse_internal_resolution, nullptr, -104},
    };
    // The null check is needed because a null char pointer must not be streamed as text.
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.text), c.value) << (c.text ? c.text : "(null)");
}

int s_applied = 0;
// Returns the running count, so the result 1 below shows both that the applier ran once and that
// its return value is passed on.
int count_applied() { return ++s_applied; }

TEST(HostEnhancementRequests, RecordResolutionAndAppliers) {
    // With no applier installed, a live apply does nothing and returns 0.
    psx_host_enh_set_live_applier(nullptr);
    psx_host_enh_set_resolution_applier(nullptr);
    EXPECT_EQ(psx_host_enh_apply_live(), 0);
    EXPECT_EQ(psx_host_enh_apply_resolution_live(), 0);
    psx_host_enh_set_live_applier(count_applied);
    EXPECT_EQ(psx_host_enh_apply_live(), 1);
    EXPECT_EQ(s_applied, 1);
    psx_host_enh_set_live_applier(nullptr);

    psx_host_enh_reset();
    psx_host_enh_request_rewind(100, 4);
    psx_host_enh_request_crt(2, 1, 75);
    PsxHostEnhRequests r{};
    // A junk value in a field nobody requested: it must come back as 0, which shows that the call
    // fills in the whole record and not just the requested parts.
    r.audio_present = 9;
    psx_host_enh_requests(&r);
    EXPECT_EQ(r.rewind_present, 1);
    EXPECT_EQ(r.rewind_depth, 100);
    EXPECT_EQ(r.rewind_interval, 4);
    EXPECT_EQ(r.crt_screen_model, 2);
    EXPECT_EQ(r.crt_scanline_strength, 75);
    EXPECT_EQ(r.audio_present, 0);
    psx_host_enh_reset();
    // The same record is reused, so the old request values must be overwritten with the cleared
    // ones.
    psx_host_enh_requests(&r);
    EXPECT_EQ(r.rewind_present, 0);
    EXPECT_EQ(r.crt_present, 0);

    // Accepted requests are 0 and 120 to 8192 inclusive. 119 and 8193 lie just outside, return 0
    // and leave the earlier 1080 in force.
    psx_mod_internal_resolution_reset();
    EXPECT_EQ(psx_mod_set_internal_resolution(1080), 1);
    EXPECT_EQ(psx_mod_set_internal_resolution(119), 0);
    EXPECT_EQ(psx_mod_set_internal_resolution(8193), 0);
    EXPECT_EQ(psx_mod_internal_resolution_request(), 1080) << "kept";
    EXPECT_EQ(psx_mod_set_internal_resolution(120), 1);
    EXPECT_EQ(psx_mod_set_internal_resolution(8192), 1);
    EXPECT_EQ(psx_mod_set_internal_resolution(0), 1);
    EXPECT_EQ(psx_mod_internal_resolution_request(), 0);
}

// A pack resource one folder above the pack: the install check accepts the pack inside it,
// and the session opens that pack, so the player's folder gets no folders of the session's.
TEST_F(LiveOptions, TheHdSessionOpensThePackTheInstallCheckAccepted) {
    vdz_test::TempDir dir;
    const std::filesystem::path chosen = dir.path() / "my textures";
    // The folder name is the same id that is passed to the install check below, which is how the
    // pack is found inside the chosen folder.
    const std::filesystem::path pack = chosen / "ABCD-12345";
    // Creates the chosen folder and the pack folder on the way, so the chosen folder holds exactly
    // one entry before the session opens.
    std::filesystem::create_directories(pack / "replacements");
    // A DuckStation-layout replacement: an upload of a 64 x 64 16-bit texture at 0,0, drawn at 128 x 128.
    const std::string name = duck_test::name_of(duck_test::key(DUCK_TEXTURE_KIND_UPLOAD, DUCK_TEXTURE_C16,
                                                               0x0123456789ABCDEFull, 0, 64, 64, 0, 0, 64, 64));
    vdz_test::write_bytes(pack / "replacements" / (name + ".png"), vdz_test::encode_flat_png(128, 128, 0x336699FF));
    std::string message;
    ASSERT_TRUE(texture_install_verdict("ABCD-12345", chosen.string(), message)) << message;
    // The root returned is the pack inside the chosen folder, in absolute form. The folder "other"
    // was neither created nor checked, so it gives an empty string.
    EXPECT_EQ(validated_texture_pack_root(chosen.string()), std::filesystem::absolute(pack).string());
    EXPECT_EQ(validated_texture_pack_root((dir.path() / "other").string()), "");

    RuntimeMods& rt = runtime_mods();
    ModResolution::Resource r;
    r.package_id = "p";
    r.feature_id = "f";
    r.resource_id = "pack";
    r.path = chosen.string();
    rt.plan.resources.push_back(r);
    rt.current_plugin = &rt.plan.plugins[0];
    // The output is captured only to keep it out of the test log. The capture ends and the plugin
    // pointer is cleared before the ASSERT, because a failed ASSERT leaves the test at once.
    testing::internal::CaptureStdout();
    const int opened = psx_mod_set_hd_texture_pack("pack", 1, 1);
    testing::internal::GetCapturedStdout();
    rt.current_plugin = nullptr;
    ASSERT_EQ(opened, 1);
    GpuHdTextureDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    // Checked first because a path cannot be built from a null pointer.
    ASSERT_NE(diag.root, nullptr);
    EXPECT_EQ(std::filesystem::path(diag.root), std::filesystem::absolute(pack));
    EXPECT_EQ(diag.replacement_count, 1u);
    // Comes after the root has been read, since diag only holds a pointer to it.
    gpu_hd_textures_shutdown();
    // Listed after shutdown, so a folder made while opening or closing the session would show up
    // here.
    std::vector<std::string> in_chosen;
    for (const auto& e : std::filesystem::directory_iterator(chosen)) in_chosen.push_back(e.path().filename().string());
    EXPECT_EQ(in_chosen, std::vector<std::string>{"ABCD-12345"}) << "nothing made in the player's folder";
    drop_texture_install_verdicts();
}

} // namespace
