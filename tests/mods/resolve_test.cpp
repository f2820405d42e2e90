// resolve up to the patch writes: which packages take part, the checks on each, their
// dependency order, the bytes of every patch form, and built-in resolvers registered as
// native code would.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "modrt/plugins/builtin_resolvers.h"
#include "modrt/plugins/plugin_registry.h"
#include "resolve_packages.h"

namespace {

using namespace resolve_test;

std::vector<std::string> package_ids(const ModResolution& plan) {
    std::vector<std::string> ids;
    for (const ModPackage* p : plan.packages) ids.push_back(p->id);
    return ids;
}

TEST(Resolve, AnEmptyCatalogIsOkAndNamedByTheDiscAlone) {
    const ModPackageManager manager("/no/mods");
    const ModResolution d = resolve_any(manager, "d");
    EXPECT_TRUE(d.ok);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_TRUE(d.writes.empty() && d.packages.empty() && d.diagnostics.empty());
    // printf 'source_disc=d\n' | sha256sum, and the same for e.
    EXPECT_EQ(d.fingerprint, "1a2314e856b77abe7e2b4599df6d7f0f0fd813707d016688c558940a788354fa");
    EXPECT_EQ(resolve_any(manager, "e").fingerprint,
              "5976233126e2f9daca2f6a40e0d7aa3316ae8638c11fb093c47c325eaf091783");
}

TEST(Resolve, WhichPackagesTakePartAndTheirChecks) {
    const Bytes guard{0, 0, 0, 0};
    auto with_write = [&](ModPackage p) {
        p.patches.push_back(literal("f", 0x80010000 + 16 * static_cast<std::uint8_t>(p.id[0]), guard, {1, 2, 3, 4}));
        return p;
    };
    auto depending = [](ModPackage p, const std::string& on, const std::string& range = "*") {
        p.dependencies.push_back({on, range});
        return p;
    };
    struct Row {
        const char* name;
        std::function<void(ModPackageManager&)> setup;
        std::vector<std::string> errors;
        std::vector<std::string> order; // of an ok plan
    };
    const std::vector<Row> rows = {
        {"a needs b, installed but switched off",
         [&](ModPackageManager& m) {
             add(m, with_write(depending(package_with("a"), "b")));
             ModPackage b = package_with("b");
             b.features[0].default_enabled = false;
             add(m, with_write(b));
         },
         {"a requires enabled package b"},
         {}},
        {"a and b need each other",
         [&](ModPackageManager& m) {
             add(m, depending(package_with("a"), "b"));
             add(m, depending(package_with("b"), "a"));
         },
         {"dependency cycle includes a"},
         {}},
        {"a version outside the range",
         [&](ModPackageManager& m) {
             add(m, depending(package_with("a"), "b", ">=2.0.0"));
             add(m, package_with("b"));
         },
         {"a requires b >=2.0.0"},
         {}},
        {"conflicts both ways",
         [&](ModPackageManager& m) {
             ModPackage a = package_with("a"), b = package_with("b");
             a.conflicts = {"b", "z"};
             b.conflicts = {"a"};
             add(m, a);
             add(m, b);
         },
         {"a conflicts with b", "b conflicts with a"},
         {}},
        {"an executable digest in other letter case",
         [](ModPackageManager& m) {
             ModPackage x = package_with("x");
             x.targets = {{"*", "EXE", ""}};
             add(m, x);
         },
         {"package does not target this game/image: x"},
         {}},
        {"another game, but every feature off",
         [](ModPackageManager& m) {
             ModPackage x = package_with("x");
             x.targets = {{"OTHER", "", ""}};
             add(m, x);
             m.selections["x"].features["f"] = {false, true, {}, {}};
         },
         {},
         {}},
        {"a legacy package without a selection",
         [&](ModPackageManager& m) {
             ModPackage l = aimed_at_any_game(mods_test::legacy_package("l", "1.0.0"));
             l.patches.push_back(literal("legacy", 0x80010000, guard, {9, 9, 9, 9}));
             add(m, l);
         },
         {},
         {}},
        {"a selected version that is not installed",
         [](ModPackageManager& m) {
             add(m, package_with("x"));
             m.selections["x"].version = "2.0.0";
         },
         {"selected package/version is not installed: x"},
         {}},
        {"a stored value with a plus sign",
         [&](ModPackageManager& m) {
             ModPackage p = package_with("p");
             p.options.push_back(mods_test::integer_option("f", "o", "O", 0, 300, 1, "0"));
             add(m, p);
             m.selections["p"].features["f"].values["o"] = "+1";
         },
         {"p/f: invalid value for o"},
         {}},
        {"a built-in resolver nobody registered",
         [](ModPackageManager& m) {
             ModPackage p = package_with("p");
             p.resolver = "builtin:nobody.here";
             add(m, p);
         },
         {"p: built-in resolver is unavailable: nobody.here"},
         {}},
        {"dependencies first, then by id",
         [&](ModPackageManager& m) {
             add(m, with_write(depending(package_with("a"), "c")));
             add(m, with_write(package_with("b")));
             add(m, with_write(package_with("c")));
         },
         {},
         {"c", "a", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModPackageManager manager("/no/mods");
        row.setup(manager);
        const ModResolution plan = resolve_any(manager);
        EXPECT_EQ(plan.errors, row.errors);
        EXPECT_EQ(plan.ok, row.errors.empty());
        if (row.errors.empty()) {
            EXPECT_EQ(package_ids(plan), row.order);
            EXPECT_EQ(plan.writes.size(), row.order.size());
        } else {
            EXPECT_TRUE(plan_lists_empty(plan));
        }
    }
}

struct WriteRow {
    const char* name;
    ModPatch patch;
    std::vector<ModOption> options;
    std::map<std::string, std::string> values; // stored for feature f
    std::vector<std::string> errors;
    std::vector<ModResolution::Write::Field> written; // offset and bytes; one field is `replace`
};

ModOption u8_option(const std::string& default_value) {
    return mods_test::integer_option("f", "o", "O", 0, 300, 1, default_value);
}

// A LUI/ORI pair: lui $at, 0x1234; ori $at, $at, 0x5678 (little-endian words).
const Bytes kLuiOri{0x34, 0x12, 0x01, 0x3c, 0x78, 0x56, 0x21, 0x34};

std::vector<WriteRow> write_rows() {
    const Bytes zeros{0, 0, 0, 0};
    const std::string cannot_sparse = "p/f: could not encode sparse field option o";
    const std::string cannot_from = "p/f: could not encode replace_from option o";
    auto big = mods_test::integer_option("f", "o", "O", 0, std::numeric_limits<std::int64_t>::max(), 1, "0");
    return {
        {"literal bytes equal to the guard", literal("f", 0x100, zeros, zeros), {}, {}, {}, {{0, zeros}}},
        {"u8 field holding 256", sparse("f", 0x100, zeros, {option_field(1, "o", ModValueEncoding::u8)}),
         {u8_option("0")}, {{"o", "256"}}, {cannot_sparse}, {}},
        {"u8 field defaulting to 01", sparse("f", 0x100, zeros, {option_field(1, "o", ModValueEncoding::u8)}),
         {u8_option("01")}, {}, {cannot_sparse}, {}},
        {"u16le field at 65536", sparse("f", 0x100, zeros, {option_field(0, "o", ModValueEncoding::u16le)}),
         {mods_test::integer_option("f", "o", "O", 0, 70000, 1, "65536")}, {}, {cannot_sparse}, {}},
        {"field addend past int64", sparse("f", 0x100, zeros, {option_field(0, "o", ModValueEncoding::u32le, 1)}),
         {big}, {{"o", "9223372036854775807"}}, {cannot_sparse}, {}},
        {"every field equals the guard",
         sparse("f", 0x100, zeros, {option_field(0, "o", ModValueEncoding::u8), literal_field(2, {0, 0})}),
         {u8_option("0")}, {}, {}, {}},
        {"one field differs from the guard",
         sparse("f", 0x100, zeros, {literal_field(2, {7}), option_field(0, "o", ModValueEncoding::u16le, -1)}),
         {u8_option("1")}, {}, {}, {{2, {7}}}},
        {"u32le field, 0x01020304", sparse("f", 0x100, zeros, {option_field(0, "o", ModValueEncoding::u32le)}),
         {big}, {{"o", "16909060"}}, {}, {{0, {4, 3, 2, 1}}}},
        {"LUI/ORI field 0x12345678, high half first",
         sparse("f", 0x100, Bytes(8, 0), {option_field(0, "o", ModValueEncoding::mips_lui_ori_u32)}),
         {big}, {{"o", "305419896"}}, {}, {{0, {0x34, 0x12}}, {4, {0x78, 0x56}}}},
        {"replace_from LUI/ORI 65535, no carry",
         from_option("f", 0x100, kLuiOri, "o", ModValueEncoding::mips_lui_ori_u32), {big}, {{"o", "65535"}}, {},
         {{0, {0x00, 0x00, 0x01, 0x3c, 0xff, 0xff, 0x21, 0x34}}}},
        {"replace_from u16le at offset 2 with an addend",
         from_option("f", 0x100, zeros, "o", ModValueEncoding::u16le, 2, -1), {u8_option("0")}, {{"o", "257"}}, {},
         {{0, {0, 0, 0, 1}}}},
        {"replace_from at its default, omitted",
         from_option("f", 0x100, zeros, "o", ModValueEncoding::u8, 0, 0, true), {u8_option("5")}, {}, {}, {}},
        {"replace_from at another value though omittable",
         from_option("f", 0x100, zeros, "o", ModValueEncoding::u8, 0, 0, true), {u8_option("5")}, {{"o", "0"}}, {},
         {{0, zeros}}},
        {"replace_from equal to the guard", from_option("f", 0x100, zeros, "o", ModValueEncoding::u8),
         {u8_option("0")}, {}, {}, {}},
        {"replace_from u8 at 256", from_option("f", 0x100, zeros, "o", ModValueEncoding::u8), {u8_option("0")},
         {{"o", "256"}}, {cannot_from}, {}},
        {"replace_from past the guard's end", from_option("f", 0x100, {0}, "o", ModValueEncoding::u16le),
         {u8_option("1")}, {}, {cannot_from}, {}},
    };
}

TEST(Resolve, PatchFormsGiveTheseBytes) {
    for (const WriteRow& row : write_rows()) {
        SCOPED_TRACE(row.name);
        ModPackageManager manager("/no/mods");
        ModPackage p = package_with("p");
        p.options = row.options;
        p.patches = {row.patch};
        add(manager, p);
        if (!row.values.empty()) manager.selections["p"].features["f"].values = row.values;
        const ModResolution plan = resolve_any(manager);
        EXPECT_EQ(plan.errors, row.errors);
        if (!row.errors.empty()) {
            EXPECT_TRUE(plan.writes.empty());
            continue;
        }
        if (row.written.empty()) {
            EXPECT_TRUE(plan.writes.empty());
            continue;
        }
        ASSERT_EQ(plan.writes.size(), 1u);
        const ModResolution::Write& w = plan.writes[0];
        EXPECT_EQ(w.address, 0x100u);
        EXPECT_EQ(w.expected, row.patch.expected);
        EXPECT_EQ(w.package_id + "/" + w.feature_id, "p/f");
        if (row.patch.fields.empty()) {
            EXPECT_TRUE(w.fields.empty());
            EXPECT_EQ(w.replace, row.written[0].bytes);
            continue;
        }
        EXPECT_TRUE(w.replace.empty());
        ASSERT_EQ(w.fields.size(), row.written.size());
        for (std::size_t i = 0; i < w.fields.size(); ++i) {
            EXPECT_EQ(w.fields[i].offset, row.written[i].offset);
            EXPECT_EQ(w.fields[i].bytes, row.written[i].bytes);
        }
    }
}

TEST(Resolve, PatchesApplyByConditionAndInTheirOrder) {
    ModPackageManager manager("/no/mods");
    ModPackage p = package_with("p", {"f", "off"});
    p.features[1].default_enabled = false;
    p.options = {mods_test::integer_option("f", "n", "N", 0, 10, 1, "3")};
    auto at = [](std::uint64_t address, std::int64_t order) {
        ModPatch patch = literal("f", address, {0}, {1});
        patch.order = order;
        return patch;
    };
    p.patches = {at(0x10, 5), at(0x20, 1), at(0x30, 2), at(0x40, 1)};
    ModPatch gt = at(0x50, 9), lt = at(0x60, 9), off = at(0x70, 0), when = at(0x80, 9), odd = at(0x90, 9);
    gt.has_when_integer = lt.has_when_integer = odd.has_when_integer = true;
    gt.when_integer_option = lt.when_integer_option = "n";
    gt.when_integer_op = ModIntegerPredicateOp::gt;
    lt.when_integer_op = ModIntegerPredicateOp::lt;
    gt.when_integer_value = lt.when_integer_value = 2;
    odd.when_integer_option = "missing"; // "" is no integer: left out
    odd.when_integer_op = ModIntegerPredicateOp::ne;
    off.feature = "off";
    when.when = {{"n", "4"}};
    p.patches.insert(p.patches.end(), {gt, lt, off, when, odd});
    add(manager, p);
    const ModResolution plan = resolve_any(manager);
    ASSERT_TRUE(plan.ok);
    std::vector<std::uint64_t> addresses;
    for (const auto& w : plan.writes) addresses.push_back(w.address);
    EXPECT_EQ(addresses, (std::vector<std::uint64_t>{0x20, 0x40, 0x30, 0x10, 0x50}));
}

// Resolvers stay registered for the process: each test names its own.
TEST(ResolveBuiltin, RegistrationFollowsTheIdRule) {
    const ModBuiltinResolver any = [](const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&,
                                      std::vector<ModResolution::Write>&, std::vector<std::string>&) { return true; };
    EXPECT_TRUE(mod_register_builtin_resolver("reg.first", any));
    EXPECT_FALSE(mod_register_builtin_resolver("reg.first", any));
    EXPECT_FALSE(mod_register_builtin_resolver("reg.empty", {}));
    for (const std::string& bad : std::vector<std::string>{"", ".a", "a.", "A", "a b", std::string(97, 'a')})
        EXPECT_FALSE(mod_register_builtin_resolver(bad, any)) << bad;
    EXPECT_TRUE(mod_register_builtin_resolver(std::string(96, 'r'), any));
    EXPECT_NE(mod_find_builtin_resolver("reg.first"), nullptr);
    EXPECT_EQ(mod_find_builtin_resolver("reg.firs"), nullptr);
}

TEST(ResolveBuiltin, WhatAResolverReturnsBecomesThePlan) {
    using Writes = std::vector<ModResolution::Write>;
    using Errors = std::vector<std::string>;
    ASSERT_TRUE(mod_register_builtin_resolver("t.own-error", [](const ModPackage& p, const ModSelection&,
                                                                const ModBuiltinResolverContext&, Writes&,
                                                                Errors& errors) {
        errors.push_back(p.id + ": the donor is missing");
        return false;
    }));
    ASSERT_TRUE(mod_register_builtin_resolver(
        "t.silent", [](const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&, Writes&, Errors&) {
            return false;
        }));
    ASSERT_TRUE(mod_register_builtin_resolver("t.short", [](const ModPackage&, const ModSelection&,
                                                            const ModBuiltinResolverContext&, Writes& writes, Errors&) {
        ModResolution::Write w;
        w.address = 0x200;
        w.expected = {1, 2};
        w.replace = {3};
        w.package_id = "p";
        w.feature_id = "made";
        writes.push_back(w);
        return true;
    }));
    ASSERT_TRUE(mod_register_builtin_resolver(
        "t.throws", [](const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&, Writes&, Errors&) {
            throw std::runtime_error("resolver broke");
            return true;
        }));
    struct Row {
        const char* name;
        std::string resolver;
        bool earlier_error; // a package before it fails its sparse field
        std::vector<std::string> errors;
    };
    const std::vector<Row> rows = {
        {"false after its own error", "t.own-error", false, {"p: the donor is missing"}},
        {"false without a text", "t.silent", false, {"p: built-in resolver failed"}},
        {"false after another package's error", "t.silent", true, {"a/f: could not encode sparse field option o"}},
        {"a write shorter than its guard", "t.short", false, {"p/made: resolver emitted invalid write"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModPackageManager manager("/no/mods");
        ModPackage p = package_with("p");
        p.resolver = "builtin:" + row.resolver;
        add(manager, p);
        if (row.earlier_error) {
            ModPackage a = package_with("a");
            a.options = {u8_option("300")};
            a.patches = {sparse("f", 0x100, {0}, {option_field(0, "o", ModValueEncoding::u8)})};
            add(manager, a);
        }
        const ModResolution plan = resolve_any(manager);
        EXPECT_FALSE(plan.ok);
        EXPECT_EQ(plan.errors, row.errors);
        EXPECT_TRUE(plan_lists_empty(plan));
    }
    ModPackageManager manager("/no/mods");
    ModPackage p = package_with("p");
    p.resolver = "builtin:t.throws";
    add(manager, p);
    EXPECT_THROW(resolve_any(manager), std::runtime_error);
}

TEST(ResolveBuiltin, AResolverSeesTheActivePackagesAndEarlierWrites) {
    std::vector<std::string> seen;
    ASSERT_TRUE(mod_register_builtin_resolver(
        "t.context", [&seen](const ModPackage& p, const ModSelection& s, const ModBuiltinResolverContext& context,
                             std::vector<ModResolution::Write>& writes, std::vector<std::string>&) {
            for (const auto& [id, package] : *context.packages) seen.push_back(id + "@" + package->version);
            seen.push_back("writes before: " + std::to_string(writes.size()));
            seen.push_back("value: " + s.features.at("f").values.at("o"));
            seen.push_back("selections: " + std::to_string(context.selections->size()));
            ModResolution::Write w;
            w.address = 0x300;
            w.expected = {0};
            w.replace = {1};
            w.package_id = p.id;
            w.feature_id = "f";
            writes.push_back(w);
            return true;
        }));
    ModPackageManager manager("/no/mods");
    ModPackage a = package_with("a");
    a.patches = {literal("f", 0x100, {0}, {1})};
    ModPackage z = package_with("z");
    z.resolver = "builtin:t.context";
    z.dependencies = {{"a", "*"}};
    add(manager, a);
    add(manager, z);
    manager.selections["z"].features["f"].values["o"] = "7";
    const ModResolution plan = resolve_any(manager);
    ASSERT_TRUE(plan.ok) << (plan.errors.empty() ? "" : plan.errors[0]);
    EXPECT_EQ(seen, (std::vector<std::string>{"a@1.0.0", "z@1.0.0", "writes before: 1", "value: 7", "selections: 1"}));
    ASSERT_EQ(plan.writes.size(), 2u);
    EXPECT_EQ(plan.writes[1].address, 0x300u);
}

// What the "t.emits" resolver hands back, set by each row.
std::vector<ModResolution::Write> g_emitted;

ModResolution::Write emitted(Bytes guard, Bytes replace, std::vector<ModResolution::Write::Field> fields = {}) {
    ModResolution::Write w;
    w.address = 0x400;
    w.expected = std::move(guard);
    w.replace = std::move(replace);
    w.fields = std::move(fields);
    w.package_id = "p";
    w.feature_id = "made";
    return w;
}

TEST(ResolveBuiltin, WritesOfTheWrongShapeAreRefused) {
    ASSERT_TRUE(mod_register_builtin_resolver(
        "t.emits", [](const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&,
                      std::vector<ModResolution::Write>& writes, std::vector<std::string>&) {
            writes.insert(writes.end(), g_emitted.begin(), g_emitted.end());
            return true;
        }));
    const Bytes two{0, 0};
    struct Row {
        const char* name;
        ModResolution::Write write;
        bool refused;
    };
    const std::vector<Row> rows = {
        {"no guard", emitted({}, {}), true},
        {"replace longer than the guard", emitted(two, {1, 2, 3}), true},
        {"sparse with replace bytes too", emitted(two, {1, 2}, {{0, {1}}}), true},
        {"an empty field", emitted(two, {}, {{0, {}}}), true},
        {"fields out of order", emitted(two, {}, {{1, {1}}, {0, {1}}}), true},
        {"fields that overlap", emitted(two, {}, {{0, {1, 1}}, {1, {1}}}), true},
        {"a field past the guard", emitted(two, {}, {{1, {1, 1}}}), true},
        {"a field at the top of the address space", emitted(two, {}, {{~0ull, {1}}}), true},
        {"two fields that just fit", emitted(two, {}, {{0, {1}}, {1, {1}}}), false},
        {"replace as long as the guard", emitted(two, {1, 2}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_emitted = {row.write};
        ModPackageManager manager("/no/mods");
        ModPackage p = package_with("p");
        p.resolver = "builtin:t.emits";
        add(manager, p);
        const ModResolution plan = resolve_any(manager);
        EXPECT_EQ(plan.errors, row.refused ? std::vector<std::string>{"p/made: resolver emitted invalid write"}
                                           : std::vector<std::string>{});
        EXPECT_EQ(plan.writes.size(), row.refused ? 0u : 1u);
    }
}

void tick() {}

TEST(ResolvePlugins, ARegisteredPluginIsKnownByItsId) {
    EXPECT_FALSE(mod_plugin_registered("t.ticker"));
    EXPECT_TRUE(mod_register_vblank_plugin("t.ticker", tick));
    EXPECT_FALSE(mod_register_vblank_plugin("t.ticker", tick));
    EXPECT_FALSE(mod_register_vblank_plugin("t.nothing", nullptr));
    EXPECT_FALSE(mod_register_vblank_plugin("T.upper", tick));
    EXPECT_TRUE(mod_plugin_registered("t.ticker"));
    EXPECT_FALSE(mod_plugin_registered("t.nothing"));
    const std::vector<std::string> ids = mod_registered_plugin_ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "t.ticker"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "t.nothing"), ids.end());
}

} // namespace
