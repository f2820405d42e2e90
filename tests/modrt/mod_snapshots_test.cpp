// The mod section of machine states: the registry's names and order, sections parsed by
// hand from a capture, broken sections refused, the layout cookie worked out here with
// FNV-1a, retired layouts accepted through guards, observers, and the machine-state
// container carrying a provider's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modrt/hooks/mod_snapshots.h"
#include "modrt/plan/runtime_mods.h"
#include "savestate/container/boot_state.h"
#include "support/test_bios_backend.h"

namespace {
using namespace VAVAdadizV4;
using Bytes = std::vector<uint8_t>;

// The top byte is widened to uint32_t before its shift, because the other bytes promote to int and
// a value of 0x80 or more moved up by 24 would reach int's sign bit. Bytes 01 02 00 00 give 0x201.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Each provider's payload: its bytes, changeable by the test.
struct Payload {
    // Reported by size_of and copied out by capture; restore leaves it alone, so a test can change
    // it after saving and still tell which bytes came back.
    Bytes bytes;
    Bytes restored;
    int restores = 0;
    // Added to the reported size from the second ask on, so the size appears to grow while `bytes`
    // stays the same.
    uint32_t extra_on_second_ask = 0;
    int asks = 0;
};
Payload s_a, s_b;
int s_observed = 0;
int s_guard_validated = 0;

// The payload is a template argument because the provider table takes plain function pointers with
// no context; each instantiation is a separate function tied to one payload.
template <Payload* P> uint32_t size_of() {
    ++P->asks;
    return uint32_t(P->bytes.size()) + (P->asks >= 2 ? P->extra_on_second_ask : 0);
}
// Refuses a buffer whose size differs from the payload, so the copy can't run past `bytes` when
// size_of has reported something larger.
template <Payload* P> int capture(uint8_t* out, uint32_t size) {
    if (size != P->bytes.size()) return 0;
    std::memcpy(out, P->bytes.data(), size);
    return 1;
}
int accept_any(const uint8_t*, uint32_t) { return 1; }
// Writes to `restored` rather than `bytes`, and counts the call, so a test can check both what
// arrived and that nothing arrived.
template <Payload* P> int restore(const uint8_t* p, uint32_t size) {
    P->restored.assign(p, p + size);
    ++P->restores;
    return 1;
}
int guard_validate(const uint8_t*, uint32_t) {
    ++s_guard_validated;
    return 1;
}
void observed(const uint8_t*, size_t) { ++s_observed; }

// Pairs one payload with a layout version. Validation accepts everything here, so a refusal in
// these tests comes from the registry's own checks and not from the provider.
template <Payload* P> DOZIzeSnapshotProvider provider(uint32_t version) {
    return {version, size_of<P>, capture<P>, accept_any, restore<P>, nullptr};
}

// The loop runs to i <= size, so the terminating NUL is hashed too and keeps a name apart from the
// version that follows. {"a.mod", 1} takes ten rounds: five letters, the NUL, then 1, 0, 0, 0 with
// the low byte first. Entries must be passed in name order. An empty list would return the
// starting value and not 0, so the tests compare the cookie with 0 directly when no provider is
// active.
uint32_t fnv(const std::vector<std::pair<std::string, uint32_t>>& entries) {
    uint32_t h = 0x811C9DC5u;
    for (const auto& [name, version] : entries) {
        for (size_t i = 0; i <= name.size(); ++i) h = (h ^ uint8_t(name.c_str()[i])) * 0x01000193u;
        for (int i = 0; i < 4; ++i) h = (h ^ uint8_t(version >> (8 * i))) * 0x01000193u;
    }
    return h;
}

// Owns the packages that the global plan points to, so `packages` has to live as long as the plan
// lists them.
struct Snapshots : ::testing::Test {
    std::vector<ModPackage> packages;
    void SetUp() override {
        mod_snapshots_clear_for_tests();
        s_a = {};
        s_b = {};
        s_observed = s_guard_validated = 0;
        RuntimeMods& rt = runtime_mods();
        rt.initialised = true;
        rt.netplay_view_committed = false;
        rt.plan = ModResolution{};
        rt.plan.ok = true;
        in_plan({"a.mod", "b.mod"});
    }
    // The plan is emptied here because its pointers lead into `packages`, which is destroyed with
    // the fixture.
    void TearDown() override {
        mod_snapshots_clear_for_tests();
        RuntimeMods& rt = runtime_mods();
        rt.plan = ModResolution{};
        rt.initialised = false;
    }
    // Replaces the whole plan. The addresses are taken in a second loop, once `packages` has
    // stopped growing: a push_back that reallocates would leave earlier pointers dangling.
    void in_plan(const std::vector<std::string>& ids) {
        packages.clear();
        for (const std::string& id : ids) {
            ModPackage p;
            p.id = id;
            packages.push_back(p);
        }
        runtime_mods().plan.packages.clear();
        for (const ModPackage& p : packages) runtime_mods().plan.packages.push_back(&p);
    }
    // Registers b.mod before a.mod, so a test that finds a.mod first has seen sorting by name and
    // not the order of registration.
    void register_both() {
        const DOZIzeSnapshotProvider b = provider<&s_b>(2), a = provider<&s_a>(1);
        ASSERT_EQ(psx_mod_register_snapshot_provider("b.mod", &b), 1);
        ASSERT_EQ(psx_mod_register_snapshot_provider("a.mod", &a), 1);
        s_a.bytes = {1, 2, 3};
        s_b.bytes = {9, 8};
    }
    // The captured buffer belongs to the caller and is released with std::free, so it is copied
    // into a vector first.
    static Bytes capture_section() {
        uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(psx_mod_snapshot_capture(&data, &size), 1);
        Bytes out(data, data + size);
        std::free(data);
        return out;
    }
};

TEST_F(Snapshots, CaptureWritesRecordsInNameOrder) {
    register_both();
    const Bytes s = capture_section();
    // A 16-byte header, then for each record 12 bytes of fields, the name and the payload with no
    // padding: 16 + 20 + 19 = 55 bytes.
    ASSERT_EQ(s.size(), 16u + (12 + 5 + 3) + (12 + 5 + 2));
    EXPECT_EQ(std::string(s.begin(), s.begin() + 4), "MSNP");
    EXPECT_EQ(le32(&s[4]), 1u);
    EXPECT_EQ(le32(&s[8]), 2u);
    EXPECT_EQ(le32(&s[12]), 0u);
    // The first record starts at 16 with version, name length and payload length. Its name fills
    // 28 to 32 and its payload 33 to 35, which puts the second record at 36.
    EXPECT_EQ(le32(&s[16]), 1u); // a.mod's version
    EXPECT_EQ(le32(&s[20]), 5u);
    EXPECT_EQ(le32(&s[24]), 3u);
    EXPECT_EQ(std::string(s.begin() + 28, s.begin() + 33), "a.mod");
    EXPECT_EQ(Bytes(s.begin() + 33, s.begin() + 36), (Bytes{1, 2, 3}));
    EXPECT_EQ(le32(&s[36]), 2u);
    EXPECT_EQ(std::string(s.begin() + 48, s.begin() + 53), "b.mod");
    EXPECT_EQ(Bytes(s.begin() + 53, s.end()), (Bytes{9, 8}));

    EXPECT_EQ(psx_mod_snapshot_validate(s.data(), s.size()), 1);
    EXPECT_EQ(psx_mod_snapshot_read(s.data(), s.size()), 1);
    EXPECT_EQ(s_a.restored, (Bytes{1, 2, 3}));
    EXPECT_EQ(s_b.restored, (Bytes{9, 8}));
}

// Names of 96 characters pass and 97 fail. Upper case, a space, an empty name and a dot at either
// end are refused, while inner dots, dashes, underscores and digits are accepted.
TEST_F(Snapshots, NameRule) {
    const DOZIzeSnapshotProvider p = provider<&s_a>(1);
    const std::string long96(96, 'x'), long97(97, 'x');
    const struct {
        std::string name;
        int result;
    } cases[] = {{"Mod", 0}, {".mod", 0}, {"mod.", 0}, {long97, 0}, {"", 0}, {"a b", 0}, {long96, 1}, {"a-b_c.d9", 1}};
    for (const auto& c : cases) EXPECT_EQ(psx_mod_register_snapshot_provider(c.name.c_str(), &p), c.result) << c.name;
    EXPECT_EQ(psx_mod_register_snapshot_provider(long96.c_str(), &p), 0) << "taken";
    DOZIzeSnapshotProvider bad = p;
    bad.version = 0;
    EXPECT_EQ(psx_mod_register_snapshot_provider("v0", &bad), 0);
    bad = p;
    bad.restore = nullptr;
    EXPECT_EQ(psx_mod_register_snapshot_provider("norestore", &bad), 0);
    // A guard that names a layout needs a validator. The refused call uses up no place, since
    // eight guards still fit after it.
    EXPECT_EQ(psx_mod_register_snapshot_guard("g", nullptr, 3, nullptr), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(psx_mod_register_snapshot_guard(("g" + std::to_string(i)).c_str(), nullptr, 1, accept_any), 1);
    // The ninth guard with a layout is refused, yet the next one, with layout 0 and no validator,
    // is taken: the limit of eight counts guards that accept a layout.
    EXPECT_EQ(psx_mod_register_snapshot_guard("g9", nullptr, 1, accept_any), 0);
    EXPECT_EQ(psx_mod_register_snapshot_guard("plain", nullptr, 0, nullptr), 1);
}

TEST_F(Snapshots, BrokenSectionsAreRefused) {
    register_both();
    const Bytes good = capture_section();
    // Returns a copy of the good section with one little-endian word replaced, so each case
    // differs from a valid section in a single field.
    auto with_word = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    Bytes longer = good;
    longer.push_back(0);
    // Only a.mod's record, renumbered.
    Bytes missing(good.begin(), good.begin() + 36);
    // The count drops from 2 to 1 to agree with the 36 bytes kept (16 of header, 20 of a.mod). The
    // section is then well formed, and the absent b.mod is what gets it refused.
    missing[8] = 1;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {{"reserved 1", with_word(12, 1)}, {"count 0", with_word(8, 0)},   {"count 65", with_word(8, 65)},
                 {"one byte more", longer},        {"missing b.mod", missing},     {"version 2", with_word(4, 2)},
                 {"record version", with_word(16, 7)}};
    for (const auto& c : cases) {
        EXPECT_EQ(psx_mod_snapshot_validate(c.bytes.data(), c.bytes.size()), 0) << c.what;
        // Reading has to refuse by itself, without relying on an earlier validate call.
        EXPECT_EQ(psx_mod_snapshot_read(c.bytes.data(), c.bytes.size()), 0) << c.what;
    }
    // No provider may be restored from a refused section, not even a.mod when the trouble lies in
    // a later record.
    EXPECT_EQ(s_a.restores + s_b.restores, 0);

    // A record of a package the plan does not hold.
    in_plan({"a.mod"});
    // b.mod's provider is still registered; leaving the plan is enough to make its record
    // unacceptable.
    EXPECT_EQ(psx_mod_snapshot_validate(good.data(), good.size()), 0);
}

// b.mod reports 2 bytes when first asked and 3 afterwards. The outputs start as non-null and 5 to
// show that a failed capture resets both; the odd pointer is never dereferenced.
TEST_F(Snapshots, SizeChangingBetweenPassesFailsTheCapture) {
    register_both();
    s_b.extra_on_second_ask = 1;
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    size_t size = 5;
    EXPECT_EQ(psx_mod_snapshot_capture(&data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(Snapshots, CookieIsFnvOverActiveProviders) {
    // The plan already holds both packages, but no provider is registered, so the cookie is 0.
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), 0u);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(0), 1);
    uint8_t* data = nullptr;
    size_t size = 0;
    register_both();
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), fnv({{"a.mod", 1}, {"b.mod", 2}}));
    in_plan({"b.mod"});
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), fnv({{"b.mod", 2}}));
    // With no active provider the capture still succeeds and hands back a null pointer, so callers
    // must not take null for a failure.
    in_plan({});
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), 0u);
    EXPECT_EQ(psx_mod_snapshot_capture(&data, &size), 1);
    EXPECT_EQ(data, nullptr);
}

