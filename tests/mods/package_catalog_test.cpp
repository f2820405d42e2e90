// The catalog on disk: both origins, the messages for versions left out, developer-channel
// content kept out, and the legacy "packages" folder moved into "installed".
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_package_manager.h"
#include "mods_root.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace VAVAdadizV4;
using mods_test::feature_table;
using mods_test::package_manifest;
using mods_test::put_package;

// Lays out package folders in temporary directories, runs ModPackageManager::scan over them and
// checks the manager's catalog, ignored_manifests and load_failures. Most tests take the same
// path: put_package writes manifests under an origin folder, a manager is built on that root, scan
// reads the disk, and the result is looked up by id and then version. The migration tests put
// versions under "packages" and check both the disk and the lists after the scan. Two of them need
// a second file system and skip themselves without one. Lines are sorted where several are
// compared by position, so directory listing order does not matter.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A missing root counts as an empty catalog, not as a failure. The preset error text shows that a
// successful scan neither writes nor clears the caller's string.
TEST(PackageCatalog, RootWithoutFoldersScansToAnEmptyCatalog) {
    vdz_test::TempDir dir;
    ModPackageManager manager(dir / "mods"); // not even the root exists
    std::string error = "untouched";
    ASSERT_TRUE(manager.scan(&error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(manager.catalog.empty());
    EXPECT_TRUE(manager.ignored_manifests.empty());
    EXPECT_EQ(manager.installed_root(), dir / "mods" / "installed");
}

// The catalog is keyed by id and then version, so both 1.0.0 copies of "a" compete for one slot
// and the installed one takes it. Version 0.9.0 exists only under "bundled" and keeps that origin:
// precedence is settled per version, not per package.
TEST(PackageCatalog, InstalledReplacesTheBundledCopyOfTheSameVersion) {
    vdz_test::TempDir dir;
    put_package(dir.path(), "bundled", "a", "1.0.0", package_manifest("a", "1.0.0"));
    // The author key is in this copy alone, so the check on it proves that the content came from
    // the installed manifest and not only the origin label.
    put_package(dir.path(), "installed", "a", "1.0.0", package_manifest("a", "1.0.0", "", "author = \"later\"\n"));
    put_package(dir.path(), "bundled", "a", "0.9.0", package_manifest("a", "0.9.0"));
    put_package(dir.path(), "installed", "b", "2.0.0", package_manifest("b", "2.0.0"));
    ModPackageManager manager(dir.path());
    ASSERT_TRUE(manager.scan());
    EXPECT_TRUE(manager.ignored_manifests.empty());
    ASSERT_EQ(manager.catalog.size(), 2u);
    const ModVersions& a = manager.catalog.at("a");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a.at("1.0.0").origin, ModPackageOrigin::installed);
    EXPECT_EQ(a.at("1.0.0").author, "later");
    EXPECT_EQ(a.at("1.0.0").directory, dir / "installed" / "a" / "1.0.0");
    EXPECT_EQ(a.at("0.9.0").origin, ModPackageOrigin::bundled);
    EXPECT_EQ(manager.catalog.at("b").at("2.0.0").origin, ModPackageOrigin::installed);
}

// A version that cannot be used does not fail the scan: scan returns true, the error stays
// untouched, the version gets one line in ignored_manifests, and the good package "e" still loads.
TEST(PackageCatalog, VersionsLeftOutWithTheirLine) {
    vdz_test::TempDir dir;
    const fs::path other_id = put_package(dir.path(), "installed", "a", "1.0.0", package_manifest("b", "1.0.0"));
    // Folder 1.0.0 against manifest version 1.0.00: numerically alike but spelled differently, and
    // the expected message treats that as a mismatch.
    const fs::path other_version = put_package(dir.path(), "bundled", "c", "1.0.0", package_manifest("c", "1.0.00"));
    // The text stops after the id, without the version, name and target that package_manifest
    // writes. The test pins the form of the resulting line, not the wording of its reason.
    const fs::path broken = put_package(dir.path(), "installed", "d", "1.0.0", "format_version = 11\nid = \"d\"\n");
    put_package(dir.path(), "installed", "e", "1.0.0", package_manifest("e", "1.0.0"));
    fs::create_directories(dir / "installed" / "f" / "1.0.0"); // no manifest: passed over quietly
    vdz_test::write_file(dir / "installed" / "loose.txt", "not a folder");
    vdz_test::write_file(dir / "installed" / "e" / "loose.txt", "not a folder");
    ModPackageManager manager(dir.path());
    std::string error = "untouched";
    ASSERT_TRUE(manager.scan(&error));
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(manager.ignored_manifests.size(), 3u);
    // Sorting fixes the positions used below. The lines share the temporary root as prefix,
    // "bundled" sorts before "installed", and within "installed" the folder "a" comes before "d".
    const std::vector<std::string> lines = sorted(manager.ignored_manifests);
    EXPECT_EQ(lines[0], other_version.string() + ": package path does not match manifest id/version"); // bundled/
    EXPECT_EQ(lines[1], other_id.string() + ": package path does not match manifest id/version");
    // rfind with position 0 matches only at the start, so this is a prefix test. The next check
    // holds the entry to a single line, whatever the reader's message says.
    EXPECT_EQ(lines[2].rfind(broken.string() + ": ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[2].find('\n'), std::string::npos);
    ASSERT_EQ(manager.catalog.size(), 1u);
    EXPECT_TRUE(manager.catalog.contains("e"));

    // The same three, kept as folder and reason for the launcher: the reason without the path.
    std::map<std::string, std::string> failures;
    // Keying by folder makes the size check count distinct folders and frees the lookups from the
    // order of the list.
    for (const auto& f : manager.load_failures) failures[f.folder] = f.reason;
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[other_id.parent_path().string()], "package path does not match manifest id/version");
    EXPECT_EQ(failures[other_version.parent_path().string()], "package path does not match manifest id/version");
    // Indexing an absent folder would insert an empty reason, which the checks below would catch.
    // Path, ": " and this reason must rebuild the ignored line exactly, so the two records cannot
    // drift apart.
    const std::string broken_reason = failures[broken.parent_path().string()];
    EXPECT_EQ(lines[2], broken.string() + ": " + broken_reason);
    EXPECT_FALSE(broken_reason.empty());
    EXPECT_TRUE(manager.scan());
    EXPECT_EQ(manager.load_failures.size(), 3u) << "a second scan starts the list afresh";
}

// Covers a link in place of the id folder ("l") and a link in place of the version folder ("m").
// The "store" folder lies in another temporary root, so the scan can reach the packages only
// through the links.
TEST(PackageCatalog, LinksToFoldersCountAsFolders) {
    vdz_test::TempDir dir, elsewhere;
    put_package(elsewhere.path(), "store", "l", "1.0.0", package_manifest("l", "1.0.0"));
    put_package(elsewhere.path(), "store", "m", "3.0.0", package_manifest("m", "3.0.0"));
    // Creating a symlink does not create its parent folders, so this must come before the links.
    // It makes "installed" for the first and "installed/m" for the second.
    fs::create_directories(dir / "installed" / "m");
    fs::create_directory_symlink(elsewhere / "store" / "l", dir / "installed" / "l");
    fs::create_directory_symlink(elsewhere / "store" / "m" / "3.0.0", dir / "installed" / "m" / "3.0.0");
    // The target is never created, and making the link succeeds all the same. The scan must pass
    // over it without failing and without adding an ignored line.
    fs::create_directory_symlink(dir / "nowhere", dir / "installed" / "dangling");
    ModPackageManager manager(dir.path());
    ASSERT_TRUE(manager.scan());
    EXPECT_TRUE(manager.ignored_manifests.empty());
    EXPECT_TRUE(manager.catalog.contains("l"));
    EXPECT_TRUE(manager.catalog.contains("m"));
}

// An origin folder that is absent is fine, but one that exists and is not a directory fails the
// whole scan, even though "installed" holds a good package.
TEST(PackageCatalog, ARegularFileNamedBundledFailsTheScan) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "bundled", "not a folder");
    put_package(dir.path(), "installed", "a", "1.0.0", package_manifest("a", "1.0.0"));
    ModPackageManager manager(dir.path());
    std::string error;
    EXPECT_FALSE(manager.scan(&error));
    // The expected text is built with strerror, so it follows the platform's wording for ENOTDIR.
    EXPECT_EQ(error, std::string("cannot scan packages: ") + std::strerror(ENOTDIR));
    EXPECT_TRUE(manager.catalog.empty()); // installed versions are not read
}

