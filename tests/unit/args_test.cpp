/*
 * Checks the two argument helpers from driver/args.h against tables of inputs, with one
 * parameterised suite each. to_int32 must read a number as atoi does but clamp it to the 32-bit
 * range, and is_debug_marker must accept a slash or a dash followed by one d of either case. Each
 * failing row prints its input in quotes, so blanks in it stay visible.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/args.h"

namespace {

// One row: the text passed to to_int32 and the value it must return.
struct Conversion {
    const char *text;
    std::int32_t value;
};

class ToInt32 : public testing::TestWithParam<Conversion> {};

TEST_P(ToInt32, ConvertsLikeAtoiButClamps)
{
    EXPECT_EQ(recslice::to_int32(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// The rows trace the rules: leading whitespace is skipped ("\t...12" gives 12), one sign is taken
// ("+-3" and "- 3" give 0), reading stops at the first non-digit ("12xyz" gives 12, "1 2" gives
// 1), text with no digits gives 0, leading zeros are read as digits, and anything past INT32_MAX
// or below INT32_MIN stops at that bound.
INSTANTIATE_TEST_SUITE_P(Cases, ToInt32,
                         testing::Values(Conversion{"100", 100}, Conversion{"0", 0}, Conversion{"-7", -7},
                                         Conversion{"+42", 42}, Conversion{" \t\n\v\f\r12", 12},
                                         Conversion{"12xyz", 12}, Conversion{"abc", 0}, Conversion{"", 0},
                                         Conversion{"-", 0}, Conversion{"+-3", 0}, Conversion{"- 3", 0},
                                         Conversion{"1 2", 1}, Conversion{"0057000", 57000},
                                         Conversion{"2147483647", 2147483647}, Conversion{"2147483648", 2147483647},
                                         // A cast from 64 bits would keep the low bits and give 100.
                                         Conversion{"4294967396", 2147483647},
                                         Conversion{"99999999999999999999999999", 2147483647},
                                         Conversion{"-2147483648", INT32_MIN}, Conversion{"-2147483649", INT32_MIN},
                                         Conversion{"-99999999999999999999999999", INT32_MIN}));

// One row: an argument and whether it must count as the debug marker.
struct Marker {
    const char *arg;
    bool marker;
};

class DebugMarker : public testing::TestWithParam<Marker> {};

TEST_P(DebugMarker, IsSlashOrDashThenOneD)
{
    EXPECT_EQ(recslice::is_debug_marker(GetParam().arg), GetParam().marker) << '"' << GetParam().arg << '"';
}

// Only exactly two characters match, so a doubled letter, a trailing character, a second dash, a
// leading blank or a backslash each gives false.
INSTANTIATE_TEST_SUITE_P(Cases, DebugMarker,
                         testing::Values(Marker{"/d", true}, Marker{"/D", true}, Marker{"-d", true}, Marker{"-D", true},
                                         Marker{"d", false}, Marker{"/", false}, Marker{"-", false}, Marker{"", false},
                                         Marker{"/dd", false}, Marker{"-DX", false}, Marker{"\\d", false},
                                         Marker{"/e", false}, Marker{"--d", false}, Marker{" /d", false}));

} // namespace
