// The video settings' environment variables and what each does with bad text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/video/video_switches.h"

namespace {

// Reads a switch once under the given text, where null means unset. The variable is removed and
// the switch reset again before returning, so no case inherits the text of the one before.
template <typename T>
T read_with(const psx::env::Switch<T>& sw, const char* text) {
    if (text)
        setenv(sw.name, text, 1);
    else
        unsetenv(sw.name);
    // A switch keeps the value it has read, so without this get() could answer from before the
    // change.
    sw.reset();
    const T value = sw.get();
    unsetenv(sw.name);
    sw.reset();
    return value;
}

TEST(VideoSwitches, ExclusiveRefreshKeepsTheDesktopRateUnlessANumberFrom30To1000) {
    // Both ends of the range count. The whole text must be a number: "144hz" gives 0, not 144.
    const std::pair<const char*, double> cases[] = {
        {nullptr, 0}, {"", 0},     {"144", 144}, {"59.94", 59.94}, {"30", 30},  {"1000", 1000},
        {"20", 0},    {"1001", 0}, {"fast", 0},  {"144hz", 0},     {"-144", 0}, {"nan", 0},
    };
    for (const auto& [text, hz] : cases)
        EXPECT_DOUBLE_EQ(read_with(psx::switches::kExclusiveRefreshHz, text), hz) << (text ? text : "(unset)");
}

TEST(VideoSwitches, TheDynamicResolutionWish) {
    // Three answers: -1 when unset, 0 for empty text or zeros, 1 for other text such as "yes".
    const std::pair<const char*, int> cases[] = {{nullptr, -1}, {"", 0}, {"0", 0}, {"00", 0}, {"1", 1}, {"yes", 1}};
    for (const auto& [text, wish] : cases)
        EXPECT_EQ(read_with(psx::switches::kDynres, text), wish) << (text ? text : "(unset)");
}

TEST(VideoSwitches, TheForcedLevelIsAPositiveWholeNumber) {
    // Zero doubles as "no forced level", so bad text and an unset variable look the same.
    const std::pair<const char*, int> cases[] = {{nullptr, 0}, {"2", 2}, {"0", 0}, {"-2", 0}, {"2x", 0}, {"", 0}};
    for (const auto& [text, level] : cases)
        EXPECT_EQ(read_with(psx::switches::kDynresForce, text), level) << (text ? text : "(unset)");
}

TEST(VideoSwitches, ResolutionWordsFromTheEnvironment) {
    EXPECT_EQ(read_with(psx::switches::kInternalResolution, "1440p"), 1440);
    EXPECT_EQ(read_with(psx::switches::kInternalResolution, "1"), 0);
    // Factors are held in thousandths: 1.25 becomes 1250.
    EXPECT_EQ(read_with(psx::switches::kSupersample, "1.25x"), 1250u);
    EXPECT_EQ(read_with(psx::switches::kSupersample, "5"), 0u);
    EXPECT_EQ(read_with(psx::switches::kDynresMin, "display"), std::optional<int32_t>(-1));
    EXPECT_EQ(read_with(psx::switches::kDynresMin, "auto"), std::optional<int32_t>(-2));
    // Unreadable text gives no value at all, which keeps it apart from the negative codes for
    // "display" and "auto".
    EXPECT_EQ(read_with(psx::switches::kDynresMin, "lots"), std::nullopt);
}

} // namespace