TEST(PackageCatalog, ScanStartsOverButKeepsTheChoices) {
    vdz_test::TempDir dir;
    put_package(dir.path(), "installed", "a", "1.0.0", package_manifest("a", "1.0.0"));
    // Folder "x" holds a manifest with id "y", so the first scan fills ignored_manifests as well
    // as the catalog and the second has both to empty.
    put_package(dir.path(), "installed", "x", "1.0.0", package_manifest("y", "1.0.0"));
    ModPackageManager manager(dir.path());
    ASSERT_TRUE(manager.scan());
    ASSERT_EQ(manager.ignored_manifests.size(), 1u);
    // This id has no folder at any time, so the test shows that scan does not prune choices for
    // packages it cannot find.
    manager.selections["gone"].version = "9.9.9";
    fs::remove_all(dir / "installed" / "a");
    fs::remove_all(dir / "installed" / "x");
    ASSERT_TRUE(manager.scan());
    EXPECT_TRUE(manager.catalog.empty());
    EXPECT_TRUE(manager.ignored_manifests.empty());
    EXPECT_EQ(manager.selections.at("gone").version, "9.9.9");
}

TEST(PackageCatalog, DeveloperContentNeverEntersTheCatalog) {
    vdz_test::TempDir dir;
    // The developer entries come before the stable ones in the manifest, so keeping the first
    // option or patch instead of filtering by owner would fail the checks below.
    const std::string developer_owned =
        "[[option]]\nfeature = \"d\"\nid = \"dopt\"\nlabel = \"D\"\ntype = \"boolean\"\n"
        "[[patch]]\nfeature = \"d\"\ntarget = \"main_exe\"\naddress = 0x80010000\n"
        "expected = \"00\"\nreplace = \"01\"\n";
    const std::string stable_owned =
        "[[option]]\nfeature = \"s\"\nid = \"sopt\"\nlabel = \"S\"\ntype = \"boolean\"\n"
        "[[patch]]\nfeature = \"s\"\ntarget = \"main_exe\"\naddress = 0x80020000\n"
        "expected = \"00\"\nreplace = \"02\"\n";
    put_package(dir.path(), "installed", "mixed", "1.0.0",
                package_manifest("mixed", "1.0.0",
                                 feature_table("s") + feature_table("d", "channel = \"developer\"\n") +
                                     developer_owned + stable_owned));
    // The channel is a root key here and there are no feature tables, so the one implied feature
    // is left out and the package goes with it.
    put_package(dir.path(), "installed", "devlegacy", "1.0.0",
                package_manifest("devlegacy", "1.0.0", "", "channel = \"developer\"\n"));
    // A feature-style package whose only feature is a developer one has nothing left to offer, so
    // it is absent from the catalog as well.
    put_package(dir.path(), "bundled", "devfeatures", "1.0.0",
                package_manifest("devfeatures", "1.0.0", feature_table("d", "channel = \"developer\"\n")));
    ModPackageManager manager(dir.path());
    ASSERT_TRUE(manager.scan());
    // Leaving developer content out is not an error: neither of the two absent packages gets a
    // line.
    EXPECT_TRUE(manager.ignored_manifests.empty());
    ASSERT_EQ(manager.catalog.size(), 1u);
    const ModPackage& mixed = manager.catalog.at("mixed").at("1.0.0");
    ASSERT_EQ(mixed.features.size(), 1u);
    EXPECT_EQ(mixed.features[0].id, "s");
    ASSERT_EQ(mixed.options.size(), 1u);
    EXPECT_EQ(mixed.options[0].id, "sopt");
    ASSERT_EQ(mixed.patches.size(), 1u);
    // The address tells the two patches apart; the developer one was at 0x80010000.
    EXPECT_EQ(mixed.patches[0].address, 0x80020000);
}

