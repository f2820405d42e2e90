// A plan's writes to the main executable on a reset machine: the entry's first dispatch,
// guard refusals that leave every byte as loaded, fields, address wrap, and the pass after
// a state load with the plugins' save-state callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/memory/bus.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/plan/runtime_mods.h"
#include "support/test_bios_backend.h"

namespace {
using namespace VAVAdadizV4;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEntry = 0x80010000u;
// Lies 0x100 bytes above the entry, so the patches under test do not touch the entry address.
constexpr uint32_t kCode = 0x80010100u;
// A stand-alone fingerprint text that the expected messages repeat in full.
const std::string kFp(64, 'a');

std::vector<std::string> s_calls;
// Runs in step with s_calls: entry i is the plugin that was current during call i.
std::vector<const ModResolution::Plugin*> s_current;

void record(const char* who) {
    s_calls.push_back(who);
    s_current.push_back(runtime_mods().current_plugin);
}
void first_saved() { record("first"); }
void second_saved() { record("second"); }

// An empty expected list means no guard. The target is left at its default, which the tests below
// rely on to mean the main executable. Guard and replacement may differ in length.
ModResolution::Write write(uint32_t address, Bytes expected, Bytes replace) {
    ModResolution::Write w;
    w.address = address;
    w.expected = std::move(expected);
    w.replace = std::move(replace);
    return w;
}

struct MainWrites : ::testing::Test {
    CPUState cpu{};
    void SetUp() override {
        // The machine is reset first because put() writes through its bus; the bytes written below
        // would otherwise be lost.
        vdz_test::reset_machine(&cpu);
        mod_clear_plugins_for_tests();
        s_calls.clear();
        s_current.clear();
        RuntimeMods& rt = runtime_mods();
        rt.initialised = true;
        // The entry is kept without its top three bits, 0x80010000 becoming 0x00010000, so a
        // dispatch through another segment can still match it.
        rt.entry_pc = kEntry & 0x1FFFFFFFu;
        // These flags live in the shared runtime object. A pass already marked as done by one test
        // would stop the entry from triggering in the next.
        rt.main_writes_done = rt.main_writes_rejected = rt.netplay_view_committed = false;
        rt.plan = ModResolution{};
        rt.plan.ok = true;
        rt.plan.fingerprint = kFp;
        // The byte at offset n is 0x10 + n, so a write that lands in the wrong place shows in the
        // comparison.
        put(kCode, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17});
    }
    void TearDown() override {
        RuntimeMods& rt = runtime_mods();
        rt.plan = ModResolution{};
        rt.initialised = rt.main_writes_done = rt.main_writes_rejected = false;
        mod_clear_plugins_for_tests();
    }
    static void put(uint32_t at, const Bytes& b) {
        for (size_t i = 0; i < b.size(); ++i) psx_host_write_byte(at + uint32_t(i), b[i]);
    }
    static Bytes ram(uint32_t at, size_t n) {
        Bytes b;
        for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(psx_read_byte(at + uint32_t(i))));
        return b;
    }
    void with_plugins() {
        for (const char* id : {"p.first", "p.second"}) {
            ModResolution::Plugin p;
            p.plugin_id = id;
            runtime_mods().plan.plugins.push_back(p);
        }
        // Registered in the reverse of plan order, so seeing "first" before "second" proves that
        // callbacks follow the plan and not the registration.
        ASSERT_EQ(psx_mod_register_savestate_plugin("p.second", second_saved), 1);
        ASSERT_EQ(psx_mod_register_savestate_plugin("p.first", first_saved), 1);
    }
};

TEST_F(MainWrites, OnlyTheEntryTriggersAndAPlanWithoutWritesPrintsNothing) {
    runtime_mods().plan.writes.push_back(write(kCode, {}, {0xAA}));
    // One instruction past the entry: neither the flag nor the memory may change, even though an
    // unguarded write is waiting.
    mod_runtime_on_dispatch(kEntry + 4);
    EXPECT_FALSE(runtime_mods().main_writes_done);
    EXPECT_EQ(ram(kCode, 1), Bytes{0x10});

    runtime_mods().plan.writes.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Gives 0xA0010000, which is the same 0x00010000 once the segment bits are removed. The pass
    // counts as done even when the plan has nothing to write.
    mod_runtime_on_dispatch(kEntry | 0xA0000000u); // KSEG1 form of the entry
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(runtime_mods().main_writes_done);
}

