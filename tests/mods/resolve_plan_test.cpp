// resolve from the overlays on: derived discs, overlays, plugins and resources, the checks
// over the whole plan, and the fingerprint against a plan text written out by hand.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <functional>
#include <string>
#include <vector>

#include "modrt/plugins/plugin_registry.h"
#include "resolve_packages.h"
#include "support/temp_dir.h"

namespace {

using namespace resolve_test;

// SHA-256 by OpenSSL, apart from the program's own routine.
std::string sha256_of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Sets size to the digest length, 32 bytes for SHA-256, so the text comes to 64 lowercase
    // digits.
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xab becomes "ab".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// Empty because the tests look only at whether a plugin is listed in the plan, not at what it
// does.
void plugin_tick() {}

// Plugins stay registered for the process; these ids belong to this file.
void register_plugins() {
    // Initialised once per process, so several tests can call this function without registering an
    // id twice. The id t.absent is not in the list, and the row for an unregistered plugin depends
    // on that.
    static const bool done = [] {
        for (const char* id : {"t.shared", "t.plugin", "t.host"}) mod_register_vblank_plugin(id, plugin_tick);
        return true;
    }();
    (void)done;
}

const Bytes kZeros{0, 0, 0, 0};

// One case of two packages patching the same area. With errors empty the plan must succeed and
// code is empty too; with an error the plan keeps no writes.
struct MeetRow {
    const char* name;
    ModPatch a; // package a, feature f
    ModPatch b; // package b, feature g
    std::vector<std::string> errors;
    std::string code; // of the one diagnostic
    std::size_t writes_kept;
};

std::vector<MeetRow> meet_rows() {
    const std::uint64_t at = 0x80010000;
    // Guards four bytes and changes only the third, at 0x80010002. It still owns the zeros it
    // writes over zeros: a sparse field writing 1 at offset 3 collides with it, although the plain
    // patch leaves that byte's value as it was.
    ModPatch plain = literal("f", at, kZeros, {0, 0, 5, 0});
    // Reported ranges are half-open, so one bad byte at 0x80010003 reads 0x80010003-0x80010004. In
    // the first row that byte is guarded as 0 by a and 0x11 by b; the replacements differ there as
    // well, yet the guard is what gets reported. Identical patches fold into one write, while a
    // sparse and a plain patch that agree are both kept.
    return {
        {"guards that disagree at one byte", literal("f", at, kZeros, {1, 0, 0, 0}),
         literal("g", at + 3, {0x11, 0x22}, {0x33, 0x44}),
         {"b/g has an incompatible guard at main_exe:0x80010003-0x80010004 with a/f"},
         "main_exe:0x80010003-0x80010004", 0},
        {"the same bytes over the same guard", plain, literal("g", at, kZeros, {0, 0, 5, 0}), {}, "", 1},
        {"a sparse and a plain write agreeing", plain, sparse("g", at, kZeros, {literal_field(2, {5})}), {}, "", 2},
        {"written bytes that differ", plain, literal("g", at, kZeros, {0, 0, 6, 0}),
         {"b/g collides at main_exe:0x80010002-0x80010003 with a/f"}, "main_exe:0x80010002-0x80010003", 0},
        {"a sparse field against a plain byte", plain, sparse("g", at, kZeros, {literal_field(3, {1})}),
         {"b/g collides at main_exe:0x80010003-0x80010004 with a/f"}, "main_exe:0x80010003-0x80010004", 0},
        {"guards that only touch", plain, literal("g", at + 4, kZeros, kZeros), {}, "", 2},
        {"another target", plain, literal("g", at, {9, 9, 9, 9}, kZeros, ModPatchTarget::disc_user), {}, "", 2},
    };
}

TEST(ResolvePlan, WritesThatMeet) {
    for (const MeetRow& row : meet_rows()) {
        SCOPED_TRACE(row.name);
        // The catalog is filled by add alone, so this path need not exist.
        ModPackageManager manager("/no/mods");
        ModPackage a = package_with("a", {"f"}), b = package_with("b", {"g"});
        a.patches = {row.a};
        b.patches = {row.b};
        add(manager, a);
        add(manager, b);
        const ModResolution plan = resolve_any(manager);
        EXPECT_EQ(plan.errors, row.errors);
        EXPECT_EQ(plan.ok, row.errors.empty());
        EXPECT_EQ(plan.writes.size(), row.writes_kept);
        // Rows that succeed stop here; the rest examines the single diagnostic of a failure.
        if (row.code.empty()) continue;
        // Fatal, because the next line indexes the list.
        ASSERT_EQ(plan.diagnostics.size(), 1u);
        const ModResolution::Diagnostic& d = plan.diagnostics[0];
        EXPECT_EQ(d.message, row.errors[0]);
        EXPECT_EQ(d.code, row.code);
        // The later package, b, is named as the one at fault and a as the other party, matching
        // the order in the message.
        EXPECT_EQ(d.package_id + "/" + d.feature_id + " " + d.other_package_id + "/" + d.other_feature_id, "b/g a/f");
        EXPECT_TRUE(plan_lists_empty(plan));
    }
}

TEST(ResolvePlan, PluginsAndDerivedDiscs) {
    register_plugins();
    auto plugin = [](const std::string& feature, const std::string& id) {
        ModPlugin p;
        p.feature = feature;
        p.id = id;
        return p;
    };
    // A legacy package has no default-on feature from package_with, so its rows must also enable
    // it in selections.
    auto legacy_with_disc = [](const std::string& id) {
        ModPackage p = aimed_at_any_game(mods_test::legacy_package(id, "1.0.0"));
        p.derived_discs.resize(1);
        p.derived_discs[0].patch = "/mods/" + id + "/disc.vcdiff";
        return p;
    };
    struct Row {
        const char* name;
        std::function<void(ModPackageManager&)> setup;
        std::vector<std::string> errors;
        std::size_t plugins;
    };
    // The setups capture the helper lambdas above by reference, which holds because the rows are
    // run before this test returns. The second and third rows differ only in who lists t.shared:
    // two features collide, even within one package, while one feature naming it twice gets a
    // single entry.
    const std::vector<Row> rows = {
        {"an unregistered plugin",
         [&](ModPackageManager& m) {
             ModPackage p = package_with("p");
             p.plugins = {plugin("f", "t.absent")};
             add(m, p);
         },
         {"p/f: trusted plugin is unavailable: t.absent"}, 0},
        {"one plugin from two features",
         [&](ModPackageManager& m) {
             ModPackage p = package_with("p", {"f", "g"});
             p.plugins = {plugin("f", "t.shared"), plugin("g", "t.shared")};
             add(m, p);
         },
         {"p/g collides at plugin:t.shared with p/f"}, 0},
        {"one plugin listed twice by one feature",
         [&](ModPackageManager& m) {
             ModPackage p = package_with("p");
             p.plugins = {plugin("f", "t.shared"), plugin("f", "t.shared")};
             add(m, p);
         },
         {}, 1},
        {"two legacy packages with derived discs",
         [&](ModPackageManager& m) {
             add(m, legacy_with_disc("a"));
             add(m, legacy_with_disc("b"));
             m.selections["a"].enabled = true;
             m.selections["b"].enabled = true;
         },
         {"more than one derived-disc provider is active: a, b"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModPackageManager manager("/no/mods");
        row.setup(manager);
        const ModResolution plan = resolve_any(manager);
        EXPECT_EQ(plan.errors, row.errors);
        EXPECT_EQ(plan.plugins.size(), row.plugins);
        if (!row.errors.empty()) {
            EXPECT_TRUE(plan_lists_empty(plan));
        }
    }
    // Builds the two-feature collision again to look at its diagnostic, which the table does not
    // check.
    ModPackageManager manager("/no/mods");
    ModPackage p = package_with("p", {"f", "g"});
    p.plugins = {plugin("f", "t.shared"), plugin("g", "t.shared")};
    add(manager, p);
    const ModResolution plan = resolve_any(manager);
    ASSERT_EQ(plan.diagnostics.size(), 1u);
    // A plugin has no address range, so the code names the shared id instead.
    EXPECT_EQ(plan.diagnostics[0].code, "plugin:t.shared");
}

// Size and digest come from content, not from the file. A test can therefore name a file that does
// not exist, or rewrite it later, and the overlay still describes the original bytes.
ModOverlay file_overlay(const std::string& feature, std::uint64_t offset, const std::filesystem::path& file,
                        const std::string& content, ModPatchTarget target = ModPatchTarget::disc_user) {
    ModOverlay o;
    o.feature = feature;
    o.target = target;
    o.offset = static_cast<std::int64_t>(offset);
    o.file = file;
    o.size = static_cast<std::int64_t>(content.size());
    o.sha256 = sha256_of(content);
    return o;
}

TEST(ResolvePlan, OverlaysAreReadAgainAndMustAgree) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "abc.bin", "abc");
    vdz_test::write_file(dir / "abd.bin", "abd");
    vdz_test::write_file(dir / "bcz.bin", "bcz");
    struct Row {
        const char* name;
        std::vector<ModOverlay> overlays; // of package p, feature f
        std::vector<ModPatch> patches;
        std::vector<std::string> errors;
        std::size_t kept;
    };
    // "abc" at 10 covers 10 to 12 and "bcz" at 11 covers 11 to 13, so both put b at 11 and c at
    // 12. "abd" differs at 12, hence 0xc-0xd. The patch at 8 covers 8 to 11: it matches a at 10,
    // and its last byte must be b, so x is reported at 0xb-0xc. With b it passes, although its
    // guard of zeros does not match the overlay's a and b.
    const std::vector<Row> rows = {
        {"the same overlay twice", {file_overlay("f", 10, dir / "abc.bin", "abc"), file_overlay("f", 10, dir / "abc.bin", "abc")},
         {}, {}, 1},
        {"overlays that agree where they meet",
         {file_overlay("f", 10, dir / "abc.bin", "abc"), file_overlay("f", 11, dir / "bcz.bin", "bcz")}, {}, {}, 2},
        {"overlays that disagree",
         {file_overlay("f", 10, dir / "abc.bin", "abc"), file_overlay("f", 10, dir / "abd.bin", "abd")}, {},
         {"p/f collides at disc_user:0xc-0xd with p/f"}, 0},
        {"a write owning a byte with another value",
         {file_overlay("f", 10, dir / "abc.bin", "abc")}, {literal("f", 8, kZeros, {0, 0, 'a', 'x'}, ModPatchTarget::disc_user)},
         {"p/f collides at disc_user:0xb-0xc with p/f"}, 0},
        {"a write agreeing, its guard unlike the overlay",
         {file_overlay("f", 10, dir / "abc.bin", "abc")}, {literal("f", 8, kZeros, {0, 0, 'a', 'b'}, ModPatchTarget::disc_user)},
         {}, 1},
        {"a missing file", {file_overlay("f", 10, dir / "none.bin", "abc")}, {},
         {"p/f: cannot open " + (dir / "none.bin").string()}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModPackageManager manager("/no/mods");
        ModPackage p = package_with("p");
        p.overlays = row.overlays;
        p.patches = row.patches;
        add(manager, p);
        const ModResolution plan = resolve_any(manager);
        EXPECT_EQ(plan.errors, row.errors);
        // Counts what is left after folding: an exact repeat of an overlay leaves one, and a
        // failed plan leaves none.
        EXPECT_EQ(plan.overlays.size(), row.kept);
    }
    // Rewritten after the manifest was read: same size, other bytes.
    ModPackageManager manager("/no/mods");
    ModPackage p = package_with("p");
    p.overlays = {file_overlay("f", 0, dir / "abc.bin", "abc")};
    add(manager, p);
    // The first pass shows that the overlay is valid. The same manager and catalog are used again
    // below, so the failure can come only from reading the file anew.
    EXPECT_TRUE(resolve_any(manager).ok);
    // Still three bytes, so a size check would let it through and only the digest tells the
    // difference.
    vdz_test::write_file(dir / "abc.bin", "xyz");
    EXPECT_EQ(resolve_any(manager).errors,
              (std::vector<std::string>{"p/f: overlay payload changed after installation"}));
}

// A package with a media preparer: a verified resource "r" and an overlay cut from it.
ModPackage prepared_package() {
    ModPackage p = package_with("p");
    p.prepare = "t.preparer";
    ModResource r = mods_test::resource("f", "r");
    r.size = 6;
    // Describes the whole donor, six bytes, while the overlay below carries a digest of its slice
    // alone.
    r.sha256 = sha256_of("donor!");
    p.resources = {r};
    ModOverlay o;
    o.feature = "f";
    o.target = ModPatchTarget::disc_raw;
    o.offset = 0x930;
    o.resource = "r";
    // Skips the d of "donor!", and four bytes from there give "onor".
    o.resource_offset = 1;
    o.size = 4;
    o.sha256 = sha256_of("onor");
    p.overlays = {o};
    return p;
}

TEST(ResolvePlan, PreparedMediaStayOutOfAPreview) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "donor.bin", "donor!");
    ModPackageManager manager("/no/mods");
    add(manager, prepared_package());
    // Binds the resource to a file; without this the overlay would have no source to be cut from.
    manager.selections["p"].features["f"].resources["r"] = dir / "donor.bin";