// Every list a feature owns, with the entries of a developer feature between the others.
TEST(PackageCatalog, StripDeveloperFeaturesKeepsTheRestInOrder) {
    ModPackage p;
    p.features = {mods_test::feature("a"), mods_test::feature("dev"), mods_test::feature("b")};
    p.features[1].channel = ModChannel::developer;
    // Experimental is a channel of its own and must survive; only developer features are stripped.
    p.features[0].channel = ModChannel::experimental;
    // Each list gets one entry per owner in the order a, dev, b. The entry to drop is thus the
    // middle one, and "a,b," proves both the removal and the kept order.
    for (const char* owner : {"a", "dev", "b"}) {
        ModOption option;
        option.feature = owner;
        option.id = std::string(owner) + "-o";
        p.options.push_back(option);
        ModConstraint c;
        c.feature = owner;
        c.requires_feature = "dev"; // kept where another feature owns it
        p.constraints.push_back(c);
        ModFeatureRequirement r;
        r.feature = owner;
        p.requirements.push_back(r);
        ModPatch q;
        q.feature = owner;
        p.patches.push_back(q);
        ModOverlay o;
        o.feature = owner;
        p.overlays.push_back(o);
        ModPlugin g;
        g.feature = owner;
        p.plugins.push_back(g);
        ModResource res;
        res.feature = owner;
        p.resources.push_back(res);
    }
    // These three lists have no owning feature. "dev" in the dependency and the conflict names a
    // package, so sharing the feature's id must not remove them.
    p.derived_discs.resize(1);
    p.dependencies.push_back({"dev", "*"});
    p.conflicts.push_back("dev");
    ASSERT_TRUE(strip_developer_features(p));
    // Joins the owners of a list into one string, so a single comparison covers count, order and
    // ownership. It is generic because the entry types differ and share only the `feature` member.
    const auto owners = [](const auto& list) {
        std::string out;
        for (const auto& entry : list) out += entry.feature + ",";
        return out;
    };
    ASSERT_EQ(p.features.size(), 2u);
    EXPECT_EQ(p.features[0].id, "a");
    EXPECT_EQ(p.features[1].id, "b");
    EXPECT_EQ(owners(p.options), "a,b,");
    EXPECT_EQ(owners(p.constraints), "a,b,");
    EXPECT_EQ(p.constraints[0].requires_feature, "dev");
    EXPECT_EQ(owners(p.requirements), "a,b,");
    EXPECT_EQ(owners(p.patches), "a,b,");
    EXPECT_EQ(owners(p.overlays), "a,b,");
    EXPECT_EQ(owners(p.plugins), "a,b,");
    EXPECT_EQ(owners(p.resources), "a,b,");
    EXPECT_EQ(p.derived_discs.size(), 1u);
    EXPECT_EQ(p.dependencies.size(), 1u);
    EXPECT_EQ(p.conflicts.size(), 1u);

    // A false result means that no feature is left.
    ModPackage only_developer;
    only_developer.features = {mods_test::feature("dev")};
    only_developer.features[0].channel = ModChannel::developer;
    EXPECT_FALSE(strip_developer_features(only_developer));
    // The result says that features remain, not that something was removed: p is already stripped,
    // yet the call returns true and must leave the record equal.
    ModPackage none_developer = p;
    EXPECT_TRUE(strip_developer_features(none_developer));
    EXPECT_EQ(none_developer, p);
}