// The saving process had "old.mod" as a provider of layout 3; the loading one keeps it only
// as a guard accepting layout 3.
TEST_F(Snapshots, RetiredLayoutIsAcceptedThroughAGuard) {
    in_plan({"a.mod", "old.mod"});
    const DOZIzeSnapshotProvider a = provider<&s_a>(1), old = provider<&s_b>(3);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.mod", &a), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("old.mod", &old), 1);
    s_a.bytes = {5};
    s_b.bytes = {6, 7};
    const uint32_t stored = psx_mod_snapshot_layout_cookie();
    EXPECT_EQ(stored, fnv({{"a.mod", 1}, {"old.mod", 3}}));
    const Bytes section = capture_section();

    // Clearing the registry stands for the start of the loading process. `section` and `stored`
    // are what the saving one left behind.
    mod_snapshots_clear_for_tests();
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.mod", &a), 1);
    ASSERT_EQ(psx_mod_register_snapshot_guard("old.mod", nullptr, 3, guard_validate), 1);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), fnv({{"a.mod", 1}}));
    // The stored cookie covers a.mod at 1 and old.mod at 3, while this registry's own covers a.mod
    // alone. It matches because the guard's layout may be added to the active providers.
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(stored), 1);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(fnv({{"a.mod", 1}})), 1);
    // A changed version of a.mod does not match, as no guard accepts that layout.
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(fnv({{"a.mod", 2}})), 0);
    EXPECT_EQ(psx_mod_snapshot_validate(section.data(), section.size()), 1);
    EXPECT_EQ(s_guard_validated, 1);
    EXPECT_EQ(psx_mod_snapshot_read(section.data(), section.size()), 1);
    EXPECT_EQ(s_a.restored, Bytes{5});
    // The guard's record is checked and then passed over: s_b, which stood behind old.mod when
    // saving, gets nothing back.
    EXPECT_EQ(s_b.restores, 0);
}

