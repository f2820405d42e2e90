// Cases whose names and printed parameters are what the grouping must read right: a
// parameter printing ';', '#', brackets and a line end, typed cases, disabled cases and suites, and a
// suite long enough to be cut into groups. Each case only passes.
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Plain, One) {}
TEST(Plain, Two) {}
TEST(Plain, DISABLED_Three) {}
TEST(DISABLED_Off, Whole) {}

class Long : public ::testing::TestWithParam<int> {};
TEST_P(Long, Case) {}
INSTANTIATE_TEST_SUITE_P(Many, Long, ::testing::Range(0, 7));

struct Odd {
    std::string text;
};
void PrintTo(const Odd& o, std::ostream* os) { *os << o.text; }
class Printed : public ::testing::TestWithParam<Odd> {};
TEST_P(Printed, Value) {}
INSTANTIATE_TEST_SUITE_P(Marks, Printed,
                         ::testing::Values(Odd{"a;b"}, Odd{"[x]"}, Odd{"]==] # c"}, Odd{"  spaced  "},
                                           Odd{"line\nNext."}));

template <typename T> class Typed : public ::testing::Test {};
using Types = ::testing::Types<int, char>;
TYPED_TEST_SUITE(Typed, Types);
TYPED_TEST(Typed, Sized) { EXPECT_GT(sizeof(TypeParam), 0u); }

} // namespace
