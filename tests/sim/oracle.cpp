// The promises, as the README, recslice(1), unfcheck(1) and
// doc/reliability.md make them:
// - exit 0 only where everything was read and written: the whole output,
//   the summary; never over a failed write, a failed read or an interrupt
//   that came before the destination was done;
// - every failure is one message on stderr, after recslice's settings;
// - an interrupt that comes before any write failed ends the run as the
//   interrupt: its message, death by its signal; one that comes after a
//   write failed leaves that failure the outcome;
// - a failed write is reported over whatever the source did, and ends the
//   run at once: the source is not read again;
// - a file destination keeps whole records only (where a refused cut back
//   is reported, it may keep part of one); a pipe keeps what reached it,
//   whole records but where a write stopped part-way (a second interrupt
//   gave up, or an error) or a record longer than the read block streamed;
// - a completed run's destination was synced before the summary;
// - once interrupted, the spinner waits for no console;
// - on a console the spinner draws at most 20 times a second.

#include "oracle.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sim {

namespace {

// Whether an interrupt landed before step (at any step where it is -1):
// one that lands once the destination is closed comes after the run's
// outcome was settled, while its last words go out.
bool interrupted_before(const World &w, long step)
{
    return w.first_interrupt >= 0 && (step < 0 || w.first_interrupt < step);
}

bool starts_with(const std::string &text, const std::string &head)
{
    return text.compare(0, head.size(), head) == 0;
}

// A destination's promised content: the output a completed run writes, and
// where each whole record ends in it.
struct Output {
    std::string bytes;
    std::vector<std::size_t> ends{0};
};

// What a file held past byte n.
std::string tail(const std::string &held, std::size_t n)
{
    return n < held.size() ? held.substr(n) : "";
}

// Whether dest is a prefix of the output (whole records or not) written
// over base.
bool prefix_over(const std::string &dest, const std::string &base, const std::string &all)
{
    for (std::size_t m = 0; m <= all.size() && m <= dest.size(); ++m)
        if (dest == all.substr(0, m) + tail(base, m))
            return true;
    return false;
}

// Whether dest is the output's first k whole records for some k up to
// most, written over base, what the file held as the run began writing:
// the run never cuts away bytes it did not write.
bool whole_over(const std::string &dest, const std::string &base, const Output &output,
                std::size_t most = std::string::npos)
{
    for (std::size_t k = 0; k < output.ends.size() && k <= most; ++k)
        if (dest == output.bytes.substr(0, output.ends[k]) + tail(base, output.ends[k]))
            return true;
    return false;
}

// Where the message that a file holds part of a record says its whole
// records end, or npos for any other message.
std::size_t part_named(const std::string &message)
{
    static const std::string head = "Error writing destination file; it holds part of a record after byte ";
    static const std::string end = ", where its whole records end.\r\n";
    if (!starts_with(message, head) || message.size() < head.size() + end.size() ||
        message.compare(message.size() - end.size(), end.size(), end) != 0)
        return std::string::npos;
    return std::stoul(message.substr(head.size(), message.size() - head.size() - end.size()));
}

// Whether a file that a failed run wrote keeps its promise: whole records
// over what it held (up to most of them), or where the message says it
// holds part of a record, whole records up to the byte it names. A message
// not judged (stderr nobody reads) may have said either.
bool kept_whole(const std::string &dest, const std::string &base, const Output &output, const std::string &message,
                bool judged, std::size_t most = std::string::npos)
{
    if (whole_over(dest, base, output, most))
        return true;
    const std::size_t named = part_named(message);
    for (const std::size_t end : output.ends)
        if ((!judged || named == end) && starts_with(dest, output.bytes.substr(0, end)))
            return true;
    return false;
}

// Whether a message that the file holds part of a record after byte N is
// true of what it holds: where the tool could read the file's size, and
// the file held nothing before the run, there is more than whole records
// after N.
bool part_is_true(const World &w, const std::string &dest, const std::string &base, const Output &output,
                  const std::string &message)
{
    const std::size_t named = part_named(message);
    return named == std::string::npos || w.size_unknown || !base.empty() ||
           dest != output.bytes.substr(0, std::min(named, output.bytes.size()));
}

// The whole records of the output whose bytes the tool read, of source
// bytes taken, where each ends at the byte read_end(k) of the source.
template <typename ReadEnd>
std::size_t records_read(const Output &output, std::size_t taken, ReadEnd read_end)
{
    std::size_t k = 0;
    while (k + 1 < output.ends.size() && read_end(k) <= taken)
        ++k;
    return k;
}

// The run's refusal of its destination, where the system said it is the
// source, or holds it, or could not say: "" where the run kept to it.
std::string refused_destination(const World &w, const Outcome &outcome, const std::string &message, bool judged,
                                const std::string &name)
{
    if (outcome.end == Outcome::End::died)
        return w.first_interrupt >= 0 ? "" : "died with no interrupt";
    // A stderr nobody reads may keep the message waiting.
    if (outcome.end == Outcome::End::waits)
        return w.err.kind == Kind::stalled || w.err.kind == Kind::fills ? "" : "waits with no stream that stalls";
    if (outcome.status != 1)
        return "the destination is the source, or could not be told apart from it, yet the run went on";
    const std::string want =
        "Destination File <" + name +
        (w.dest_is_source ? "> is the source file.\r\n" : "> cannot be told apart from the source file.\r\n");
    if (judged && message != want)
        return "the destination was refused without \"" + want + "\"";
    return w.destination->bytes == w.destination->held ? "" : "a refused destination was changed";
}

// Whether stderr's message is want: all of it, or where a second interrupt
// gave up on a console that did not take it, the part that went out.
bool says(const World &w, const std::string &message, const std::string &want)
{
    const bool waits = w.err.kind == Kind::console || w.err.kind == Kind::pipe;
    return message == want || (w.interrupts > 1 && waits && starts_with(want, message));
}

// recslice's stderr: the settings, glyph and backspace pairs around the
// cycle (drawn on a clock on a console, every one elsewhere), then the one
// message; message gets that message.
std::string read_stderr(const World &w, const std::string &settings, std::string &message, std::size_t &pairs,
                        char &last_glyph)
{
    const std::string &err = w.err.bytes;
    pairs = 0;
    last_glyph = '\0';
    if (!starts_with(err, settings)) {
        // A second interrupt gave up on a console that did not take them.
        if (says(w, err, settings))
            return "";
        return "stderr does not start with the two settings lines";
    }
    static const char glyphs[] = "-\\|/";
    std::size_t at = settings.size();
    for (; at + 1 < err.size() && err[at + 1] == '\b'; at += 2, ++pairs) {
        if (w.err.kind != Kind::console && err[at] != glyphs[pairs % 4])
            return "a glyph out of the cycle's order";
        last_glyph = err[at];
    }
    // Once an interrupt has come the mark waits for no console: the last
    // draw may have gone out without its backspace.
    if (w.interrupts > 0 && w.err.kind == Kind::console && at < err.size() && std::strchr(glyphs, err[at]) &&
        err[at] != '\0')
        ++at;
    if (w.err.kind == Kind::console && pairs > w.clock / 50 + 2)
        return "more than 20 draws a second on a console";
    message = err.substr(at);
    return "";
}

} // namespace