TEST_F(Snapshots, ObserversSharingACallbackAreCalledOnce) {
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.mod", observed), 1);
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("b.mod", observed), 1);
    // The same name with the same callback is refused, whereas the same callback under another
    // name was accepted above.
    EXPECT_EQ(psx_mod_register_snapshot_loaded_observer("b.mod", observed), 0);
    const uint8_t state[4] = {};
    psx_mod_snapshot_notify_loaded(state, sizeof state);
    EXPECT_EQ(s_observed, 1);
    // An empty state notifies nobody, so the count stays at 1.
    psx_mod_snapshot_notify_loaded(state, 0);
    EXPECT_EQ(s_observed, 1);
}

TEST_F(Snapshots, ContainerCarriesTheSectionAndRefusesAnotherModSet) {
    CPUState cpu{};
    vdz_test::reset_machine(&cpu);
    cpu.pc = 0x80010000u;
    register_both();
    uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(boot_state_save_buffer(&cpu, 1, 2, &data, &size), 1);
    const Bytes state(data, data + size);
    std::free(data);

    // The live bytes are changed after saving, so a restored {1, 2, 3} can only have come from the
    // saved state.
    s_a.bytes = {0, 0, 0};
    EXPECT_EQ(boot_state_load_buffer(state.data(), state.size(), 1, 2, &cpu), 1);
    EXPECT_EQ(s_a.restored, (Bytes{1, 2, 3}));
    EXPECT_EQ(s_b.restored, (Bytes{9, 8}));

    in_plan({"a.mod"});
    // Set back to zero because the successful load above already counted one restore.
    s_a.restores = 0;
    // Output is captured and dropped, so whatever the refused load prints stays out of the test
    // log.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(boot_state_load_buffer(state.data(), state.size(), 1, 2, &cpu), 0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_a.restores, 0);
}

} // namespace