// Migration runs inside scan, ahead of the listing, so one call both moves the version and
// catalogues it from its new folder. The payload file shows that the whole version folder moves,
// not just the manifest.
TEST(PackageCatalog, LegacyVersionMovesIntoInstalled) {
    vdz_test::TempDir dir;
    put_package(dir.path(), "packages", "a", "1.0.0", package_manifest("a", "1.0.0"));
    vdz_test::write_file(dir / "packages" / "a" / "1.0.0" / "payload.bin", "payload");
    fs::create_directories(dir / "packages" / "b" / "0.1.0"); // no manifest: moved all the same
    // A stray file is no version, and it must not keep the old "packages" folder from being
    // removed.
    vdz_test::write_file(dir / "packages" / "loose.txt", "x");
    ModPackageManager manager(dir.path());
    ASSERT_TRUE(manager.scan());
    EXPECT_TRUE(manager.ignored_manifests.empty());
    EXPECT_FALSE(fs::exists(dir / "packages"));
    EXPECT_EQ(vdz_test::read_file(dir / "installed" / "a" / "1.0.0" / "payload.bin"), "payload");
    EXPECT_TRUE(fs::is_directory(dir / "installed" / "b" / "0.1.0"));
    ASSERT_TRUE(manager.catalog.contains("a"));
    EXPECT_EQ(manager.catalog.at("a").at("1.0.0").origin, ModPackageOrigin::installed);
    EXPECT_EQ(manager.catalog.at("a").at("1.0.0").directory, dir / "installed" / "a" / "1.0.0");
}

