// Fuzz target for the conversion: derives NumBytes, HeaderSize, how the
// source is read and where it fails, a cap on the destination's size, and
// the source itself from its input, converts through real descriptors, and
// checks what any run must satisfy, not just that it survives:
// - the destination parses back as frames of NumBytes whose payloads, in
//   order, are the source after the header;
// - 0x1A ends it if and only if the run completed;
// - the record count is the number of frames;
// - a failed run leaves only complete frames, all the records it read, or
//   where the cap cut a write short, all the frames that fit under it;
// - the reader takes the destination back apart: a completed run is a whole
//   file that gives back the records, a failed one breaks where it ends,
//   after the same records.
// Input: byte 0 picks NumBytes (below 128: 1 to 16; else with byte 1, up to
// the limit), byte 2 is HeaderSize as a signed byte, byte 3 is 0 for a
// source that ends cleanly or 1 + the offset where it fails, byte 4 from 128
// up makes the source a socket fed in pieces of 1 + (byte 4 - 128) * 37
// bytes (a failing source always is one), byte 5 caps the destination (0:
// no cap), byte 6, where it is not 0, repeats the rest 1 + byte 6 * 8 times
// (as far as two MiB), so that many records fill many blocks; the rest is
// the source. The cap is byte 5 * 13 bytes where byte 6 is 0, and else
// falls byte 5 / 255 of the way through the frames the source makes: a
// write may fail at any byte.

#include <cstdint>
#include <cstdio>
#include <string>

#include "../unit/closed_runs.h"
#include "../unit/glyph_pairs.h"
#include "convert/record_copy.h"
#include "convert/spinner.h"
#include "convert/unf_reader.h"
#include "streams.h"

using recslice::Ending;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 7)
        return 0;
    const int NumBytes =
        data[0] < 128 ? 1 + data[0] % 16 : 1 + (((data[0] & 127) << 8) | data[1]) % recslice::MaxRecordSize;
    const int HeaderSize = static_cast<std::int8_t>(data[2]);
    const bool fails = data[3] != 0;
    std::string given_all(reinterpret_cast<const char *>(data + 7), size - 7);
    if (data[6] != 0 && !given_all.empty()) {
        const std::string body = given_all;
        std::size_t count = 1 + data[6] * 8u;
        if (count > (2u << 20) / body.size())
            count = (2u << 20) / body.size() + 1;
        for (std::size_t i = 1; i < count; ++i)
            given_all += body;
    }
    const std::size_t given = fails && data[3] - 1u < given_all.size() ? data[3] - 1u : given_all.size();
    Source source(given_all.substr(0, given), data[4] >= 128, 1 + (data[4] & 127u) * 37, fails);
    const std::size_t header = HeaderSize > 0 ? static_cast<std::size_t>(HeaderSize) : 0;
    const std::size_t record = static_cast<std::size_t>(NumBytes);
    const std::size_t frame = std::to_string(record).size() + 1 + record + 2;
    const std::uint64_t output = given < header ? 0 : (given - header) / record * frame + 1;
    const std::uint64_t cap = data[6] == 0 ? data[5] * 13u : data[5] * output / 255;

    Sink dest;
    Collector progress;
    std::FILE *in = source.open();
    std::FILE *out = dest.open();
    std::FILE *steps = progress.open();
    CHECK(in && out && steps);
    recslice_test::ClosedCopy report;
    {
        const SizeCap capped(cap);
        CHECK(capped.ok);
        report = recslice_test::copy_closed(in, out, NumBytes, HeaderSize, steps);
    }
    std::fclose(steps);
    const Ending ending = report.ending;
    const std::string unf = dest.taken(), &messages = progress.taken();

    // Parse the destination back into frames.
    std::string payloads;
    std::size_t at = 0, frames = 0;
    bool marked = false;
    while (at < unf.size()) {
        if (unf[at] == '\x1a') {
            CHECK(at + 1 == unf.size()); // nothing follows the mark
            marked = true;
            break;
        }
        std::size_t length = 0, digits = 0;
        for (; at < unf.size() && unf[at] >= '0' && unf[at] <= '9'; ++at, ++digits)
            length = length * 10 + static_cast<std::size_t>(unf[at] - '0');
        CHECK(digits > 0 && (digits == 1 || unf[at - digits] != '0')); // plain decimal
        CHECK(at < unf.size() && unf[at] == ',');
        CHECK(length == record);
        ++at;
        CHECK(unf.size() - at >= length + 2); // only complete frames
        payloads.append(unf, at, length);
        at += length;
        CHECK(unf.compare(at, 2, "\r\n") == 0);
        at += 2;
        ++frames;
    }

    // The reader agrees.
    Source back(unf, false, 1, false);
    Sink read_back;
    const recslice_test::ClosedCheck read = recslice_test::read_closed(back.open(), read_back.open());
    CHECK(read.records == frames);
    CHECK(read_back.taken() == payloads);
    if (marked) {
        CHECK(read.ending == Ending::completed);
    } else {
        CHECK(read.ending == Ending::broken);
        CHECK(read.offset == unf.size());
        CHECK(read.expected == recslice::Expected::length_or_end_mark);
    }

    // What the run must have done with the bytes it was given.
    CHECK(marked == (ending == Ending::completed));
    if (given < header) {
        CHECK(report.in_header && ending == (fails ? Ending::read_failed : Ending::broken));
        CHECK(unf.empty() && messages.empty());
        return 0;
    }
    const std::size_t records = (given - header) / record, rest = (given - header) % record;
    const bool completes = !fails && rest == 0;
    if (cap != 0 && records * frame + (completes ? 1 : 0) > cap) {
        // The cap cut a write short: the file keeps the frames that fit.
        CHECK(ending == Ending::write_failed);
        const auto fit = static_cast<std::size_t>(cap / frame);
        CHECK(frames == (fit < records ? fit : records));
        CHECK(payloads == given_all.substr(header, frames * record));
        return 0;
    }
    CHECK(frames == records && report.records == records);
    CHECK(payloads == given_all.substr(header, records * record));
    if (completes) {
        CHECK(ending == Ending::completed);
        CHECK(messages == glyph_pairs(records));
    } else {
        CHECK(!report.in_header && ending == (fails ? Ending::read_failed : Ending::broken));
        CHECK(messages == glyph_pairs(records + (rest ? 1 : 0)));
    }
    return 0;
}
