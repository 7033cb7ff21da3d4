// The UNF reader over whole and broken files: how it ends, where a break is
// and what was expected there, and the records it writes out.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "closed_runs.h"
#include "convert/sizes.h"
#include "convert/unf_reader.h"
#include "test_files.h"

using namespace recslice;
using namespace recslice_test;
using namespace std::string_literals;

namespace {

struct Read {
    ClosedCheck report;
    std::string extracted;
};

// Reads unf from a file, the records going to another file, or to dest
// where one is named (a device, not read back).
Read read(const std::string &unf, const std::string &dest = "")
{
    const std::string in = temp_path("in.unf"), out = dest.empty() ? temp_path("out.bin") : dest;
    write_file(in, unf);
    std::FILE *source = std::fopen(in.c_str(), "rb");
    std::FILE *to = std::fopen(out.c_str(), "wb");
    if (!source || !to) {
        ADD_FAILURE() << "cannot open the test's files";
        return {};
    }
    Read r;
    r.report = read_closed(source, to);
    r.extracted = dest.empty() ? read_file(out) : "";
    return r;
}

struct Case {
    const char *name;
    std::string unf;
    Ending ending;
    std::uint64_t offset; // malformed: where it breaks
    Expected expected;
    std::string extracted;
    std::uint64_t records;
};

class Reader : public testing::TestWithParam<Case> {};

TEST_P(Reader, FindsTheBreakAndKeepsTheWholeRecords)
{
    const Case &c = GetParam();
    const Read r = read(c.unf);
    EXPECT_EQ(r.report.ending, c.ending);
    EXPECT_EQ(r.extracted, c.extracted);
    EXPECT_EQ(r.report.records, c.records);
    if (c.ending == Ending::broken) {
        EXPECT_EQ(r.report.offset, c.offset);
        EXPECT_EQ(r.report.expected, c.expected) << static_cast<int>(r.report.expected);
    }
}

constexpr auto whole = Ending::completed;
constexpr auto broken = Ending::broken;

INSTANTIATE_TEST_SUITE_P(
    Cases, Reader,
    testing::Values(
        Case{"FifteenByteExample", "3,abc\r\n3,def\r\n\x1a", whole, 0, {}, "abcdef", 2},
        Case{"NoRecords", "\x1a", whole, 0, {}, "", 0},
        Case{"LengthsDiffer", "1,a\r\n3,abc\r\n0,\r\n10,0123456789\r\n\x1a", whole, 0, {}, "aabc0123456789", 4},
        Case{"FrameBytesInsideRecords", "4,\r\n\x1a,\r\n\x1a", whole, 0, {}, "\r\n\x1a,", 1},
        Case{"EmptyFile", "", broken, 0, Expected::length_or_end_mark, "", 0},
        Case{"NoEndMark", "3,abc\r\n", broken, 7, Expected::length_or_end_mark, "abc", 1},
        Case{"BytesAfterEndMark", "3,abc\r\n\x1a\x1a", broken, 8, Expected::end_of_file, "abc", 1},
        Case{"NotADigit", "3,abc\r\nx,y\r\n\x1a", broken, 7, Expected::length_or_end_mark, "abc", 1},
        Case{"NoLength", ",abc\r\n\x1a", broken, 0, Expected::length_or_end_mark, "", 0},
        Case{"SignedLength", "+3,abc\r\n\x1a", broken, 0, Expected::length_or_end_mark, "", 0},
        Case{"BlankInLength", "1 0,abc\r\n\x1a", broken, 1, Expected::digit_or_comma, "", 0},
        Case{"LeadingZero", "1,a\r\n03,abc\r\n\x1a", broken, 6, Expected::comma_not_zero, "a", 1},
        Case{"ZeroThenLetter", "0x,\r\n\x1a", broken, 1, Expected::comma_not_zero, "", 0},
        Case{"JustZero", "1,a\r\n0", broken, 6, Expected::comma_not_zero, "a", 1},
        Case{"EndsAfterZeroLength", "1,a\r\n0,", broken, 7, Expected::cr_lf, "a", 1},
        Case{"ZeroLengthWithoutCrLf", "0,x\r\n\x1a", broken, 2, Expected::cr_lf, "", 0},
        Case{"NoComma", "3abc\r\n\x1a", broken, 1, Expected::digit_or_comma, "", 0},
        Case{"EndsInsideLength", "3,abc\r\n12", broken, 9, Expected::digit_or_comma, "abc", 1},
        Case{"EndsInsideRecord", "3,abc\r\n5,de", broken, 11, Expected::record_bytes, "abc", 1},
        Case{"RecordLongerThanItsLength", "3,abcd\r\n\x1a", broken, 5, Expected::cr_lf, "", 0},
        Case{"NoCrLf", "3,abc3,def\r\n\x1a", broken, 5, Expected::cr_lf, "", 0},
        Case{"HalfCrLf", "3,abc\r3,def\r\n\x1a", broken, 6, Expected::lf, "", 0},
        // A frame that repeats the last one's length is checked all the same.
        Case{"RepeatedFrameWithoutCr", "3,abc\r\n3,defX\n3,ghi\r\n\x1a", broken, 12, Expected::cr_lf, "abc", 1},
        Case{"RepeatedFrameWithoutLf", "3,abc\r\n3,def\rX3,ghi\r\n\x1a", broken, 13, Expected::lf, "abc", 1},
        Case{"EndsAfterCr", "3,abc\r\n3,def\r", broken, 13, Expected::lf, "abc", 1},
        // A length that begins with the last one's digits is no repeat of it,
        // even where CR LF lies where the repeat's would.
        Case{"LengthBeginsWithTheLastOnes",
             "3,abc\r\n31,0123456789abcdefghijklmnopqrstu\r\n\x1a",
             whole,
             0,
             {},
             "abc0123456789abcdefghijklmnopqrstu",
             2},
        Case{"LongerLengthWhereARepeatWouldEnd", "3,abc\r\n31,ab\r\n\x1a", broken, 15, Expected::record_bytes, "abc",
             1},
        Case{"ShorterLengthWhereARepeatWouldEnd", "13,abcdefghijklm\r\n1,abcdefghijklmn\r\n\x1a", broken, 21,
             Expected::cr_lf, "abcdefghijklm", 1},
        Case{"LfAlone", "3,abc\n\x1a", broken, 5, Expected::cr_lf, "", 0},
        // One past the largest length: the break is at its last digit.
        Case{"LengthOverflows", "9223372036854775808,x\r\n\x1a", broken, 18, Expected::length_too_long, "", 0},
        Case{"LargestLengthEndsEarly", "9223372036854775807,x", broken, 21, Expected::record_bytes, "", 0}),
    [](const testing::TestParamInfo<Case> &tested) { return std::string(tested.param.name); });

TEST(Reader, CountsWhatIsMissingFromARecord)
{
    const Read r = read("100,abc");
    EXPECT_EQ(r.report.expected, Expected::record_bytes);
    EXPECT_EQ(r.report.missing, 97u);
    EXPECT_EQ(read("9223372036854775807,x").report.missing, 9223372036854775806u);
}

// Where the whole records end, so that a user can cut the file there: past
// the last CR LF, whether the records were parsed byte by byte or taken as
// frames that repeat.
TEST(Reader, SaysWhereTheWholeRecordsEnd)
{
    EXPECT_EQ(read("").report.source_whole_end, 0u);
    EXPECT_EQ(read("3,abc\r\n3,de").report.source_whole_end, 7u);
    EXPECT_EQ(read("3,abc\r\n\x1ax").report.source_whole_end, 7u);
    EXPECT_EQ(read("1,a\r\n12,abcdefghijkl\r\n5").report.source_whole_end, 22u);
    const std::string many = framed(distinct_bytes(100 * 3000), 100);
    EXPECT_EQ(read(many + "100,abc").report.source_whole_end, many.size());
    EXPECT_EQ(read(many + "100,abc").report.records, 3000u);
}

TEST(Reader, ReportsShortestAndLongest)
{
    const Read r = read("2,ab\r\n0,\r\n5,abcde\r\n2,cd\r\n\x1a");
    EXPECT_EQ(r.report.shortest, 0u);
    EXPECT_EQ(r.report.longest, 5u);
    const Read same = read("2,ab\r\n2,cd\r\n\x1a");
    EXPECT_EQ(same.report.shortest, 2u);
    EXPECT_EQ(same.report.longest, 2u);
}

std::string frame(const std::string &record)
{
    return std::to_string(record.size()) + "," + record + "\r\n";
}

// A whole file of records of many lengths, a few longer than the reader's
// block, with where each frame ends.
struct Sample {
    std::string unf, records;
    std::vector<std::size_t> ends;
    std::vector<std::size_t> record_ends;
};

Sample sample()
{
    Sample s;
    const std::size_t lengths[] = {0, 1, 2, 9, 10, 99, 100, 127, 128, 129, 1000, 4096, 57000};
    const std::string bytes = distinct_bytes(700000);
    for (std::size_t i = 0; s.unf.size() < 1200000; ++i) {
        std::size_t length = lengths[i % (sizeof lengths / sizeof lengths[0])];
        if (i == 40 || i == 200)
            length = 300000 + i;
        const std::string record = bytes.substr(i * 37 % 1000, length > 600000 ? 600000 : length);
        s.unf += frame(record);
        s.records += record;
        s.ends.push_back(s.unf.size());
        s.record_ends.push_back(s.records.size());
    }
    s.unf += "\x1a";
    return s;
}

// Files far larger than the reader's blocks: frames and records straddle
// reads and writes.
TEST(Reader, StreamsManyRecordsAcrossBlocks)
{
    std::string unf, records;
    for (int i = 0; i < 100000; ++i) {
        const std::string record(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
        unf += frame(record);
        records += record;
    }
    const Read r = read(unf + "\x1a");
    EXPECT_EQ(r.report.ending, Ending::completed);
    EXPECT_EQ(r.report.records, 100000u);
    EXPECT_TRUE(r.extracted == records) << r.extracted.size() << " bytes against " << records.size();
}

// A record longer than the reader can hold goes out before it is whole;
// where it then breaks, the file is cut back to the records before it.
TEST(Reader, RecordTooLongToHoldIsCutBackWhenItBreaks)
{
    std::string big(700000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 1000)
        big[i] = static_cast<char>(i / 1000);
    const std::string before = frame("first");

    const Read complete = read(before + frame(big) + "\x1a");
    EXPECT_EQ(complete.report.ending, Ending::completed);
    EXPECT_TRUE(complete.extracted == "first" + big);

    const Read cut = read(before + "700000," + big.substr(0, 650000));
    EXPECT_EQ(cut.report.ending, Ending::broken);
    EXPECT_EQ(cut.report.offset, before.size() + 7 + 650000);
    EXPECT_EQ(cut.report.missing, 50000u);
    EXPECT_EQ(cut.extracted, "first");

    const Read no_crlf = read(before + frame(big).substr(0, 7 + 700000) + "XY");
    EXPECT_EQ(no_crlf.report.expected, Expected::cr_lf);
    EXPECT_EQ(no_crlf.extracted, "first");
}

TEST(Reader, WithoutDestinationOnlyChecks)
{
    const std::string in = temp_path("in.unf");
    write_file(in, "3,abc\r\n\x1a");
    std::FILE *source = std::fopen(in.c_str(), "rb");
    ASSERT_NE(source, nullptr);
    const ClosedCheck report = read_closed(source, nullptr);
    EXPECT_EQ(report.ending, Ending::completed);
    EXPECT_EQ(report.records, 1u);
}

TEST(Reader, FullDiskIsNeverASuccess)
{
    std::FILE *probe = std::fopen("/dev/full", "wb");
    if (!probe)
        GTEST_SKIP() << "no /dev/full here";
    std::fclose(probe);
    for (const std::string &unf : {"3,abc\r\n\x1a"s, frame(std::string(1 << 20, 'x')) + "\x1a"})
        EXPECT_EQ(read(unf, "/dev/full").report.ending, Ending::write_failed) << unf.size() << " bytes";
    // A break after records that could not be written is the write failure.
    EXPECT_EQ(read("3,abc\r\n5,ab", "/dev/full").report.ending, Ending::write_failed);
}

TEST(Reader, ReadsManyLengthsWhole)
{
    const Sample s = sample();
    const Read r = read(s.unf);
    EXPECT_EQ(r.report.ending, Ending::completed);
    EXPECT_EQ(r.report.records, s.ends.size());
    EXPECT_TRUE(r.extracted == s.records) << r.extracted.size() << " bytes against " << s.records.size();
}

// A file cut short, or broken, anywhere: the break is named where it is,
// however far into the file, and only the records before it are written.
TEST(Reader, NamesABreakWhereverItIs)
{
    const Sample s = sample();
    // Around the ends of the first blocks, inside records too long for a
    // block, and just before the end mark.
    std::vector<std::size_t> cuts;
    for (std::size_t around : {std::size_t{262144}, std::size_t{524288}, s.ends[40] - 150000, s.unf.size() - 1})
        for (std::size_t at = around - 12; at <= around + 12 && at < s.unf.size(); ++at)
            cuts.push_back(at);
    for (const std::size_t cut : cuts) {
        // The records that end before the cut.
        std::size_t whole_count = 0;
        while (whole_count < s.ends.size() && s.ends[whole_count] <= cut)
            ++whole_count;
        const std::string kept = whole_count ? s.records.substr(0, s.record_ends[whole_count - 1]) : "";

        const Read cut_short = read(s.unf.substr(0, cut));
        EXPECT_EQ(cut_short.report.ending, Ending::broken) << "cut at " << cut;
        EXPECT_EQ(cut_short.report.offset, cut) << "cut at " << cut;
        EXPECT_EQ(cut_short.report.records, whole_count) << "cut at " << cut;
        EXPECT_TRUE(cut_short.extracted == kept) << "cut at " << cut;

        // A byte that no frame holds there breaks the file at that byte;
        // in a record's bytes it is just another byte.
        std::string damaged = s.unf;
        damaged[cut] = '+';
        const Read bad = read(damaged);
        const std::size_t start = whole_count ? s.ends[whole_count - 1] : 0;
        const std::size_t length = whole_count < s.ends.size()
                                       ? s.record_ends[whole_count] - (whole_count ? s.record_ends[whole_count - 1] : 0)
                                       : 0;
        const std::size_t data = start + std::to_string(length).size() + 1;
        if (whole_count < s.ends.size() && cut >= data && cut < data + length) {
            EXPECT_EQ(bad.report.ending, Ending::completed) << "damaged at " << cut;
            continue;
        }
        EXPECT_EQ(bad.report.ending, Ending::broken) << "damaged at " << cut;
        EXPECT_EQ(bad.report.offset, cut) << "damaged at " << cut;
        EXPECT_EQ(bad.report.records, whole_count) << "damaged at " << cut;
        EXPECT_TRUE(bad.extracted == kept) << "damaged at " << cut;
    }
}

// Short records, then one of about the length the reader holds whole,
// then a short one: wherever the long frame starts and ends against the
// reader's block, it comes out whole. (Where the last frame's length sets
// the size of a read, a frame kept at the front of the block can leave no
// room for one.)
TEST(Reader, KeepsAFrameWholeWhereverItMeetsTheBlock)
{
    for (std::size_t before = 0; before <= 44; before += before == 0 ? 4 : 1) {
        // before bytes of frames: zero-length records and one of 0 to 3 bytes.
        std::string unf, records;
        std::uint64_t count = 2;
        if (before >= 4) {
            for (std::size_t i = 0; i < (before - 4) / 4; ++i, ++count)
                unf += frame("");
            records = std::string((before - 4) % 4, 'a');
            unf += frame(records);
            ++count;
        }
        for (std::size_t length = WholeRecordBound - 2; length <= WholeRecordBound + 2; ++length) {
            const std::string big = distinct_bytes(length, static_cast<std::uint32_t>(before));
            const Read r = read(unf + frame(big) + frame("xyz") + "\x1a");
            const std::string where = std::to_string(before) + " bytes, then " + std::to_string(length);
            EXPECT_EQ(r.report.ending, Ending::completed) << where;
            EXPECT_EQ(r.report.records, count) << where;
            EXPECT_TRUE(r.extracted == records + big + "xyz") << where;
        }
    }
}

} // namespace
