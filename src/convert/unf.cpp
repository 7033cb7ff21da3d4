/*
 * Spells length as ASCII decimal digits, most significant first, followed by the comma, and
 * returns the count of bytes written.
 */
#include "unf.h"

namespace recslice {

std::size_t put_prefix(char *to, std::uint64_t length)
{
    char digits[MaxPrefixSize - 1];
    std::size_t count = 0;
    // Digits come out least significant first, so they are copied reversed below (305 gives "503",
    // written "305,", returning 4); the do-while still writes "0" for length zero.
    do {
        digits[count++] = static_cast<char>('0' + length % 10);
        length /= 10;
    } while (length != 0);
    for (std::size_t i = 0; i < count; ++i)
        to[i] = digits[count - 1 - i];
    to[count] = UnfComma;
    return count + 1;
}

} // namespace recslice
