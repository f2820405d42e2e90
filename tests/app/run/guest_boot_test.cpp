// The guest boot's decisions that do not need a machine: the boot plan's wishes, the
// environment's save-state load, the save-state disc scope and the build-defect text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/stages/guest_boot.h"

namespace {

using psx::app::BootWishes;
using psx::app::BootWishInputs;

struct WishCase {
    const char* name;
    // In order: the settings' kernel calls, intro and fast boot, then the kernel-call and
    // keep-intro overrides, then whether a netplay profile fixes the boot. An empty override
    // leaves the setting as it was.
    BootWishInputs in;
    BootWishes want;
};

TEST(GuestBootWishes, EnvironmentAndNetplayProfileOverSettings) {
    const WishCase cases[] = {
        {"settings kept", {{true, true, false}, std::nullopt, std::nullopt, false}, {true, true, false}},
        // PSX_BIOS_HLE=0 turns host kernel calls off although settings.toml turned them on.
        {"PSX_BIOS_HLE=0 wins", {{true, false, true}, false, std::nullopt, false}, {false, false, true}},
        {"PSX_BIOS_HLE=1 wins", {{false, false, false}, true, std::nullopt, false}, {true, false, false}},
        {"keep-intro switch", {{true, false, false}, std::nullopt, true, false}, {true, true, false}},
        // A profile that fixes the boot: no intro, fast boot, no host kernel calls.
        {"fixed netplay boot", {{true, true, false}, true, true, true}, {false, false, true}},
    };
    for (const WishCase& c : cases) {
        const BootWishes got = psx::app::settle_boot_wishes(c.in);
        EXPECT_EQ(got.kernel_calls, c.want.kernel_calls) << c.name;
        EXPECT_EQ(got.keep_intro, c.want.keep_intro) << c.name;
        EXPECT_EQ(got.fast_boot, c.want.fast_boot) << c.name;
    }
}

// -2 means that no request was made. -1 would not do, since it is the slot reported for an invalid
// text.
int s_requested = -2;
int accept_load(int slot) {
    s_requested = slot;
    return 1;
}
// Notes the slot before refusing, so the row for 11 can show that the request was made and then
// turned down.
int refuse_load(int slot) {
    s_requested = slot;
    return 0;
}

struct SlotCase {
    const char* text;
    bool netplay;
    int (*request)(int);
    // -1 when the text is no valid slot number; a refused or netplay-blocked request keeps the
    // number it read.
    int slot;
    const char* reason; // null: staged
    const char* line;
    bool err;
    int requested; // what reached the save states, -2 nothing
};

// 0 and 11 are the ends of the valid range and 12 is just outside it. "3x" has a valid start but
// trailing text, and the twenty-digit number exceeds 64 bits, so it must be rejected and not wrap
// into range.
TEST(GuestBootLoadSlot, EveryTextGetsItsRecordAndLine) {
    const SlotCase cases[] = {
        {"12", false, accept_load, -1, "state_load_request_invalid",
         "vavadadiz: PSX_LOAD_SLOT=12 ignored (expected 0..11)\n", true, -2},
        {"-1", false, accept_load, -1, "state_load_request_invalid",
         "vavadadiz: PSX_LOAD_SLOT=-1 ignored (expected 0..11)\n", true, -2},
        {"3x", false, accept_load, -1, "state_load_request_invalid",
         "vavadadiz: PSX_LOAD_SLOT=3x ignored (expected 0..11)\n", true, -2},
        {"99999999999999999999", false, accept_load, -1, "state_load_request_invalid",
         "vavadadiz: PSX_LOAD_SLOT=99999999999999999999 ignored (expected 0..11)\n", true, -2},
        {"3", false, accept_load, 3, nullptr, "vavadadiz: PSX_LOAD_SLOT=3 staged\n", false, 3},
        {"0", false, accept_load, 0, nullptr, "vavadadiz: PSX_LOAD_SLOT=0 staged\n", false, 0},
        {"11", false, refuse_load, 11, "state_load_request_refused",
         "vavadadiz: PSX_LOAD_SLOT=11 could not be staged\n", true, 11},
        {"4", true, accept_load, 4, "state_load_unavailable_netplay",
         "vavadadiz: PSX_LOAD_SLOT=4 ignored (use the save-state menu after netplay starts)\n", false, -2},
    };
    for (const SlotCase& c : cases) {
        // Without the reset, the netplay row for 4 would still see the 11 left by the row before
        // it.
        s_requested = -2;
        std::string line;
        bool err = false;
        const auto outcome = psx::app::decide_load_slot(c.text, c.netplay, c.request, line, err);
        EXPECT_EQ(outcome.slot, c.slot) << c.text;
        // A null reason becomes the same words on both sides, so a staged outcome matches only a
        // row that expects staging.
        EXPECT_STREQ(outcome.reason ? outcome.reason : "(staged)", c.reason ? c.reason : "(staged)") << c.text;
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(err, c.err) << c.text;
        EXPECT_EQ(s_requested, c.requested) << c.text;
    }
}

TEST(GuestBootDiscScope, BootPositionsRosterAndSelection) {
    using psx::app::savestate_disc_scope_for;
    EXPECT_EQ(savestate_disc_scope_for({}, 0, 0), 0) << "single disc";
    EXPECT_EQ(savestate_disc_scope_for({}, 1, 1), 0) << "a roster of one is a single disc";
    EXPECT_EQ(savestate_disc_scope_for({}, 3, 2), 2) << "the selected disc of the roster";
    // The selected disc counts from 1: disc 2 takes the second entry of {1, 1, 3}, which is 1. In
    // {2, 4} disc 3 has no entry, so the first one, 2, is used, as it is for a selection of 0.
    EXPECT_EQ(savestate_disc_scope_for({1, 1, 3}, 3, 2), 1) << "the boot position at the disc's place";
    EXPECT_EQ(savestate_disc_scope_for({1, 1, 3}, 3, 3), 3);
    EXPECT_EQ(savestate_disc_scope_for({2, 4}, 3, 3), 2) << "outside the list: its first";
    EXPECT_EQ(savestate_disc_scope_for({2, 4}, 3, 0), 2);

    using psx::app::savestate_disc_roster_for;
    // A single disc has no roster. Without boot positions a larger one is numbered from 1; with
    // them the list is returned unchanged, duplicates included.
    EXPECT_EQ(savestate_disc_roster_for({}, 1), std::vector<int>{});
    EXPECT_EQ(savestate_disc_roster_for({}, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(savestate_disc_roster_for({1, 1, 3}, 3), (std::vector<int>{1, 1, 3}));
}

TEST(GuestBootKernelTable, TheBuildDefectText) {
    // The row count comes first and the capacity second; 16385 is one row too many.
    EXPECT_EQ(psx::app::kernel_table_refusal_text(16385, 16384),
              "This build is faulty and cannot start: its table of BIOS routines has 16385 rows and the program "
              "holds 16384. Report it to the people who made the build.");
}

} // namespace
