// The diagnostic traces armed from the environment on the player's path: the installed
// program, headless, prints what the parity trace kept and that the device trace is armed,
// then plays on until the player ends it.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "player_tree.h"
#include "support/running_child.h"

namespace {

const std::string kDeviceLine = "vavadadiz: device-event trace ARMED\n";

struct ArmCase {
    const char* what;
    std::vector<std::string> env;
    const char* parity_line; // null: none printed
    bool device;
};

TEST(TraceArmingRun, TheEnvironmentArmsTheTraces) {
    const ArmCase cases[] = {
        {"three watches",
         {"PSX_PARITY_TRACE=1", "PSX_PARITY_TCB=0", "PSX_PARITY_WATCH=0x80010000,0x80010004, 0x80010008"},
         "vavadadiz: parity trace ARMED tcb=0x00000000 trigger=0x800CD3F8 (3 watch)\n",
         true},
        {"eight watches keep six",
         {"PSX_PARITY_TRACE=yes", "PSX_PARITY_TRIGGER=0x80020000", "PSX_PARITY_WATCH=1,2,3,4,5,6,7,8"},
         "vavadadiz: parity trace ARMED tcb=0xA000E35C trigger=0x80020000 (6 watch)\n",
         true},
        {"the device trace alone", {"PSX_DEVTRACE=1"}, nullptr, true},
        {"switched off", {"PSX_PARITY_TRACE=0", "PSX_DEVTRACE=0"}, nullptr, false},
    };
    for (const ArmCase& c : cases) {
        PlayerTree t;
        std::vector<std::string> env = c.env;
        env.push_back("VAVADADIZ_NO_FORWARD=1");
        vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, env);
        // The demo's first line on its TTY comes after the guest started, so after the arming.
        ASSERT_TRUE(child.wait_for_error_output("tty: demo:")) << c.what << child.out() << child.err();
        child.send(SIGINT);
        const vdz_test::ChildResult r = child.finish();
        EXPECT_EQ(r.exit_status, 0) << c.what << r.out << r.err;
        if (c.parity_line)
            EXPECT_NE(r.out.find(c.parity_line), std::string::npos) << c.what << r.out;
        else
            EXPECT_EQ(r.out.find("parity trace ARMED"), std::string::npos) << c.what << r.out;
        EXPECT_EQ(r.out.find(kDeviceLine) != std::string::npos, c.device) << c.what << r.out;
    }
}

} // namespace
