// Both tools, drivers included, run in-process against the simulated
// system (world.h) in every order its answers can come in, and judged by
// what the documents promise (oracle.cpp). Each scenario (the arguments,
// the source, what kind of file each stream is) is run under every
// schedule that leaves the smooth answer at most DEVIATIONS times: a
// short read, a source that would wait, a short write, a failed read,
// write, sync, close or cut back, an interrupt before any call or during a
// wait. The build is scaled down (RECSLICE_SCALED_DOWN), so that a few
// dozen bytes fill every buffer.
//
// usage: recslice_sim                        every scenario, exhaustively
//        recslice_sim --bound DEVIATIONS     the same, leaving the smooth
//                                            answer at most so often
//        recslice_sim --replay N SCHEDULE    one run, told step by step
//        recslice_sim --random SEED RUNS     random scenarios over larger
//                                            sources and random schedules
//                                            (SEED "time": the clock's)
//        recslice_sim --random-run SEED RUN  one of those, told step by step
// A broken promise prints the scenario's number and the schedule, and the
// command that replays it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "convert/record_copy.h"
#include "convert/sizes.h"
#include "convert/spinner.h"
#include "oracle.h"
#include "world.h"

int recslice_main(int argc, char **argv);
int unfcheck_main(int argc, char **argv);

namespace {

using sim::Kind;

struct Scenario {
    bool unfcheck;
    int NumBytes, HeaderSize; // recslice's
    std::string source;
    Kind source_kind, dest_kind, out_kind, err_kind;
    int deviations;
    int interrupts = 2;      // that may land in a run
    std::string held = "";   // what the destination holds before the run
    bool dash = false;       // unfcheck writes the records to "-", stdout, which is the destination
    bool one_socket = false; // unfcheck reads "-", stdin, one socket with stdout
};

const char *kind_name(Kind kind)
{
    static const char *const names[] = {"file", "pipe",   "console", "stalled pipe", "pipe that fills",
                                        "full", "closed", "missing"};
    return names[static_cast<int>(kind)];
}

std::string describe(const Scenario &s)
{
    std::ostringstream out;
    if (s.unfcheck)
        out << "unfcheck " << (s.one_socket ? "-" : "in.unf") << " " << (s.dash ? "-" : "out.bin");
    else
        out << "recslice in.bin out.unf " << s.NumBytes << " " << s.HeaderSize;
    out << ", " << s.source.size() << "-byte source (" << kind_name(s.source_kind) << "), destination "
        << kind_name(s.dest_kind) << ", stdout " << kind_name(s.out_kind) << ", stderr " << kind_name(s.err_kind)
        << ", up to " << s.interrupts << " interrupts";
    if (!s.held.empty())
        out << ", the destination holding " << s.held.size() << " bytes";
    if (s.one_socket)
        out << ", stdin and stdout one socket";
    return out.str();
}

// What reached each file, shown with its control bytes escaped.
std::string shown(const std::string &bytes)
{
    std::string out;
    for (const char c : bytes) {
        char escaped[8];
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out += c;
        else
            out += (std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c)), escaped);
    }
    return out;
}

// The files of the last run, for a replay to show.
std::string last_files;