    // With the last argument true the plan succeeds but lists neither the overlay nor the
    // resource. The second call differs only in that argument.
    const ModResolution preview = resolve_any(manager, "d", true);
    EXPECT_TRUE(preview.ok);
    EXPECT_TRUE(preview.overlays.empty());
    EXPECT_TRUE(preview.resources.empty());

    const ModResolution commit = resolve_any(manager, "d", false);
    ASSERT_TRUE(commit.ok);
    ASSERT_EQ(commit.overlays.size(), 1u);
    EXPECT_EQ(commit.overlays[0].data, (Bytes{'o', 'n', 'o', 'r'}));
    ASSERT_EQ(commit.resources.size(), 1u);
    // Checked before the dereference below, as the data is held through a pointer that may be
    // null.
    ASSERT_TRUE(commit.resources[0].data);
    EXPECT_EQ(*commit.resources[0].data, (Bytes{'d', 'o', 'n', 'o', 'r', '!'}));

    // A slice past the end of the donor, and a required resource left unbound.
    ModPackage p = prepared_package();
    // 3 + 4 = 7, one byte past the six of the donor.
    p.overlays[0].resource_offset = 3;
    p.resources.push_back(mods_test::resource("f", "needed"));
    p.resources.back().required = true;
    // Replaces the entry of the same version. The binding of r made earlier still applies, so the
    // first error is about bounds rather than a missing file, and "needed" has no binding at all.
    // Both errors are expected, so resolve must go on after the first.
    add(manager, p);
    EXPECT_EQ(resolve_any(manager).errors,
              (std::vector<std::string>{"p/f: overlay resource is unavailable or out of bounds",
                                        "p/f: required resource not selected: needed"}));
}