std::string judge_recslice(int NumBytes, int HeaderSize, const World &w, const Outcome &outcome)
{
    const std::size_t n = static_cast<std::size_t>(NumBytes);
    const std::size_t h = HeaderSize > 0 ? static_cast<std::size_t>(HeaderSize) : 0;
    const std::string &src = w.source_file->bytes;
    const std::size_t records = src.size() >= h ? (src.size() - h) / n : 0;
    const bool whole_source = src.size() >= h && (src.size() - h) % n == 0;
    Output frames;
    for (std::size_t i = 0; i < records; ++i) {
        frames.bytes += std::to_string(n) + "," + src.substr(h + i * n, n) + "\r\n";
        frames.ends.push_back(frames.bytes.size());
    }
    const std::string all = frames.bytes + "\x1a";
    const File &d = *w.destination;
    const std::string &dest = d.bytes;
    // What the file held as the run began writing: nothing where it was
    // emptied, else all it held before.
    const std::string base = w.emptied_at >= 0 ? "" : d.held;
    const std::string settings = "Skipping " + std::to_string(HeaderSize) + " Bytes of Header.\r\nExtracting " +
                                 std::to_string(NumBytes) + " Bytes Per Record.\r\n";
    // A stderr that a second interrupt gave up on holds what went out.
    const bool gave_up_on_err = w.interrupts > 1 && (w.err.kind == Kind::console || w.err.kind == Kind::pipe);
    // A stderr that nobody reads is judged by how the run ended only.
    const bool judged_err = (w.err.kind == Kind::regular || w.err.kind == Kind::console) && !gave_up_on_err;
    std::string message;
    std::size_t pairs = 0;
    char last_glyph = '\0';
    if (judged_err) {
        const std::string why = read_stderr(w, settings, message, pairs, last_glyph);
        if (!why.empty())
            return why;
    }
    if (w.dest_is_source || w.dest_unknown)
        return refused_destination(w, outcome, message, judged_err, "out.unf");
    const bool failed_first = w.first_failure >= 0 && (w.first_interrupt < 0 || w.first_failure < w.first_interrupt);
    const bool regular = d.kind == Kind::regular;
    // A file whose size could not be read, and that was not emptied, may
    // have held bytes past where the run wrote: it is not cut.
    const bool cuttable = regular && !w.cut_refused && !(w.emptied_at < 0 && w.size_unknown) && base.empty();

    if (outcome.end == Outcome::End::waits) {
        if (w.err.kind != Kind::stalled && w.err.kind != Kind::fills && d.kind != Kind::stalled)
            return "waits with no stream that stalls";
        // Once interrupted, the spinner waits for no console.
        if (w.first_interrupt >= 0 && w.waits_on_mark)
            return "interrupted, yet the spinner waits on a stderr nobody reads";
        return "";
    }
    if (outcome.end == Outcome::End::died) {
        if (w.first_interrupt < 0)
            return "died with no interrupt";
        if (failed_first)
            return "a write failed before the interrupt came, yet the run ended as the interrupt";
        if (judged_err && !says(w, message, "Conversion interrupted.\r\n"))
            return "died without the one message \"Conversion interrupted.\"";
        if (w.out.bytes.find("Completed.") != std::string::npos)
            return "a summary, yet interrupted";
        // A file is cut back to its whole records, the end mark with them,
        // unless the interrupt came only once the mark was on the disk.
        const bool mark_kept = w.synced_at >= 0 && w.first_interrupt > w.synced_at;
        // Every whole record read is written, however the interrupt came.
        const std::size_t read =
            src.size() >= h && w.source_file->taken >= h
                ? records_read(frames, w.source_file->taken, [&](std::size_t k) { return h + (k + 1) * n; })
                : 0;
        if (cuttable && w.first_failure < 0 && !(dest == frames.bytes.substr(0, frames.ends[read]) || dest == all))
            return "interrupted, and the destination is not every whole record read";
        if (cuttable ? !(whole_over(dest, base, frames) || (dest == all && mark_kept))
                     : !(whole_over(dest, base, frames) || dest == all ||
                         ((w.interrupts > 1 || w.first_failure >= 0 || regular) && prefix_over(dest, base, all))))
            return "interrupted, and the destination holds more than whole records";
        return "";
    }
    if (outcome.status == 0) {
        if (!whole_source || w.read_failed)
            return "completed, yet the source was not read whole";
        if (w.first_failure >= 0)
            return "completed over a failed write";
        if (w.first_interrupt >= 0 && (w.dest_done < 0 || w.first_interrupt < w.dest_done))
            return "completed, yet an interrupt came before the destination was done";
        if (dest != all)
            return "completed, yet the destination is not every frame and the end mark";
        if (w.synced_at < 0)
            return "completed, yet the destination was not synced before the summary";
        if (w.last(Event::What::sync) < w.last(Event::What::dest_write))
            return "completed, yet its last write came after the destination was synced";
        if (w.out.kind == Kind::regular &&
            w.out.bytes != "Completed.  Copied " + std::to_string(records) + " Lines.\r\n")
            return "completed without the summary";
        // On a console the glyph of the last record shows, whatever the
        // clock, before the summary.
        static const char cycle[] = "-\\|/";
        if (w.err.kind == Kind::console && judged_err && w.first_interrupt < 0 && records > 0 &&
            last_glyph != cycle[(records - 1) % 4])
            return "completed, yet the console does not show the last record's glyph";
        if (judged_err && !message.empty())
            return "completed with a message";
        if (w.err.kind == Kind::regular && pairs != records)
            return "completed, yet not one pair per record";
        return "";
    }
    if (outcome.status != 1)
        return "an exit status neither 0 nor 1";
    if (interrupted_before(w, w.closed_at) && !failed_first)
        return "an interrupt came, yet the run ended with exit 1";
    if (!w.out.bytes.empty())
        return "failed, yet something on stdout";
    if (failed_first) {
        if (w.reads_after_failure != 0)
            return "a write failed, yet the source was read again";
        if (w.empty_refused) {
            if (judged_err && !says(w, message, "Unable to open Destination File <out.unf>.\r\n"))
                return "the destination could not be emptied, and the message is not \"Unable to open Destination "
                       "File\"";
            return dest == d.held ? "" : "the destination could not be emptied, yet it changed";
        }
        // A close that fails comes after everything was written and synced.
        if (w.close_failed && dest == all && (!judged_err || says(w, message, "Error writing destination file.\r\n")))
            return "";
        if (judged_err && !says(w, message, "Error writing destination file.\r\n") &&
            part_named(message) == std::string::npos)
            return "a write failed, and the message is not \"Error writing destination file.\"";
        if (regular ? !kept_whole(dest, base, frames, message, judged_err) : !prefix_over(dest, base, all))
            return "a write failed, and the destination holds more than whole records, or not what the message says";
        if (!part_is_true(w, dest, base, frames, message))
            return "the message says part of a record is left, and the file holds whole records only";
        return "";
    }
    if (src.size() < h || (w.read_failed && w.source_file->taken < h)) {
        if (judged_err && !says(w, message, "Error reading data file header.\r\n"))
            return "the header ended short, and the message is not \"Error reading data file header.\"";
        return dest == d.held ? "" : "the header ended short, yet the destination changed";
    }
    if (!whole_source || w.read_failed) {
        if (judged_err && !says(w, message, "Error reading data file.\r\n"))
            return "the source ended inside a record, and the message is not \"Error reading data file.\"";
        const std::size_t read_whole = (w.source_file->taken - h) / n;
        const std::size_t k = read_whole < records ? read_whole : records;
        return dest == frames.bytes.substr(0, frames.ends[k]) + tail(base, frames.ends[k])
                   ? ""
                   : "the source ended inside a record, and the destination is not its whole records";
    }
    if (w.out.kind == Kind::full || w.out.kind == Kind::pipe) {
        if (w.summary_interrupted)
            return "an interrupt came while the summary waited, yet the run ended with exit 1";
        if (judged_err && !says(w, message, "Error writing summary.\r\n"))
            return "the summary failed, and the message is not \"Error writing summary.\"";
        return dest == all ? "" : "the summary failed, yet the destination is not whole";
    }
    return "exit 1 with nothing that failed";
}

