// Overlays (payload files read and hashed), plugins, derived discs and the host-only
// check. The payload "abc" hashes to the FIPS 180-2 example digest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "manifest_rows.h"
#include "mods/mod_package_manager.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace VAVAdadizV4;
using namespace mods_test;

// The same digest as kSha256Abc in capitals. It does match the payload, so a row that uses it can
// fail only on the letter case.
const std::string kUpper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
// A complete table with its own header, so it can stand before or after the tables that refer to
// it.
const std::string kBoolOption = "[[option]]\nfeature = \"f\"\nid = \"b\"\nlabel = \"B\"\ntype = \"boolean\"\n";
// The file most overlay rows need beside their manifest. In these lists a name ending in a slash
// stands for a folder, as the row that offers "sub" as a payload shows.
const std::vector<PayloadFile> kAbc = {{"payload.bin", "abc"}};

std::string file_overlay(const std::string& file = "payload.bin", const std::string& sha = kSha256Abc,
                         const std::string& rest = "") {
    return "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 4096\nfile = \"" + file + "\"\nsha256 = \"" + sha +
           "\"\n" + rest;
}
// A verified "file" resource "r" of 100 bytes.
std::string verified(const std::string& extra = "") {
    // The size and digest are what make the resource "verified" for overlays; a row without them
    // is refused. The rows using it supply no file for it and still expect to load, so reading a
    // manifest must not need the resource itself. The 100 bytes are the bound for the slice rows.
    return "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nsize = 100\nsha256 = \"" + std::string(64, 'e') +
           "\"\n" + extra;
}
// The slice keys are left to each row because size is mandatory in this form and there is no file
// to measure. rest supplies the equally mandatory expected_sha256 and is replaced by an empty
// string to test its absence.
std::string resource_overlay(const std::string& slice, const std::string& rest = "expected_sha256 = \"" + kSha256Abc + "\"\n") {
    return "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 0\nresource = \"r\"\nsha256 = \"" + kSha256Abc +
           "\"\n" + slice + rest;
}
// The defaults describe a package where overlays are allowed: version 10 admits the resource form,
// and digest puts a disc_sha256 on the target, without which feature overlays are refused. A row
// overrides only what it tests.
ManifestRow overlay_row(const std::string& name, const std::string& tables, const std::string& error,
                        std::function<void(const ModPackage&)> check = nullptr, std::vector<PayloadFile> files = kAbc,
                        int version = 10, bool digest = true) {
    // The empty third argument is where other rows put top-level keys such as prepare or overlay =
    // [], which in TOML must come before the first table header.
    return {name, manifest(version, kFeatureF + kBoolOption + tables, "", digest), error, std::move(check), std::move(files)};
}

