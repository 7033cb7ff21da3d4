// Opening the destination: every refusal comes before anything in the file
// is cut, and a file is only emptied as the run's first write goes out, so
// that a run that fails before then leaves it as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/run_files.h"
#include "test_files.h"

using recslice::DestOpen;
using recslice::RunFiles;
using namespace recslice_test;

namespace {

const std::string Kept = "bytes that must survive";

// Writes text to the open destination as the tools write, emptying it
// first as the tools' first write does.
bool put(recslice::Destination &dest, const std::string &text)
{
    recslice::Piece piece = {text.data(), text.size()};
    return recslice::empty_destination(dest) &&
           recslice::write_pieces(dest.stream, &piece, 1, recslice::Patience::second_interrupt) == recslice::Io::done;
}

// The null device by either system's name.
const char *null_device()
{
    std::FILE *probe = std::fopen("/dev/null", "wb");
    if (!probe)
        return "NUL";
    std::fclose(probe);
    return "/dev/null";
}

// One run's files, with console streams and a source the test opened.
struct TestRun {
    RunFiles files;
    // out null: the source is checked against stderr only, as where stdout
    // carries the records.
    TestRun(std::FILE *source, std::FILE *out, std::FILE *err)
    {
        recslice::start_files(files, out ? out : stdout, err);
        EXPECT_EQ(recslice::open_source(files, "source", source,
                                        out ? recslice::Against::stdout_and_stderr : recslice::Against::stderr_only),
                  recslice::SourceOpen::opened);
    }
    ~TestRun()
    {
        if (files.destination.stream)
            (void)recslice::close_destination(files);
        recslice::close_source(files);
        recslice::end_files(files);
    }
    DestOpen open(const std::string &path) { return recslice::open_destination(files, path.c_str(), nullptr); }
};

// Which of the run's streams an existing file with Kept in it also is.
struct Refusal {
    const char *name;
    bool source, out, err;
    DestOpen verdict;
};

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, BeforeAnythingIsCut)
{
    const Refusal &c = GetParam();
    const std::string path = temp_path("dest");
    write_file(path, Kept);
    // Each stream that is not the destination is a file of its own.
    const auto file_for = [&](bool is_dest, const char *role) {
        if (is_dest)
            return path;
        write_file(temp_path(role), "");
        return temp_path(role);
    };
    std::FILE *out = std::fopen(file_for(c.out, "out").c_str(), "ab");
    std::FILE *err = std::fopen(file_for(c.err, "err").c_str(), "ab");
    ASSERT_TRUE(out && err);
    {
        // A source that is stdout's file too is the source here.
        TestRun run(std::fopen(file_for(c.source, "source").c_str(), "rb"), c.source ? nullptr : out, err);
        EXPECT_EQ(run.open(path), c.verdict);
        EXPECT_EQ(run.files.destination.stream, nullptr);
    }
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(read_file(path), Kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused,
                         testing::Values(Refusal{"TheSource", true, false, false, DestOpen::is_source},
                                         Refusal{"StandardOutput", false, true, false, DestOpen::is_output},
                                         Refusal{"StandardError", false, false, true, DestOpen::is_error},
                                         // A source that is also the console's file is reported as the source.
                                         Refusal{"SourceAndOutput", true, true, false, DestOpen::is_source}),
                         [](const testing::TestParamInfo<Refusal> &tested) { return std::string(tested.param.name); });

TEST(Destination, IsEmptiedOnlyAsTheFirstWriteGoes)
{
    const std::string path = temp_path("dest"), other = temp_path("other");
    write_file(path, Kept);
    write_file(other, "");
    {
        TestRun run(std::fopen(other.c_str(), "rb"), stdout, stderr);
        ASSERT_EQ(run.open(path), DestOpen::opened);
        // A run that ends before its first write leaves the file as it was.
        EXPECT_EQ(read_file(path), Kept);
    }
    EXPECT_EQ(read_file(path), Kept);
    {
        TestRun run(std::fopen(other.c_str(), "rb"), stdout, stderr);
        ASSERT_EQ(run.open(path), DestOpen::opened);
        EXPECT_TRUE(put(run.files.destination, "new"));
        EXPECT_TRUE(recslice::close_destination(run.files));
    }
    EXPECT_EQ(read_file(path), "new");
}

TEST(Destination, AnotherRunsFileIsInUse)
{
    const std::string path = temp_path("dest"), other = temp_path("other");
    write_file(other, "");
    TestRun first(std::fopen(other.c_str(), "rb"), stdout, stderr);
    ASSERT_EQ(first.open(path), DestOpen::opened);
    ASSERT_TRUE(put(first.files.destination, "first run"));
    {
        TestRun second(std::fopen(other.c_str(), "rb"), stdout, stderr);
        EXPECT_EQ(second.open(path), DestOpen::in_use);
        EXPECT_EQ(read_file(path), "first run");
    }
    // Once the first run has closed it, the file is free again.
    ASSERT_TRUE(recslice::close_destination(first.files));
    TestRun third(std::fopen(other.c_str(), "rb"), stdout, stderr);
    ASSERT_EQ(third.open(path), DestOpen::opened);
    EXPECT_TRUE(put(third.files.destination, ""));
    EXPECT_EQ(read_file(path), "");
}

TEST(Destination, NullDeviceIsNeverRefusedOrLocked)
{
    const char *null = null_device();
    std::FILE *out = std::fopen(null, "wb");
    ASSERT_NE(out, nullptr);
    {
        TestRun first(std::fopen(null, "rb"), out, out);
        TestRun second(std::fopen(null, "rb"), out, out);
        EXPECT_EQ(first.open(null), DestOpen::opened);
        EXPECT_EQ(second.open(null), DestOpen::opened);
    }
    std::fclose(out);
}

TEST(Destination, MissingFolderIsUnopenable)
{
    const std::string other = temp_path("other");
    write_file(other, "");
    TestRun run(std::fopen(other.c_str(), "rb"), stdout, stderr);
    EXPECT_EQ(run.open(temp_path("no/such/dest")), DestOpen::unopenable);
    EXPECT_EQ(run.files.destination.stream, nullptr);
}

} // namespace
