// The plan's canonical text, its fingerprint, the list orders and the small text helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mods/plan_text.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace VAVAdadizV4;
using Bytes = std::vector<std::uint8_t>;

// Builds resolutions in memory and compares the text from canonical_plan_text character by
// character, because the fingerprint is the SHA-256 of that text and a changed character changes
// it. The plan lists, the package lines and the digest are tested in that order, followed by the
// sort and text helpers. Expected digests come from fixed examples or from the sha256sum program,
// so the code is not checked against itself; the program must therefore be available where the
// tests run.
const std::string kShaA(64, 'a');
// Parentheses give 64 copies of the letter, the length of a SHA-256 digest in hex; braces would
// give a string of two characters.
const std::string kShaB(64, 'b');

// The plan text of a resolution that has only the given lists (no package), minus its
// first line.
std::string list_lines(const ModResolution& plan) {
    // With an empty disc name and no packages, the first line is known in advance and can be cut
    // off, which leaves the lines of the lists alone.
    const std::string text = canonical_plan_text("", {}, plan);
    EXPECT_EQ(text.rfind("source_disc=\n", 0), 0u);
    return text.substr(std::string("source_disc=\n").size());
}

// One case of the table: a resolution, the exact text expected for it, and a name shown when they
// differ.
struct LineRow {
    std::string name;
    ModResolution plan;
    std::string lines;
};

// The owner is fixed as package "p" and feature "f", which is why the expected write lines end in
// ":p:f". Passing `fields` makes the write a sparse one.
ModResolution with_write(ModPatchTarget target, std::uint64_t address, Bytes expected, Bytes replace,
                         std::vector<ModResolution::Write::Field> fields = {}) {
    ModResolution r;
    r.writes.push_back({target, address, std::move(expected), std::move(replace), std::move(fields), "p", "f"});
    return r;
}

std::vector<LineRow> line_rows() {
    std::vector<LineRow> rows;
    // The address is written in hex without a prefix, then the expected bytes, ">" and the
    // replacement in lowercase hex.
    rows.push_back({"main_exe write",
                    with_write(ModPatchTarget::main_exe, 0x80010000, {0x27, 0xBD, 0xFF, 0xE8}, {0x27, 0xBD, 0xFF, 0xD0}),
                    "main_exe@80010000:27bdffe8>27bdffd0:p:f\n"});
    // A sparse write has its expected bytes after "guard=" and its fields after "owned=", each as
    // offset=bytes with a trailing comma. Offsets are hex too: 0x1a appears as "1a" in the next
    // row.
    rows.push_back({"sparse disc_raw write",
                    with_write(ModPatchTarget::disc_raw, 0x9318, {0, 0, 0, 0}, {}, {{2, {0x01}}}),
                    "sparse_disc_raw@9318:guard=00000000:owned=2=01,:p:f\n"});
    rows.push_back({"sparse write of two fields, unguarded",
                    with_write(ModPatchTarget::disc_user, 0, {}, {}, {{0, {0xAB}}, {0x1a, {0x00, 0x10}}}),
                    "sparse_disc_user@0:guard=:owned=0=ab,1a=0010,:p:f\n"});
    // 7 is no named target here; the row pins the fallback to the disc_user label.
    rows.push_back({"a target of another value is written as disc_user",
                    with_write(static_cast<ModPatchTarget>(7), 0x10, {0x01}, {0x02}), "disc_user@10:01>02:p:f\n"});
    {
        ModResolution r;
        // The content bytes {1, 2} do not appear in the line, only the digest given with them. An
        // absent stock digest leaves its place empty, hence the two colons in a row.
        r.overlays.push_back({ModPatchTarget::disc_raw, 0x9318, {1, 2}, kShaA, "", "p", "f"});
        r.overlays.push_back({ModPatchTarget::disc_user, 0, {}, kShaA, kShaB, "q", "g"});
        rows.push_back({"overlays, the first with no stock digest", r,
                        "disc_raw_overlay@9318:" + kShaA + "::p:f\ndisc_user_overlay@0:" + kShaA + ":" + kShaB + ":q:g\n"});
    }
    {
        ModResolution r;
        // The size is written in decimal, unlike addresses, and the path of the delta file is left
        // out, so the text does not depend on where the package lies.
        r.derived_discs.push_back({"vcdiff", "/mods/p/delta.vcdiff", kShaA, 734003200, kShaB, "p"});
        rows.push_back({"derived disc without its patch path", r,
                        "derived_disc:vcdiff:" + kShaA + ":734003200:" + kShaB + ":p\n"});
    }
    {
        ModResolution r;
        // The last flag marks a plugin as host-only, and that entry gets no line. The flag set on
        // psx.pad leaves its line unchanged.
        r.plugins.push_back({"psx.hd-textures", "p", "f", false, false, false, false});
        r.plugins.push_back({"psx.host", "p", "h", false, false, false, true});
        r.plugins.push_back({"psx.pad", "p", "f", false, true, false, false});
        rows.push_back({"plugins, the host-only one unnamed", r,
                        "plugin:psx.hd-textures:p:f\nplugin:psx.pad:p:f\n"});
    }
    {
        ModResolution r;
        r.resources.push_back({"p", "f", "pack", "/home/me/pack", "folder", "", nullptr});
        // When the bytes are attached, their count (2352) and digest stand in for the path, so
        // moving the file does not change the text. Without bytes, as in the entry above, the path
        // itself is written.
        r.resources.push_back({"p", "f", "donor", "/moved/anywhere.bin", "psx-disc", kShaA,
                               std::make_shared<const Bytes>(Bytes(2352, 0))});
        rows.push_back({"resources: a path, or verified bytes by size and digest", r,
                        "resource:p:f:pack=/home/me/pack\nresource:p:f:donor=psx-disc:2352:" + kShaA + "\n"});
    }
    return rows;
}