// Several rows fix the order of the checks. The one with the upper-case hash names absent.bin, so
// the hash format must be refused before the file is opened. A path is refused if it climbs out of
// the package, is absolute or contains a NUL; "sub/../sub/p.bin" stays inside and loads. The rows
// for an unknown feature, a bad target and a negative offset stop at their first fault, so they
// leave out the keys that would be read later.
std::vector<ManifestRow> overlay_rows() {
    // A slice must be non-empty and end within the resource: 90 + 10 = 100 fits, 90 + 11 does not,
    // nor does a start at 101. With offset 50 and the largest int64 as size, the sum would
    // overflow, so the bound has to be tested by subtraction or the like. The resource must be a
    // verified file resource of the same feature; input_only, psx-disc, unhashed ones and those of
    // feature "g" share one message.
    return {
        overlay_row("file overlay", file_overlay(), "",
                    [](const ModPackage& p) {
                        ASSERT_EQ(p.overlays.size(), 1u);
                        const ModOverlay& o = p.overlays[0];
                        EXPECT_EQ(o.feature, "f");
                        EXPECT_EQ(o.target, ModPatchTarget::disc_raw);
                        EXPECT_EQ(o.offset, 4096);
                        // The stored path already includes the package directory, so later code
                        // can open it regardless of the working directory.
                        EXPECT_EQ(o.file, p.directory / "payload.bin");
                        EXPECT_EQ(o.sha256, kSha256Abc);
                        // expected_sha256 is optional for a file overlay and is left empty when
                        // absent; the resource form insists on it.
                        EXPECT_TRUE(o.expected_sha256.empty());
                        // The manifest gives no size here. The 3 is the length of "abc", measured
                        // when the payload was read and hashed.
                        EXPECT_EQ(o.size, 3);
                        EXPECT_EQ(o.order, 0);
                        EXPECT_FALSE(o.has_when_feature);
                    }),
        overlay_row("file overlay at version 1", file_overlay(), "", nullptr, kAbc, 1),
        overlay_row("upper-case sha256 is refused before the file is read", file_overlay("absent.bin", kUpper),
                    "overlay hashes must be lowercase SHA-256"),
        overlay_row("upper-case expected_sha256", file_overlay("payload.bin", kSha256Abc, "expected_sha256 = \"" + kUpper + "\"\n"),
                    "overlay hashes must be lowercase SHA-256"),
        overlay_row("other bytes", file_overlay(), "overlay payload checksum failed", nullptr, {{"payload.bin", "abd"}}),
        overlay_row("empty payload", file_overlay(), "overlay payload is empty", nullptr, {{"payload.bin", ""}}),
        overlay_row("file ../x", file_overlay("../x"), "overlay file path is unsafe"),
        overlay_row("file ..\\0/x", file_overlay("..\\u0000/x"), "overlay file path is unsafe"),
        overlay_row("file a\\0b", file_overlay("payload.bin\\u0000b"), "overlay file path is unsafe"),
        overlay_row("file /x", file_overlay("/x"), "overlay file path is unsafe"),
        overlay_row("missing payload", file_overlay("sub/absent.bin"), "cannot open {dir}/sub/absent.bin"),
        overlay_row("a folder for a payload", file_overlay("sub"), "cannot open {dir}/sub", nullptr, {{"sub/", ""}}),
        overlay_row("payload in a sub-folder, expected_sha256 kept",
                    file_overlay("sub/../sub/p.bin", kSha256Abc, "expected_sha256 = \"" + std::string(64, '0') + "\"\n"), "",
                    [](const ModPackage& p) {
                        // Path comparison goes element by element, so this also checks that the
                        // path is kept as written; a normalised "sub/p.bin" would not be equal.
                        EXPECT_EQ(p.overlays[0].file, p.directory / "sub/../sub/p.bin");
                        // This digest is not that of "abc", yet the manifest loads:
                        // expected_sha256 is checked for its form and kept, not compared with the
                        // payload.
                        EXPECT_EQ(p.overlays[0].expected_sha256, std::string(64, '0'));
                    },
                    {{"sub/", ""}, {"sub/p.bin", "abc"}}),
        overlay_row("target without disc_sha256", file_overlay(),
                    "feature disc overlays require an exact disc_sha256 on every [[target]]", nullptr, kAbc, 10, false),
        {"overlay = [] without disc_sha256", manifest(10, kFeatureF, "overlay = []\n"), ""},
        {"legacy overlay = []", manifest(10, "", "overlay = []\n"), "disc overlays require explicit [[feature]] ownership"},
        overlay_row("overlay of an unknown feature", "[[overlay]]\nfeature = \"h\"\n", "overlay references unknown feature"),
        overlay_row("overlay target disc", "[[overlay]]\nfeature = \"f\"\ntarget = \"disc\"\n",
                    "overlay target must be disc_raw or disc_user"),
        overlay_row("overlay offset -1", "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = -1\n",
                    "overlay offset is negative"),
        overlay_row("file and resource", file_overlay("payload.bin", kSha256Abc, "resource = \"r\"\n"),
                    "overlay requires exactly one file or resource"),
        overlay_row("neither file nor resource", "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 0\n",
                    "overlay requires exactly one file or resource"),
        overlay_row("order and conditions", file_overlay() + file_overlay("payload.bin", kSha256Abc, "order = 9\nwhen = {b = \"true\"}\n"),
                    "",
                    [](const ModPackage& p) {
                        // Both overlays use the same payload, target and offset, and reading the
                        // manifest accepts that.
                        ASSERT_EQ(p.overlays.size(), 2u);
                        // As with patches, a missing order becomes the index, so the first overlay
                        // has 0 and the second replaces its default of 1 with 9.
                        EXPECT_EQ(p.overlays[0].order, 0);
                        EXPECT_EQ(p.overlays[1].order, 9);
                        EXPECT_EQ(p.overlays[1].when, (ModConditions{{"b", "true"}}));
                    }),
        overlay_row("unselectable condition", file_overlay("payload.bin", kSha256Abc, "when = {b = \"1\"}\n"),
                    "overlay condition has invalid option value"),
        // resource form
        overlay_row("resource overlay at 9", verified() + resource_overlay("size = 10\n"), "resource overlays require format_version 10",
                    nullptr, {}, 9),
        overlay_row("slice ending at the resource's end", verified() + resource_overlay("resource_offset = 90\nsize = 10\n"), "",
                    [](const ModPackage& p) {
                        // The resource form records a reference, an id with an offset and a size,
                        // instead of a path.
                        const ModOverlay& o = p.overlays[0];
                        EXPECT_EQ(o.resource, "r");
                        EXPECT_EQ(o.resource_offset, 90);
                        // Taken from the manifest, unlike a file overlay's size. Together with
                        // offset 90 it ends exactly at the resource's 100 bytes, the last position
                        // that is accepted.
                        EXPECT_EQ(o.size, 10);
                        // Exactly one of file and resource is set, so an empty file marks the
                        // resource form.
                        EXPECT_TRUE(o.file.empty());
                        EXPECT_EQ(o.target, ModPatchTarget::disc_user);
                    },
                    {}),
        overlay_row("slice one byte past", verified() + resource_overlay("resource_offset = 90\nsize = 11\n"),
                    "overlay resource slice is out of bounds", nullptr, {}),
        overlay_row("slice starting past the end", verified() + resource_overlay("resource_offset = 101\nsize = 1\n"),
                    "overlay resource slice is out of bounds", nullptr, {}),
        overlay_row("slice of size 0", verified() + resource_overlay("size = 0\n"), "overlay resource slice is out of bounds",
                    nullptr, {}),
        overlay_row("slice at -1", verified() + resource_overlay("resource_offset = -1\nsize = 1\n"),
                    "overlay resource slice is out of bounds", nullptr, {}),
        overlay_row("slice offset past int64 arithmetic",
                    verified() + resource_overlay("resource_offset = 50\nsize = 9223372036854775807\n"),
                    "overlay resource slice is out of bounds", nullptr, {}),
        overlay_row("resource overlay without size", verified() + resource_overlay(""), kTomlError, nullptr, {}),
        overlay_row("resource overlay without expected_sha256", verified() + resource_overlay("size = 1\n", ""),
                    "resource overlay requires expected_sha256", nullptr, {}),
        overlay_row("over an unverified resource",
                    "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\n" + resource_overlay("size = 1\n"),
                    "overlay requires a verified same-feature file resource", nullptr, {}),
        {"over an input_only resource",
         manifest(10, kFeatureF + verified("input_only = true\n") + resource_overlay("size = 1\n"), "prepare = \"rip\"\n", true),
         "overlay requires a verified same-feature file resource"},
        overlay_row("over a psx-disc resource",
                    "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nformat = \"psx-disc\"\nsize = 100\nsha256 = \"" +
                        std::string(64, 'e') + "\"\n" + resource_overlay("size = 1\n"),
                    "overlay requires a verified same-feature file resource", nullptr, {}),
        overlay_row("over another feature's resource",
                    kFeatureG + "[[resource]]\nfeature = \"g\"\nid = \"r\"\nlabel = \"R\"\nsize = 100\nsha256 = \"" +
                        std::string(64, 'e') + "\"\n" + resource_overlay("size = 1\n"),
                    "overlay requires a verified same-feature file resource", nullptr, {}),
        // when_feature
        overlay_row("when_feature at 3",
                    file_overlay("payload.bin", kSha256Abc, "when_feature = {package = \"p\", feature = \"x\", enabled = false}\n"),
                    "overlay when_feature requires format_version 4", nullptr, kAbc, 3),
        overlay_row("when_feature at 4",
                    file_overlay("payload.bin", kSha256Abc, "when_feature = {package = \"p\", feature = \"x\", enabled = false}\n"),
                    "",
                    [](const ModPackage& p) {
                        // The row sets up no package "p". Only the form of the two ids is checked
                        // while reading, which is why "P" is refused in a later row and an unknown
                        // package is not.
                        const ModOverlay& o = p.overlays[0];
                        // Needed besides when_feature_enabled: false is a legitimate value there
                        // and could not also mean that no condition was given.
                        EXPECT_TRUE(o.has_when_feature);
                        EXPECT_EQ(o.when_feature_package, "p");
                        EXPECT_EQ(o.when_feature_feature, "x");
                        EXPECT_FALSE(o.when_feature_enabled);
                    },
                    kAbc, 4),
        overlay_row("when_feature unknown key",
                    file_overlay("payload.bin", kSha256Abc,
                                 "when_feature = {package = \"p\", feature = \"x\", enabled = true, state = 1}\n"),
                    "overlay when_feature has unknown field: state"),
        overlay_row("when_feature bad id",
                    file_overlay("payload.bin", kSha256Abc, "when_feature = {package = \"P\", feature = \"x\", enabled = true}\n"),
                    "overlay when_feature references an invalid id"),
        overlay_row("when_feature enabled as text",
                    file_overlay("payload.bin", kSha256Abc, "when_feature = {package = \"p\", feature = \"x\", enabled = \"yes\"}\n"),
                    kTomlError),
        overlay_row("when_feature not a table", file_overlay("payload.bin", kSha256Abc, "when_feature = \"p\"\n"), kTomlError),
    };
}