// The author values show which copy survived. Moving legacy "a" into "installed" would let it
// replace the bundled copy, because installed wins for the same version; hence the check that
// installed/a does not exist.
TEST(PackageCatalog, LegacyCopyOfAVersionThatIsThereIsOnlyDeleted) {
    vdz_test::TempDir dir;
    put_package(dir.path(), "bundled", "a", "1.0.0", package_manifest("a", "1.0.0", "", "author = \"bundled\"\n"));
    put_package(dir.path(), "packages", "a", "1.0.0", package_manifest("a", "1.0.0", "", "author = \"legacy\"\n"));
    put_package(dir.path(), "installed", "b", "1.0.0", package_manifest("b", "1.0.0", "", "author = \"installed\"\n"));
    put_package(dir.path(), "packages", "b", "1.0.0", package_manifest("b", "1.0.0", "", "author = \"legacy\"\n"));
    ModPackageManager manager(dir.path());
    ASSERT_TRUE(manager.scan());
    EXPECT_TRUE(manager.ignored_manifests.empty());
    EXPECT_FALSE(fs::exists(dir / "packages"));
    EXPECT_FALSE(fs::exists(dir / "installed" / "a"));
    EXPECT_EQ(manager.catalog.at("a").at("1.0.0").origin, ModPackageOrigin::bundled);
    EXPECT_EQ(manager.catalog.at("a").at("1.0.0").author, "bundled");
    EXPECT_EQ(manager.catalog.at("b").at("1.0.0").author, "installed");
}

TEST(PackageCatalog, LegacyCatalogStaysWhenAVersionCannotMove) {
    vdz_test::TempDir dir;
    put_package(dir.path(), "packages", "a", "1.0.0", package_manifest("a", "1.0.0"));
    // A regular file here blocks two steps: the version has no folder to move into, and listing
    // the origin then fails with ENOTDIR.
    vdz_test::write_file(dir / "installed", "not a folder");
    ModPackageManager manager(dir.path());
    std::string error;
    EXPECT_FALSE(manager.scan(&error)); // "installed" cannot be listed either
    EXPECT_EQ(error, std::string("cannot scan packages: ") + std::strerror(ENOTDIR));
    // The two problems are reported apart: the migration in ignored_manifests, the listing through
    // the error string.
    ASSERT_EQ(manager.ignored_manifests.size(), 1u);
    EXPECT_EQ(manager.ignored_manifests[0], (dir / "packages").string() +
                                                ": could not migrate 1 package version(s) to " +
                                                (dir / "installed").string() + "; the old catalog was left in place");
    EXPECT_TRUE(fs::exists(dir / "packages" / "a" / "1.0.0" / "manifest.toml"));
}

