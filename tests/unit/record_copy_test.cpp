// The conversion over real files: the bytes it writes, the steps of the
// mark, and what a failure leaves.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "closed_runs.h"
#include "convert/record_copy.h"
#include "convert/spinner.h"
#include "glyph_pairs.h"
#include "test_files.h"

using recslice::Ending;
using namespace recslice_test;

namespace {

using namespace std::string_literals;

struct Outcome {
    Ending ending;
    bool in_header;
    std::uint64_t records;
    std::string dest, progress;
};

// Runs one conversion of source, written to a file, into a file, with the
// mark's steps captured in a file too; or into dest_path where one is given
// (a device, not read back), or from source_path (a folder, say).
Outcome convert(const std::string &source, int NumBytes, int HeaderSize, const std::string &dest_path = "",
                const std::string &source_path = "")
{
    const std::string src = source_path.empty() ? temp_path("src") : source_path;
    const std::string dst = dest_path.empty() ? temp_path("dst") : dest_path;
    const std::string progress = temp_path("progress");
    if (source_path.empty())
        write_file(src, source);
    std::FILE *in = std::fopen(src.c_str(), "rb");
    std::FILE *to = std::fopen(dst.c_str(), "wb");
    std::FILE *steps = std::fopen(progress.c_str(), "wb");
    if (!in || !to || !steps) {
        ADD_FAILURE() << "cannot open the test's files";
        return {Ending::completed, false, 0, "<not run>", ""};
    }
    const ClosedCopy report = copy_closed(in, to, NumBytes, HeaderSize, steps);
    std::fclose(steps);
    return {report.ending, report.in_header, report.records, dest_path.empty() ? read_file(dst) : "",
            read_file(progress)};
}

struct Case {
    const char *name;
    std::string source;
    int NumBytes;
    int HeaderSize;
    Ending ending;
    bool in_header; // the source ended inside the header
    std::string dest;
    std::size_t steps;
};

class Conversion : public testing::TestWithParam<Case> {};

TEST_P(Conversion, WritesExactBytes)
{
    const Case &c = GetParam();
    const Outcome run = convert(c.source, c.NumBytes, c.HeaderSize);
    EXPECT_EQ(run.ending, c.ending);
    EXPECT_EQ(run.in_header, c.in_header);
    EXPECT_EQ(run.dest, c.dest);
    EXPECT_EQ(run.progress, glyph_pairs(c.steps));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    testing::Values(Case{"FifteenByteExample", "abcdef", 3, 0, Ending::completed, false, "3,abc\r\n3,def\r\n\x1a", 2},
                    Case{"HeaderSkipped", "HDRabcdef", 3, 3, Ending::completed, false, "3,abc\r\n3,def\r\n\x1a", 2},
                    Case{"EmptySource", "", 3, 0, Ending::completed, false, "\x1a", 0},
                    Case{"SourceIsOnlyHeader", "HDR", 3, 3, Ending::completed, false, "\x1a", 0},
                    Case{"NegativeHeaderSkipsNothing", "abc", 3, -5, Ending::completed, false, "3,abc\r\n\x1a", 1},
                    Case{"OneBytePastBoundary", "abcdefg", 3, 0, Ending::broken, false, "3,abc\r\n3,def\r\n", 3},
                    Case{"RecordCutShort", "abcde", 3, 0, Ending::broken, false, "3,abc\r\n", 2},
                    Case{"HeaderLongerThanSource", "abc", 3, 5, Ending::broken, true, "", 0},
                    Case{"HeaderEmptySource", "", 1, 1, Ending::broken, true, "", 0},
                    Case{"FrameBytesInsideRecords", "\r\n\x1a,"s, 1, 0, Ending::completed, false,
                         "1,\r\r\n1,\n\r\n1,\x1a\r\n1,,\r\n\x1a", 4},
                    Case{"NulBytesCopied", "\0\0\0\0"s, 2, 0, Ending::completed, false, "2,\0\0\r\n2,\0\0\r\n\x1a"s, 2},
                    Case{"GlyphsCycle", "abcde", 1, 0, Ending::completed, false,
                         "1,a\r\n1,b\r\n1,c\r\n1,d\r\n1,e\r\n\x1a", 5}),
    [](const testing::TestParamInfo<Case> &tested) { return std::string(tested.param.name); });

// Sources several blocks long, of bytes that all differ, at every record
// size where the copy changes how it moves a record: the fixed short move
// and just past it, the largest packed frame and just past it, sizes that
// fill a block exactly or leave a part of a record at its end, and the
// largest record. A header that is no multiple of anything shifts them.
struct Large {
    int NumBytes;
    int HeaderSize;
};

class RecordSizes : public testing::TestWithParam<Large> {};

TEST_P(RecordSizes, MatchFramedRecords)
{
    const Large &c = GetParam();
    const std::size_t record = static_cast<std::size_t>(c.NumBytes);
    const std::size_t records = (700000 + record - 1) / record;
    const std::string header = distinct_bytes(static_cast<std::size_t>(c.HeaderSize), 7);
    const std::string data = distinct_bytes(records * record, static_cast<std::uint32_t>(c.NumBytes));
    const Outcome run = convert(header + data, c.NumBytes, c.HeaderSize);
    EXPECT_EQ(run.ending, Ending::completed);
    EXPECT_EQ(run.records, records);
    const std::string want = framed(data, record) + "\x1a";
    EXPECT_TRUE(run.dest == want) << "destination differs: " << run.dest.size() << " bytes against " << want.size()
                                  << ", first at byte "
                                  << std::mismatch(want.begin(), want.end(), run.dest.begin()).first - want.begin();
    EXPECT_TRUE(run.progress == glyph_pairs(records)) << "the mark's steps differ";
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordSizes,
                         testing::Values(Large{1, 0}, Large{2, 3}, Large{15, 0}, Large{16, 1}, Large{17, 0},
                                         Large{18, 5}, Large{99, 0}, Large{250, 0}, Large{251, 2}, Large{252, 0},
                                         Large{4093, 17}, Large{4096, 0}, Large{8192, 100}, Large{56999, 0},
                                         Large{recslice::MaxRecordSize, 5}, Large{10, 300000}),
                         [](const testing::TestParamInfo<Large> &tested) {
                             return "Bytes" + std::to_string(tested.param.NumBytes) + "Header" +
                                    std::to_string(tested.param.HeaderSize);
                         });

// A device that refuses every write with "no space left".
bool have_dev_full()
{
    std::FILE *probe = std::fopen("/dev/full", "wb");
    if (!probe)
        return false;
    std::fclose(probe);
    return true;
}

TEST(CopyFailure, UnreadableSourceIsAnErrorNotAnEmptyFile)
{
    const std::string dir = testing::TempDir();
    std::FILE *in = std::fopen(dir.c_str(), "rb");
    if (!in)
        GTEST_SKIP() << "this platform does not open a folder as a file";
    std::fclose(in);
    Outcome run = convert("", 4, 0, "", dir);
    EXPECT_EQ(run.ending, Ending::read_failed);
    EXPECT_FALSE(run.in_header);
    EXPECT_EQ(run.dest, "");

    run = convert("", 4, 2, "", dir);
    EXPECT_EQ(run.ending, Ending::read_failed);
    EXPECT_TRUE(run.in_header);
}

TEST(CopyFailure, FullDiskIsNeverASuccess)
{
    if (!have_dev_full())
        GTEST_SKIP() << "no /dev/full here";
    for (const std::string &source : {""s, "abcdef"s, std::string(1 << 20, 'x')}) {
        const Outcome run = convert(source, 3, 0, "/dev/full");
        EXPECT_EQ(run.ending, Ending::write_failed) << source.size() << " bytes";
    }
    // A short source, a broken record or a header cut short do not hide
    // that the records read could not be written.
    for (const std::string &source : {"abcdefg"s, "HDRabcdefg"s, std::string(700001, 'x')})
        EXPECT_EQ(convert(source, 3, source[0] == 'H' ? 3 : 0, "/dev/full").ending, Ending::write_failed)
            << source.size() << " bytes";
}

} // namespace
