// The device service's shortcuts against its slow reference on the demo's boot: the
// BIOS polls the drive's flags tens of thousands of times per frame (write the index,
// read the flags), so every access marked as keeping the nearest event is exercised
// there. In the reference run no access keeps it and a marked write services at the
// next charge; what the guest can see must come out the same, cycle for cycle.
// (A service after every write is no such reference: a word of the kernel's data
// counts one more at VBlank 88, with the same cycles and accesses.)
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/game_config.h"
#include "demo/demo_layout.h"
#include "demo/runner/demo_runner.h"
#include "machine/clock/clock_switches.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupts_switches.h"
#include "machine/memory/bus.h"
#include "machine/memory/io_dispatch.h"
#include "support/demo_options.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Past the title's start (frame 86 or so natively): the disc load and the card save are in.
constexpr int kFrames = 100;

struct Trace {
    std::vector<uint64_t> cycle;       // guest cycle at each VBlank
    std::vector<uint64_t> accesses;    // register accesses up to it
    std::vector<uint32_t> ram_crc;     // main RAM at it
    int title_frame = 0;               // first VBlank with the title running
    vdz_demo::RunResult result;
};

// Only the service's switches are read again: the other tests' runs keep theirs for the
// process.
void reread_switches() {
    psx::switches::kDeviceServiceVerify.reset();
    psx::switches::kDeviceServiceKeepNone.reset();
    psx::switches::kHeldVblankEachCycle.reset();
}

Trace boot(const char* variable) {
    if (variable) setenv(variable, "1", 1);
    reread_switches();
    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt = vdz_test::demo_options_from_game(fs::path(VDZ_DEMO_DIR) / "game.toml");
    opt.card_dir = cards.path();
    opt.frames = kFrames;
    Trace t;
    const uint64_t accesses_before = g_mmio_access_count;
    opt.on_frame = [&](int frame) {
        t.cycle.push_back(psx_get_cycle_count());
        t.accesses.push_back(g_mmio_access_count - accesses_before);
        t.ram_crc.push_back(uint32_t(crc32(0L, g_psx_ram, g_psx_ram_size)));
        if (!t.title_frame && vdz_demo::status_word(DEMO_W_MAGIC) == DEMO_MAGIC) t.title_frame = frame;
    };
    t.result = vdz_demo::run(opt);
    if (variable) unsetenv(variable);
    reread_switches();
    return t;
}

void expect_same_boot(const Trace& fast, const Trace& slow) {
    ASSERT_TRUE(fast.result.failure.empty()) << fast.result.failure;
    ASSERT_TRUE(slow.result.failure.empty()) << slow.result.failure;
    ASSERT_GT(fast.title_frame, 0) << "the title never ran: the comparison would miss the disc load";
    EXPECT_EQ(fast.title_frame, slow.title_frame);
    ASSERT_EQ(fast.cycle.size(), slow.cycle.size());
    for (size_t f = 0; f < fast.cycle.size(); ++f) {
        SCOPED_TRACE("VBlank " + std::to_string(f + 1));
        ASSERT_EQ(fast.cycle[f], slow.cycle[f]);
        ASSERT_EQ(fast.accesses[f], slow.accesses[f]);
        ASSERT_EQ(fast.ram_crc[f], slow.ram_crc[f]);
    }
    EXPECT_EQ(fast.result.tty, slow.result.tty);
    EXPECT_EQ(fast.result.spu, slow.result.spu);
    EXPECT_EQ(fast.result.cd_input, slow.result.cd_input);
}

TEST(DemoDeviceService, MarkedAccessesBootLikeTheKeepNoneReference) {
    // The fast run checks every kept nearest event against the units as it goes (and
    // stops on a difference).
    const Trace fast = boot("PSX_DEVICE_SERVICE_VERIFY");
    const Trace slow = boot("PSX_DEVICE_SERVICE_KEEP_NONE");
    expect_same_boot(fast, slow);
}

// The card save runs across VBlanks: each edge due meanwhile waits for the exchange. The
// service takes the hold's end as the edge's distance; the reference steps the wait one
// cycle at a time, so a port change the fast run missed would fire an edge elsewhere.
TEST(DemoDeviceService, HeldVBlankBootsLikeTheCycleByCycleReference) {
    const Trace fast = boot("PSX_DEVICE_SERVICE_VERIFY");
    const Trace slow = boot("PSX_HELD_VBLANK_EACH_CYCLE");
    expect_same_boot(fast, slow);
}

} // namespace
