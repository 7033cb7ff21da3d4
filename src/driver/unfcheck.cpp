// unfcheck: proves a UNF file whole, and reads its records back out.

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "convert/unf_reader.h"
#include "driver/files.h"
#include "driver/messages.h"
#include "platform/platform.h"

using namespace recslice;

static const char Usage[] =
    "\nUsage: UNFCHECK <UNFfile> [<Destfile>]\n\n"
    "    This utility reads a UNF file once, front to back, and checks that it\n"
    "    is whole: every record framed as its length, a comma, the bytes and\n"
    "    CR LF, and one end mark after the last.\n"
    "    <UNFfile> is the UNF file to check; - reads standard input.\n"
    "    <Destfile>, if given, receives the records' bytes, one after another;\n"
    "    - writes them to standard output, and the summary to standard error.\n"
    "    A file whose name begins with - is given as ./-name.\n"
    "    --help or -h shows this text, --version or -V the version.\n";

static const char Interrupted[] = "Check interrupted.\r\n";

// "Error in UNF file <name> at byte <offset>: expected <what>; whole
// records end at byte <end>."
static void report_break(const char *UNFfile, const UnfReport &report)
{
    char what[96];
    if (report.expected == Expected::record_bytes)
        std::snprintf(what, sizeof what, "%" PRIu64 " more bytes of the record", report.missing);
    else
        std::snprintf(what, sizeof what, "%s", expected_text(report.expected));
    char after[200];
    std::snprintf(after, sizeof after, "> at byte %" PRIu64 ": expected %s; whole records end at byte %" PRIu64 ".\r\n",
                  report.offset, what, report.records_end);
    (void)write_named(stderr, "Error in UNF file <", UNFfile, after);
}

// "Completed.  Checked <N> Lines of <length> Bytes.", or of <shortest> to
// <longest> Bytes where they differ, to out. False if out could not take it.
static bool print_summary(std::FILE *out, const UnfReport &report)
{
    char summary[128];
    int size = 0;
    if (report.records == 0)
        size = std::snprintf(summary, sizeof summary, "Completed.  Checked 0 Lines.\r\n");
    else if (report.shortest == report.longest)
        size = std::snprintf(summary, sizeof summary, "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " Bytes.\r\n",
                             report.records, report.longest);
    else
        size = std::snprintf(summary, sizeof summary,
                             "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " to %" PRIu64 " Bytes.\r\n",
                             report.records, report.shortest, report.longest);
    // An interrupt ends a summary that waits: the run is over.
    return write_text(out, summary, static_cast<std::size_t>(size), Patience::first_interrupt) == Written::all;
}

static bool is(const char *arg, const char *one, const char *other)
{
    return std::strcmp(arg, one) == 0 || std::strcmp(arg, other) == 0;
}

static bool asks_for_help(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "/?") == 0)
            return true;
    return false;
}

// Writes text to stdout: exit status 0, or where stdout cannot take it,
// failed on stderr and 1. A closed stdout takes nothing, and that is no
// failure.
static int print_or_report(const char *text, const char *failed)
{
    if (say(stdout, text) || stream_closed(stdout))
        return 0;
    (void)say(stderr, failed);
    return 1;
}

// An option is an argument that begins with - and is more than -, which
// stands for a standard stream.
static bool is_option(const char *arg)
{
    return arg[0] == '-' && arg[1] != '\0';
}

int main(int argc, char **argv)
{
    guard_std_streams();
    ignore_write_signals();
    watch_interrupts();

    // /? asks for help wherever it stands, as on Windows; a file of that
    // name is ./? or //?.
    if ((argc == 2 && is(argv[1], "--help", "-h")) || asks_for_help(argc, argv))
        return print_or_report(Usage, "Error writing help.\r\n");
    if (argc == 2 && is(argv[1], "--version", "-V"))
        return print_or_report("unfcheck " RECSLICE_VERSION "\n", "Error writing version.\r\n");
    // Any other option, and any other count: nothing is opened or created.
    if (argc < 2 || argc > 3 || is_option(argv[1]) || (argc == 3 && is_option(argv[2]))) {
        (void)say(stderr, Usage);
        return 1;
    }
    const char *UNFfile = argv[1];
    const char *Destfile = argc == 3 ? argv[2] : nullptr;
    // With the records on stdout, the summary goes to stderr.
    const bool records_on_stdout = Destfile && std::strcmp(Destfile, StandardStream) == 0;
    std::FILE *const summary = records_on_stdout ? stderr : stdout;
    const Opening files = {Interrupted, true, records_on_stdout};

    // Where stderr is the UNF file or the destination, every word the tool
    // writes would land in that file: it ends before the first, with none.
    if (is_standard_error(UNFfile, files, stdin) || (Destfile && is_standard_error(Destfile, files, stdout)))
        return 1;

    std::FILE *unf = open_checked_source(UNFfile, "Unable to open UNF file <", files);
    if (!unf)
        return 1;
    // The same refusals as recslice's, the UNF file in the source's place.
    std::FILE *dest = nullptr;
    if (Destfile && !(dest = open_checked_destination(Destfile, unf, files)))
        return 1;

    const UnfReport report = read_unf(unf, dest);
    // Its writes fail as recslice's do, in the same words.
    switch (report.status) {
    case ReadStatus::well_formed:
        // A closed stream takes no summary, and that is no failure.
        if (print_summary(summary, report) || stream_closed(summary))
            return 0;
        // An interrupt while the summary waited is what stopped it.
        if (interrupted())
            end_interrupted(Interrupted);
        (void)say(stderr, SummaryFailedMessage);
        return 1;
    case ReadStatus::malformed:
        report_break(UNFfile, report);
        return 1;
    case ReadStatus::read_failed:
        (void)write_named(stderr, "Error reading UNF file <", UNFfile, ">.\r\n");
        return 1;
    case ReadStatus::write_failed:
        (void)say(stderr, WriteFailedMessage);
        return 1;
    case ReadStatus::cut_failed:
        report_part_left(report.whole_end);
        return 1;
    case ReadStatus::interrupted:
        end_interrupted(Interrupted);
    }
    return 1;
}
