// The drivers' messages where they hold numbers: counts in full 64 bits on
// every platform.

#include <gtest/gtest.h>

#include <string>

#include "driver/recslice_messages.h"

namespace {

TEST(Summary, CountsPast32Bits)
{
    char summary[recslice::CopiedSize];
    recslice::format_copied(summary, 4294967297ULL);
    EXPECT_EQ(std::string(summary), "Completed.  Copied 4294967297 Lines.\r\n");
    recslice::format_copied(summary, 18446744073709551615ULL);
    EXPECT_EQ(std::string(summary), "Completed.  Copied 18446744073709551615 Lines.\r\n");
}

} // namespace
