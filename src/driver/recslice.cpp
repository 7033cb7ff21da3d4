// recslice: turns a flat file of fixed-length records into a UNF file.

#include <cstdio>

#include "convert/record_copy.h"
#include "driver/args.h"
#include "driver/files.h"
#include "driver/messages.h"
#include "driver/recslice_messages.h"
#include "platform/platform.h"

using namespace recslice;

namespace {

// Both names are names, always: "-" is a file like any other.
constexpr Opening RecsliceOpening = {ConversionInterrupted, Dash::a_name, RecordsTo::a_file};

// The run once the command line has four arguments.
int convert(RunFiles &files, char **argv)
{
    const char *Sourcefile = argv[1];
    const char *Destfile = argv[2];

    // Where stderr is the source or the destination, every word the tool
    // writes would land in that file: it ends before the first, with none.
    if (either_is_standard_error(files, Sourcefile, Destfile, RecsliceOpening))
        return 1;

    for (int i = 1; i <= 4; ++i) {
        if (is_debug_marker(argv[i]))
            (void)write_message(stderr, DebugMessage);
    }

    const std::int32_t HeaderSize = to_int32(argv[4]);
    write_skipping(HeaderSize);
    const std::int32_t NumBytes = to_int32(argv[3]);
    write_extracting(NumBytes);

    if (NumBytes > MaxRecordSize) {
        write_too_large();
        return 1;
    }
    // A record of no bytes would never reach the end of the source.
    if (NumBytes < 1) {
        (void)write_message(stderr, TooSmallMessage);
        return 1;
    }

    if (!open_checked_source(files, Sourcefile, SourceUnopenable, RecsliceOpening))
        return 1;
    if (!open_checked_destination(files, Destfile, RecsliceOpening)) {
        close_source(files);
        return 1;
    }

    // The spinner turns on stderr: on a console at a pace a person can
    // see, elsewhere one step per record. Once an interrupt has come it is
    // not worth waiting for; whole records still reach a slow reader after
    // one interrupt, and a second gives up on it.
    Spinner spinner(stderr, is_console(stderr) ? SpinMode::on_clock : SpinMode::every_step, monotonic_ms(),
                    Patience::first_interrupt);
    // Its block and buffers are far larger than a stack should hold.
    static Transfer transfer(Patience::second_interrupt);
    const CopyReport copied =
        copy_records(transfer, files.source_stream, &files.destination, NumBytes, HeaderSize, spinner);
    const Ending ending = close_run(files, copied.facts);

    char summary[CopiedSize];
    format_copied(summary, copied.records);
    RunMessages messages = {};
    messages.summary_stream = stdout;
    messages.summary = summary;
    // The source ended, or failed, inside the header or a record.
    messages.source_failed = copied.in_header ? HeaderReadFailed : SourceReadFailed;
    messages.interrupted_message = ConversionInterrupted;
    messages.Destfile = Destfile;
    messages.dest_whole_end = copied.dest_whole_end;
    return end_run(ending, messages);
}

} // namespace

int main(int argc, char **argv)
{
    start_process();

    if (argc != 5) {
        (void)write_message(stderr, RecsliceUsage);
        return 1;
    }
    RunFiles files;
    start_files(files);
    const int status = convert(files, argv);
    end_files(files);
    return status;
}
