/*
 * Registers small fake backends, which carry image facts but no code, and checks how the registry
 * stores, finds and activates them. The registry, the active backend and the HLE switches are
 * global, so the fixture resets the registry around each test. Activation copies the image facts
 * and turns HLE off, which is why the tests configure HLE after activating.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codegen/bios/bios_registry.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/kernel/bios_hle.h"

namespace {

// The backend points at the image in the same object, so a copied or moved FakeBios would still
// point into the old one. Keep each at a fixed address while it is registered.
struct FakeBios {
    PsxBiosImageInfo image{};
    PsxBiosBackend backend{};
    FakeBios(const char* id, uint32_t bundled, uint32_t crc = 0) {
        image.image_id = id;
        image.bundled = bundled;
        image.size = 524288;
        image.crc32 = crc;
        image.deliver_event_ret = 0x80001234;
        image.shell_entry_phys = 0x30000;
        backend.image = &image;
    }
};

class BiosRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { psx::bios_registry_reset_for_tests(); }
    // The registry keeps pointers to locals of the test body, which are gone by now.
    void TearDown() override { psx::bios_registry_reset_for_tests(); }
};

TEST_F(BiosRegistryTest, SameBackendTwiceLeavesOneEntry) {
    FakeBios a("a", 0);
    EXPECT_EQ(psx_bios_register(&a.backend), 1);
    // A repeated registration reports success, although it adds nothing.
    EXPECT_EQ(psx_bios_register(&a.backend), 1);
    EXPECT_EQ(psx_bios_registry_seeded_count(), 1);
}

TEST_F(BiosRegistryTest, NinthBackendIsRefusedAndOrderKept) {
    std::vector<FakeBios> bios;
    // Without the reserve, growing the vector would move the fakes and leave their image pointers
    // dangling.
    bios.reserve(9);
    for (int i = 0; i < 9; ++i) bios.emplace_back("x", 0);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(psx_bios_register(&bios[i].backend), 1);
    EXPECT_EQ(psx_bios_register(&bios[8].backend), 0);
    ASSERT_EQ(psx_bios_registry_seeded_count(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(psx_bios_registry[i], &bios[i].backend);
}

TEST_F(BiosRegistryTest, RefusesNullAndImagelessBackends) {
    PsxBiosBackend bare{};
    EXPECT_EQ(psx_bios_register(nullptr), 0);
    EXPECT_EQ(psx_bios_register(&bare), 0);
    EXPECT_EQ(psx_bios_registry_seeded_count(), 0);
}

TEST_F(BiosRegistryTest, FindReturnsTheFirstOfEqualIds) {
    FakeBios first("scph1001", 0), second("scph1001", 0), other("openbios", 1);
    // The entry with another id goes first, so the lookup has to pass over it before it meets the
    // two equal ones.
    psx_bios_register(&other.backend);
    psx_bios_register(&first.backend);
    psx_bios_register(&second.backend);
    EXPECT_EQ(psx_bios_find("scph1001"), &first.backend);
    // Ids are compared with regard to case.
    EXPECT_EQ(psx_bios_find("SCPH1001"), nullptr);
    EXPECT_EQ(psx_bios_find(nullptr), nullptr);
    EXPECT_EQ(psx_bios_bundled(), &other.backend);
}

TEST_F(BiosRegistryTest, SelectableOnlyWithAUserBios) {
    EXPECT_EQ(psx_bios_has_selectable(), 0);
    FakeBios bundled("openbios", 1);
    psx_bios_register(&bundled.backend);
    EXPECT_EQ(psx_bios_has_selectable(), 0);
    FakeBios user("scph1001", 0);
    psx_bios_register(&user.backend);
    EXPECT_EQ(psx_bios_has_selectable(), 1);
}

TEST_F(BiosRegistryTest, ActivationCopiesImageFactsAndSwitchesHleOff) {
    FakeBios a("a", 0, 0xAAAA), b("b", 0, 0xBBBB);
    ASSERT_EQ(psx_bios_activate(&a.backend), 1);
    psx_bios_hle_configure(1, 1);
    ASSERT_NE(g_psx_bios_hle_hook, nullptr);
    EXPECT_EQ(psx_bios_hle_events_on(), 1);

    // HLE isn't configured again after this switch, so the hook and both settings of the first
    // backend must be gone.
    ASSERT_EQ(psx_bios_activate(&b.backend), 1);
    EXPECT_EQ(psx_bios_active, &b.backend);
    EXPECT_EQ(psx_bios_image.crc32, 0xBBBBu);
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
    EXPECT_EQ(psx_bios_hle_events_on(), 0);
    EXPECT_EQ(psx_bios_hle_boot_skip_on(), 0);

    PsxBiosBackend imageless{};
    // A refused activation returns 0 and leaves the earlier backend and its copied image in force.
    EXPECT_EQ(psx_bios_activate(&imageless), 0);
    EXPECT_EQ(psx_bios_activate(nullptr), 0);
    EXPECT_EQ(psx_bios_active, &b.backend);
    EXPECT_EQ(psx_bios_image.crc32, 0xBBBBu);
}

TEST_F(BiosRegistryTest, ForwardersDoNothingWithoutAnActiveBackend) {
    CPUState ctx{};
    ctx.pc = 0x1234;
    psx_dispatch(&ctx, 0x80010000);
    psx_dispatch_call(&ctx, 0x80010000, 0x80010008);
    EXPECT_EQ(ctx.pc, 0x1234u);
    EXPECT_EQ(psx_bios_is_entry(0xBFC00000), 0);
}

TEST_F(BiosRegistryTest, HleNeedsTheImageAnchors) {
    FakeBios a("a", 0);
    // A zero here takes away only event delivery. The boot skip stays on, and that alone is enough
    // to keep the hook installed.
    a.image.deliver_event_ret = 0;
    psx_bios_activate(&a.backend);
    psx_bios_hle_configure(1, 1);
    EXPECT_EQ(psx_bios_hle_events_on(), 0);
    EXPECT_EQ(psx_bios_hle_boot_skip_on(), 1);
    EXPECT_NE(g_psx_bios_hle_hook, nullptr);
}

} // namespace
