// Windows: a file the run made and then refused is removed through the
// handle the run holds, never by name. Another program may rename the file
// while the run holds it and put a file of its own under the name: that
// file stays, and the name no longer counts as the run's file. A file the
// run keeps can be read by any program. Driven through the calls the run's
// files make, in their order, with the other program's moves in between.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/system.h"
#include "test_files.h"

using recslice::sys::WriteOpen;
using namespace recslice_test;

namespace {

// Makes path as the run makes a new destination.
std::FILE *make(const std::string &path)
{
    WriteOpen how = WriteOpen::unopenable;
    std::FILE *const file = recslice::sys::open_writing(path.c_str(), how);
    EXPECT_EQ(how, WriteOpen::created) << path;
    return file;
}

TEST(MadeFile, RefusedIsRemoved)
{
    const std::string path = temp_path("new.unf");
    std::FILE *const file = make(path);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(recslice::sys::still_named(path.c_str(), file));
    recslice::sys::remove_created(path.c_str(), file);
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_EQ(read_file(path), "<missing>");
}

TEST(MadeFile, AnotherFileUnderItsNameStays)
{
    const std::string path = temp_path("new.unf"), moved = temp_path("moved.unf");
    std::FILE *const file = make(path);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
    write_file(path, "theirs");
    EXPECT_FALSE(recslice::sys::still_named(path.c_str(), file));
    recslice::sys::remove_created(path.c_str(), file);
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_EQ(read_file(path), "theirs");
}

TEST(MadeFile, KeptIsReadByAnyProgram)
{
    const std::string path = temp_path("new.unf");
    std::FILE *const file = make(path);
    ASSERT_NE(file, nullptr);
    recslice::sys::close_directory(recslice::sys::keep_directory(path.c_str()));
    ASSERT_EQ(std::fputs("kept", file), 0);
    ASSERT_EQ(std::fflush(file), 0);
    // As the C runtime opens a file to read, sharing no removal.
    EXPECT_EQ(read_file(path), "kept");
    ASSERT_EQ(std::fclose(file), 0);
}

} // namespace