// Two packages: legacy "a" with a write and a derived disc; "b" with an overlay, a plugin,
// a verified resource, and a host-only feature.
void fill_two_packages(ModPackageManager& manager, const vdz_test::TempDir& dir) {
    ModPackage a = aimed_at_any_game(mods_test::legacy_package("a", "1.2.0"));
    a.options = {mods_test::integer_option("legacy", "n", "N", 0, 9, 1, "1")};
    // A legacy package's patches and options use "legacy" as their feature name, and the
    // fingerprint text repeats it.
    a.patches = {literal("legacy", 0x80010000, {0x27, 0xbd, 0xff, 0xe8}, {0x27, 0xbd, 0xff, 0xd0})};
    ModDerivedDisc disc;
    disc.patch = dir / "a.vcdiff";
    // The digests and size are copied into the text as given. The test never creates a.vcdiff and
    // the plan still succeeds, so resolve does not need the patch file to exist.
    disc.patch_sha256 = std::string(64, '1');
    disc.output_size = 1234;
    disc.output_sha256 = std::string(64, '2');
    a.derived_discs = {disc};
    add(manager, a);
    manager.selections["a"].enabled = true;
    // Overrides the option's default, so the text must say n=3.
    manager.selections["a"].values["n"] = "3";

    ModPackage b = package_with("b", {"f", "h"});
    // Changed before add, which uses the version as the catalog key.
    b.version = "0.9.0";
    b.features[1].host_only = true;
    // No value is selected for this one, so the text must show the default, x.
    b.options = {mods_test::choice_option("f", "c", "C", {"x", "y"}, "x")};
    b.overlays = {file_overlay("f", 0x9318, dir / "abc.bin", "abc", ModPatchTarget::disc_raw)};
    // Appears in the overlay's line after the digest of its own content.
    b.overlays[0].expected_sha256 = std::string(64, '3');
    ModPlugin plugin, host;
    plugin.feature = "f";
    plugin.id = "t.plugin";
    host.feature = "h";
    host.id = "t.host";
    // Marked on the plugin as well as on feature h; neither may show up in the fingerprint text.
    host.netplay_host_only = true;
    b.plugins = {plugin, host};
    ModResource r = mods_test::resource("f", "r");
    r.size = 6;
    r.sha256 = sha256_of("donor!");
    b.resources = {r};
    add(manager, b);
    manager.selections["b"].features["f"].resources["r"] = dir / "donor.bin";
}