TEST(PlanText, LinesOfThePlanLists) {
    for (const LineRow& row : line_rows()) EXPECT_EQ(list_lines(row.plan), row.lines) << row.name;
}

TEST(PlanText, ListsFollowOneAnotherInTheirFixedOrder) {
    ModResolution r;
    // The lists are filled in the reverse of the expected order, so the order of the lines must
    // come from the function and not from the calls.
    r.resources.push_back({"p", "f", "r", "x", "file", "", nullptr});
    r.plugins.push_back({"pl", "p", "f"});
    r.derived_discs.push_back({"vcdiff", "", "", 1, "", "p"});
    r.overlays.push_back({ModPatchTarget::disc_raw, 1, {}, "", "", "p", "f"});
    r.writes.push_back({ModPatchTarget::main_exe, 1, {1}, {2}, {}, "p", "f"});
    EXPECT_EQ(canonical_plan_text("d", {}, r), "source_disc=d\nmain_exe@1:01>02:p:f\ndisc_raw_overlay@1:::p:f\n"
                                               "derived_disc:vcdiff::1::p\nplugin:pl:p:f\nresource:p:f:r=x\n");
}

// sha256sum run on the same bytes, as `printf 'source_disc=abc\n' | sha256sum` would.
std::string sha256sum_of(const std::string& bytes) {
    // The bytes go through a file, so an embedded NUL reaches the program intact. Its output is
    // the digest, a space and a name, and the cut at the first space keeps the digest.
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "in", bytes);
    const vdz_test::ChildResult r = vdz_test::run_child({"sha256sum"}, {}, (dir / "in").string());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out.substr(0, r.out.find(' '));
}