TEST_F(MainWrites, ThirdGuardByteDifferingRefusesEveryWrite) {
    RuntimeMods& rt = runtime_mods();
    // Needs no guard and comes first, so if guards were checked write by write, 0xEE would already
    // be in memory when the second write fails. All guards must pass before the first byte
    // changes.
    rt.plan.writes.push_back(write(kCode + 6, {}, {0xEE}));                              // unguarded, listed first
    rt.plan.writes.push_back(write(kCode, {0x10, 0x11, 0x99, 0x13}, {1, 2, 3, 4}));    // third byte wrong
    testing::internal::CaptureStderr();
    mod_runtime_on_dispatch(kEntry);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vavadadiz: mod plan " + kFp + " rejected at 0x80010102 (expected-byte guard failed; booting unmodified)\n");
    EXPECT_EQ(ram(kCode, 8), (Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
    // A refusal also uses up the entry's single pass, so the second dispatch below does not try
    // again.
    EXPECT_TRUE(rt.main_writes_done);
    mod_runtime_on_dispatch(kEntry); // handled once
    EXPECT_EQ(ram(kCode, 8), (Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
}

TEST_F(MainWrites, GuardsPassFieldsAndWrapApply) {
    RuntimeMods& rt = runtime_mods();
    rt.plan.writes.push_back(write(kCode, {0x10, 0x11}, {0xA0, 0xA1}));
    ModResolution::Write sparse = write(kCode + 3, {}, {0xF0, 0xF1, 0xF2, 0xF3, 0xF4});
    // When fields are present they are used instead of replace, so no 0xF0 to 0xF4 byte may
    // appear. Offsets count from the write's own address: 0 is kCode + 3, and 3 is kCode + 6 for
    // the two bytes 0xB6 and 0xB7.
    sparse.fields = {{0, {0xB3}}, {3, {0xB6, 0xB7}}};
    rt.plan.writes.push_back(sparse);
    rt.plan.writes.push_back(write(kCode + 8, {}, {})); // empty: nothing written
    // RAM at address 0 is not set to 0x55, and the plan must still be applied: disc writes are
    // skipped both in the guard check and in the writing.
    ModResolution::Write disc = write(0, {0x55}, {0x66});
    disc.target = ModPatchTarget::disc_user;
    rt.plan.writes.push_back(disc); // its guard is not the executable's
    // Only the low 32 bits count (0xFFFFFFFF), and + 1 wraps to RAM's first byte.
    ModResolution::Write wrap;
    wrap.address = 0x1FFFFFFFFull;
    wrap.fields = {{1, {0x5A}}};
    rt.plan.writes.push_back(wrap);

    testing::internal::CaptureStdout();
    mod_runtime_on_dispatch(kEntry);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: applied mod plan " + kFp + "\n");
    // Bytes 2, 4 and 5 keep what was loaded: fields write only their own bytes.
    EXPECT_EQ(ram(kCode, 8), (Bytes{0xA0, 0xA1, 0x12, 0xB3, 0x14, 0x15, 0xB6, 0xB7}));
    // This byte comes from the wrapped write; the disc write to address 0 would have left 0x66.
    EXPECT_EQ(ram(0, 1), Bytes{0x5A});
}

// The applied line depends on the plan having writes of some kind, not on memory having changed.
// An empty plan prints nothing.
TEST_F(MainWrites, DiscWritesOnlyStillPrintTheAppliedLine) {
    ModResolution::Write disc = write(0, {0x55}, {0x66});
    disc.target = ModPatchTarget::disc_raw;
    runtime_mods().plan.writes.push_back(disc);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mod_runtime_on_dispatch(kEntry);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: applied mod plan " + kFp + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ram(kCode, 8), (Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
}

// A state saved after the writes, loaded before the entry ran: the plan's own bytes pass
// the guards and are written again.
TEST_F(MainWrites, StateOfThePatchedExecutablePassesBeforeTheEntry) {
    with_plugins();
    RuntimeMods& rt = runtime_mods();
    // The guard is longer than the replacement. In the loaded state bytes 0 and 1 match the plan's
    // own 0xC0 0xC1, while bytes 2 and 3 are not replaced and must still equal the expected 0x12
    // 0x13.
    rt.plan.writes.push_back(write(kCode, {0x10, 0x11, 0x12, 0x13}, {0xC0, 0xC1}));
    put(kCode, {0xC0, 0xC1, 0x12, 0x13}); // the loaded state
    testing::internal::CaptureStdout();
    mod_runtime_on_savestate_loaded();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: reapplied mod plan " + kFp + " after savestate restore\n");
    // A successful pass after a state load also counts as the entry's pass.
    EXPECT_TRUE(rt.main_writes_done);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"first", "second"}));
    // Stops the test before the indexing below if a callback did not run.
    ASSERT_EQ(s_current.size(), 2u);
    EXPECT_EQ(s_current[0], &rt.plan.plugins[0]);
    EXPECT_EQ(s_current[1], &rt.plan.plugins[1]);
    // The current plugin is set only for the length of each callback.
    EXPECT_EQ(rt.current_plugin, nullptr);
}

TEST_F(MainWrites, StateOfAnotherExecutableIsRefusedWithoutCallbacks) {
    with_plugins();
    RuntimeMods& rt = runtime_mods();
    rt.plan.writes.push_back(write(kCode, {0x10, 0x11, 0x12, 0x13}, {0xC0, 0xC1}));
    // The first byte matches the guard. The second, 0x77, is neither the expected 0x11 nor the
    // plan's own 0xC1, so the reported address is kCode + 1.
    put(kCode, {0x10, 0x77});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mod_runtime_on_savestate_loaded();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vavadadiz: mod plan " + kFp +
                                                          " rejected after savestate restore at 0x80010101 "
                                                          "(expected-byte guard failed)\n");
    EXPECT_EQ(ram(kCode, 2), (Bytes{0x10, 0x77}));
    // Unlike a refusal at the entry, this one leaves the pass open, so a later dispatch of the
    // entry can still apply the plan.
    EXPECT_FALSE(rt.main_writes_done);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(MainWrites, AfterTheEntryWritesApplyUnguardedAndReportOnlyExecutableWrites) {
    with_plugins();
    RuntimeMods& rt = runtime_mods();
    rt.plan.writes.push_back(write(kCode, {0x10}, {0xC0}));
    mod_runtime_on_dispatch(kEntry);
    // 0x77 matches neither the guard nor the replacement. Once the entry's pass is done, the
    // writes are repeated without checking guards, so it is simply overwritten.
    put(kCode, {0x77}); // a state whose byte differs from the guard
    testing::internal::CaptureStdout();
    mod_runtime_on_savestate_loaded();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: reapplied mod plan " + kFp + " after savestate restore\n");
    EXPECT_EQ(ram(kCode, 1), Bytes{0xC0});
    EXPECT_EQ(s_calls, (std::vector<std::string>{"first", "second"}));

    // Only a disc write: the callbacks run, nothing is reported.
    rt.plan.writes[0].target = ModPatchTarget::disc_user;
    s_calls.clear();
    testing::internal::CaptureStdout();
    mod_runtime_on_savestate_loaded();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(s_calls.size(), 2u);
}

// After the entry refused the executable, a state that holds the same executable stays
// unpatched, while one holding the expected bytes is patched.
TEST_F(MainWrites, RefusedExecutableStaysRefusedAfterAStateLoad) {
    with_plugins();
    RuntimeMods& rt = runtime_mods();
    // The third guard byte is 0x99 while memory holds 0x12, so both the entry and the first state
    // load fail at kCode + 2.
    rt.plan.writes.push_back(write(kCode, {0x10, 0x11, 0x99}, {0xC0, 0xC1, 0xC2}));
    testing::internal::CaptureStderr();
    mod_runtime_on_dispatch(kEntry);
    mod_runtime_on_savestate_loaded();
    const std::string err = testing::internal::GetCapturedStderr();
    // One capture holds the messages of both refusals, so the text is searched for the second one
    // and not compared as a whole.
    EXPECT_NE(err.find("rejected after savestate restore at 0x80010102"), std::string::npos) << err;
    EXPECT_EQ(ram(kCode, 3), (Bytes{0x10, 0x11, 0x12}));
    EXPECT_TRUE(s_calls.empty());

    // Now every guard byte matches, so the earlier refusal must not block the plan: guards are
    // checked afresh on each such load.
    put(kCode, {0x10, 0x11, 0x99});
    testing::internal::CaptureStdout();
    mod_runtime_on_savestate_loaded();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ram(kCode, 3), (Bytes{0xC0, 0xC1, 0xC2}));
    // The successful pass also withdraws the refusal recorded at the entry.
    EXPECT_FALSE(rt.main_writes_rejected);
}

TEST_F(MainWrites, NetplayViewPlanIgnoresStateLoads) {
    with_plugins();
    RuntimeMods& rt = runtime_mods();
    // The write below has no guard, so only this flag can keep it from being applied on a state
    // load.
    rt.netplay_view_committed = true;
    rt.plan.writes.push_back(write(kCode, {}, {0xC0}));
    mod_runtime_on_savestate_loaded();
    // Cleared here because TearDown does not reset this flag.
    rt.netplay_view_committed = false;
    EXPECT_EQ(ram(kCode, 1), Bytes{0x10});
    EXPECT_TRUE(s_calls.empty());
    // Skipping the state load is not treated as an activation failure.
    EXPECT_EQ(mod_runtime_activation_error(), nullptr);
}

} // namespace