TEST(ResolvePlan, TheFingerprintIsTheDigestOfTheCanonicalText) {
    register_plugins();
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "abc.bin", "abc");
    vdz_test::write_file(dir / "donor.bin", "donor!");
    ModPackageManager manager("/no/mods");
    fill_two_packages(manager, dir);

    const ModResolution plan = resolve_any(manager, "d");
    // Prints the first error on failure, and guards against an empty list before indexing it.
    ASSERT_TRUE(plan.ok) << (plan.errors.empty() ? "" : plan.errors[0]);
    // The order is part of what is tested: the disc, then each package with its features and
    // options, then writes, overlays, derived discs, plugins and resources. Every line ends in a
    // newline, the last included. Addresses and offsets are hexadecimal without a prefix, sizes
    // are decimal. Feature h and t.host appear nowhere.
    const std::string text =
        "source_disc=d\n"
        "a@1.2.0\n"
        "feature:legacy=enabled\n"
        "feature:legacy:n=3\n"
        "b@0.9.0\n"
        "feature:f=enabled\n"
        "feature:f:c=x\n"
        "main_exe@80010000:27bdffe8>27bdffd0:a:legacy\n"
        "disc_raw_overlay@9318:" + sha256_of("abc") + ":" + std::string(64, '3') + ":b:f\n"
        "derived_disc:vcdiff:" + std::string(64, '1') + ":1234:" + std::string(64, '2') + ":a\n"
        "plugin:t.plugin:b:f\n"
        "resource:b:f:r=file:6:" + sha256_of("donor!") + "\n";
    EXPECT_EQ(plan.fingerprint, sha256_of(text));
    EXPECT_EQ(plan.plugins.size(), 2u); // the host-only one runs, unnamed by the text
    EXPECT_EQ(plan.selections.size(), 2u);

    // Host-only switches and where the files lie change nothing.
    manager.selections["b"].features["h"] = {true, true, {}, {}};
    vdz_test::write_file(dir / "moved.bin", "donor!");
    // The same bytes under another name: the text holds the size and digest of a resource, not its
    // path.
    manager.selections["b"].features["f"].resources["r"] = dir / "moved.bin";
    const ModResolution host_on = resolve_any(manager, "d");
    ASSERT_TRUE(host_on.ok);
    EXPECT_EQ(host_on.fingerprint, plan.fingerprint);
    // h was already on by default, so switching it on explicitly leaves the same two plugins.
    EXPECT_EQ(host_on.plugins.size(), 2u);
    manager.selections["b"].features["h"].enabled = false;
    EXPECT_EQ(resolve_any(manager, "d").fingerprint, plan.fingerprint);
    // Turning h off does change the plan, dropping t.host, although the fingerprint stays equal.
    EXPECT_EQ(resolve_any(manager, "d").plugins.size(), 1u);
    // A setting does.
    manager.selections["b"].features["f"].values["c"] = "y";
    // The line feature:f:c=x becomes c=y, so the digest must differ.
    EXPECT_NE(resolve_any(manager, "d").fingerprint, plan.fingerprint);
}

} // namespace
