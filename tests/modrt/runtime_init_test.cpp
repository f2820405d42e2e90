// The start of a run: the catalog read from the mods root, default texture-pack folders,
// the entry address, what a failed scan and a second start leave.
#include <cstdlib>

#include "mods/mods_root.h"
#include "runtime_fixture.h"

namespace {

using namespace modrt_test;

// An "hdpack" whose feature "hd" has the texture plugin and a "pack" resource of `format`,
// with its one target naming `game`.
std::string targeted(const std::string& game, const std::string& format) {
    // Starts from a manifest whose target is the wildcard game, then rewrites that one value, so
    // every row differs only in the game named and the resource format.
    std::string text = mods_test::package_manifest(
        "hdpack", "1.0.0",
        mods_test::feature_table("hd") + "[[plugin]]\nfeature = \"hd\"\nid = \"psx.hd-textures\"\n" +
            "[[resource]]\nfeature = \"hd\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"" + format + "\"\n");
    const std::string any = "game_id = \"*\"";
    // The wildcard text has to be present: if find returned npos, replace would throw
    // std::out_of_range instead of yielding an unaimed manifest.
    text.replace(text.find(any), any.size(), "game_id = \"" + game + "\"");
    return text;
}

// One start of the runtime: the running game's id, the id the package targets, the resource
// format, and the folder name expected under "texture-packs".
struct FolderCase {
    const char* name;
    const char* game_id;
    const char* target;
    const char* format;
    const char* folder; // "" when none is made
};

TEST(RuntimeInit, TexturePackFolderForTheGame) {
    const FolderCase cases[] = {
        {"space and slash", "Demo Title/US 1", "*", "folder", "Demo_Title_US_1"},
        {"empty game id", "", "*", "directory", "game"},
        {"aimed at this game", "SLUS-1", "SLUS-1", "folder", "SLUS-1"},
        {"aimed at another game", "SLUS-1", "SLES-2", "folder", ""},
        {"a file resource", "SLUS-1", "*", "file", ""},
    };
    // Each row gets its own mods root, so a folder made for one row cannot upset the absence check
    // of another.
    for (const FolderCase& c : cases) {
        vdz_test::TempDir dir;
        const fs::path mods = dir / "mods";
        // The package goes to disk before initialisation, because here the catalog has to come
        // from the scan, not from the fixture's add.
        mods_test::put_package(mods, "installed", "hdpack", "1.0.0", targeted(c.target, c.format));
        mod_runtime_set_disc_identity(file_identity());
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(mods, c.game_id, 0, "", error)) << c.name << ": " << error;
        // The package is catalogued even when aimed at another game; only its default folder
        // depends on the target.
        ASSERT_EQ(runtime_mods().packages.catalog.count("hdpack"), 1u) << c.name;
        const fs::path pack = runtime_mods().packages.feature_resource_path("hdpack", "hd", "pack");
        if (*c.folder) {
            const fs::path want = fs::absolute(mods / "texture-packs" / c.folder);
            EXPECT_EQ(pack, want) << c.name;
            EXPECT_TRUE(fs::is_directory(want / "replacements")) << c.name;
            EXPECT_TRUE(fs::is_directory(want / "dumps")) << c.name;
        } else {
            EXPECT_TRUE(pack.empty()) << c.name;
            EXPECT_FALSE(fs::exists(mods / "texture-packs")) << c.name;
        }
    }
}

// The fixture passes 0x80010000, and the runtime holds it without the segment bit: 0x80010000
// becomes 0x00010000.
TEST(RuntimeInit, EntryAddressIsKeptPhysical) {
    RuntimeFixture f;
    EXPECT_EQ(f.rt().entry_pc, 0x00010000u);
    EXPECT_EQ(f.rt().game_id, "GAME");
    EXPECT_TRUE(f.rt().initialised);
    EXPECT_EQ(mod_runtime_root(), f.mods);
}

