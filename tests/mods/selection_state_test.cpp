// state.toml: the exact text a save writes, what a load accepts and refuses, round trips
// through toml11, and that the player's file survives a failed load or a failed publish.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "mods/internal/state_file_publish.h"
#include "mods/mod_package_manager.h"
#include "mods_root.h"
#include "support/small_filesystem.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace VAVAdadizV4;
using mods_test::feature;
using mods_test::feature_package;
using mods_test::legacy_package;

// What a load refused with toml11's own words rather than one of the state's messages.
const std::string kTomlError = "<toml>";

// The path of the round trip: a double quote, a backslash, a line feed and 0x01.
const std::string kAwkwardPath = std::string("/games/a \"b\"\\c\nd") + '\x01' + "e";

// Builds a feature choice from its switch and the mark saying whether the player made it. Without
// that mark a save writes the package's default for a declared feature, so the two arguments
// matter separately.
ModFeatureSelection chosen(bool enabled, bool explicit_flag = true) {
    ModFeatureSelection f;
    f.enabled = enabled;
    f.enabled_explicit = explicit_flag;
    return f;
}

// Each row fills a manager and compares the saved file byte for byte. The order is fixed: format,
// packages, features, quick flags, sources, with keys sorted inside each part and empty parts left
// out.
TEST(SelectionState, SaveWritesTheLayout) {
    struct Row {
        const char* name;
        std::function<void(ModPackageManager&)> setup;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"empty state", [](ModPackageManager&) {}, "format_version = 2\n"},
        {"feature-style package, nothing chosen",
         [](ModPackageManager& m) {
             m.catalog["p"]["1.0.0"] = feature_package("p", "1.0.0", {feature("f")});
             // Indexing is enough to create a selection. It has no version and no features, yet
             // the package is still written with its id.
             m.selections["p"];
         },
         "format_version = 2\n\n[[package]]\nid = \"p\"\n"},
        {"feature-style package drops the package switch and values",
         [](ModPackageManager& m) {
             m.catalog["p"]["1.0.0"] = feature_package("p", "1.0.0", {feature("f")});
             // The package switch and the value below are set in memory but missing from the
             // expected text, because these fields are written for legacy packages.
             m.selections["p"].enabled = true;
             m.selections["p"].values["o"] = "1";
             m.selections["p"].version = "1.0.0";
         },
         "format_version = 2\n\n[[package]]\nid = \"p\"\nversion = \"1.0.0\"\n"},
        {"legacy package",
         [](ModPackageManager& m) {
             m.catalog["l"]["1.0.0"] = legacy_package("l", "1.0.0");
             m.selections["l"].enabled = true;
             // Keys come out in byte order: the empty key, "Up-1_z", "a.b", "speed". Letters,
             // digits, dash and underscore may stay bare in TOML. The dotted key needs quotes, or
             // it would be read as a table "a" holding "b", and an empty key needs them as well.
             m.selections["l"].values = {{"speed", "3"}, {"a.b", "x"}, {"Up-1_z", "true"}, {"", "e"}};
         },
         "format_version = 2\n\n[[package]]\nid = \"l\"\nenabled = true\n[package.values]\n\"\" = \"e\"\n"
         "Up-1_z = \"true\"\n\"a.b\" = \"x\"\nspeed = \"3\"\n"},
        {"legacy package switched off without values",
         [](ModPackageManager& m) {
             // The switch of a legacy package is written even when it is false, while the empty
             // values table is omitted.
             m.catalog["l"]["1.0.0"] = legacy_package("l", "1.0.0");
             m.selections["l"].version = "1.0.0";
         },
         "format_version = 2\n\n[[package]]\nid = \"l\"\nversion = \"1.0.0\"\nenabled = false\n"},
        {"dormant package keeps id, version and features only",
         [](ModPackageManager& m) {
             // Nothing is catalogued under this id, so the switch and the value set below are left
             // out. The version and the feature choices stay, ready for the package's return.
             ModSelection& s = m.selections["gone"];
             s.enabled = true;
             s.version = "2.0.0";
             s.values["o"] = "1";
             s.features["f"] = chosen(true);
         },
         "format_version = 2\n\n[[package]]\nid = \"gone\"\nversion = \"2.0.0\"\n"
         "\n[[feature]]\npackage_id = \"gone\"\nid = \"f\"\nenabled = true\n"},
        {"named version missing: like a dormant one",
         [](ModPackageManager& m) {
             m.catalog["l"]["1.0.0"] = legacy_package("l", "1.0.0");
             // Version 1.0.0 is installed and legacy, but the selection names 3.0.0 and there is
             // no fallback. With no selected version the enabled switch is dropped from the file.
             m.selections["l"].version = "3.0.0";
             m.selections["l"].enabled = true;
         },
         "format_version = 2\n\n[[package]]\nid = \"l\"\nversion = \"3.0.0\"\n"},
        {"features after every package, with their tables",
         [](ModPackageManager& m) {
             m.catalog["p"]["1.0.0"] = feature_package("p", "1.0.0", {feature("on", true), feature("off")});
             // The stored flag is false and not explicit, so the declared default true is what
             // gets written. "off" is the mirror case: stored true, default false, written false.
             m.selections["p"].features["on"] = chosen(false, false); // the default decides
             m.selections["p"].features["off"] = chosen(true, false); // the default decides
             // Without a declaration there is no default to consult, so the stored flag is used
             // although it is not marked explicit.
             m.selections["p"].features["odd"] = chosen(true, false); // undeclared: as stored
             ModFeatureSelection& tables = m.selections["q"].features["t"];
             tables.enabled = false;
             tables.enabled_explicit = true;
             // Values are written as text even when they look like numbers, so "-4" keeps its
             // quotes. The key "c.d" is quoted and sorts before "n".
             tables.values = {{"n", "-4"}, {"c.d", "x"}};
             tables.resources = {{"disc", "/a/b.cue"}, {"r.2", "rel/x"}};
         },
         "format_version = 2\n\n[[package]]\nid = \"p\"\n\n[[package]]\nid = \"q\"\n"
         "\n[[feature]]\npackage_id = \"p\"\nid = \"odd\"\nenabled = true\n"
         "\n[[feature]]\npackage_id = \"p\"\nid = \"off\"\nenabled = false\n"
         "\n[[feature]]\npackage_id = \"p\"\nid = \"on\"\nenabled = true\n"
         "\n[[feature]]\npackage_id = \"q\"\nid = \"t\"\nenabled = false\n"
         "[feature.values]\n\"c.d\" = \"x\"\nn = \"-4\"\n[feature.resources]\ndisc = \"/a/b.cue\"\n"
         "\"r.2\" = \"rel/x\"\n"},
        {"quick mods and sources",
         [](ModPackageManager& m) {
             // Keys in the quick flags and sources are quoted even where TOML would accept them
             // bare, unlike the keys of the values tables. The flags themselves are real booleans.
             m.quick_mods = {{"p/f", true}, {"a/b", false}};
             m.sources = {{"disc-b", "/d/b.bin"}, {"disc-a", "/d/a.cue"}};
         },
         "format_version = 2\n\n[quick_mods]\n\"a/b\" = false\n\"p/f\" = true\n"
         "\n[sources]\n\"disc-a\" = \"/d/a.cue\"\n\"disc-b\" = \"/d/b.bin\"\n"},
        {"quoting",
         [](ModPackageManager& m) {
             m.sources["s"] = std::string("q\"b\\l\nr\rt\tc") + '\x01' + '\x1f' + '\x7f' + "\xc3\xa9";
             m.sources["e"] = "";
         },
         "format_version = 2\n\n[sources]\n\"e\" = \"\"\n"
         "\"s\" = \"q\\\"b\\\\l\\nr\\rt\tc\\u0001\\u001F\\u007F\xc3\xa9\"\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vdz_test::TempDir dir;
        // The folder does not exist yet, so each row also shows that a save creates its root.
        ModPackageManager manager(dir / "mods");
        row.setup(manager);
        std::string error;
        ASSERT_TRUE(manager.save_state(&error)) << error;
        EXPECT_EQ(vdz_test::read_file(dir / "mods" / "state.toml"), row.text);
        EXPECT_FALSE(fs::exists(dir / "mods" / "state.toml.tmp"));
    }
}

