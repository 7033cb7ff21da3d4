#include "unf_reader.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"
#include "transfer.h"

namespace recslice {
namespace {

// Where the parse stands between two bytes.
enum class State { frame, length, record, cr, lf, after_mark };

// The parse as it goes from block to block.
struct Parse {
    State state;
    std::uint64_t length; // the record's length
    std::uint64_t left;   // its bytes still to come, where it streams by
    // The prefix of the last whole record: frames that repeat it, and lie
    // whole in the block, are taken without looking at each byte.
    char prefix[MaxPrefixSize];
    std::size_t prefix_size, frame_size;
    std::uint64_t prefix_length;
};

bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Takes one byte in a state that looks at single bytes: false, with what
// was expected, where the byte breaks the format. A length is collected in
// length, and left is set to it at its comma.
bool take_byte(State &state, unsigned char c, std::uint64_t &length, std::uint64_t &left,
               Expected &wrong)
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
            wrong = Expected::comma_not_longer;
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

Flow take_record(Transfer &t, const unsigned char *data, std::uint64_t length)
{
    const std::size_t size = static_cast<std::size_t>(length);
    return size <= PackedRecordLimit ? pack(t, data, size) : hold(t, data, size);
}

// count records of the parse's length have been read to their CR LF, the
// last of them ending at offset end of the file, and are entered as whole:
// they go in the report, and the next frame starts.
void tally_records(Parse &parse, UnfReport &report, std::uint64_t count, std::uint64_t end)
{
    report.records_end = end;
    const std::uint64_t length = parse.length;
    if (report.records == 0 || length < report.shortest)
        report.shortest = length;
    if (report.records == 0 || length > report.longest)
        report.longest = length;
    report.records += count;
    parse.state = State::frame;
    if (parse.prefix_size == 0 || length != parse.prefix_length) {
        parse.prefix_size = put_prefix(parse.prefix, length);
        parse.prefix_length = length;
        parse.frame_size = length <= BlockSize ? parse.prefix_size + static_cast<std::size_t>(length) + 2 : 0;
    }
}

// One record of the parse's length has been read to its CR LF, whole,
// which ends at block[at].
void count_record(Transfer &t, Parse &parse, UnfReport &report, std::size_t at)
{
    whole(t, parse.length, 1);
    tally_records(parse, report, 1, t.base + at);
}

// Takes the frames at the front of block[p, end) that repeat the last
// whole record's prefix and lie whole there, without looking at each of
// their bytes, and their records in one go; p moves past them.
Flow take_repeats(Transfer &t, Parse &parse, UnfReport &report, std::size_t &p, std::size_t end)
{
    const std::size_t frame = parse.frame_size, prefix = parse.prefix_size;
    const std::size_t length = static_cast<std::size_t>(parse.prefix_length);
    const unsigned char *const first = t.block + p;
    std::size_t count = 0;
    for (const unsigned char *f = first; end - p - count * frame >= frame; f += frame, ++count) {
        if (std::memcmp(f, parse.prefix, prefix) != 0 || f[frame - 2] != UnfLineEnd[0] || f[frame - 1] != UnfLineEnd[1])
            break;
    }
    // Without a destination the records are only counted. Each is entered
    // as whole as soon as it is held: holding the next may write it out.
    for (std::size_t i = 0; t.dest && i < count;) {
        if (length > PackedRecordLimit) {
            const Flow held = hold(t, first + i * frame + prefix, length);
            if (held != Flow::more)
                return held;
            whole(t, length, 1);
            ++i;
            continue;
        }
        std::size_t run = length == 0 ? count - i : PackSize / length;
        run = run < count - i ? run : count - i;
        unsigned char *room = nullptr;
        const Flow made = pack_room(t, run * length, room);
        if (made != Flow::more)
            return made;
        for (std::size_t j = 0; j < run; ++j, ++i)
            std::memcpy(room + j * length, first + i * frame + prefix, length);
        packed(t, run * length);
        whole(t, length, run);
    }
    if (count != 0) {
        parse.length = parse.prefix_length;
        p += count * frame;
        tally_records(parse, report, count, t.base + p);
    }
    return Flow::more;
}

Flow break_at(const Transfer &t, UnfReport &report, std::size_t at, Expected expected)
{
    report.offset = t.base + at;
    report.expected = expected;
    return Flow::broken;
}

// Takes what block[keep, fill) holds. A frame that does not lie whole there
// but would in a block is left, from its start, for after the next read
// (keep). With at_end the file has ended: nothing is left, the records that
// do not end are not written, and the parse must stand after the end mark.
Flow take_block(Transfer &t, Parse &parse, std::size_t &keep, UnfReport &report, bool at_end)
{
    const unsigned char *const block = t.block;
    const std::size_t end = t.fill;
    std::size_t p = keep, frame_start = keep;
    while (p < end) {
        if (parse.state == State::frame) {
            if (parse.frame_size != 0) {
                const std::size_t before = p;
                const Flow took = take_repeats(t, parse, report, p, end);
                if (took != Flow::more)
                    return took;
                if (p != before)
                    continue;
            }
            frame_start = p;
        }
        if (parse.state == State::record) {
            // A record too long to lie whole in a block streams through.
            const std::uint64_t n = end - p < parse.left ? end - p : parse.left;
            if (!at_end) {
                const Flow took = hold(t, block + p, static_cast<std::size_t>(n));
                if (took != Flow::more)
                    return took;
            }
            p += static_cast<std::size_t>(n);
            parse.left -= n;
            if (parse.left == 0)
                parse.state = State::cr;
            continue;
        }
        const State before = parse.state;
        if (!take_byte(parse.state, block[p], parse.length, parse.left, report.expected))
            return break_at(t, report, p, report.expected);
        ++p;
        if (before == State::lf) {
            count_record(t, parse, report, p);
            continue;
        }
        if (before != State::length || parse.state == State::length)
            continue;
        // The comma: the record's bytes and CR LF follow.
        const std::uint64_t length = parse.length;
        if (length + sizeof UnfLineEnd <= end - p) {
            const std::size_t crlf = p + static_cast<std::size_t>(length);
            if (block[crlf] != UnfLineEnd[0])
                return break_at(t, report, crlf, Expected::cr_lf);
            if (block[crlf + 1] != UnfLineEnd[1])
                return break_at(t, report, crlf + 1, Expected::lf);
            const Flow took = take_record(t, block + p, length);
            if (took != Flow::more)
                return took;
            p = crlf + sizeof UnfLineEnd;
            count_record(t, parse, report, p);
        } else if (!at_end && length <= BlockSize - sizeof UnfLineEnd - (p - frame_start)) {
            // A CR that is there already may break the frame now.
            if (length < end - p && block[p + static_cast<std::size_t>(length)] != UnfLineEnd[0])
                return break_at(t, report, p + static_cast<std::size_t>(length), Expected::cr_lf);
            parse.state = State::frame;
            keep = frame_start;
            return Flow::more;
        }
    }
    // A length cut off by the end of the block is read again whole.
    if (parse.state == State::length && !at_end) {
        parse.state = State::frame;
        keep = frame_start;
        return Flow::more;
    }
    keep = p;
    if (!at_end)
        return Flow::more;
    if (parse.state == State::after_mark)
        return Flow::done;
    // The file ends: only right after the end mark is that whole.
    const Expected at_end_of_file[] = {Expected::length_or_end_mark, Expected::digit_or_comma,
                                       Expected::record_bytes,       Expected::cr_lf,
                                       Expected::lf,                 Expected::end_of_file};
    Expected expected = at_end_of_file[static_cast<int>(parse.state)];
    if (parse.state == State::length && parse.length == 0)
        expected = Expected::comma_not_zero;
    report.missing = parse.state == State::record ? parse.left : 0;
    return break_at(t, report, end, expected);
}

} // namespace

const char *expected_text(Expected expected)
{
    switch (expected) {
    case Expected::length_or_end_mark:
        return "a length digit or the end mark";
    case Expected::digit_or_comma:
        return "a length digit or the comma";
    case Expected::comma_not_zero:
        return "the comma (a length has no leading zero)";
    case Expected::comma_not_longer:
        return "the comma (the length is too long to be real)";
    case Expected::record_bytes:
        return "the rest of the record";
    case Expected::cr_lf:
        return "CR LF";
    case Expected::lf:
        return "the LF of CR LF";
    case Expected::end_of_file:
        return "the end of the file after the end mark";
    }
    return "";
}

UnfReport read_unf(std::FILE *unf, std::FILE *dest)
{
    UnfReport report = {ReadStatus::well_formed, 0, Expected::length_or_end_mark, 0, 0, 0, 0, 0, 0};
    Transfer t;
    transfer_start(t, unf, dest);
    Parse parse = {State::frame, 0, 0, {}, 0, 0, 0};
    std::size_t keep = 0;
    Flow flow = Flow::more;
    while (flow == Flow::more) {
        flow = read_more(t, keep, 0, parse.frame_size <= BlockSize ? parse.frame_size : 0);
        if (flow == Flow::more || flow == Flow::done)
            flow = take_block(t, parse, keep, report, flow == Flow::done);
    }
    switch (transfer_end(t, flow)) {
    case Flow::done:
        break;
    case Flow::broken:
        report.status = ReadStatus::malformed;
        break;
    case Flow::read_failed:
        report.status = ReadStatus::read_failed;
        break;
    case Flow::write_failed:
        report.status = ReadStatus::write_failed;
        break;
    case Flow::cut_failed:
        report.status = ReadStatus::cut_failed;
        report.whole_end = t.whole_end;
        break;
    case Flow::interrupted:
    case Flow::more:
        report.status = ReadStatus::interrupted;
        break;
    }
    return report;
}

} // namespace recslice
