// What the Windows tests' helpers share: the command line that runs a
// program with the arguments they were given.

#ifndef RECSLICE_TEST_COMMAND_LINE_H
#define RECSLICE_TEST_COMMAND_LINE_H

#include <string>

// The command line of argv, each argument quoted as the C runtime splits
// them: backslashes double only before a quote.
inline std::string command_line(char **argv)
{
    std::string line;
    for (; *argv; ++argv) {
        line += line.empty() ? "\"" : " \"";
        std::size_t backslashes = 0;
        for (const char *c = *argv; *c; ++c) {
            if (*c == '\\') {
                ++backslashes;
                continue;
            }
            line.append(*c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += *c;
        }
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

#endif