// The feature comes last because nearly every row uses "f". Text appended to the result continues
// the same [[plugin]] table.
std::string plugin(const std::string& id, const std::string& netplay = "", const std::string& feature = "f") {
    std::string text = "[[plugin]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\n";
    // For an empty argument the key is left out altogether, so such rows test a missing netplay
    // rather than an empty string.
    if (!netplay.empty()) text += "netplay = \"" + netplay + "\"\n";
    return text;
}
// The message names the feature, so every row that expects it has to put the conflict in "f".
const std::string kHostOnlyMessage =
    "feature f: a netplay = \"host_only\" plugin's feature may contribute nothing but host_only plugins";

// Plugins need a declared feature and version 5; the host_only value needs version 11. At 5 a
// manifest may use the other three netplay values. A netplay that is not a string counts as
// absent, whereas an unknown string such as "Input" is refused.
std::vector<ManifestRow> plugin_rows() {
    // The last rows concern features that have a host_only plugin. Such a feature may hold further
    // host_only plugins and options, but another kind of plugin, a patch, a resource, a
    // requirement or an overlay is refused. The check is made for each feature by itself: with the
    // plugin in "g" and the patch in "f" the package loads.
    return {
        {"[[plugin]] in a legacy manifest", manifest(11, "[[plugin]]\nid = \"p\"\n"), "plugins require explicit [[feature]] ownership"},
        {"plugin at 4", manifest(4, kFeatureF + plugin("p")), "plugins require format_version 5"},
        {"plugins at 5, one id twice", manifest(5, kFeatureF + plugin("p") + plugin("p") + "order = -1\nwhen = {b = \"true\"}\n" + kBoolOption),
         "",
         [](const ModPackage& p) {
             // Plugin ids need not be unique within a feature; both entries are kept, in manifest
             // order.
             ASSERT_EQ(p.plugins.size(), 2u);
             const ModPlugin& a = p.plugins[0];
             EXPECT_EQ(a.feature, "f");
             EXPECT_EQ(a.id, "p");
             EXPECT_EQ(a.order, 0);
             // Without a netplay key none of the four flags is set, and a single joined test
             // covers them.
             EXPECT_FALSE(a.netplay_local_view || a.netplay_input || a.netplay_host_output || a.netplay_host_only);
             EXPECT_EQ(p.plugins[1].order, -1);
             // The option "b" is declared after the plugin in the text and the condition is still
             // accepted, so conditions are checked against the full set of options, not those read
             // so far.
             EXPECT_EQ(p.plugins[1].when, (ModConditions{{"b", "true"}}));
             // The feature's flag is derived from its plugins; these two are ordinary, so it stays
             // false.
             EXPECT_FALSE(p.features[0].host_only);
         }},
        {"netplay local_view, input, host_output",
         manifest(5, kFeatureF + plugin("a", "local_view") + plugin("b", "input") + plugin("c", "host_output")), "",
         [](const ModPackage& p) {
             // Each netplay string sets the flag of its own name. The negative checks catch a
             // parser that sets a neighbour's flag as well.
             EXPECT_TRUE(p.plugins[0].netplay_local_view);
             EXPECT_FALSE(p.plugins[0].netplay_input || p.plugins[0].netplay_host_output || p.plugins[0].netplay_host_only);
             EXPECT_TRUE(p.plugins[1].netplay_input);
             EXPECT_FALSE(p.plugins[1].netplay_local_view || p.plugins[1].netplay_host_output);
             EXPECT_TRUE(p.plugins[2].netplay_host_output);
             EXPECT_FALSE(p.plugins[2].netplay_input || p.plugins[2].netplay_host_only);
         }},
        {"netplay as a number reads empty", manifest(5, kFeatureF + plugin("a") + "netplay = 1\n"), ""},
        {"netplay Input", manifest(5, kFeatureF + plugin("a", "Input")),
         "plugin netplay must be \"local_view\", \"input\", \"host_output\" or \"host_only\""},
        {"host_only at 10", manifest(10, kFeatureF + plugin("a", "host_only")),
         "plugin netplay = \"host_only\" requires format_version 11"},
        {"plugin of an unknown feature", manifest(5, kFeatureF + plugin("a", "", "h")), "plugin references unknown feature"},
        {"plugin id Bad", manifest(5, kFeatureF + plugin("Bad")), "invalid plugin id"},
        {"plugin without id", manifest(5, kFeatureF + "[[plugin]]\nfeature = \"f\"\n"), kTomlError},
        // the host-only check
        {"two host_only plugins and an option",
         manifest(11, kFeatureF + kFeatureG + kBoolOption + plugin("a", "host_only") + plugin("b", "host_only") + plugin("c", "", "g")),
         "",
         [](const ModPackage& p) {
             // Feature "f" also owns the option "b", which does not count as a contribution here,
             // so host_only is true.
             EXPECT_TRUE(p.features[0].host_only);
             // The ordinary plugin "c" belongs to "g", and a host_only plugin elsewhere in the
             // package does not mark that feature.
             EXPECT_FALSE(p.features[1].host_only);
             EXPECT_TRUE(p.plugins[0].netplay_host_only);
         }},
        {"host_only and input plugins", manifest(11, kFeatureF + plugin("a", "host_only") + plugin("b", "input")), kHostOnlyMessage},
        {"host_only plugin and a patch",
         manifest(11, kFeatureF + plugin("a", "host_only") +
                          "[[patch]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 0\nexpected = \"00\"\nreplace = \"01\"\n"),
         kHostOnlyMessage},
        {"host_only plugin and a resource",
         manifest(11, kFeatureF + plugin("a", "host_only") + "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\n"),
         kHostOnlyMessage},
        {"host_only plugin and a requirement",
         manifest(11, kFeatureF + plugin("a", "host_only") +
                          "[[requirement]]\nfeature = \"f\"\npackage = \"o\"\nrequires_feature = \"x\"\n"),
         kHostOnlyMessage},
        {"host_only plugin and an overlay",
         manifest(11, kFeatureF + plugin("a", "host_only") + file_overlay(), "", true), kHostOnlyMessage, nullptr, kAbc},
        {"host_only plugin in g, a patch in f",
         manifest(11, kFeatureF + kFeatureG + plugin("a", "host_only", "g") +
                          "[[patch]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 0\nexpected = \"00\"\nreplace = \"01\"\n"),
         "", [](const ModPackage& p) { EXPECT_TRUE(p.features[1].host_only); }},
    };
}