TEST(PlanText, FingerprintOfAPlanWithoutPackagesIsTheDigestOfItsDiscLine) {
    const ModResolution empty;
    const std::string text = canonical_plan_text("abc", {}, empty);
    EXPECT_EQ(text, "source_disc=abc\n");
    const std::string expected = sha256sum_of("source_disc=abc\n");
    // Stops the test if the program gave no proper digest, before the comparisons rely on it.
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(fingerprint_text(text), expected);
    EXPECT_NE(fingerprint_text(canonical_plan_text("abd", {}, empty)), expected);
    EXPECT_EQ(fingerprint_text(canonical_plan_text("", {}, empty)), sha256sum_of("source_disc=\n"));
}

TEST(PlanText, FingerprintTextIsSha256InLowercaseHex) {
    // FIPS 180-4's own examples.
    EXPECT_EQ(fingerprint_text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(fingerprint_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The length argument keeps the NUL and the "b" after it. A hash that stopped at the NUL would
    // see only "a" and give another digest.
    const std::string with_nul("a\0b", 3);
    EXPECT_EQ(fingerprint_text(with_nul), sha256sum_of(with_nul));
}

ModFeature feature(const std::string& id, bool default_enabled, bool host_only = false, bool legacy = false) {
    ModFeature f;
    f.id = id;
    f.name = id;
    f.default_enabled = default_enabled;
    f.host_only = host_only;
    f.legacy = legacy;
    return f;
}

ModOption option(const std::string& feature, const std::string& id, const std::string& default_value) {
    ModOption o;
    o.feature = feature;
    o.id = id;
    o.default_value = default_value;
    return o;
}

TEST(PlanText, PackageLinesFollowTheEffectiveSelections) {
    // The four packages cover a legacy one, a feature-style one with mixed choices, a host-only
    // one, and one without any selection.
    ModPackage legacy;
    legacy.id = "old";
    legacy.version = "1.0.0";
    legacy.features = {feature("legacy", false, false, true)};
    // "speed" gets a chosen value below and "mode" does not, so the text shows 3 for the first and
    // the default "a" for the second.
    legacy.options = {option("legacy", "speed", "1"), option("legacy", "mode", "a")};

    ModPackage styled;
    styled.id = "new";
    styled.version = "2.0.0-rc.1";
    styled.features = {feature("on", true), feature("host", false, true), feature("off", false), feature("free", true)};
    // Options of several features, interleaved: each feature lists its own, in declaration order.
    styled.options = {option("off", "z", "0"), option("on", "b", "true"), option("off", "a", "5"),
                      option("host", "h", "x"), option("on", "a", "false")};

    ModPackage host_only;
    host_only.id = "hostpkg";
    host_only.version = "1.0.0";
    host_only.features = {feature("net", true, true)};

    ModPackage unselected;
    unselected.id = "plain";
    unselected.version = "3.0.0";
    unselected.features = {feature("x", true)};
    unselected.options = {option("x", "n", "7")};

    std::map<std::string, ModSelection> selections;
    // For a legacy package both the switch and the values are read from the top level of the
    // selection.
    selections["old"].enabled = true;
    selections["old"].values["speed"] = "3";
    selections["old"].features["legacy"].enabled = false; // a legacy package's switch is `enabled`
    selections["old"].features["legacy"].enabled_explicit = true;
    ModSelection& s = selections["new"];
    // In a feature-style package this switch does not decide: "free" is still expected as enabled,
    // by its own default.
    s.enabled = false;
    s.features["on"].enabled = false;
    // The explicit mark is what makes the choice count, so "on" is disabled although its default
    // is enabled.
    s.features["on"].enabled_explicit = true;
    s.features["on"].values["a"] = "true";
    s.features["off"].enabled = true; // not decided: default_enabled stands
    // The value is written as 9 even though the feature is disabled, so chosen options count
    // towards the text whether or not their feature is on.
    s.features["off"].values["z"] = "9";
    // The package declares no such feature, so neither it nor its value gets a line.
    s.features["unknown"].values["q"] = "1";
    selections["hostpkg"].features["net"].enabled_explicit = true;

    ModResolution plan;
    // The plan holds plain pointers, so the packages must outlive it. Their order here decides the
    // order of the text: "old" comes first although the selections map sorts "hostpkg" before it.
    plan.packages = {&legacy, &styled, &host_only, &unselected};
    EXPECT_EQ(canonical_plan_text("disc", selections, plan),
              "source_disc=disc\n"
              "old@1.0.0\n"
              "feature:legacy=enabled\n"
              "feature:legacy:speed=3\n"
              "feature:legacy:mode=a\n"
              "new@2.0.0-rc.1\n"
              "feature:on=disabled\n"
              "feature:on:b=true\n"
              "feature:on:a=true\n"
              "feature:off=disabled\n"
              "feature:off:z=9\n"
              "feature:off:a=5\n"
              "feature:free=enabled\n"
              "plain@3.0.0\n"
              "feature:x=enabled\n"
              "feature:x:n=7\n");
}

// Both the package line and the host-only plugin are left out, so the fingerprint equals that of a
// plan with no packages.
TEST(PlanText, APackageWhoseOnlyFeatureIsHostOnlyWritesNothing) {
    ModPackage host_only;
    host_only.id = "hostpkg";
    host_only.version = "1.0.0";
    host_only.features = {feature("net", true, true)};
    ModResolution plan;
    plan.packages = {&host_only};
    plan.plugins.push_back({"net.relay", "hostpkg", "net", false, false, false, true});
    EXPECT_EQ(canonical_plan_text("abc", {}, plan), "source_disc=abc\n");
    EXPECT_EQ(fingerprint_text(canonical_plan_text("abc", {}, plan)), sha256sum_of("source_disc=abc\n"));
}

TEST(PlanText, HexBytes) {
    EXPECT_EQ(hex_bytes({0x00, 0x0A, 0xFF}), "000aff");
    EXPECT_EQ(hex_bytes({}), "");
    EXPECT_EQ(hex_bytes({0x12, 0x34, 0xab, 0xcd}), "1234abcd");
}

TEST(PlanText, ByteResource) {
    struct Row {
        ModPatchTarget target;
        std::uint64_t address;
        std::string text;
    };
    const Row rows[] = {
        {ModPatchTarget::main_exe, 0x1f0, "main_exe:0x1f0-0x1f1"},
        {ModPatchTarget::disc_user, 0, "disc_user:0x0-0x1"},
        {ModPatchTarget::disc_raw, 0x80010000, "disc_raw:0x80010000-0x80010001"},
        {static_cast<ModPatchTarget>(9), 0xff, "disc_user:0xff-0x100"},
    };
    // The text names a one-byte range whose end is exclusive: 0xff gives 0xff-0x100. These
    // addresses carry the 0x prefix, unlike those in the plan lines.
    for (const Row& row : rows) EXPECT_EQ(byte_resource(row.target, row.address), row.text);
}

// Canonical means one spelling per number, so "+1", "01" and "-0" are refused although they have a
// value. The int64 limits pass, and one step beyond either is refused.
TEST(PlanText, CanonicalInt64) {
    struct Row {
        std::string text;
        bool ok;
        std::int64_t value;
    };
    const Row rows[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-7", true, -7},
        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {"", false, 0},
        {"+1", false, 0},
        {"01", false, 0},
        {"-0", false, 0},
        {"00", false, 0},
        {"-01", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1.0", false, 0},
        {"0x10", false, 0},
        {"-", false, 0},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999", false, 0},
        {std::string("1\0", 2), false, 0},
    };
    for (const Row& row : rows) {
        // No row expects 12345, so a success that failed to store its result would show. After a
        // refusal the value is not checked.
        std::int64_t value = 12345;
        EXPECT_EQ(parse_canonical_int64(row.text, value), row.ok) << '"' << row.text << '"';
        if (row.ok) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
}

TEST(PlanOrder, PatchesSortStablyByOrder) {
    // A first entry with order 5 and two without (the reader gives them 1 and 2).
    ModPatch patches[3];
    patches[0].order = 5;
    patches[1].order = 1;
    patches[2].order = 2;
    // The lists hold pointers, and the comparisons are by identity, so entries with equal order
    // values can still be told apart.
    std::vector<const ModPatch*> list = {&patches[0], &patches[1], &patches[2]};
    sort_by_plan_order(list);
    EXPECT_EQ(list, (std::vector<const ModPatch*>{&patches[1], &patches[2], &patches[0]}));

    // Equal keys keep manifest order; keys compare as signed.
    ModPatch more[5];
    // Signed order puts the minimum (index 3) first and then -1 (index 1); compared as unsigned,
    // both would come after the 3s. The three equal entries keep their order 0, 2, 4.
    const std::int64_t orders[5] = {3, -1, 3, std::numeric_limits<std::int64_t>::min(), 3};
    std::vector<const ModPatch*> equal;
    for (int i = 0; i < 5; ++i) {
        more[i].order = orders[i];
        equal.push_back(&more[i]);
    }
    sort_by_plan_order(equal);
    EXPECT_EQ(equal, (std::vector<const ModPatch*>{&more[3], &more[1], &more[0], &more[2], &more[4]}));
}

TEST(PlanOrder, OverlaysAndPluginsSortTheSameWay) {
    ModOverlay overlays[3];
    overlays[0].order = 2;
    overlays[1].order = 0;
    overlays[2].order = 2;
    std::vector<const ModOverlay*> o = {&overlays[0], &overlays[1], &overlays[2]};
    sort_by_plan_order(o);
    EXPECT_EQ(o, (std::vector<const ModOverlay*>{&overlays[1], &overlays[0], &overlays[2]}));

    ModPlugin plugins[3];
    plugins[0].order = 9;
    plugins[1].order = 9;
    plugins[2].order = -9;
    std::vector<const ModPlugin*> p = {&plugins[0], &plugins[1], &plugins[2]};
    sort_by_plan_order(p);
    EXPECT_EQ(p, (std::vector<const ModPlugin*>{&plugins[2], &plugins[0], &plugins[1]}));
}

TEST(PlanOrder, FieldsSortByUnsignedOffset) {
    ModResolution::Write w;
    // ~0ull is the largest offset and must come last; compared as signed it would be -1 and come
    // first. The check on fields[3] shows that the bytes travel with their offset.
    w.fields = {{0x10, {1}}, {~0ull, {2}}, {2, {3}}, {0, {4}}};
    sort_fields_by_offset(w);
    std::vector<std::uint64_t> offsets;
    for (const auto& f : w.fields) offsets.push_back(f.offset);
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 2, 0x10, ~0ull}));
    EXPECT_EQ(w.fields[3].bytes, Bytes{2});
}

TEST(PlanRecord, CopiesShareResourceBytesAndCopyTheRest) {
    ModResolution plan;
    auto bytes = std::make_shared<const Bytes>(Bytes(16, 7));
    plan.resources.push_back({"p", "f", "r", "", "psx-disc", kShaA, bytes});
    plan.writes.push_back({ModPatchTarget::main_exe, 1, {1}, {2}, {}, "p", "f"});
    plan.selections["p"].enabled = true;
    ModResolution copy = plan;
    // The same address in both records shows that copying a plan does not duplicate the resource
    // data. It is held as const, so neither copy can change it for the other.
    EXPECT_EQ(copy.resources[0].data.get(), bytes.get());
    // Writes and selections are held by value: editing them in the copy must leave the plan as it
    // was.
    copy.writes[0].replace[0] = 9;
    copy.selections["p"].enabled = false;
    EXPECT_EQ(plan.writes[0].replace[0], 2);
    EXPECT_TRUE(plan.selections["p"].enabled);
    // A new resolution starts as not ok, so success has to be set explicitly.
    const ModResolution fresh;
    EXPECT_FALSE(fresh.ok);
    EXPECT_TRUE(fresh.fingerprint.empty() && fresh.packages.empty() && fresh.errors.empty());
}

} // namespace