TEST(RuntimeInit, ExecutableDigestIsTheFilesSha256OrEmpty) {
    RuntimeFixture f;
    const fs::path exe = f.dir / "MAIN.EXE";
    vdz_test::write_file(exe, "PS-X EXE");
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(f.mods, "GAME", 0, exe.string(), error));
    EXPECT_EQ(f.rt().executable_digest, sha256_hex(vdz_test::read_bytes(exe)));
    // An absent executable is not a failed start: the call succeeds, the digest from the previous
    // start is gone and no error is recorded.
    ASSERT_TRUE(mod_runtime_initialize(f.mods, "GAME", 0, (f.dir / "absent.exe").string(), error));
    EXPECT_TRUE(f.rt().executable_digest.empty());
    EXPECT_TRUE(f.rt().last_error.empty());
}

// A catalog that cannot be listed: no mods this run, and a commit has nothing to resolve.
TEST(RuntimeInit, ScanFailureLeavesTheRunUnmodded) {
    RuntimeFixture f;
    // A regular file sits where the scan expects the "installed" directory, which makes the
    // listing fail.
    vdz_test::write_file(f.mods / "installed", "not a folder");
    std::string error;
    EXPECT_FALSE(mod_runtime_initialize(f.mods, "GAME", 0, "", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(f.rt().initialised);
    // Read beforehand because the check is on the change: an equal count after the commit shows
    // that the disc was not hashed.
    const uint64_t before = counter("startup.disc_hash");
    EXPECT_TRUE(f.commit(error)) << error;
    EXPECT_FALSE(f.rt().plan_committed);
    EXPECT_EQ(counter("startup.disc_hash"), before);
}

TEST(RuntimeInit, SecondStartClearsThePlanAndTheDigests) {
    RuntimeFixture f;
    ModPackage p = package("bound");
    // The target carries the disc's SHA-256, so the commit has to measure the disc and leaves a
    // digest for the second start to clear.
    p.targets = {{"*", "", sha256_hex(f.disc_bytes)}};
    f.add(p);
    setenv("XDG_CACHE_HOME", (f.dir / "cache-home").c_str(), 1);
    std::string error;
    ASSERT_TRUE(f.commit(error)) << error;
    ASSERT_FALSE(f.rt().disc_digest.empty());
    ASSERT_TRUE(mod_runtime_initialize(f.mods, "GAME", 0, "", error));
    EXPECT_FALSE(f.rt().plan_committed);
    EXPECT_TRUE(mod_runtime_fingerprint().empty());
    EXPECT_TRUE(mod_runtime_effective_disc_path().empty());
    EXPECT_TRUE(f.rt().disc_digest.empty());
    EXPECT_TRUE(f.rt().measured_disc_path.empty());
}

// The registration checks compare this function's address.
int provider(int* requested) {
    if (requested) *requested = 0;
    return 0;
}

TEST(DiscRequestProvider, KeptOnlyFromAPluginsActivation) {
    RuntimeFixture f;
    f.add(package("p"));
    setenv("XDG_CACHE_HOME", (f.dir / "cache-home").c_str(), 1);
    std::string error;
    psx_mod_set_disc_request_provider(provider);
    EXPECT_EQ(disc_request_provider().function, nullptr) << "no plan yet";
    ASSERT_TRUE(f.commit(error)) << error;
    psx_mod_set_disc_request_provider(provider);
    EXPECT_EQ(disc_request_provider().function, nullptr) << "not during activation";

    // The runtime is given this local's address, and the provider record must hold the same
    // pointer, not a copy.
    ModResolution::Plugin plugin{"x", "p", "f"};
    f.rt().activating = true;
    f.rt().current_plugin = &plugin;
    psx_mod_set_disc_request_provider(provider);
    EXPECT_EQ(disc_request_provider().function, &provider);
    EXPECT_EQ(disc_request_provider().plugin, &plugin);
    // Registering null drops the function and its owning plugin together.
    psx_mod_set_disc_request_provider(nullptr);
    EXPECT_EQ(disc_request_provider().function, nullptr);
    EXPECT_EQ(disc_request_provider().plugin, nullptr);
    // The runtime state outlives this test, so the activation flag and the pointer to the local
    // plugin are reset before it goes out of scope.
    f.rt().activating = false;
    f.rt().current_plugin = nullptr;
}

} // namespace
