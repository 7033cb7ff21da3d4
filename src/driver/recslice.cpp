// recslice: turns a flat file of fixed-length records into a UNF file.

#include <cstdio>

#include "convert/record_copy.h"
#include "driver/args.h"
#include "driver/files.h"
#include "driver/recslice_words.h"
#include "driver/words.h"
#include "platform/platform.h"

using namespace recslice;

namespace {

// Four names, always: "-" is a file like any other.
const Opening Files = {ConversionInterrupted, false, false};

// The run once the command line has four arguments.
int convert(RunFiles &files, char **argv)
{
    const char *Sourcefile = argv[1];
    const char *Destfile = argv[2];

    // Where stderr is the source or the destination, every word the tool
    // writes would land in that file: it ends before the first, with none.
    if (either_is_standard_error(files, Sourcefile, Destfile, Files))
        return 1;

    for (int i = 1; i <= 4; ++i) {
        if (is_debug_marker(argv[i]))
            (void)say(stderr, DebugMessage);
    }

    const std::int32_t HeaderSize = to_int32(argv[4]);
    say_skipping(HeaderSize);
    const std::int32_t NumBytes = to_int32(argv[3]);
    say_extracting(NumBytes);

    if (NumBytes > MaxRecordSize) {
        report_too_large();
        return 1;
    }
    // A record of no bytes would never reach the end of the source.
    if (NumBytes < 1) {
        (void)say(stderr, TooSmallMessage);
        return 1;
    }

    if (!open_checked_source(files, Sourcefile, SourceUnopenable, Files))
        return 1;
    if (!open_checked_destination(files, Destfile, Files)) {
        close_source(files);
        return 1;
    }

    const CopyReport copied = copy_records(files.source_stream, &files.destination, NumBytes, HeaderSize);
    close_source(files);
    // A destination that fails to close could not keep what was written.
    switch (after_close(copied.ending, close_destination(files))) {
    case Ending::completed:
        return after_summary(say_copied(stdout, copied.records), stdout, ConversionInterrupted);
    case Ending::interrupted:
        end_interrupted(ConversionInterrupted);
    case Ending::broken:
    case Ending::read_failed:
        // The source ended, or failed, inside the header or a record.
        (void)say(stderr, copied.in_header ? HeaderReadFailed : SourceReadFailed);
        return 1;
    case Ending::write_failed:
        (void)say(stderr, WriteFailedMessage);
        return 1;
    case Ending::cut_failed:
        report_part_left(copied.whole_end);
        return 1;
    case Ending::unopenable:
        (void)write_named(stderr, DestinationUnopenable, Destfile, NameEnd);
        return 1;
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    start_process();

    if (argc != 5) {
        (void)say(stderr, RecsliceUsage);
        return 1;
    }
    RunFiles files;
    start_files(files);
    const int status = convert(files, argv);
    end_files(files);
    return status;
}
