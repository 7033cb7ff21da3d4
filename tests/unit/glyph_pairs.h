#ifndef RECSLICE_GLYPH_PAIRS_H
#define RECSLICE_GLYPH_PAIRS_H

// What a file or a pipe receives of the mark over n steps: each step's
// glyph and a backspace, the glyphs in turn. The unit tests and the fuzz
// targets share it.

#include <cstddef>
#include <string>

#include "convert/spinner.h"

inline std::string glyph_pairs(std::size_t n)
{
    std::string pairs;
    for (std::size_t i = 0; i < n; ++i) {
        pairs += recslice::SpinGlyphs[i % 4];
        pairs += '\b';
    }
    return pairs;
}

#endif
