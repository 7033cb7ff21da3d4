// The reader. The format (unf.h) is read in one place, take_byte, a byte
// at a time. Two faster paths give the same answers: take_repeats takes
// frames that repeat the last whole one's length, comparing their length
// and CR LF with its bytes at once, and after_comma takes a record whose
// bytes lie in the block, its CR LF through take_byte (a wrong CR already
// in sight breaks the frame at once).
// at_the_end says what take_byte would have wanted where the file ends.
// The fuzz target (tests/fuzz/unf_fuzz.cpp) holds the reader to a parser
// of its own on every input.

#include "unf_reader.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace recslice {
namespace {

// Where the parse stands between two bytes.
enum class State { frame, length, record, cr, lf, after_mark };

// The parse as it goes from block to block.
struct Parse {
    State state = State::frame;
    std::uint64_t length = 0; // the record's length
    std::uint64_t left = 0;   // its bytes still to come, where it streams by
    // The prefix of the last whole record: frames that repeat it, and lie
    // whole in the block, are taken without looking at each byte.
    char prefix[MaxPrefixSize] = {};
    std::size_t prefix_size = 0;
    std::size_t frame_size = 0; // 0 where such a frame is larger than a block
    std::uint64_t prefix_length = 0;
};

// One block's part of the parse: bytes[0, end) are the block's bytes read
// and not yet taken; p is the next to look at, frame_start where the frame
// under way began.
struct Block {
    Transfer &t;
    Parse &parse;
    UnfReport &report;
    const unsigned char *bytes;
    std::size_t end;
    std::size_t p;
    std::size_t frame_start;
};

// How far a block took the parse.
enum class Took {
    go_on,          // nothing stopped it: take the next byte, or read
                    // on; at the end of the file, it is whole
    to_frame_start, // stopped at the start of a frame a block can hold:
                    // it is taken whole after the next read
    broke,          // the format breaks where the report says
    stopped,        // a write failed or gave up: the transfer says why
};

bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The format, one byte at a time: takes a byte in a state that looks at
// single bytes, false, with what was expected, where the byte breaks it.
// A length is collected in length, and left is set to it at its comma.
bool take_byte(State &state, unsigned char c, std::uint64_t &length, std::uint64_t &left, Expected &wrong)
{
    switch (state) {
    case State::frame:
        if (c == UnfEndMark) {
            state = State::after_mark;
            return true;
        }
        if (!is_digit(c)) {
            wrong = Expected::length_or_end_mark;
            return false;
        }
        length = static_cast<std::uint64_t>(c - '0');
        state = State::length;
        return true;
    case State::length:
        if (c == UnfComma) {
            left = length;
            state = left == 0 ? State::cr : State::record;
            return true;
        }
        // A length that began with 0 is the length 0, and only the comma
        // may follow it.
        if (length == 0)
            wrong = Expected::comma_not_zero;
        else if (!is_digit(c))
            wrong = Expected::digit_or_comma;
        else if (length > (MaxUnfLength - static_cast<std::uint64_t>(c - '0')) / 10)
            wrong = Expected::length_too_long;
        else {
            length = length * 10 + static_cast<std::uint64_t>(c - '0');
            return true;
        }
        return false;
    case State::cr:
        if (c != UnfLineEnd[0]) {
            wrong = Expected::cr_lf;
            return false;
        }
        state = State::lf;
        return true;
    case State::lf:
        if (c != UnfLineEnd[1]) {
            wrong = Expected::lf;
            return false;
        }
        state = State::frame;
        return true;
    case State::record:
    case State::after_mark:
        break;
    }
    wrong = Expected::end_of_file;
    return false;
}

// count whole records of the parse's length, the last of them ending at
// offset end of the file, go in the report.
void tally(const Parse &parse, UnfReport &report, std::uint64_t count, std::uint64_t end)
{
    report.source_whole_end = end;
    if (report.records == 0 || parse.length < report.shortest)
        report.shortest = parse.length;
    if (report.records == 0 || parse.length > report.longest)
        report.longest = parse.length;
    report.records += count;
}

// After a whole record the next frame starts; its length's prefix is
// remembered for the frames that repeat it.
void next_frame(Parse &parse)
{
    parse.state = State::frame;
    if (parse.prefix_size != 0 && parse.length == parse.prefix_length)
        return;
    parse.prefix_size = put_prefix(parse.prefix, parse.length);
    parse.prefix_length = parse.length;
    const std::uint64_t frame = frame_size(parse.length);
    parse.frame_size = frame <= BlockSize ? static_cast<std::size_t>(frame) : 0;
}

// One record of the parse's length has been read to its CR LF, which ends
// before bytes[at].
void record_done(Block &b, std::size_t at)
{
    tally(b.parse, b.report, 1, b.t.offset(at));
    next_frame(b.parse);
}

Took break_at(Block &b, std::size_t at, Expected expected)
{
    b.report.offset = b.t.offset(at);
    b.report.expected = expected;
    return Took::broke;
}

// How many frames from p on repeat the last whole record's length and lie
// whole in the block. Such a frame is that record's prefix, as put_prefix
// spells its length (so "31," is no repeat of "3,"), then that many bytes
// and CR LF: exactly what take_byte accepts there. A frame that is not is
// left to take_byte.
std::size_t count_repeats(const Block &b)
{
    const std::size_t frame = b.parse.frame_size, prefix = b.parse.prefix_size;
    std::size_t count = 0;
    for (const unsigned char *f = b.bytes + b.p; b.end - b.p - count * frame >= frame; f += frame, ++count) {
        if (std::memcmp(f, b.parse.prefix, prefix) != 0 ||
            std::memcmp(f + frame - sizeof UnfLineEnd, UnfLineEnd, sizeof UnfLineEnd) != 0)
            break;
    }
    return count;
}

// Takes the frames from p on that repeat the last whole record's length,
// without looking at each of their bytes; p moves past them. False where a
// write failed.
bool take_repeats(Block &b)
{
    Parse &parse = b.parse;
    const std::size_t count = count_repeats(b);
    if (count == 0)
        return true;
    Records records;
    records.first = b.bytes + b.p + parse.prefix_size;
    records.stride = parse.frame_size;
    records.length = static_cast<std::size_t>(parse.prefix_length);
    records.count = count;
    if (!b.t.put_records(records))
        return false;
    parse.length = parse.prefix_length;
    b.p += count * parse.frame_size;
    tally(parse, b.report, count, b.t.offset(b.p));
    next_frame(parse);
    return true;
}

// A record too long to lie whole in a block streams through: what the
// block holds of it goes out (but at the end of the file, where it cannot
// be whole). False where a write failed.
bool stream_record(Block &b, bool at_end)
{
    const std::uint64_t n = b.end - b.p < b.parse.left ? b.end - b.p : b.parse.left;
    if (!at_end && !b.t.put_part(b.bytes + b.p, static_cast<std::size_t>(n)))
        return false;
    b.p += static_cast<std::size_t>(n);
    b.parse.left -= n;
    if (b.parse.left == 0)
        b.parse.state = State::cr;
    return true;
}

// The comma is taken: the record's bytes and CR LF follow. Where they lie
// whole in the block, they are taken; where they would lie whole in a
// block, the frame is kept for after the next read; else the record
// streams through.
Took after_comma(Block &b, bool at_end)
{
    const std::uint64_t length = b.parse.length;
    if (length + sizeof UnfLineEnd <= b.end - b.p) {
        const std::size_t crlf = b.p + static_cast<std::size_t>(length);
        State state = State::cr;
        Expected wrong = Expected::cr_lf;
        for (std::size_t i = 0; i < sizeof UnfLineEnd; ++i)
            if (!take_byte(state, b.bytes[crlf + i], b.parse.length, b.parse.left, wrong))
                return break_at(b, crlf + i, wrong);
        Records record;
        record.first = b.bytes + b.p;
        record.length = static_cast<std::size_t>(length);
        record.count = 1;
        if (!b.t.put_records(record))
            return Took::stopped;
        b.p = crlf + sizeof UnfLineEnd;
        record_done(b, b.p);
        return Took::go_on;
    }
    if (!at_end && length <= BlockSize - sizeof UnfLineEnd - (b.p - b.frame_start)) {
        // A CR that is there already may break the frame now.
        if (length < b.end - b.p && b.bytes[b.p + static_cast<std::size_t>(length)] != UnfLineEnd[0])
            return break_at(b, b.p + static_cast<std::size_t>(length), Expected::cr_lf);
        b.parse.state = State::frame;
        return Took::to_frame_start;
    }
    return Took::go_on;
}

// Takes the byte at p in a state that looks at single bytes.
Took parse_byte(Block &b, bool at_end)
{
    const State before = b.parse.state;
    Expected wrong = Expected::length_or_end_mark;
    if (!take_byte(b.parse.state, b.bytes[b.p], b.parse.length, b.parse.left, wrong))
        return break_at(b, b.p, wrong);
    ++b.p;
    // A record whose CR LF is taken here went out in parts, if at all.
    if (before == State::lf) {
        if (!b.t.end_streamed_record(b.parse.length))
            return Took::stopped;
        record_done(b, b.p);
        return Took::go_on;
    }
    if (before == State::length && b.parse.state != State::length)
        return after_comma(b, at_end);
    return Took::go_on;
}

// Takes what the block holds of the file, from p on.
Took take_bytes(Block &b, bool at_end)
{
    while (b.p < b.end) {
        if (b.parse.state == State::frame) {
            const std::size_t before = b.p;
            if (b.parse.frame_size != 0 && !take_repeats(b))
                return Took::stopped;
            if (b.p != before)
                continue;
            b.frame_start = b.p;
        }
        if (b.parse.state == State::record) {
            if (!stream_record(b, at_end))
                return Took::stopped;
            continue;
        }
        const Took took = parse_byte(b, at_end);
        if (took != Took::go_on)
            return took;
    }
    // A length cut off by the end of the block is read again whole.
    if (b.parse.state == State::length && !at_end) {
        b.parse.state = State::frame;
        return Took::to_frame_start;
    }
    return Took::go_on;
}

// The file has ended where the parse stands: whole only right after the end
// mark; else it breaks there, expecting what the state says.
Took at_the_end(Block &b)
{
    Expected expected = Expected::end_of_file;
    switch (b.parse.state) {
    case State::after_mark:
        return Took::go_on;
    case State::frame:
        expected = Expected::length_or_end_mark;
        break;
    case State::length:
        expected = b.parse.length == 0 ? Expected::comma_not_zero : Expected::digit_or_comma;
        break;
    case State::record:
        expected = Expected::record_bytes;
        b.report.missing = b.parse.left;
        break;
    case State::cr:
        expected = Expected::cr_lf;
        break;
    case State::lf:
        expected = Expected::lf;
        break;
    }
    return break_at(b, b.end, expected);
}

// Takes what the transfer's block holds; with at_end the file has ended,
// nothing is kept and the records that do not end are not written.
Took take_block(Transfer &t, Parse &parse, UnfReport &report, bool at_end)
{
    Block b = {t, parse, report, t.next(), t.left(), 0, 0};
    const Took took = take_bytes(b, at_end);
    if (took == Took::to_frame_start) {
        t.take(b.frame_start);
        return Took::go_on;
    }
    if (took != Took::go_on)
        return took;
    const Took verdict = at_end ? at_the_end(b) : Took::go_on;
    t.take(b.p);
    return verdict;
}

} // namespace

UnfReport read_unf(Transfer &t, std::FILE *unf, Destination *dest, ReadProgress *progress)
{
    UnfReport report = {};
    report.expected = Expected::length_or_end_mark;
    t.start(unf, dest, progress);
    Parse parse;
    Reading how = Reading::to_the_end;
    for (;;) {
        // Where the last frame repeats, and a block holds it, reads end on
        // its boundaries.
        const bool more = t.read_more(0, parse.frame_size);
        if (!more && t.reading() != Reading::to_the_end) {
            how = t.reading();
            break;
        }
        const Took took = take_block(t, parse, report, !more);
        if (took == Took::broke || took == Took::stopped) {
            how = took == Took::broke ? Reading::broken : t.reading();
            break;
        }
        if (!more)
            break;
        if (progress)
            progress->at(t.offset(0), monotonic_ms());
    }
    report.facts = t.finish(how);
    report.dest_whole_end = t.dest_whole_end();
    return report;
}

} // namespace recslice