// Runs the scenario's tool once under schedule, and judges it: "" where it
// kept every promise.
std::string run(const Scenario &s, sim::Schedule &schedule)
{
    sim::World w;
    w.schedule = &schedule;
    w.source.kind = s.source_kind;
    w.source.bytes = s.source;
    w.dest.kind = s.dest_kind;
    w.out.kind = s.out_kind;
    w.err.kind = s.err_kind;
    w.in.kind = Kind::closed;
    if (s.dash) {
        w.destination = &w.out;
        w.summary = &w.err;
        w.out.kind = s.dest_kind;
    }
    w.destination->bytes = w.destination->held = s.held;
    if (s.one_socket) {
        w.source_file = &w.in;
        w.in.kind = s.source_kind;
        w.in.bytes = s.source;
        w.in.socket = w.out.socket = w.one_socket = true;
    }
    w.max_interrupts = s.interrupts;
    sim::world = &w;

    std::FILE *const saved[] = {stdin, stdout, stderr};
    stdin = sim::stream_for(w.in);
    stdout = sim::stream_for(w.out);
    stderr = sim::stream_for(w.err);
    std::vector<std::string> args;
    if (s.unfcheck)
        args = {"unfcheck", s.one_socket ? "-" : "in.unf", s.dash ? "-" : "out.bin"};
    else
        args = {"recslice", "in.bin", "out.unf", std::to_string(s.NumBytes), std::to_string(s.HeaderSize)};
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    sim::Outcome outcome = {sim::Outcome::End::exited, 0};
    try {
        outcome.status = (s.unfcheck ? unfcheck_main : recslice_main)(static_cast<int>(args.size()), argv.data());
    } catch (const sim::Died &died) {
        outcome = {sim::Outcome::End::died, died.signal};
    } catch (const sim::Waits &) {
        outcome = {sim::Outcome::End::waits, 0};
    }
    stdin = saved[0];
    stdout = saved[1];
    stderr = saved[2];
    sim::close_streams();
    last_files = "  ended: " +
                 std::string(outcome.end == sim::Outcome::End::died    ? "died of signal "
                             : outcome.end == sim::Outcome::End::waits ? "waits for ever "
                                                                       : "exit ") +
                 std::to_string(outcome.status) + "\n  destination: " + shown(w.destination->bytes) +
                 "\n  stdout: " + shown(w.out.bytes) + "\n  stderr: " + shown(w.err.bytes) + "\n";
    return s.unfcheck ? sim::judge_unfcheck(args[1].c_str(), args[2].c_str(), recslice::WholeRecordBound, w, outcome)
                      : sim::judge_recslice(s.NumBytes, s.HeaderSize, w, outcome);
}

std::string bytes(std::size_t size, char first = 'a')
{
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        out += static_cast<char>(first + static_cast<char>(i % 26));
    return out;
}