// The two digests use different digits, so a parser that swapped the patch hash and the output
// hash would be noticed.
const std::string kHashes = "patch_sha256 = \"" + std::string(64, '1') + "\"\noutput_size = 1000\noutput_sha256 = \"" +
                            std::string(64, '2') + "\"\n";
// There is no feature key: derived discs belong to packages without [[feature]], and a
// feature-style package that has one is refused. rest follows the hashes and can still add kind or
// conditions to the same table.
std::string derived(const std::string& patch, const std::string& rest = "") {
    return "[[derived_disc]]\npatch = \"" + patch + "\"\n" + kHashes + rest;
}

// Reading checks that the patch is an existing regular file at a permitted path, not what is in
// it: the rows write three bytes whose hash is not the stated one, and they load. A path ending in
// a slash is refused by its form, a folder named like the patch as a missing asset. The message
// quotes the path as written, including "sub/./".
std::vector<ManifestRow> derived_disc_rows() {
    // The option carries no feature key either, so the package stays in the legacy style that
    // derived discs require.
    const std::string legacy_switch = "[[option]]\nid = \"s\"\nlabel = \"S\"\ntype = \"boolean\"\n";
    // output_size is limited on both sides: 0 is refused, 1058400000 loads and one byte more is
    // refused with both numbers in the message. The hash rows change one digest at a time, first
    // by case and then by length. A kind that is not a string falls back to vcdiff, while the
    // string "xdelta" is refused.
    return {
        {"derived disc", manifest(1, legacy_switch + derived("sub/d.vcdiff", "when_option = \"s\"\nwhen_value = \"true\"\n")), "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.derived_discs.size(), 1u);
             const ModDerivedDisc& d = p.derived_discs[0];
             // No kind key was given; this is the default.
             EXPECT_EQ(d.kind, "vcdiff");
             EXPECT_EQ(d.patch, p.directory / "sub/d.vcdiff");
             // Kept for a later comparison. The "VCD" file written for this row does not have this
             // digest.
             EXPECT_EQ(d.patch_sha256, std::string(64, '1'));
             EXPECT_EQ(d.output_size, 1000);
             EXPECT_EQ(d.output_sha256, std::string(64, '2'));
             // This row uses the separate when_option and when_value keys, while the row with the
             // unselectable value uses a when table; both forms are understood.
             EXPECT_EQ(d.when_option, "s");
             EXPECT_EQ(d.when_value, "true");
         },
         {{"sub/", ""}, {"sub/d.vcdiff", "VCD"}}},
        {"derived disc in a feature-style package", manifest(1, kFeatureF + derived("d.vcdiff")),
         "derived_disc is a legacy conversion artifact and may not be used by feature-style packages", nullptr,
         {{"d.vcdiff", "VCD"}}},
        {"kind xdelta", manifest(1, derived("d.vcdiff", "kind = \"xdelta\"\n")), "derived_disc kind must be vcdiff", nullptr,
         {{"d.vcdiff", "VCD"}}},
        {"kind as a number reads vcdiff", manifest(1, derived("d.vcdiff", "kind = 3\n")), "", nullptr, {{"d.vcdiff", "VCD"}}},
        {"patch ../d", manifest(1, derived("../d.vcdiff")), "derived_disc patch path is unsafe"},
        {"patch a/", manifest(1, derived("sub/")), "derived_disc patch path is unsafe", nullptr, {{"sub/", ""}}},
        {"upper-case patch_sha256",
         manifest(1, "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + kUpper + "\"\noutput_size = 1\noutput_sha256 = \"" +
                         std::string(64, '2') + "\"\n"),
         "derived_disc hashes must be lowercase SHA-256", nullptr, {{"d.vcdiff", "VCD"}}},
        {"short output_sha256",
         manifest(1, "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + std::string(64, '1') +
                         "\"\noutput_size = 1\noutput_sha256 = \"22\"\n"),
         "derived_disc hashes must be lowercase SHA-256", nullptr, {{"d.vcdiff", "VCD"}}},
        {"output_size 0",
         manifest(1, "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + std::string(64, '1') +
                         "\"\noutput_size = 0\noutput_sha256 = \"" + std::string(64, '2') + "\"\n"),
         "derived_disc output_size must be positive", nullptr, {{"d.vcdiff", "VCD"}}},
        // The drive addresses 100 minutes of 75 sectors a second, 2,352 bytes each: 1,058,400,000.
        {"output_size of the largest CD image",
         manifest(1, "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + std::string(64, '1') +
                         "\"\noutput_size = 1058400000\noutput_sha256 = \"" + std::string(64, '2') + "\"\n"),
         "", nullptr, {{"d.vcdiff", "VCD"}}},
        {"output_size a byte past it",
         manifest(1, "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + std::string(64, '1') +
                         "\"\noutput_size = 1058400001\noutput_sha256 = \"" + std::string(64, '2') + "\"\n"),
         "derived_disc output_size 1058400001 is larger than any CD image (1058400000 bytes at most)", nullptr,
         {{"d.vcdiff", "VCD"}}},
        {"output_size of a terabyte",
         manifest(1, "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + std::string(64, '1') +
                         "\"\noutput_size = 1000000000000\noutput_sha256 = \"" + std::string(64, '2') + "\"\n"),
         "derived_disc output_size 1000000000000 is larger than any CD image (1058400000 bytes at most)", nullptr,
         {{"d.vcdiff", "VCD"}}},
        {"missing patch", manifest(1, derived("sub/./d.vcdiff")), "derived_disc patch asset is missing: sub/./d.vcdiff"},
        {"a folder for a patch", manifest(1, derived("d.vcdiff")), "derived_disc patch asset is missing: d.vcdiff", nullptr,
         {{"d.vcdiff/", ""}}},
        {"unselectable condition", manifest(1, legacy_switch + derived("d.vcdiff", "when = {s = \"no\"}\n")),
         "derived_disc condition has invalid option value", nullptr, {{"d.vcdiff", "VCD"}}},
        {"derived disc without output_size", manifest(1, "[[derived_disc]]\npatch = \"d.vcdiff\"\n"), kTomlError},
    };
}