// Refusals come in two kinds. Those raised by the state's own rules are compared word for word;
// those from toml11 are checked just for the path in front, since their wording belongs to the
// library.
TEST(SelectionState, LoadAcceptsAndRefuses) {
    struct Row {
        const char* name;
        std::string text;
        std::string error; // "": loads; kTomlError: toml11's words
        std::function<void(const ModPackageManager&)> check = nullptr;
    };
    const std::vector<Row> rows = {
        {"format 3", "format_version = 3\n", "unsupported state format_version"},
        {"format 0", "format_version = 0\n", "unsupported state format_version"},
        {"no format", "[quick_mods]\n\"a/b\" = true\n", kTomlError},
        {"format as text", "format_version = \"2\"\n", kTomlError},
        {"syntax error", "format_version = 2\n[[package]\n", kTomlError},
        {"not UTF-8", "format_version = 2\n[sources]\na = \"\xff\"\n", kTomlError},
        {"format 1 ignores features",
         "format_version = 1\n[[package]]\nid = \"p\"\nenabled = true\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\n"
         "enabled = true\n[[feature]]\npackage_id = \"q\"\nid = \"f\"\nenabled = true\n",
         "",
         [](const ModPackageManager& m) {
             // The file names a feature of "q" as well. In format 1 feature elements are skipped,
             // so "q" gets no entry and "p" has no features.
             ASSERT_EQ(m.selections.size(), 1u);
             EXPECT_TRUE(m.selections.at("p").enabled);
             EXPECT_TRUE(m.selections.at("p").features.empty());
         }},
        {"float in package values", "format_version = 2\n[[package]]\nid = \"p\"\n[package.values]\nx = 1.5\n",
         "state option values must be scalar"},
        {"array in package values", "format_version = 2\n[[package]]\nid = \"p\"\nvalues = { x = [1] }\n",
         "state option values must be scalar"},
        {"dotted bare key in package values",
         "format_version = 2\n[[package]]\nid = \"p\"\n[package.values]\na.b = \"1\"\n",
         "state option values must be scalar"},
        {"float in feature values",
         "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n[feature.values]\nx = 2.0\n",
         "state feature option values must be scalar"},
        {"values not a table", "format_version = 2\n[[package]]\nid = \"p\"\nvalues = 3\n", kTomlError},
        {"uppercase source id", "format_version = 2\n[sources]\nAbc = \"/x\"\n", "invalid shared source binding"},
        {"source path not text", "format_version = 2\n[sources]\nabc = 1\n", "invalid shared source binding"},
        {"sources not a table", "format_version = 2\nsources = 1\n", kTomlError},
        {"package id breaks the rule", "format_version = 2\n[[package]]\nid = \".p\"\n", "invalid state package id"},
        {"package without id", "format_version = 2\n[[package]]\nenabled = true\n", kTomlError},
        {"package not an array", "format_version = 2\npackage = 1\n", kTomlError},
        {"feature without enabled", "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\n", kTomlError},
        {"feature id breaks the rule",
         "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"F\"\nenabled = true\n",
         "invalid state feature identity"},
        {"feature package id breaks the rule",
         "format_version = 2\n[[feature]]\npackage_id = \"\"\nid = \"f\"\nenabled = true\n",
         "invalid state feature identity"},
        {"resource id breaks the rule",
         "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n[feature.resources]\n"
         "\"a b\" = \"/x\"\n",
         "invalid state feature resource id"},
        {"resource path not text",
         "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n[feature.resources]\nr = "
         "1\n",
         "state feature resource paths must be strings"},
        {"quick mods not a table", "format_version = 2\nquick_mods = [true]\n", kTomlError},
        {"scalars become texts; other quick flags are skipped",
         "format_version = 2\n[quick_mods]\n\"p/f\" = true\n\"p/g\" = 1\n\"Any Key\" = false\n"
         "[[package]]\nid = \"p\"\nenabled = \"yes\"\nversion = 3\n[package.values]\nn = 3\nm = -12\nb = false\ns = "
         "\"t\"\n",
         "",
         [](const ModPackageManager& m) {
             // The integer flag "p/g" is dropped without failing the load. "Any Key" survives, so
             // quick flag keys are not held to the rule for ids.
             EXPECT_EQ(m.quick_mods, (std::map<std::string, bool>{{"p/f", true}, {"Any Key", false}}));
             const ModSelection& p = m.selections.at("p");
             // A wrong type is tolerated for the switch and the version, which fall back to their
             // empty state, whereas a float or array among the values refuses the file.
             EXPECT_FALSE(p.enabled);  // not a boolean: off
             EXPECT_EQ(p.version, ""); // not a text: none
             // Integers and booleans are converted to the text form that selections store, for
             // example -12 to "-12" and false to "false".
             EXPECT_EQ(p.values,
                       (std::map<std::string, std::string>{{"n", "3"}, {"m", "-12"}, {"b", "false"}, {"s", "t"}}));
         }},
        {"feature without a package element; later package element wins",
         "format_version = 2\n[[package]]\nid = \"p\"\nenabled = true\nversion = \"1.0.0\"\n"
         "[[package]]\nid = \"p\"\nversion = \"2.0.0\"\n"
         "[[feature]]\npackage_id = \"q\"\nid = \"f\"\nenabled = false\n[feature.resources]\nr = \"/x\"\n"
         "[[feature]]\npackage_id = \"p\"\nid = \"g\"\nenabled = true\n",
         "",
         [](const ModPackageManager& m) {
             const ModSelection& p = m.selections.at("p");
             // The first element for "p" said true, the second says nothing. A later element
             // replaces the earlier one completely instead of being merged with it, so the switch
             // is off.
             EXPECT_FALSE(p.enabled);
             EXPECT_EQ(p.version, "2.0.0");
             ASSERT_EQ(p.features.size(), 1u);
             EXPECT_TRUE(p.features.at("g").enabled);
             // No package element exists for "q"; its feature element creates the selection, with
             // the package fields at their defaults.
             const ModSelection& q = m.selections.at("q");
             EXPECT_FALSE(q.enabled);
             EXPECT_EQ(q.version, "");
             const ModFeatureSelection& f = q.features.at("f");
             EXPECT_FALSE(f.enabled);
             // The file has no explicit mark, so a switch read from it counts as the player's
             // decision, even when it is false.
             EXPECT_TRUE(f.enabled_explicit);
             EXPECT_EQ(f.resources.at("r"), fs::path("/x"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vdz_test::TempDir dir;
        const fs::path state = dir / "state.toml";
        vdz_test::write_file(state, row.text);
        ModPackageManager manager(dir.path());
        // Choices are planted in memory before the load. They must be gone afterwards whether the
        // load succeeds or fails, because a mix of old and new choices would match neither file.
        manager.sources["old"] = "/left/from/before";
        manager.quick_mods["old/f"] = true;
        manager.selections["old"].enabled = true;
        std::string error;
        const bool ok = manager.load_state(&error);
        EXPECT_FALSE(manager.selections.contains("old"));
        EXPECT_FALSE(manager.sources.contains("old"));
        EXPECT_FALSE(manager.quick_mods.contains("old/f"));
        if (row.error.empty()) {
            EXPECT_TRUE(ok) << error;
            // The check runs only after a successful load, as its at() calls would throw on
            // entries that were not read.
            if (ok && row.check) row.check(manager);
        } else {
            EXPECT_FALSE(ok);
            // The message has to fit on one line, and that includes the errors coming from toml11.
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            const std::string prefix = state.string() + ": ";
            if (row.error == kTomlError)
                EXPECT_TRUE(error.size() > prefix.size() && error.rfind(prefix, 0) == 0) << error;
            else
                EXPECT_EQ(error, prefix + row.error);
        }
        EXPECT_EQ(vdz_test::read_file(state), row.text); // a load writes nothing
        // The count of one is state.toml itself, so a failed load neither moves the file aside nor
        // creates another one. Moving it is left to the next save.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// A first start has neither file nor folder. That is a success with an empty state, and the
// message stays untouched, but choices already in memory are still cleared.
TEST(SelectionState, MissingFileIsAnEmptyState) {
    vdz_test::TempDir dir;
    ModPackageManager manager(dir / "not-yet");
    manager.selections["p"];
    std::string error = "untouched";
    EXPECT_TRUE(manager.load_state(&error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(manager.selections.empty());
}

// Saves a state with awkward keys, paths and flags, then reads it with a second manager so that
// nothing left in memory can hide a loss. The expected result differs from the input just where
// saving resolves a default or loading marks a switch as explicit.
TEST(SelectionState, SavedStateReadsBackTheSame) {
    vdz_test::TempDir dir;
    ModPackageManager manager(dir.path());
    manager.catalog["l"]["1.0.0"] = legacy_package("l", "1.0.0");
    manager.catalog["p"]["1.0.0"] = feature_package("p", "1.0.0", {feature("f", true)});
    manager.selections["l"].enabled = true;
    manager.selections["l"].values = {{"a.b", "one entry"}, {"t", "\t"}, {"weird", kAwkwardPath}};
    manager.selections["p"].version = "1.0.0";
    manager.selections["p"].features["f"] = chosen(false, false); // written as its default, true
    manager.selections["p"].features["g"].values["x"] = "y";      // undeclared: stored flag
    manager.selections["p"].features["g"].resources["r"] = kAwkwardPath;
    manager.selections["gone"].features["f"] = chosen(true);
    manager.sources["disc-a"] = kAwkwardPath;
    manager.quick_mods["p/f"] = false;
    // The length counts the bytes 0x01, slash, quote, backslash and 0x7F. The key needs both kinds
    // of escape, so it tests keys the way the awkward path tests values.
    manager.quick_mods[std::string("\x01/\"\\\x7f", 5)] = true;
    std::string error;
    ASSERT_TRUE(manager.save_state(&error)) << error;

    ModPackageManager reader(dir.path());
    ASSERT_TRUE(reader.load_state(&error)) << error;
    ModSelection want_p = manager.selections.at("p");
    // The stored choice was false but not explicit, so the save wrote the default true, and the
    // load brings that back as an explicit true.
    want_p.features.at("f") = chosen(true);
    // "g" is undeclared, so its stored false was written as it stood. Reading it back changes the
    // explicit mark alone.
    want_p.features.at("g").enabled_explicit = true;
    ModSelection want_gone = manager.selections.at("gone");
    EXPECT_EQ(reader.selections.at("l"), manager.selections.at("l"));
    EXPECT_EQ(reader.selections.at("l").values.size(), 3u); // "a.b" is one key, not a table
    EXPECT_EQ(reader.selections.at("p"), want_p);
    EXPECT_EQ(reader.selections.at("gone"), want_gone);
    EXPECT_EQ(reader.sources, manager.sources);
    EXPECT_EQ(reader.quick_mods, manager.quick_mods);
}

// TOML forbids raw control bytes in strings and keys: one written raw would make the next
// load fail and take every choice with it.
TEST(SelectionState, ControlBytesSurviveASaveAndALoad) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "state.toml", "format_version = 2\n[quick_mods]\n\"\\u0001\" = true\n");
    ModPackageManager manager(dir.path());
    std::string error;
    ASSERT_TRUE(manager.load_state(&error)) << error;
    EXPECT_EQ(manager.quick_mods, (std::map<std::string, bool>{{"\x01", true}}));
    ASSERT_TRUE(manager.save_state(&error)) << error;
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"), "format_version = 2\n\n[quick_mods]\n\"\\u0001\" = true\n");
    ASSERT_TRUE(manager.load_state(&error)) << error;
    EXPECT_EQ(manager.quick_mods, (std::map<std::string, bool>{{"\x01", true}}));

    // Covers the 32 bytes from 0x00 to 0x1F, one per source. The string is built with an explicit
    // length because the zero byte would end a C string early.
    for (int byte = 0; byte < 0x20; ++byte) manager.sources["s" + std::to_string(byte)] = std::string(1, char(byte));
    manager.sources["del"] = "\x7f";
    // A copy is needed, since the load below clears and refills the manager's own map.
    const auto kept = manager.sources;
    ASSERT_TRUE(manager.save_state(&error)) << error;
    ASSERT_TRUE(manager.load_state(&error)) << error;
    EXPECT_EQ(manager.sources, kept);
}

// A player may write n = 3 without quotes. Memory holds the text "3", so the next save writes the
// quoted form: the value keeps its meaning while its TOML type changes.
TEST(SelectionState, HandWrittenIntegerIsWrittenBackAsText) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "state.toml",
                         "format_version = 2\n[[package]]\nid = \"l\"\nenabled = true\n[package.values]\nn = 3\n");
    ModPackageManager manager(dir.path());
    // The catalogue entry is needed before the save. Without a selected legacy version the values
    // would be left out of the file.
    manager.catalog["l"]["1.0.0"] = legacy_package("l", "1.0.0");
    std::string error;
    ASSERT_TRUE(manager.load_state(&error)) << error;
    EXPECT_EQ(manager.selections.at("l").values.at("n"), "3");
    ASSERT_TRUE(manager.save_state(&error)) << error;
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"),
              "format_version = 2\n\n[[package]]\nid = \"l\"\nenabled = true\n[package.values]\nn = \"3\"\n");
}

// The first save after a failed load moves the player's file aside before it publishes:
// the half read into memory must not take its place.
TEST(SelectionState, SaveAfterAFailedLoadKeepsTheUnreadableFile) {
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"rule broken after a good package", "format_version = 2\n[[package]]\nid = \"a\"\n[[package]]\nid = \"B\"\n"},
        {"syntax error", "format_version = 2\n[[package]]\nid = \"a\n"},
        {"newer format", "format_version = 3\n[[package]]\nid = \"a\"\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vdz_test::TempDir dir;
        const fs::path state = dir / "state.toml";
        vdz_test::write_file(state, row.text);
        // The first set-aside name is already taken, so the save has to pick the next one,
        // "state.toml.bad.1", and leave the older file intact.
        vdz_test::write_file(dir / "state.toml.bad", "set aside by an earlier run\n");
        ModPackageManager manager(dir.path());
        // The load marks this file as unreadable in the manager. The next save consults that mark,
        // so both calls must go to the same manager.
        EXPECT_FALSE(manager.load_state());
        std::string error;
        ASSERT_TRUE(manager.save_state(&error)) << error;
        EXPECT_EQ(vdz_test::read_file(dir / "state.toml.bad"), "set aside by an earlier run\n");
        EXPECT_EQ(vdz_test::read_file(dir / "state.toml.bad.1"), row.text);
        // A new manager must be able to read what was published, even though it came from a
        // partial load.
        ModPackageManager reader(dir.path());
        EXPECT_TRUE(reader.load_state(&error)) << error;
        // Once aside, later saves publish as usual.
        ASSERT_TRUE(manager.save_state(&error)) << error;
        // The mark is cleared once the file has been moved. If it stayed, the second save would
        // move the good file aside too.
        EXPECT_FALSE(fs::exists(dir / "state.toml.bad.2"));
    }

    vdz_test::TempDir dir;
    // The second package fails because its values are not a table. The first was read completely
    // before that point, which makes the partial state visible.
    const std::string broken = "format_version = 2\n[[package]]\nid = \"a\"\n[[package]]\nid = \"b\"\nvalues = 1\n";
    vdz_test::write_file(dir / "state.toml", broken);
    ModPackageManager manager(dir.path());
    EXPECT_FALSE(manager.load_state());
    EXPECT_TRUE(manager.selections.contains("a")); // what came before the failure stays
    ASSERT_TRUE(manager.save_state());
    // This folder has no earlier set-aside file, so the plain name without a number is used.
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml.bad"), broken);
    // Package "b" failed halfway and does not appear, so only packages read to their end are
    // published.
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"), "format_version = 2\n\n[[package]]\nid = \"a\"\n");

    // Another root in between: its file is not the unreadable one.
    {
        vdz_test::TempDir other;
        vdz_test::write_file(other / "state.toml", "format_version = 2\n");
        // The broken text is put back because the save above replaced it with a good file.
        vdz_test::write_file(dir / "state.toml", broken);
        ModPackageManager moved(dir.path());
        EXPECT_FALSE(moved.load_state());
        // The unreadable mark belongs to the file's path, not to the manager as a whole. Saving
        // under another root must neither move that root's file nor forget the mark for the first
        // one.
        moved.set_root(other.path());
        ASSERT_TRUE(moved.save_state());
        EXPECT_FALSE(fs::exists(other / "state.toml.bad"));
        moved.set_root(dir.path()); // back: that file is still unreadable
        ASSERT_TRUE(moved.save_state());
        // The number 1 is used because "state.toml.bad" still exists from the earlier part.
        EXPECT_EQ(vdz_test::read_file(dir / "state.toml.bad.1"), broken);
        // Removing it lets the last check below use the absence of this same name as proof that
        // nothing was moved.
        fs::remove(dir / "state.toml.bad.1");
    }

    // A good load in between: nothing is set aside.
    ModPackageManager again(dir.path());
    vdz_test::write_file(dir / "state.toml", "format_version = 9\n");
    EXPECT_FALSE(again.load_state());
    vdz_test::write_file(dir / "state.toml", "format_version = 2\n");
    // The successful load clears the mark left by the refused format 9, so the save that follows
    // has no reason to move the file.
    EXPECT_TRUE(again.load_state());
    ASSERT_TRUE(again.save_state());
    EXPECT_FALSE(fs::exists(dir / "state.toml.bad.1"));
}