// The scenarios the exhaustive run walks.
std::vector<Scenario> scenarios()
{
    std::vector<Scenario> all;
    const Kind sources[] = {Kind::regular, Kind::pipe};
    const Kind dests[] = {Kind::regular, Kind::pipe};
    // recslice: records of 1 to 5 bytes (packed frames, and frames written
    // from the block), a header or none; whole records, one byte over, a
    // source shorter than its header or none at all; stderr a file, a
    // console or a pipe nobody reads.
    for (const int n : {1, 2, 3, 4, 5})
        for (const int h : {0, 2})
            for (const std::size_t size :
                 {std::size_t(h + 3 * n), std::size_t(h + 3 * n + 1), std::size_t(h ? h - 1 : 0)})
                for (const Kind source : sources)
                    for (const Kind dest : dests)
                        for (const Kind err : {Kind::regular, Kind::console, Kind::stalled})
                            all.push_back({false, n, h, bytes(size), source, dest, Kind::regular, err, 4});
    // More records than a block holds; stdout full, which takes no
    // summary, or closed; stderr closed; a destination nobody reads.
    for (const Kind source : sources)
        for (const Kind dest : dests) {
            all.push_back({false, 2, 1, bytes(1 + 8 * 2), source, dest, Kind::regular, Kind::regular, 3});
            all.push_back({false, 4, 0, bytes(6 * 4), source, dest, Kind::regular, Kind::regular, 3});
        }
    all.push_back({false, 2, 1, bytes(7), Kind::regular, Kind::regular, Kind::full, Kind::regular, 4});
    all.push_back({false, 2, 1, bytes(7), Kind::regular, Kind::regular, Kind::pipe, Kind::regular, 4});
    all.push_back({false, 2, 1, bytes(7), Kind::pipe, Kind::regular, Kind::closed, Kind::closed, 4});
    all.push_back({false, 3, 0, bytes(9), Kind::pipe, Kind::stalled, Kind::regular, Kind::regular, 4});
    // stderr a pipe that fills and that nobody reads, and one interrupt or
    // two to come.
    for (const Kind source : sources)
        for (const int interrupts : {1, 2})
            all.push_back({false, 1, 0, bytes(12), source, Kind::regular, Kind::regular, Kind::fills, 4, interrupts});
    // unfcheck: short records, packed and not, repeated past what one
    // write takes, of lengths that change more often than the runs of
    // whole records held allow, one of exactly the read block's bound and
    // one longer, no records; broken at every kind of break, one of them
    // inside a record longer than the bound.
    const std::string longest = bytes(recslice::WholeRecordBound, 'A');
    const std::string longer = bytes(recslice::WholeRecordBound + 5, 'A');
    const std::string unf[] = {
        "3,abc\r\n3,def\r\n3,ghi\r\n3,jkl\r\n\x1a",
        "1,x\r\n0,\r\n5,abcde\r\n2,yz\r\n2,ab\r\n\x1a",
        "1,a\r\n2,bc\r\n1,d\r\n2,ef\r\n\x1a",
        std::to_string(longest.size()) + "," + longest + "\r\n1,z\r\n\x1a",
        std::to_string(longer.size()) + "," + longer + "\r\n1,z\r\n\x1a",
        std::to_string(longest.size() + 2) + "," + longer.substr(0, longest.size() + 2) + "\r\n4,defg\r\n1,c\r\n\x1a",
        "\x1a",
        "3,abc\r\n4,de",
        std::to_string(longest.size()) + "," + longest.substr(0, 10),
        std::to_string(longer.size()) + "," + longer.substr(0, 18),
        "3,abc\r\n3,defX\n\x1a",
        "2,ab\r\n2,cd\r\n\x1a\x1a",
        "2,ab\r\n02,cd\r\n\x1a",
        "",
    };
    for (const std::string &file : unf)
        for (const Kind source : sources)
            for (const Kind dest : dests)
                all.push_back({true, 0, 0, file, source, dest, Kind::regular, Kind::regular, 4});
    all.push_back({true, 0, 0, unf[0], Kind::pipe, Kind::stalled, Kind::regular, Kind::regular, 4});
    all.push_back({true, 0, 0, unf[0], Kind::regular, Kind::regular, Kind::full, Kind::regular, 4});
    all.push_back({true, 0, 0, unf[0], Kind::regular, Kind::regular, Kind::pipe, Kind::regular, 4});
    // A destination that held bytes before the run: a file the run opens is
    // emptied only as its first write goes, so a run that fails before
    // then leaves it as it was; stdout ("-") is never emptied, and a run
    // never cuts away what it did not write, however its file began.
    const std::string held = "OLD BYTES, LONGER THAN THE OUTPUT";
    for (const std::size_t size : {std::size_t(7), std::size_t(8), std::size_t(1)})
        all.push_back(
            {false, 2, 1, bytes(size), Kind::regular, Kind::regular, Kind::regular, Kind::regular, 4, 2, held});
    all.push_back({false, 2, 4, bytes(2), Kind::pipe, Kind::regular, Kind::regular, Kind::regular, 4, 2, held});
    for (const std::string &file : {unf[0], unf[7], unf[5]})
        for (const std::string &before : {held, std::string("OLD")})
            all.push_back(
                {true, 0, 0, file, Kind::regular, Kind::regular, Kind::regular, Kind::regular, 4, 2, before, true});
    all.push_back({true, 0, 0, unf[1], Kind::regular, Kind::regular, Kind::regular, Kind::regular, 4, 2, held});
    // One socket as stdin and stdout: two streams, not one object.
    all.push_back({true, 0, 0, unf[0], Kind::pipe, Kind::pipe, Kind::regular, Kind::regular, 4, 2, "", true, true});
    return all;
}

void report(std::size_t number, const Scenario &s, const sim::Schedule &schedule, const std::string &why)
{
    std::printf("BROKEN scenario %zu: %s\n  schedule %s: %s\n  replay: recslice_sim --replay %zu %s\n", number,
                describe(s).c_str(), schedule.text().c_str(), why.c_str(), number, schedule.text().c_str());
}

int exhaustive(int bound)
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Scenario> all = scenarios();
    long runs = 0, broken = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        sim::Schedule schedule;
        do {
            ++runs;
            const std::string why = run(all[i], schedule);
            if (!why.empty() && broken++ < 10)
                report(i, all[i], schedule, why);
        } while (schedule.next(all[i].deviations < bound ? all[i].deviations : bound));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu scenarios, %ld runs, %ld broken, %.1f s\n", all.size(), runs, broken, seconds);
    return broken == 0 ? 0 : 1;
}

int replay(std::size_t number, const std::string &text)
{
    const std::vector<Scenario> all = scenarios();
    if (number >= all.size())
        return 2;
    sim::Schedule schedule;
    std::istringstream in(text);
    for (std::string choice; std::getline(in, choice, '.');)
        schedule.prefix.push_back(std::atoi(choice.c_str()));
    const std::string why = run(all[number], schedule);
    std::printf("scenario %zu: %s\n%s%s%s\n", number, describe(all[number]).c_str(), schedule.story().c_str(),
                last_files.c_str(), why.empty() ? "every promise kept" : ("BROKEN: " + why).c_str());
    return why.empty() ? 0 : 1;
}