// As for patches, each table of rows runs as a separate test, with the files a row lists available
// to its manifest.
TEST(ManifestPayloads, OverlayRows) { run_rows(overlay_rows()); }
TEST(ManifestPayloads, PluginRows) { run_rows(plugin_rows()); }
TEST(ManifestPayloads, DerivedDiscRows) { run_rows(derived_disc_rows()); }

// A link to the patch file counts as the file; a link that leads nowhere does not.
TEST(ManifestPayloads, DerivedDiscPatchThroughALink) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "real.vcdiff", "VCD");
    // The link target is a full path inside the temporary directory, so it resolves the same from
    // any working directory.
    fs::create_symlink(dir / "real.vcdiff", dir / "d.vcdiff");
    // Creating a link does not require its target to exist, so this succeeds and leaves a name
    // that is present in the folder but leads to no file.
    fs::create_symlink(dir / "gone.vcdiff", dir / "dangling.vcdiff");
    // The pairs hold const char* and bool, both of one type as the braced list requires. Only the
    // second name must be refused.
    for (const auto& [patch, ok] : {std::pair{"d.vcdiff", true}, std::pair{"dangling.vcdiff", false}}) {
        // Each pass overwrites the manifest in the same directory; the links stay as they are, so
        // the patch name is all that changes.
        vdz_test::write_file(dir / "manifest.toml", manifest(1, derived(patch)));
        // A new package and error string for every pass, so nothing from the accepted manifest can
        // carry over into the refused one.
        ModPackage package;
        std::string error;
        EXPECT_EQ(ModPackageManager::read_manifest(dir / "manifest.toml", package, &error), ok) << error;
        if (!ok)
            EXPECT_EQ(error, (dir / "manifest.toml").string() + ": derived_disc patch asset is missing: " + patch);
    }
}

// A package damaged after it was read: the payload's bytes change, and the next reading
// refuses it.
TEST(ManifestPayloads, APayloadChangedOnDiskIsRefusedOnTheNextReading) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "payload.bin", "abc");
    vdz_test::write_file(dir / "manifest.toml", manifest(10, kFeatureF + file_overlay(), "", true));
    ModPackage package;
    std::string error;
    // This must be an ASSERT: if the intact package were already refused, the refusal below would
    // prove nothing about the changed payload.
    ASSERT_TRUE(ModPackageManager::read_manifest(dir / "manifest.toml", package, &error)) << error;
    // One more byte changes both length and digest, but the manifest states only the digest for a
    // file overlay, so the checksum is what has to catch it.
    vdz_test::write_file(dir / "payload.bin", "abcd");
    // The same path and the same package object are used again. A reader that reused the earlier
    // result instead of hashing the file anew would wrongly succeed here.
    EXPECT_FALSE(ModPackageManager::read_manifest(dir / "manifest.toml", package, &error));
    // Exact equality also shows that the message replaces the string's content and carries the
    // manifest's path as its prefix.
    EXPECT_EQ(error, (dir / "manifest.toml").string() + ": overlay payload checksum failed");
}

} // namespace