// Puts a rename that always fails in place for one scope.
class FailingRename {
  public:
    FailingRename() {
        // The comma expression sets errno first and then returns -1, which is how rename reports
        // failure. The save builds its message from that errno.
        set_state_rename_function([](const char*, const char*) { return errno = EIO, -1; });
    }
    ~FailingRename() { set_state_rename_function(nullptr); }
};

// The temporaries a save leaves beside state.toml: none, whatever happened.
std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind("state.toml.tmp", 0) == 0) found.push_back(e.path().filename());
    return found;
}

TEST(SelectionState, FailedPublishKeepsThePlayersFile) {
    vdz_test::TempDir dir;
    const std::string before = "format_version = 2\n\n[[package]]\nid = \"kept\"\n";
    vdz_test::write_file(dir / "state.toml", before);
    ModPackageManager manager(dir.path());
    // The new selection makes the text differ from the file. An unchanged state would be saved
    // without a rename, and the failure would not be reached.
    manager.selections["new"];
    {
        FailingRename failing;
        std::string error;
        EXPECT_FALSE(manager.save_state(&error));
        EXPECT_EQ(error, std::string("cannot publish state: ") + std::strerror(EIO));
    }
    // The text is written to a temporary and takes the place of state.toml by rename, so a failed
    // rename leaves the old file complete.
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"), before);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    std::string error;
    ASSERT_TRUE(manager.save_state(&error)) << error; // the real rename is back
    // "kept" is gone because this manager did not load the file before saving: a save writes what
    // is in memory and does not merge with the disk.
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"), "format_version = 2\n\n[[package]]\nid = \"new\"\n");
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// A full disk and a read-only one: the player's file stays, the message names the cause,
// and no temporary is left.
TEST(SelectionState, WriteFailuresLeaveThePlayersFileAndNameTheCause) {
    const std::string before = "format_version = 2\n";
    vdz_test::TempDir dir;
    vdz_test::SmallFilesystem disk(dir.path(), 64 * 1024);
    // Mounting a small file system may not be permitted where the test runs, so the test is
    // skipped there instead of failing.
    if (!disk.mounted()) GTEST_SKIP() << "no file system of our own here: " << disk.why_not();
    vdz_test::write_file(dir / "state.toml", before);
    ModPackageManager manager(dir.path());
    manager.selections["a-package-with-a-long-enough-name"];
    for (int i = 0; i < 200; ++i) manager.quick_mods["p/f" + std::to_string(i)] = true; // several pages of text
    // The disk is filled after the player's file is in place, as there would be no room left to
    // write it.
    vdz_test::fill_filesystem(dir.path(), 0);
    std::string error;
    EXPECT_FALSE(manager.save_state(&error));
    // The full disk is reported as "cannot finish", with the temporary's name in the middle. Its
    // suffix is not fixed, so the start and the end of the message are checked separately.
    const std::string prefix = "cannot finish " + (dir / "state.toml.tmp.").string();
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_EQ(error.substr(error.size() - std::strlen(": No space left on device")), ": No space left on device")
        << error;
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"), before);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});

    ASSERT_TRUE(disk.make_read_only());
    EXPECT_FALSE(manager.save_state(&error));
    // On a read-only disk the temporary cannot even be created, so the message says "cannot write"
    // where the full disk gave "cannot finish".
    EXPECT_EQ(error.rfind("cannot write " + (dir / "state.toml.tmp.").string(), 0), 0u) << error;
    EXPECT_NE(error.find(": Read-only file system"), std::string::npos) << error;
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"), before);
}