namespace {

// The UNF format, one rule after another (README, unfcheck(1)).
struct Parsed {
    bool whole = false;
    std::size_t offset = 0;           // where it breaks
    std::string what;                 // what was expected there
    bool at_end = false;              // it breaks where the bytes run out
    std::size_t source_whole_end = 0; // where its whole records end
    std::vector<std::string> records;
    std::string in_flight;         // the bytes there are of the record it breaks in
    std::size_t flight_length = 0; // ... and its length
};

Parsed parse(const std::string &f)
{
    Parsed p;
    const auto broken = [&](std::size_t at, std::string what) {
        p.offset = at;
        p.what = std::move(what);
        p.at_end = at == f.size();
        return p;
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    for (;;) {
        if (i == f.size())
            return broken(i, "a length digit or the end mark");
        if (f[i] == '\x1a') {
            if (i + 1 != f.size())
                return broken(i + 1, "the end of the file after the end mark");
            p.whole = true;
            return p;
        }
        if (!digit(f[i]))
            return broken(i, "a length digit or the end mark");
        std::size_t j = i, length = 0;
        for (; j < f.size() && digit(f[j]) && !(j > i && f[i] == '0'); ++j)
            length = length * 10 + static_cast<std::size_t>(f[j] - '0');
        if (j == f.size() || f[j] != ',')
            return broken(j, f[i] == '0' ? "the comma (a length has no leading zero)" : "a length digit or the comma");
        ++j;
        p.in_flight = f.substr(j, length);
        p.flight_length = length;
        if (f.size() - j < length)
            return broken(f.size(), std::to_string(length - (f.size() - j)) + " more bytes of the record");
        const std::string record = p.in_flight;
        j += length;
        if (j == f.size() || f[j] != '\r')
            return broken(j, "CR LF");
        if (++j == f.size() || f[j] != '\n')
            return broken(j, "the LF of CR LF");
        p.records.push_back(record);
        p.in_flight.clear();
        p.flight_length = 0;
        i = p.source_whole_end = j + 1;
    }
}

} // namespace

std::string judge_unfcheck(const char *UNFfile, const char *Destfile, std::size_t bound, const World &w,
                           const Outcome &outcome)
{
    const File &src = *w.source_file;
    const Parsed p = parse(src.bytes);
    // A break at a byte the tool has read is found whatever came after it.
    const bool break_seen = !p.whole && (p.at_end ? !w.read_failed : p.offset < src.taken);
    Output records;
    for (const std::string &r : p.records) {
        records.bytes += r;
        records.ends.push_back(records.bytes.size());
    }
    const File &d = *w.destination;
    const std::string &dest = d.bytes;
    // Records written to "-" go to stdout, and the summary to stderr.
    const bool dash = w.destination == &w.out;
    const File &summary_file = *w.summary;
    const std::string base = w.emptied_at >= 0 ? "" : d.held;
    const std::string all = records.bytes + tail(base, records.bytes.size());
    // Every record byte the file holds, the record it breaks in included:
    // what a destination that cannot be cut may hold the start of.
    const std::string streamed = records.bytes + p.in_flight;
    const std::string message = w.err.kind == Kind::regular ? w.err.bytes : "";
    const bool judged_err = w.err.kind == Kind::regular;
    if (w.dest_is_source || w.dest_unknown)
        return refused_destination(w, outcome, message, judged_err, Destfile);
    const bool failed_first = w.first_failure >= 0 && (w.first_interrupt < 0 || w.first_failure < w.first_interrupt);
    const bool regular = d.kind == Kind::regular;
    const bool cuttable = regular && !w.cut_refused && !(w.emptied_at < 0 && w.size_unknown) && base.empty();
    // A pipe may keep the start of a record longer than the read block
    // where it breaks or the run is interrupted.
    const auto streamed_start = [&](std::size_t k) {
        const std::size_t length = k < p.records.size() ? p.records[k].size() : p.flight_length;
        if (length <= bound || k > p.records.size())
            return false;
        // What was written ends inside record k; the file may hold more
        // past it that the run never wrote.
        for (std::size_t m = records.ends[k] + 1; m <= records.ends[k] + length && m <= streamed.size(); ++m)
            if (dest == streamed.substr(0, m) + tail(base, m))
                return true;
        return false;
    };
    const auto whole_or_streamed = [&](std::size_t most) {
        if (whole_over(dest, base, records, most))
            return true;
        for (std::size_t k = 0; k <= most && k <= p.records.size(); ++k)
            if (streamed_start(k))
                return true;
        return false;
    };

    if (outcome.end == Outcome::End::waits)
        return d.kind == Kind::stalled || w.err.kind == Kind::stalled || w.out.kind == Kind::stalled
                   ? ""
                   : "waits with no stream that stalls";
    // Where each record's frame ends in the file.
    std::vector<std::size_t> frame_ends;
    for (std::size_t end = 0, k = 0; k < p.records.size(); ++k) {
        end += std::to_string(p.records[k].size()).size() + 1 + p.records[k].size() + 2;
        frame_ends.push_back(end);
    }
    const std::size_t read = records_read(records, src.taken, [&](std::size_t k) { return frame_ends[k]; });
    if (outcome.end == Outcome::End::died) {
        if (w.first_interrupt < 0)
            return "died with no interrupt";
        // Every whole record read is written, however the interrupt came.
        if (cuttable && w.first_failure < 0 && dest != records.bytes.substr(0, records.ends[read]))
            return "interrupted, and the destination is not every whole record read";
        if (failed_first)
            return "a write failed before the interrupt came, yet the run ended as the interrupt";
        if (judged_err && message != "Check interrupted.\r\n")
            return "died without the one message \"Check interrupted.\"";
        if (cuttable ? !whole_over(dest, base, records)
                     : !(whole_or_streamed(std::string::npos) ||
                         ((w.interrupts > 1 || w.first_failure >= 0 || regular) && prefix_over(dest, base, streamed))))
            return "interrupted, and the destination holds more than whole records";
        return "";
    }
    if (outcome.status == 0) {
        if (!p.whole || w.read_failed)
            return "completed, yet the file is not whole or was not read whole";
        if (w.first_failure >= 0)
            return "completed over a failed write";
        if (w.first_interrupt >= 0 && (w.dest_done < 0 || w.first_interrupt < w.dest_done))
            return "completed, yet an interrupt came before the destination was done";
        if (dest != all)
            return "completed, yet the destination is not every record";
        if (w.synced_at < 0)
            return "completed, yet the destination was not synced before the summary";
        if (w.last(Event::What::sync) < w.last(Event::What::dest_write))
            return "completed, yet its last write came after the destination was synced";
        std::string summary = "Completed.  Checked " + std::to_string(p.records.size()) + " Lines";
        if (!p.records.empty()) {
            std::size_t shortest = p.records[0].size(), longest = shortest;
            for (const std::string &r : p.records) {
                shortest = r.size() < shortest ? r.size() : shortest;
                longest = r.size() > longest ? r.size() : longest;
            }
            summary += " of " + (shortest == longest ? "" : std::to_string(shortest) + " to ") +
                       std::to_string(longest) + " Bytes";
        }
        if (summary_file.kind == Kind::regular && summary_file.bytes != summary + ".\r\n")
            return "completed without the summary";
        return judged_err && !dash && !message.empty() ? "completed with a message" : "";
    }
    if (outcome.status != 1)
        return "an exit status neither 0 nor 1";
    if (interrupted_before(w, w.closed_at) && !failed_first)
        return "an interrupt came, yet the run ended with exit 1";
    if (!dash && !w.out.bytes.empty())
        return "failed, yet something on stdout";
    if (failed_first) {
        if (w.reads_after_failure != 0)
            return "a write failed, yet the file was read again";
        if (w.empty_refused) {
            if (judged_err && message != std::string("Unable to open Destination File <") + Destfile + ">.\r\n")
                return "the destination could not be emptied, and the message is not \"Unable to open Destination "
                       "File\"";
            return dest == d.held ? "" : "the destination could not be emptied, yet it changed";
        }
        if (w.close_failed && dest == all && (!judged_err || message == "Error writing destination file.\r\n"))
            return "";
        if (judged_err && message != "Error writing destination file.\r\n" && part_named(message) == std::string::npos)
            return "a write failed, and the message is not \"Error writing destination file.\"";
        if (regular ? !kept_whole(dest, base, records, message, judged_err) : !prefix_over(dest, base, streamed))
            return "a write failed, and the destination holds more than whole records, or not what the message says";
        if (!part_is_true(w, dest, base, records, message))
            return "the message says part of a record is left, and the file holds whole records only";
        return "";
    }
    if (break_seen) {
        const std::string want = std::string("Error in UNF file <") + UNFfile + "> at byte " +
                                 std::to_string(p.offset) + ": expected " + p.what + "; whole records end at byte " +
                                 std::to_string(p.source_whole_end) + ".\r\n";
        // Where part of a record that streamed through is left over bytes
        // the file held, the message says so instead.
        const bool part = part_named(message) != std::string::npos;
        if (judged_err && message != want && !(part && !w.cut_refused))
            return "the file breaks, and the message is not \"" + want + "\"";
        const bool kept = cuttable ? (dest == all || (part && kept_whole(dest, base, records, message, judged_err)))
                                   : (dest == all || streamed_start(p.records.size()));
        if (!part_is_true(w, dest, base, records, message))
            return "the message says part of a record is left, and the file holds whole records only";
        return kept ? "" : "the file breaks, and the destination is not the records before the break";
    }
    if (w.read_failed) {
        const std::string want = std::string("Error reading UNF file <") + UNFfile + ">.\r\n";
        const bool part = part_named(message) != std::string::npos;
        if (judged_err && message != want && !(part && !w.cut_refused))
            return "a read failed, and the message is not \"" + want + "\"";
        // The records whose frames the tool read whole.
        const std::size_t read_whole = read;
        const std::string whole = records.bytes.substr(0, records.ends[read_whole]);
        const bool kept = dest == whole + tail(base, whole.size()) || (!cuttable && streamed_start(read_whole)) ||
                          (part && kept_whole(dest, base, records, message, judged_err));
        return kept ? "" : "a read failed, and the destination is not the whole records read";
    }
    if (summary_file.kind == Kind::full || summary_file.kind == Kind::pipe) {
        if (w.summary_interrupted)
            return "an interrupt came while the summary waited, yet the run ended with exit 1";
        return judged_err && message != "Error writing summary.\r\n" ? "the summary failed without its message" : "";
    }
    return "exit 1 with nothing that failed";
}

} // namespace sim
