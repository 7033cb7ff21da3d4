// recslice: turns a flat file of fixed-length records into a UNF file.

#include <cstdio>

#include "convert/record_copy.h"
#include "driver/args.h"
#include "driver/files.h"
#include "driver/messages.h"
#include "platform/platform.h"

using namespace recslice;

static const char Usage[] =
    "\nUsage: RECSLICE <Sourcefile> <Destfile> <NumBytes> <HeaderSize>\n\n"
    "    This utility takes a binary file, grabs NumBytes at a time from it, \n"
    "    and writes them to DestFile, which will be formatted as a UNF.\n"
    "    <Sourcefile> is the source binary filename.\n"
    "    <Destfile> is the destination UNF file to be created.\n"
    "    <NumBytes> is the number of bytes to copy per record.\n"
    "    <HeaderSize> is the number of bytes to skip at the beginning.\n";

int main(int argc, char **argv)
{
    guard_std_streams();
    ignore_write_signals();
    watch_interrupts();

    if (argc != 5) {
        (void)say(stderr, Usage);
        return 1;
    }
    const char *Sourcefile = argv[1];
    const char *Destfile = argv[2];
    // Four names, always: "-" is a file like any other.
    const Opening files = {ConversionInterrupted, false, false};

    // Where stderr is the source or the destination, every word the tool
    // writes would land in that file: it ends before the first, with none.
    if (is_standard_error(Sourcefile, files, stdin) || is_standard_error(Destfile, files, stdout))
        return 1;

    for (int i = 1; i <= 4; ++i) {
        if (is_debug_marker(argv[i]))
            (void)say(stderr, "[Full Debugger Enabled]\n");
    }

    char line[64];
    const std::int32_t HeaderSize = to_int32(argv[4]);
    std::snprintf(line, sizeof line, "Skipping %d Bytes of Header.\r\n", HeaderSize);
    (void)say(stderr, line);
    const std::int32_t NumBytes = to_int32(argv[3]);
    std::snprintf(line, sizeof line, "Extracting %d Bytes Per Record.\r\n", NumBytes);
    (void)say(stderr, line);

    if (NumBytes > MaxRecordSize) {
        std::snprintf(line, sizeof line, "Error: Maximum record size currently %d bytes.\n", MaxRecordSize);
        (void)say(stderr, line);
        return 1;
    }
    // A record of no bytes would never reach the end of the source.
    if (NumBytes < 1) {
        (void)say(stderr, "Error: Minimum record size is 1 byte.\n");
        return 1;
    }

    std::FILE *source = open_checked_source(Sourcefile, "Unable to open source file <", files);
    if (!source)
        return 1;
    std::FILE *dest = open_checked_destination(Destfile, source, files);
    if (!dest)
        return 1;

    const CopyReport copied = copy_records(source, dest, NumBytes, HeaderSize);
    if (copied.status == CopyStatus::completed) {
        // A closed stdout takes no summary, and that is no failure.
        if (print_summary(stdout, copied.records) || stream_closed(stdout))
            return 0;
        // An interrupt while the summary waited is what stopped it.
        if (interrupted())
            end_interrupted(ConversionInterrupted);
        (void)say(stderr, SummaryFailedMessage);
        return 1;
    }
    if (copied.status == CopyStatus::interrupted)
        end_interrupted(message_for(copied.status));
    if (copied.status == CopyStatus::cut_failed)
        report_part_left(copied.whole_end);
    else
        (void)say(stderr, message_for(copied.status));
    return 1;
}
