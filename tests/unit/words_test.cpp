// The drivers' words where they hold numbers: counts in full 64 bits on
// every platform.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/recslice_words.h"
#include "test_files.h"

using namespace recslice_test;

namespace {

TEST(Summary, CountsPast32Bits)
{
    const std::string path = temp_path("out");
    std::FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(recslice::say_copied(out, 4294967297ULL));
    EXPECT_TRUE(recslice::say_copied(out, 18446744073709551615ULL));
    std::fclose(out);
    EXPECT_EQ(read_file(path),
              "Completed.  Copied 4294967297 Lines.\r\n"
              "Completed.  Copied 18446744073709551615 Lines.\r\n");
}

} // namespace
