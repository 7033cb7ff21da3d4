// unfcheck: proves a UNF file whole, and reads its records back out.

#include <cstdio>
#include <cstring>

#include "convert/unf_reader.h"
#include "driver/files.h"
#include "driver/messages.h"
#include "driver/meter.h"
#include "driver/unfcheck_messages.h"
#include "platform/platform.h"

using namespace recslice;

namespace {

bool is_either(const char *arg, const char *one, const char *other)
{
    return std::strcmp(arg, one) == 0 || std::strcmp(arg, other) == 0;
}

bool any_is_slash_question(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "/?") == 0)
            return true;
    return false;
}

// Writes text to stdout: exit status 0, or where stdout cannot take it,
// failed on stderr and 1. A closed stdout takes nothing, and that is no
// failure.
int print_or_report(const char *text, const char *failed)
{
    if (write_message(stdout, text) || stream_closed(stdout))
        return 0;
    (void)write_message(stderr, failed);
    return 1;
}

// An option is an argument that begins with - and is more than -, which
// stands for a standard stream.
bool is_option(const char *arg)
{
    return arg[0] == '-' && arg[1] != '\0';
}

// The check of UNFfile, the records written to Destfile where it is given.
int check(RunFiles &files, const char *UNFfile, const char *Destfile)
{
    // With the records on stdout, the summary goes to stderr.
    const bool records_on_stdout = Destfile && std::strcmp(Destfile, StandardStream) == 0;
    const Opening opening = {CheckInterrupted, Dash::standard_stream,
                             records_on_stdout ? RecordsTo::standard_output : RecordsTo::a_file};

    // Where stderr is the UNF file or the destination, every word the tool
    // writes would land in that file: it ends before the first, with none.
    if (either_is_standard_error(files, UNFfile, Destfile, opening))
        return 1;

    if (!open_checked_source(files, UNFfile, UnfUnopenable, opening))
        return 1;
    // The same refusals as recslice's, the UNF file in the source's place.
    if (Destfile && !open_checked_destination(files, Destfile, opening)) {
        close_source(files);
        return 1;
    }

    // How far the check has read shows on a terminal, where no records go
    // to that same terminal, under any name, to be mixed with it; once an
    // interrupt has come it is not worth waiting for.
    Meter meter;
    std::uint64_t size = 0;
    if (is_console(stderr) && !(files.destination.stream && same_console(files.destination.stream, stderr)))
        meter.start(stderr, file_size(files.source_stream, size) == FileSize::regular ? size : 0, monotonic_ms(),
                    Patience::first_interrupt);
    // Its block and buffers are far larger than a stack should hold. Whole
    // records still reach a slow reader after one interrupt; a second gives
    // up on it.
    static Transfer transfer(Patience::second_interrupt);
    const UnfReport report = read_unf(transfer, files.source_stream, Destfile ? &files.destination : nullptr, &meter);
    meter.erase();
    // Its writes fail as recslice's do, in the same messages.
    const Ending ending = close_run(files, report.facts);

    char summary[CheckedSize];
    format_checked(summary, report);
    char broke[BreakSize];
    format_break(broke, report);
    RunMessages messages = {};
    messages.summary_stream = records_on_stdout ? stderr : stdout;
    messages.summary = summary;
    messages.source_failed = ending == Ending::broken ? broke : UnfReadFailed;
    messages.source_name = UNFfile;
    messages.interrupted_message = CheckInterrupted;
    messages.Destfile = Destfile;
    messages.dest_whole_end = report.dest_whole_end;
    return end_run(ending, messages);
}

} // namespace

int main(int argc, char **argv)
{
    start_process();

    // "--" ends the options: every argument after it is a name, "/?"
    // included.
    const bool names_only = argc > 1 && std::strcmp(argv[1], "--") == 0;
    // /? asks for help wherever it stands, as on Windows; a file of that
    // name is ./? or //?.
    if (!names_only && ((argc == 2 && is_either(argv[1], "--help", "-h")) || any_is_slash_question(argc, argv)))
        return print_or_report(UnfcheckUsage, HelpFailed);
    if (argc == 2 && is_either(argv[1], "--version", "-V"))
        return print_or_report(UnfcheckVersion, VersionFailed);
    // Any other option, and any other count: nothing is opened or created.
    char **const names = argv + (names_only ? 2 : 1);
    const int count = argc - (names_only ? 2 : 1);
    const bool wrong_count = count < 1 || count > 2;
    const bool option_given =
        !wrong_count && !names_only && (is_option(names[0]) || (count == 2 && is_option(names[1])));
    if (wrong_count || option_given) {
        (void)write_message(stderr, UnfcheckUsage);
        return 1;
    }
    RunFiles files;
    start_files(files);
    const int status = check(files, names[0], count == 2 ? names[1] : nullptr);
    end_files(files);
    return status;
}
