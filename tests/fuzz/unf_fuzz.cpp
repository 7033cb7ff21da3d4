// Fuzz target for the UNF reader: arbitrary bytes as a UNF file, read by
// read_unf and by a plain byte-by-byte parser written here from the format,
// which must agree on everything:
// - how it ends, and for a broken file the offset, what was expected there,
//   how many record bytes are missing and where the whole records end; the
//   offset lies within the file;
// - the records: their count, shortest and longest, and the bytes written
//   out, which are whole records only;
// - a whole file framed again from its records is byte for byte the input.
// - where the cap on the destination cut a write short, the write failure,
//   and the records that fit under it, whole.
// Input: byte 0, from 128 up, puts a valid frame first whose end falls
// byte 0 - 127 bytes short of the reader's block, so the rest straddles a
// read (below 128, the rest stands alone, which runs faster); byte 1 is 0
// for a file that ends cleanly or 1 + the offset into the rest where
// reading it fails; byte 2 from 128 up makes the file a socket fed in
// pieces of 1 + (byte 2 - 128) * 37 bytes (a failing file always is one);
// byte 3 caps the destination (0: no cap); byte 4, where it is not 0,
// repeats the rest 1 + byte 4 * 8 times (as far as a MiB), all but a last
// 0x1A, which then ends the file once, so that many records of one shape
// fill many blocks; the rest is the file. The cap is byte 3 * 13 bytes
// where byte 4 is 0, and else falls byte 3 / 255 of the way through the
// records' bytes: a write may fail at any byte.

#include <cstdint>
#include <string>
#include <vector>

#include "../unit/closed_runs.h"
#include "convert/transfer.h"
#include "convert/unf.h"
#include "convert/unf_reader.h"
#include "streams.h"

using namespace recslice;