// A random scenario and schedule over larger sources, the same for the
// same seed and run number: a first run finds the decisions, and the
// schedule then leaves the smooth answer at a few of them, at random.
Scenario random_scenario(std::mt19937 &random, const std::vector<Scenario> &base)
{
    Scenario s = base[random() % base.size()];
    s.deviations = 1 << 20;
    if (!s.unfcheck) {
        s.NumBytes = 1 + static_cast<int>(random() % recslice::LongestRecsliceRecord);
        s.HeaderSize = static_cast<int>(random() % 4);
        s.source = bytes(random() % 160);
        return s;
    }
    // Records of 0 to 24 bytes, whole, and now and then cut short or with
    // a byte that breaks the format.
    s.source.clear();
    for (std::size_t records = random() % 8; records-- > 0;) {
        // Drawn one at a time, so that every compiler makes the same run.
        const std::size_t length = random() % 25;
        const std::string record = bytes(length, static_cast<char>('a' + random() % 26));
        s.source += std::to_string(record.size()) + "," + record + "\r\n";
    }
    s.source += "\x1a";
    if (random() % 3 == 0)
        s.source.resize(random() % (s.source.size() + 1));
    if (random() % 4 == 0 && !s.source.empty()) {
        const std::size_t at = random() % s.source.size();
        s.source[at] = static_cast<char>("X,\r\n0\x1a"[random() % 6]);
    }
    return s;
}

std::string random_run(unsigned seed, long number, const std::vector<Scenario> &base, Scenario &s,
                       sim::Schedule &schedule)
{
    std::seed_seq seeds{seed, static_cast<unsigned>(number)};
    std::mt19937 random(seeds);
    s = random_scenario(random, base);
    sim::Schedule probe;
    (void)run(s, probe);
    for (std::size_t i = 0; i < probe.made.size(); ++i)
        schedule.prefix.push_back(
            random() % 6 == 0 ? static_cast<int>(random() % static_cast<unsigned>(probe.counts[i])) : 0);
    return run(s, schedule);
}

int random_runs(unsigned seed, long count)
{
    const std::vector<Scenario> base = scenarios();
    long broken = 0;
    for (long number = 0; number < count; ++number) {
        Scenario s;
        sim::Schedule schedule;
        const std::string why = random_run(seed, number, base, s, schedule);
        if (!why.empty() && broken++ < 10)
            std::printf("BROKEN seed %u run %ld: %s\n  schedule %s: %s\n  replay: recslice_sim --random-run %u %ld\n",
                        seed, number, describe(s).c_str(), schedule.text().c_str(), why.c_str(), seed, number);
    }
    std::printf("%ld random runs from seed %u, %ld broken\n", count, seed, broken);
    return broken == 0 ? 0 : 1;
}

int random_replay(unsigned seed, long number)
{
    Scenario s;
    sim::Schedule schedule;
    const std::string why = random_run(seed, number, scenarios(), s, schedule);
    std::printf("seed %u run %ld: %s\n  source: %s\n%s%s%s\n", seed, number, describe(s).c_str(),
                shown(s.source).c_str(), schedule.story().c_str(), last_files.c_str(),
                why.empty() ? "every promise kept" : ("BROKEN: " + why).c_str());
    return why.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--replay") == 0)
        return replay(std::strtoul(argv[2], nullptr, 10), argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--random") == 0) {
        // "time" takes the clock's seconds, printed, so that each run of
        // the fuzz preset looks somewhere new and can be replayed.
        const unsigned seed = std::strcmp(argv[2], "time") == 0
                                  ? static_cast<unsigned>(std::time(nullptr))
                                  : static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        return random_runs(seed, std::atol(argv[3]));
    }
    if (argc == 4 && std::strcmp(argv[1], "--random-run") == 0)
        return random_replay(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), std::atol(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--bound") == 0)
        return exhaustive(std::atoi(argv[2]));
    if (argc != 1) {
        std::fprintf(stderr,
                     "usage: recslice_sim [--bound DEVIATIONS | --replay N SCHEDULE | --random SEED|time RUNS | "
                     "--random-run SEED RUN]\n");
        return 2;
    }
    return exhaustive(1 << 20);
}
