// Registering an in-game menu provider and the disc operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "frontend/menus/menu_registration.h"

namespace {

// Checks two process-wide registrations: the menu provider, taken only when its table says version
// 1 and handed back as the same pointer, and the disc operations, which are returned without any
// look at their content. The fixture clears both, since each test begins by expecting null.
class MenuRegistration : public ::testing::Test {
  protected:
    void TearDown() override {
        psx_menu_set_provider(nullptr);
        psx_menu_set_disc_ops(nullptr);
    }
};

TEST_F(MenuRegistration, OnlyVersionOneTablesAreTakenAndARefusalKeepsThePrevious) {
    EXPECT_EQ(psx_menu_provider(), nullptr);
    PsxMenuProvider first{};
    first.version = 1;
    first.name = "first";
    EXPECT_EQ(psx_menu_set_provider(&first), 1);
    EXPECT_EQ(psx_menu_provider(), &first);

    for (uint32_t version : {0u, 2u, 0xFFFFFFFFu}) {
        PsxMenuProvider other{};
        other.version = version;
        // A result of 0 means refused. The refused table dies at the end of this pass, so keeping
        // its pointer would leave it dangling.
        EXPECT_EQ(psx_menu_set_provider(&other), 0) << version;
        EXPECT_EQ(psx_menu_provider(), &first) << version;
    }

    // The version is the table's first 32-bit word, whatever the caller's own layout.
    uint32_t words[32] = {};
    words[0] = 1;
    const auto* raw = reinterpret_cast<const PsxMenuProvider*>(words);
    EXPECT_EQ(psx_menu_set_provider(raw), 1);
    EXPECT_EQ(psx_menu_provider(), raw);

    // Null counts as a valid request: it clears the provider and still returns 1.
    EXPECT_EQ(psx_menu_set_provider(nullptr), 1);
    EXPECT_EQ(psx_menu_provider(), nullptr);
}

TEST_F(MenuRegistration, DiscOperationsAreHandedBackAsGiven) {
    EXPECT_EQ(psx_menu_disc_ops(), nullptr);
    const char ops[] = "any record";
    psx_menu_set_disc_ops(ops);
    EXPECT_EQ(psx_menu_disc_ops(), ops);
    psx_menu_set_disc_ops(nullptr);
    EXPECT_EQ(psx_menu_disc_ops(), nullptr);
}

} // namespace