TEST(SelectionState, MissingRootIsNamed) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "file", "a file, not a folder");
    // The parent of the root is a regular file, so creating the folder fails whatever rights the
    // test runs with, which removing write permission would not guarantee.
    ModPackageManager manager(dir / "file" / "mods");
    std::string error;
    EXPECT_FALSE(manager.save_state(&error));
    EXPECT_EQ(error.rfind("cannot create mods directory: ", 0), 0u) << error;
    // The message must go on after the prefix with the cause.
    EXPECT_GT(error.size(), std::strlen("cannot create mods directory: "));
}

// A save that would write what the file holds writes nothing: the file is the very same
// one (same inode), even on a disk with no room for a temporary.
TEST(SelectionState, SavingUnchangedChoicesWritesNothing) {
    vdz_test::TempDir dir;
    ModPackageManager manager(dir.path());
    manager.selections["kept"].version = "1.0.0";
    ASSERT_TRUE(manager.save_state());
    struct stat first {};
    ASSERT_EQ(::stat((dir / "state.toml").c_str(), &first), 0);
    // A second manager loads the file, so the unchanged case covers the usual run of the program:
    // load, change nothing, save.
    ModPackageManager again(dir.path());
    ASSERT_TRUE(again.load_state());
    std::string error;
    ASSERT_TRUE(again.save_state(&error)) << error;
    struct stat second {};
    ASSERT_EQ(::stat((dir / "state.toml").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino) << "state.toml was written again";

    again.selections["kept"].version = "2.0.0";
    ASSERT_TRUE(again.save_state(&error)) << error;
    struct stat third {};
    ASSERT_EQ(::stat((dir / "state.toml").c_str(), &third), 0);
    // The temporary exists beside the old file before the rename, so the two cannot share an inode
    // and a real write must show a different number.
    EXPECT_NE(first.st_ino, third.st_ino) << "a change was not written";
    EXPECT_NE(vdz_test::read_file(dir / "state.toml").find("version = \"2.0.0\""), std::string::npos);
}

// Two managers saving in one folder at once (two copies of the program): every save
// publishes whole, none meets the other's temporary.
TEST(SelectionState, TwoWritersInOneFolderNeverCollide) {
    vdz_test::TempDir dir;
    std::vector<std::string> failures;
    std::mutex lock;
    // Each thread has its own manager, so the folder is what they share. The list of failures is
    // shared too and needs the lock.
    const auto writer = [&](const std::string& id) {
        ModPackageManager manager(dir.path());
        for (int i = 0; i < 200; ++i) {
            // The version changes on each pass, giving the save something new to write. Repeating
            // the same text could skip the publish and test nothing.
            manager.selections[id].version = std::to_string(i) + ".0.0";
            std::string error;
            if (!manager.save_state(&error)) {
                std::lock_guard<std::mutex> hold(lock);
                failures.push_back(error);
            }
        }
    };
    std::thread a(writer, "first"), b(writer, "second");
    // Both threads must end before the list is read without the lock and before the locals they
    // refer to go out of scope.
    a.join();
    b.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
    ModPackageManager reader(dir.path());
    std::string error;
    EXPECT_TRUE(reader.load_state(&error)) << error;
    // Neither writer loads the other's file, so the last publish wins and its file names one
    // package. Two entries would mean the writes had been mixed.
    EXPECT_EQ(reader.selections.size(), 1u);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// A stored flag wins over the feature's own one, and without either the answer is false. Setting a
// flag saves the state at once, so memory and file have to stay in step on success, refusal and
// failed publish.
TEST(SelectionState, QuickVisibility) {
    vdz_test::TempDir dir;
    ModPackageManager manager(dir.path());
    manager.catalog["p"]["1.0.0"] = feature_package("p", "1.0.0", {feature("f", false, true), feature("g")});
    manager.catalog["l"]["1.0.0"] = legacy_package("l", "1.0.0");
    EXPECT_TRUE(manager.quick_visible("p", "f")); // the feature's own flag
    EXPECT_FALSE(manager.quick_visible("p", "g"));
    EXPECT_FALSE(manager.quick_visible("p", "h"));
    // The key joins package and feature id with a slash, the same form the save writes.
    manager.quick_mods["q/x"] = true; // a flag needs no catalogued feature
    EXPECT_TRUE(manager.quick_visible("q", "x"));

    std::string error;
    ASSERT_TRUE(manager.set_quick_visible("p", "f", true, &error)) << error; // stored even as the default
    ASSERT_TRUE(manager.set_quick_visible("l", "legacy", true, &error)) << error;
    // The expected text includes "q/x", which was set in memory before: a quick flag change saves
    // the whole state, not just its own line.
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"),
              "format_version = 2\n\n[quick_mods]\n\"l/legacy\" = true\n\"p/f\" = true\n\"q/x\" = true\n");
    // The feature's own flag is true, so hiding it requires a stored false. Erasing the entry
    // would make it visible again.
    ASSERT_TRUE(manager.set_quick_visible("p", "f", false, &error)) << error;
    EXPECT_FALSE(manager.quick_visible("p", "f"));

    const auto flags = manager.quick_mods;
    const std::string file = vdz_test::read_file(dir / "state.toml");
    // The feature must exist in a selected version. A missing feature and a missing package give
    // the same message with the joined name.
    EXPECT_FALSE(manager.set_quick_visible("p", "h", true, &error));
    EXPECT_EQ(error, "unknown feature: p/h");
    EXPECT_FALSE(manager.set_quick_visible("z", "f", true, &error));
    EXPECT_EQ(error, "unknown feature: z/f");
    EXPECT_EQ(manager.quick_mods, flags);
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"), file);
    {
        FailingRename failing;
        // The flag is set in memory before the save, so a failed publish has to undo it. "p/g" had
        // no entry, and the comparison below requires it to be absent again, not stored as false.
        EXPECT_FALSE(manager.set_quick_visible("p", "g", true, &error));
        EXPECT_EQ(error, std::string("cannot publish state: ") + std::strerror(EIO));
    }
    EXPECT_EQ(manager.quick_mods, flags); // memory and file agree again
    EXPECT_EQ(vdz_test::read_file(dir / "state.toml"), file);
}

// The refusal comes before the save starts. Otherwise the root folder, which does not exist yet,
// would have been created as a side effect.
TEST(SelectionState, UnknownFeatureWritesNothing) {
    vdz_test::TempDir dir;
    ModPackageManager manager(dir / "mods");
    manager.catalog["p"]["1.0.0"] = feature_package("p", "1.0.0", {feature("g")});
    std::string error;
    EXPECT_FALSE(manager.set_quick_visible("p", "f", true, &error));
    EXPECT_EQ(error, "unknown feature: p/f");
    EXPECT_FALSE(fs::exists(dir / "mods"));
    EXPECT_TRUE(manager.quick_mods.empty());
}

// The catalogue, choices, sources and generated defaults describe the content of one root, so they
// are cleared with it. The quick flags stay, and so does the list of ignored manifests.
TEST(SelectionState, SetRootKeepsOnlyTheQuickFlags) {
    ModPackageManager manager("/old");
    manager.catalog["p"]["1.0.0"] = feature_package("p", "1.0.0", {feature("g")});
    manager.selections["p"];
    manager.sources["s"] = "/x";
    manager.quick_mods["p/g"] = true;
    // Generated defaults are keyed by package, feature and resource. They hold absolute paths made
    // from the old root, so keeping them would point into the wrong folder.
    manager.generated_resource_defaults[{"p", "g", "r"}] = "/gen";
    manager.ignored_manifests.push_back("line");
    manager.set_root("/new");
    EXPECT_EQ(manager.root, fs::path("/new"));
    EXPECT_TRUE(manager.catalog.empty());
    EXPECT_TRUE(manager.selections.empty());
    EXPECT_TRUE(manager.sources.empty());
    EXPECT_TRUE(manager.generated_resource_defaults.empty());
    EXPECT_EQ(manager.quick_mods.size(), 1u);
    EXPECT_EQ(manager.ignored_manifests.size(), 1u);
}

} // namespace