namespace {

struct Parse {
    Ending ending;
    std::uint64_t offset;
    Expected expected;
    std::uint64_t missing;
    bool at_end; // the break is where the bytes ran out, not at a wrong byte
    std::vector<std::string> records;
    std::uint64_t source_whole_end; // just past the last whole record's CR LF
};

bool digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The format, one rule after another.
Parse parse(const std::string &f)
{
    Parse r = {Ending::broken, 0, Expected::length_or_end_mark, 0, false, {}, 0};
    const std::size_t n = f.size();
    auto broken = [&](std::size_t at, Expected what) {
        r.offset = at;
        r.expected = what;
        r.at_end = at == n;
        return r;
    };
    std::size_t i = 0;
    for (;;) {
        if (i == n)
            return broken(n, Expected::length_or_end_mark);
        const unsigned char c = static_cast<unsigned char>(f[i]);
        if (c == UnfEndMark) {
            if (i + 1 != n)
                return broken(i + 1, Expected::end_of_file);
            r.ending = Ending::completed;
            r.at_end = true;
            return r;
        }
        if (!digit(c))
            return broken(i, Expected::length_or_end_mark);
        std::uint64_t length = 0;
        std::size_t j = i;
        for (; j < n && digit(static_cast<unsigned char>(f[j])); ++j) {
            if (j > i && f[i] == '0')
                break;
            const unsigned d = static_cast<unsigned>(f[j] - '0');
            if (length > (MaxUnfLength - d) / 10)
                return broken(j, Expected::length_too_long);
            length = length * 10 + d;
        }
        if (j == n || f[j] != ',')
            return broken(j, f[i] == '0' ? Expected::comma_not_zero : Expected::digit_or_comma);
        ++j;
        if (n - j < length) {
            r.missing = length - (n - j);
            return broken(n, Expected::record_bytes);
        }
        const std::string record = f.substr(j, static_cast<std::size_t>(length));
        j += static_cast<std::size_t>(length);
        if (j == n || f[j] != '\r')
            return broken(j, Expected::cr_lf);
        if (++j == n || f[j] != '\n')
            return broken(j, Expected::lf);
        r.records.push_back(record);
        i = j + 1;
        r.source_whole_end = i;
    }
}

std::string frame(const std::string &record)
{
    char prefix[MaxPrefixSize];
    return std::string(prefix, put_prefix(prefix, record.size())) + record + "\r\n";
}

// body, repeated 1 + times * 8 times, to about a MiB at most; a last 0x1A
// is not repeated but ends the whole once.
std::string repeated(std::string body, std::uint8_t times)
{
    if (times == 0 || body.empty())
        return body;
    const bool marked = body.back() == '\x1a';
    if (marked)
        body.pop_back();
    std::size_t count = 1 + times * 8u;
    if (!body.empty() && count > (1u << 20) / body.size())
        count = (1u << 20) / body.size() + 1;
    std::string all;
    all.reserve(body.size() * count + 1);
    for (std::size_t i = 0; i < count; ++i)
        all += body;
    if (marked)
        all += '\x1a';
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    std::string file;
    if (data[0] >= 128) {
        // A frame of "26xxxx,", that many bytes and CR LF: six digits, so
        // nine bytes besides the record.
        const std::size_t framed = BlockSize - (data[0] - 127u);
        file = frame(std::string(framed - 9, 'p'));
        CHECK(file.size() == framed);
    }
    const std::size_t start = file.size();
    file += repeated(std::string(reinterpret_cast<const char *>(data + 5), size - 5), data[4]);
    const bool fails = data[1] != 0;
    const std::size_t fail_at = fails && start + data[1] - 1u < file.size() ? start + data[1] - 1u : file.size();
    // A read that fails stops the reader where the bytes ran out for it;
    // a break before that is found all the same.
    const std::string given = file.substr(0, fail_at);
    Source source(given, data[2] >= 128, 1 + (data[2] & 127u) * 37, fails, start);
    Parse want = parse(given);
    std::uint64_t owed = 0;
    for (const std::string &r : want.records)
        owed += r.size();
    const std::uint64_t cap = data[4] == 0 ? data[3] * 13u : data[3] * owed / 255;

    Sink out;
    recslice_test::ClosedCheck got;
    {
        std::FILE *in = source.open();
        std::FILE *to = out.open();
        CHECK(in && to);
        const SizeCap capped(cap);
        CHECK(capped.ok);
        got = recslice_test::read_closed(in, to);
    }
    const std::string extracted = out.taken();

    if (fails && want.at_end)
        want.ending = Ending::read_failed;
    if (got.ending == Ending::write_failed) {
        // Only where the cap cut a write short, and then the file keeps
        // the records that fit under it.
        CHECK(cap != 0);
        std::string fit;
        for (const std::string &r : want.records) {
            if (fit.size() + r.size() > cap)
                break;
            fit += r;
        }
        CHECK(extracted == fit);
        return 0;
    }
    CHECK(cap == 0 || owed <= cap);
    CHECK(got.ending == want.ending);
    CHECK(got.records == want.records.size());
    std::string records;
    for (const std::string &r : want.records)
        records += r;
    CHECK(extracted == records);
    if (!want.records.empty()) {
        std::uint64_t shortest = UINT64_MAX, longest = 0;
        for (const std::string &r : want.records) {
            shortest = r.size() < shortest ? r.size() : shortest;
            longest = r.size() > longest ? r.size() : longest;
        }
        CHECK(got.shortest == shortest && got.longest == longest);
    }
    if (want.ending == Ending::broken) {
        CHECK(got.offset == want.offset && got.offset <= file.size());
        CHECK(got.source_whole_end == want.source_whole_end);
        CHECK(got.expected == want.expected);
        CHECK(want.expected != Expected::record_bytes || got.missing == want.missing);
    }
    if (got.ending == Ending::completed) {
        std::string again;
        for (const std::string &r : want.records)
            again += frame(r);
        CHECK(again + '\x1a' == file);
    }
    return 0;
}
