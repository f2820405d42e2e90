// Boot timing marks: the step since the previous mark and the total since the first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app_test_util.h"
#include "launcher/platform/boot_timing.h"
#include "launcher/model/launcher_switches.h"

namespace {

// Formats three marks with given times instead of the clock, which makes the text exact. The reset
// comes first so that the first mark of the array is the base of the total, not one left by an
// earlier test.
std::string marks(const std::pair<const char*, double> (&at)[3]) {
    VAVAdadizV4::launcher_boot_timing_reset();
    std::FILE* f = std::tmpfile();
    for (const auto& [name, ms] : at) VAVAdadizV4::launcher_boot_timing_mark_at(name, ms, f);
    // Needed between writing and reading the same stream; it also flushes what is still buffered.
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back((char)c);
    std::fclose(f);
    return text;
}

TEST(BootTiming, StepAndTotal) {
    // The times are exact in binary: the second step is 12.25, printed as 12.2, and the third 1500
    // - 1012.25 = 487.75, printed as 487.8. Both are ties that round to the even digit.
    const std::pair<const char*, double> at[3] = {
        {"host:main_enter", 1000.0}, {"host:crash_handlers", 1012.25}, {"host:before_sdl_init", 1500.0}};
    EXPECT_EQ(marks(at),
              "[boot-timing] +    0.0 ms  total     0.0 ms  host:main_enter\n"
              "[boot-timing] +   12.2 ms  total    12.2 ms  host:crash_handlers\n"
              "[boot-timing] +  487.8 ms  total   500.0 ms  host:before_sdl_init\n");
}

// The launcher's own variable decides when it holds a value; the short one only when the
// first is unset or empty. The choice is made once, at the first mark.
TEST(BootTiming, FirstVariableDecidesWhenSet) {
    struct Case {
        const char* launcher; // null: unset
        const char* short_name;
        bool prints;
    };
    // {"0", "1"} stays silent because the first variable holds a value, even though that value
    // means off. {"", "1"} prints because an empty value counts as unset. "yes" turns the marks
    // on, while "0x", which begins with a zero, does not.
    const Case cases[] = {
        {nullptr, nullptr, false}, {nullptr, "1", true}, {"", "1", true},  {"0", "1", false},
        {"1", "0", true},          {"yes", nullptr, true}, {"", "", false}, {nullptr, "0x", false},
    };
    for (const Case& c : cases) {
        app_test::ScopedEnv env;
        if (c.launcher) env.set("PSX_LAUNCHER_BOOT_TIMING", c.launcher);
        else env.unset("PSX_LAUNCHER_BOOT_TIMING");
        if (c.short_name) env.set("VAV_BOOT_TIMING", c.short_name);
        else env.unset("VAV_BOOT_TIMING");
        // The switches and the timing state outlive one round, so both are reset after the
        // environment is set and before the first mark; otherwise the first case would decide for
        // the rest.
        psx::switches::kLauncherSwitches.boot_timing.reset();
        psx::switches::kLauncherSwitches.boot_timing_short.reset();
        VAVAdadizV4::launcher_boot_timing_reset();
        testing::internal::CaptureStderr();
        launcher_boot_timing_mark("host:main_enter");
        launcher_boot_timing_mark(nullptr);
        const std::string out = testing::internal::GetCapturedStderr();
        if (c.prints) {
            // rfind with position 0 can match just at the start, so this checks the prefix.
            EXPECT_EQ(out.rfind("[boot-timing] +", 0), 0u) << (c.launcher ? c.launcher : "(unset)");
            EXPECT_NE(out.find("host:main_enter\n[boot-timing]"), std::string::npos);
            EXPECT_EQ(out.substr(out.size() - 4), "  ?\n") << "a missing label prints as ?";
        } else {
            EXPECT_EQ(out, "") << (c.launcher ? c.launcher : "(unset)");
        }
    }
    // After the loop the last case's environment is gone, but the values read from it are not;
    // this clears them for later tests.
    psx::switches::kLauncherSwitches.boot_timing.reset();
    psx::switches::kLauncherSwitches.boot_timing_short.reset();
    VAVAdadizV4::launcher_boot_timing_reset();
}

} // namespace