// A folder on another file system than the temporary folder, so that a rename between
// the two fails and the migration copies instead.
class OtherFileSystemDir {
  public:
    // Leaves path_ empty when no folder on a second file system can be had. Callers must test for
    // that and skip.
    explicit OtherFileSystemDir(const fs::path& compared_with) {
        // mkdtemp replaces the X's in place, so it needs this writable buffer, and the name is
        // taken over only after it succeeds.
        std::string tmpl = "/dev/shm/vdz-test-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return;
        path_ = tmpl;
        struct stat a {
        }, b{};
        // Equal st_dev values mean one file system, where a rename would work and the copy would
        // go untested. The folder is removed here because clearing path_ tells the destructor that
        // there is nothing to delete.
        if (::stat(path_.c_str(), &a) != 0 || ::stat(compared_with.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
            fs::remove_all(path_);
            path_.clear();
        }
    }
    ~OtherFileSystemDir() {
        // The error_code overload reports a failed removal instead of throwing, since an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(PackageCatalog, LegacyVersionIsCopiedAcrossFileSystems) {
    vdz_test::TempDir dir;
    OtherFileSystemDir other(dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    // With "installed" itself a link to the other file system, a rename from "packages" crosses
    // devices and fails, which forces the copy.
    fs::create_directory_symlink(other.path(), dir / "installed");
    put_package(dir.path(), "packages", "a", "1.0.0", package_manifest("a", "1.0.0"));
    vdz_test::write_file(dir / "packages" / "a" / "1.0.0" / "payload.bin", "payload");
    ModPackageManager manager(dir.path());
    ASSERT_TRUE(manager.scan());
    EXPECT_TRUE(manager.ignored_manifests.empty());
    EXPECT_FALSE(fs::exists(dir / "packages"));
    // Read through the real folder and not the link, to show that the bytes arrived on the other
    // file system.
    EXPECT_EQ(vdz_test::read_file(other.path() / "a" / "1.0.0" / "payload.bin"), "payload");
    EXPECT_TRUE(manager.catalog.contains("a"));
}

// A copy that fails part of the way must leave no target behind: the next migration would
// take it for a moved version and delete the legacy copy, the only whole one.
TEST(PackageCatalog, FailedCopyLeavesNoHalfMigratedVersion) {
    vdz_test::TempDir dir;
    OtherFileSystemDir other(dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    fs::create_directory_symlink(other.path(), dir / "installed");
    const fs::path legacy_version = dir / "packages" / "a" / "1.0.0";
    put_package(dir.path(), "packages", "a", "1.0.0", package_manifest("a", "1.0.0"));
    ASSERT_EQ(::mkfifo((legacy_version / "pipe").c_str(), 0600), 0); // the copy refuses it
    const std::string message = (dir / "packages").string() + ": could not migrate 1 package version(s) to " +
                                (dir / "installed").string() + "; the old catalog was left in place";
    ModPackageManager manager(dir.path());
    // The second pass meets the disk as the first left it. One identical message per pass shows
    // that the version still counts as not migrated and that messages do not pile up.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The scan succeeds despite the failed migration because "installed" is a folder that can
        // be listed.
        ASSERT_TRUE(manager.scan());
        ASSERT_EQ(manager.ignored_manifests.size(), 1u);
        EXPECT_EQ(manager.ignored_manifests[0], message);
        EXPECT_FALSE(fs::exists(other.path() / "a" / "1.0.0"));
        EXPECT_TRUE(fs::exists(legacy_version / "manifest.toml"));
    }
}

} // namespace
