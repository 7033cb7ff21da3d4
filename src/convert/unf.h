#ifndef RECSLICE_UNF_H
#define RECSLICE_UNF_H

// The UNF format, which recslice writes and unfcheck reads. Each record is
// its length in ASCII decimal (no sign, no blanks, no leading zero but for
// the length 0 itself), a comma, exactly that many bytes and CR LF; the
// bytes are raw, so a reader finds a record's end by its length. One 0x1A
// after the last record ends the file, and nothing follows it.

#include <cstddef>
#include <cstdint>

namespace recslice {

constexpr char UnfComma = ',';
constexpr char UnfLineEnd[2] = {'\r', '\n'};
constexpr unsigned char UnfEndMark = 0x1A;

// The longest length a reader takes: no file can hold a longer record.
constexpr std::uint64_t MaxUnfLength = INT64_MAX;

// The size of a frame's prefix, "<length>,", for a record of length bytes.
constexpr std::size_t prefix_size(std::uint64_t length)
{
    std::size_t digits = 1;
    for (; length >= 10; length /= 10)
        ++digits;
    return digits + 1;
}

// The size of a whole frame: its prefix, the record and CR LF.
constexpr std::uint64_t frame_size(std::uint64_t length)
{
    return prefix_size(length) + length + sizeof UnfLineEnd;
}

// Room for the longest prefix put_prefix writes: the largest 64-bit
// length and its comma.
constexpr std::size_t MaxPrefixSize = prefix_size(UINT64_MAX);

// Writes a frame's prefix, "<length>,", at `to`, which has room for its
// prefix_size(length) bytes (MaxPrefixSize holds any); returns its size.
std::size_t put_prefix(char *to, std::uint64_t length);

} // namespace recslice

#endif
