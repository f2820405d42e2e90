// The native plugin registry: the id rule, what each registration refuses, and the audit
// of registered ids against manifests on disk.
#include <gtest/gtest.h>

#include <string>

#include "modrt/hooks/func_override.h"
#include "modrt/plugins/mod_plugin_audit.h"
#include "modrt/plugins/plugin_registry.h"
#include "support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using namespace VAVAdadizV4;

void tick() {}
void entry(CPUState*, uint32_t) {}
int filter(CPUState*, uint32_t) { return 0; }
uint32_t remap(const CPUState*, uint32_t, uint32_t, uint32_t a) { return a; }
int handler(CPUState*) { return 1; }

// Manifests lie in nested id and version folders, which have to exist before the file is written.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    vdz_test::write_file(file, text);
}

struct Registry : ::testing::Test {
    void SetUp() override {
        mod_clear_plugins_for_tests();
        func_override_clear_for_tests();
    }
    // Clearing again afterwards keeps these registrations from reaching other tests in the same
    // process.
    void TearDown() override { SetUp(); }
};

TEST_F(Registry, IdRule) {
    // The table covers both ends of the length range, 1 and 96 characters accepted and 0 and 97
    // refused, then upper case, a space, and a dot at either end.
    const struct {
        std::string id;
        bool accepted;
    } cases[] = {
        {"", false},           {std::string(97, 'a'), false}, {"A", false},          {"a b", false},
        {".a", false},         {"a.", false},                 {"a", true},           {"psx.8mb-ram", true},
        {"x_9.y-z", true},     {std::string(96, 'a'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("id \"" + c.id + "\"");
        EXPECT_EQ(mod_register_activation_plugin(c.id, tick), c.accepted);
        // The same id is free to register again here because VBlank is another kind than
        // activation. The C entry point reports 1 or 0 where the C++ one returns a bool.
        EXPECT_EQ(psx_mod_register_vblank_plugin(c.id.c_str(), tick), c.accepted ? 1 : 0);
    }
    EXPECT_EQ(psx_mod_register_vblank_plugin(nullptr, tick), 0);
}

TEST_F(Registry, RepeatsOfOneKindAreRefusedOtherKindsAccepted) {
    EXPECT_TRUE(mod_register_activation_plugin("p", tick));
    // A different callback does not make it a new registration: the plugin id and the kind decide.
    EXPECT_FALSE(mod_register_activation_plugin("p", [] {}));
    EXPECT_TRUE(mod_register_vblank_plugin("p", tick));
    EXPECT_FALSE(mod_register_session_reset_plugin("p", nullptr));
    // An id registered for two kinds is listed once, and the refused null callback adds nothing.
    EXPECT_EQ(mod_registered_plugin_ids(), std::vector<std::string>{"p"});
}

TEST_F(Registry, EntryAndFilterShareOnePerAddressPerPlugin) {
    EXPECT_TRUE(mod_register_function_entry_plugin("p", 0x80012340u, entry));
    // 0x80012340 without its top three bits is 0x00012340, so the filter meets the entry hook
    // already there. The address is compared within one plugin, which is why "q" may use it.
    EXPECT_FALSE(mod_register_function_filter_plugin("p", 0x00012340u, filter)) << "same low 29 bits";
    EXPECT_TRUE(mod_register_function_filter_plugin("q", 0x00012340u, filter)) << "another plugin";
    EXPECT_EQ(psx_mod_register_function_entry_plugin("p", 0, entry), 0);
    ASSERT_EQ(mod_function_entry_hooks("p").size(), 1u);
    // The segment bits are ignored for the comparison but kept in the record.
    EXPECT_EQ(mod_function_entry_hooks("p")[0].address, 0x80012340u) << "kept as registered";
}

TEST_F(Registry, GuestFunctionWindow) {
    // The accepted addresses reduce to 0x0F000000, 0x0F000010 and 0x0FFFFFFC, so both ends of the
    // window are tried, through KUSEG, KSEG0 and KSEG1.
    EXPECT_TRUE(mod_register_guest_function_plugin("p", 0x0F000000u, entry));
    EXPECT_TRUE(mod_register_guest_function_plugin("p", 0x8F000010u, entry));
    EXPECT_TRUE(mod_register_guest_function_plugin("p", 0xAFFFFFFCu, entry));
    // Unlike entry hooks, a guest function address belongs to one plugin across the whole
    // registry.
    EXPECT_FALSE(mod_register_guest_function_plugin("q", 0x8F000000u, entry)) << "taken through KUSEG";
    EXPECT_FALSE(mod_register_guest_function_plugin("p", 0x0F000002u, entry)) << "unaligned";
    EXPECT_FALSE(mod_register_guest_function_plugin("p", 0x0E000000u, entry)) << "outside the window";
    EXPECT_FALSE(mod_register_guest_function_plugin("p", 0xCF000000u, entry)) << "above KSEG1";
    // Guest functions are stored without segment bits: 0x8F000010 comes back as 0x0F000010.
    EXPECT_EQ(mod_guest_functions("p")[1].address, 0x0F000010u);
}

TEST_F(Registry, InstructionAndMemoryAddressHooks) {
    constexpr uint32_t addiu = 0x24420001u, lw = 0x8C820000u, swc2 = 0xE8800000u;
    // 0x00800000 is 8 MiB, the first address past the range, and 0x007FFFFC is the last word
    // inside it.
    EXPECT_FALSE(mod_register_instruction_plugin("p", 0x00800000u, 0, entry));
    EXPECT_TRUE(mod_register_instruction_plugin("p", 0x007FFFFCu, 0, entry));
    // A memory address hook needs an instruction that loads or stores. addiu touches no memory and
    // is refused, while lw and swc2 pass.
    EXPECT_FALSE(mod_register_memory_address_plugin("p", 0x80001000u, addiu, remap));
    EXPECT_TRUE(mod_register_memory_address_plugin("p", 0x80001000u, lw, remap));
    EXPECT_TRUE(mod_register_memory_address_plugin("p", 0x80001004u, swc2, remap));
    // The order of registration matters: with the memory address hook in place an instruction hook
    // at that address is refused, while "q" below registers both the other way round.
    EXPECT_FALSE(mod_register_instruction_plugin("p", 0x00001000u, lw, entry)) << "a record holds the address";
    EXPECT_TRUE(mod_register_instruction_plugin("q", 0x00002000u, lw, entry));
    EXPECT_TRUE(mod_register_memory_address_plugin("q", 0x00002000u, lw, remap)) << "instruction first is allowed";
    // Memory address hooks share this list. Entry 0 is the hook at 0x007FFFFC, and entry 1 is the
    // lw remap, stored as 0x00001000 instead of 0x80001000.
    EXPECT_EQ(mod_instruction_hooks("p")[1].address, 0x00001000u);
}

TEST_F(Registry, OverridesAloneRegisterButAreNotListed) {
    EXPECT_EQ(psx_mod_register_function_override("ovl:draw", 0x80010000u, handler, nullptr, 0, 0), 1);
    EXPECT_TRUE(mod_plugin_registered("ovl"));
    // A lookup by id finds a plugin that has just an override, but the id list leaves it out. The
    // audit therefore does not report it as undeclared.
    EXPECT_TRUE(mod_registered_plugin_ids().empty());
    EXPECT_TRUE(mod_audit_registered_plugins({}).undeclared_ids.empty());
}

TEST_F(Registry, OverrideRecordNames) {
    // The first colon separates the plugin id from the override's name, and neither side may be
    // empty. "p:a:b" belongs to "p", and a name without a colon is itself the plugin id.
    EXPECT_EQ(psx_mod_register_function_override(":x", 0x80010000u, handler, nullptr, 0, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("x:", 0x80010000u, handler, nullptr, 0, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("p:a:b", 0x80010000u, handler, nullptr, 0, 0), 1);
    EXPECT_EQ(psx_mod_register_function_override("p:a:b", 0x80010000u, handler, nullptr, 0, 0), 0) << "repeat";
    EXPECT_EQ(psx_mod_register_function_override("solo", 0x80010002u, handler, nullptr, 0, 0), 0) << "unaligned";
    // Both numeric arguments are checked: 5 is refused where 0 passes, and in the last one -2 is
    // refused where -1 passes.
    EXPECT_EQ(psx_mod_register_function_override("solo", 0x80010004u, handler, nullptr, 5, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("solo", 0x80010004u, handler, nullptr, 0, -2), 0);
    EXPECT_EQ(psx_mod_register_function_override("solo", 0x80010004u, handler, nullptr, 0, -1), 1);
    const auto& records = recorded_function_overrides();
    // Refused calls leave no record behind, so just the two accepted ones remain, in the order
    // they were made.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].plugin_id, "p");
    EXPECT_EQ(records[1].plugin_id, "solo");
}

TEST_F(Registry, AuditReadsManifests) {
    vdz_test::TempDir dir;
    const fs::path root = dir / "mods";
    put(root / "a/1.0.0/manifest.toml",
                         "format_version = 11\nid = \"a\"\nversion = \"1.0.0\"\nname = \"A\"\n"
                         "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n"
                         "[[plugin]]\nfeature = \"f\"\nid = \"z.one\"\n[[plugin]]\nfeature = \"f\"\nid = \"b.two\"\n");
    put(root / "bad/1.0.0/manifest.toml", "format_version = 1\nid = \"bad\"\n");
    // A plain file passed as a root must give an error entry and not stop the audit.
    put(dir / "file", "x");
    mod_register_vblank_plugin("z.one", tick);
    mod_register_vblank_plugin("c.stray", tick);

    const ModPluginAudit audit = mod_audit_registered_plugins({root, dir / "file"});
    EXPECT_EQ(audit.manifests, 1u);
    // The ids come back sorted, although the manifest names z.one first. b.two is declared without
    // being registered, and that is not reported as an error.
    EXPECT_EQ(audit.declared_ids, (std::vector<std::string>{"b.two", "z.one"}));
    EXPECT_EQ(audit.undeclared_ids, std::vector<std::string>{"c.stray"});
    ASSERT_EQ(audit.manifest_errors.size(), 2u);
    const std::string bad = (root / "bad/1.0.0/manifest.toml").string() + ": ";
    // A match at position 0 means the message starts with the manifest's path. The reason behind
    // it is left open and just has to be present.
    EXPECT_EQ(audit.manifest_errors[0].rfind(bad, 0), 0u) << audit.manifest_errors[0];
    EXPECT_GT(audit.manifest_errors[0].size(), bad.size());
    EXPECT_EQ(audit.manifest_errors[1], (dir / "file").string() + ": not a directory");
}

} // namespace
