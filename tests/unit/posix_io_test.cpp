// Both tools against what POSIX systems do to a read or a write: a size cap
// that cuts a write short at any byte, a pipe whose read ends at any byte,
// and signals that make a write to a pipe come back short.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "closed_runs.h"
#include "convert/output_queue.h"
#include "convert/record_copy.h"
#include "convert/record_ledger.h"
#include "convert/sizes.h"
#include "convert/spinner.h"
#include "convert/unf_reader.h"
#include "platform/system.h"
#include "size_cap.h"
#include "test_files.h"

using namespace recslice;
using namespace recslice_test;

namespace {

Ending convert_capped(const std::string &source, int NumBytes, const std::string &dest, rlim_t cap)
{
    const std::string src = temp_path("src");
    write_file(src, source);
    std::FILE *in = std::fopen(src.c_str(), "rb");
    std::FILE *out = std::fopen(dest.c_str(), "wb");
    std::FILE *steps = std::fopen("/dev/null", "wb");
    const SizeCap capped(cap);
    EXPECT_TRUE(capped.ok);
    const Ending ending = copy_closed(in, out, NumBytes, 0, steps).ending;
    std::fclose(steps);
    return ending;
}

Ending extract_capped(const std::string &unf, const std::string &dest, rlim_t cap)
{
    const std::string src = temp_path("in.unf");
    write_file(src, unf);
    std::FILE *in = std::fopen(src.c_str(), "rb");
    std::FILE *out = std::fopen(dest.c_str(), "wb");
    const SizeCap capped(cap);
    EXPECT_TRUE(capped.ok);
    return read_closed(in, out).ending;
}

// A cap anywhere: in the first write or a later one, inside a frame, on
// its last byte, on the end mark. The destination keeps exactly the whole
// records that fit, and the failure is the write's even where the source
// also ends inside a record.
TEST(CappedFile, RecslicesFileKeepsTheWholeFramesThatFit)
{
    const std::string data = distinct_bytes(100500);
    const std::string frames = framed(data.substr(0, 100000), 1000);
    for (const rlim_t cap : {rlim_t{1}, rlim_t{1006}, rlim_t{1007}, rlim_t{65536}, rlim_t{300000}}) {
        for (const std::size_t size : {std::size_t{100000}, data.size()}) {
            const std::string dest = temp_path("dest");
            const Ending ending = convert_capped(data.substr(0, size), 1000, dest, cap);
            const auto whole = static_cast<std::size_t>(cap / 1007 * 1007);
            const std::size_t fit = whole < frames.size() ? whole : frames.size();
            if (cap > frames.size()) {
                EXPECT_EQ(ending, size == data.size() ? Ending::broken : Ending::completed);
                continue;
            }
            EXPECT_EQ(ending, Ending::write_failed) << "cap " << cap << ", source " << size;
            EXPECT_TRUE(read_file(dest) == frames.substr(0, fit)) << "cap " << cap << ", source " << size;
        }
    }
    // Three frames fill the cap exactly: the end mark is what cannot be written.
    const std::string dest = temp_path("dest");
    EXPECT_EQ(convert_capped(data.substr(0, 3000), 1000, dest, 3021), Ending::write_failed);
    EXPECT_EQ(read_file(dest), frames.substr(0, 3021));
}

TEST(CappedFile, UnfchecksFileKeepsTheWholeRecordsThatFit)
{
    // Records of many lengths, one far longer than a block.
    std::string unf, records;
    std::vector<std::size_t> ends;
    const std::string bytes = distinct_bytes(400000);
    for (std::size_t i = 0; i < 400; ++i) {
        const std::size_t length = i == 300 ? 300000 : i * 7 % 1000;
        unf += std::to_string(length) + "," + bytes.substr(i, length) + "\r\n";
        records += bytes.substr(i, length);
        ends.push_back(records.size());
    }
    for (const rlim_t cap : {rlim_t{1}, rlim_t{65536}, rlim_t{65537}, rlim_t{ends[299] + 1000}}) {
        std::size_t fit = 0;
        for (const std::size_t end : ends)
            fit = end <= cap ? end : fit;
        for (const std::string &tail : {std::string("\x1a"), std::string("5,ab")}) {
            const std::string dest = temp_path("dest");
            EXPECT_EQ(extract_capped(unf + tail, dest, cap), Ending::write_failed) << "cap " << cap;
            EXPECT_TRUE(read_file(dest) == records.substr(0, fit))
                << "cap " << cap << ": " << read_file(dest).size() << " bytes against " << fit;
        }
    }
}

// Records of one length, many to a read block: they are taken a block's
// worth at a time, packed where short and as a piece each where longer,
// and the pieces of one block may outnumber what one gather write takes.
// Wherever the cap falls, every whole record that reached the file stays.
TEST(CappedFile, UnfchecksFileKeepsRepeatedRecordsThatFit)
{
    for (const std::size_t length :
         {std::size_t{100}, std::size_t{129}, std::size_t{200}, std::size_t{249}, std::size_t{1000}}) {
        const std::string bytes = distinct_bytes(5000 * length);
        const std::string unf = framed(bytes, length) + "\x1a";
        for (const rlim_t cap : {rlim_t{100352}, rlim_t{300000}, rlim_t{5000 * length - 1}}) {
            const std::string dest = temp_path("dest");
            EXPECT_EQ(extract_capped(unf, dest, cap), Ending::write_failed) << length << " bytes, cap " << cap;
            const auto fit = static_cast<std::size_t>(cap / length * length);
            EXPECT_TRUE(read_file(dest) == bytes.substr(0, fit))
                << length << " bytes, cap " << cap << ": " << read_file(dest).size() << " bytes against " << fit;
        }
    }
}

// --- a destination that fails at any byte

// The whole output of a run, and what a failure at each byte must leave:
// the longest run of whole records that fits.
struct Shape {
    std::string output;            // what a run that completes writes
    std::vector<std::size_t> ends; // where each whole record ends in it
};

std::size_t fits(const Shape &shape, std::size_t cap)
{
    std::size_t kept = 0;
    for (const std::size_t end : shape.ends)
        kept = end <= cap ? end : kept;
    return kept;
}

// recslice, 12 records of 7 bytes after a 3-byte header: a cap at every
// byte of its output, the end mark's included.
TEST(FailingDestination, RecsliceKeepsTheWholeFramesWhereverAWriteStops)
{
    const std::string data = distinct_bytes(3 + 12 * 7);
    Shape shape;
    for (std::size_t i = 0; i < 12; ++i) {
        shape.output += "7," + data.substr(3 + i * 7, 7) + "\r\n";
        shape.ends.push_back(shape.output.size());
    }
    shape.output += "\x1a";
    const std::string src = temp_path("src");
    write_file(src, data);
    for (std::size_t cap = 1; cap <= shape.output.size(); ++cap) {
        const std::string dest = temp_path("dest");
        std::FILE *steps = std::fopen("/dev/null", "wb");
        Ending ending;
        {
            const SizeCap capped(cap);
            ending = copy_closed(std::fopen(src.c_str(), "rb"), std::fopen(dest.c_str(), "wb"), 7, 3, steps).ending;
        }
        std::fclose(steps);
        if (cap == shape.output.size()) {
            EXPECT_EQ(ending, Ending::completed);
            EXPECT_EQ(read_file(dest), shape.output);
            continue;
        }
        EXPECT_EQ(ending, Ending::write_failed) << "cap " << cap;
        EXPECT_EQ(read_file(dest), shape.output.substr(0, fits(shape, cap))) << "cap " << cap;
    }
}

// unfcheck, records of many short lengths, some repeated, and one too long
// to lie whole in two read blocks: a cap at every byte of the short ones'
// output, and around and inside the long one, in each block it spans (a
// write of its later parts follows one that left nothing else held).
TEST(FailingDestination, UnfcheckKeepsTheWholeRecordsWhereverAWriteStops)
{
    const std::string bytes = distinct_bytes(700000);
    std::string unf;
    Shape shape;
    const std::size_t lengths[] = {0, 1, 5, 5, 5, 17, 0, 130, 130, 2, 600000, 3, 3};
    std::size_t at = 0;
    for (const std::size_t length : lengths) {
        const std::string record = bytes.substr(at, length);
        at += length;
        unf += std::to_string(length) + "," + record + "\r\n";
        shape.output += record;
        shape.ends.push_back(shape.output.size());
    }
    const std::size_t long_start = shape.ends[9];
    std::vector<std::size_t> caps;
    for (std::size_t cap = 1; cap <= long_start + 2; ++cap)
        caps.push_back(cap);
    for (const std::size_t inside :
         {std::size_t{4096}, std::size_t{65536}, std::size_t{262144}, std::size_t{400000}, std::size_t{599999}})
        caps.push_back(long_start + inside);
    for (std::size_t cap = shape.ends[10] - 1; cap < shape.output.size(); ++cap)
        caps.push_back(cap);
    for (const std::string &tail : {std::string("\x1a"), std::string("4,ab")}) {
        for (const std::size_t cap : caps) {
            const std::string dest = temp_path("dest");
            EXPECT_EQ(extract_capped(unf + tail, dest, cap), Ending::write_failed) << "cap " << cap;
            EXPECT_TRUE(read_file(dest) == shape.output.substr(0, fits(shape, cap)))
                << "cap " << cap << ": " << read_file(dest).size() << " bytes";
        }
    }
}

// The output queue on its own: once a write has failed, nothing more is
// written, though the file would take it now, so nothing can land past
// the hole the failed write left.
TEST(FailingDestination, NothingIsWrittenAfterAFailedWrite)
{
    const std::string dest = temp_path("dest");
    std::FILE *out = std::fopen(dest.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    RecordLedger ledger;
    ledger.start();
    OutputQueue queue;
    recslice::Destination to;
    to.stream = out;
    queue.start(&to, ledger, recslice::Patience::second_interrupt);
    const std::string first(100, 'a'), second(10, 'b');
    {
        const SizeCap capped(50);
        ASSERT_TRUE(capped.ok);
        ASSERT_TRUE(queue.hold(first.data(), first.size()));
        EXPECT_FALSE(queue.write_held());
    }
    EXPECT_TRUE(queue.hold(second.data(), second.size()));
    EXPECT_FALSE(queue.write_held());
    EXPECT_EQ(queue.fault(), recslice::Io::failed);
    std::fclose(out);
    EXPECT_EQ(read_file(dest), first.substr(0, 50));
}

// --- a pipe that ends a read anywhere

// A socket fed first bytes, then, once the reader has taken all of them,
// the rest: a read that waits ends exactly there.
// (The feeder looks at the reader's end through a descriptor of its own,
// which the reader's close leaves alone, and never meets a closed peer. A
// reader that stops before it has taken them all fails its test: after
// 10 s the feeder gives up on it, so that the test ends.)
struct SplitFeed {
    int ends[2];
    int watched;
    std::thread feeder;
    SplitFeed(const std::string &bytes, std::size_t first)
    {
        const struct timeval patience = {10, 0};
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 || (watched = dup(ends[0])) < 0 ||
            setsockopt(ends[1], SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience) != 0)
            std::abort();
        feeder = std::thread([this, bytes, first] {
            (void)!send(ends[1], bytes.data(), first, MSG_NOSIGNAL);
            int left = 1;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (ioctl(watched, FIONREAD, &left) == 0 && left > 0 && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (left == 0)
                (void)!send(ends[1], bytes.data() + first, bytes.size() - first, MSG_NOSIGNAL);
            close(ends[1]);
        });
    }
    std::FILE *source() { return fdopen(ends[0], "rb"); }
    ~SplitFeed()
    {
        feeder.join();
        close(watched);
    }
};

// Small UNF files, whole and broken in each way, read through a pipe whose
// first read ends at every byte: everything is as where they are read
// whole, where the parse stands at that byte included (after a record's
// bytes, before its CR, say).
TEST(SplitPipe, UnfcheckReadsTheSameWhereverAReadEnds)
{
    const std::string files[] = {"3,abc\r\n3,def\r\n0,\r\n12,abcdefghijkl\r\n\x1a",
                                 "3,abc\r\n3,def\r\n",
                                 "3,abc\r\n3,defX\n\x1a",
                                 "3,abc\r\n3,def\rX\x1a",
                                 "3,abc\r\n03,a\r\n\x1a",
                                 "3,abc\r\n3,de",
                                 "3,abc\r\n\x1a\x1a",
                                 "3,abc\r\n1x,a\r\n\x1a"};
    for (const std::string &unf : files) {
        const std::string whole_path = temp_path("whole.unf"), whole_dest = temp_path("whole.out");
        write_file(whole_path, unf);
        const ClosedCheck want =
            read_closed(std::fopen(whole_path.c_str(), "rb"), std::fopen(whole_dest.c_str(), "wb"));
        for (std::size_t split = 1; split < unf.size(); ++split) {
            const std::string dest = temp_path("split.out");
            // The reader's block holds what an earlier read left in it:
            // bytes other than the file's own, so that a byte looked at
            // past the bytes read shows.
            write_file(temp_path("poison.unf"), "90," + std::string(90, 'X') + "\r\n\x1a");
            (void)read_closed(std::fopen(temp_path("poison.unf").c_str(), "rb"), nullptr);
            SplitFeed feed(unf, split);
            const ClosedCheck got = read_closed(feed.source(), std::fopen(dest.c_str(), "wb"));
            const std::string where = "split at " + std::to_string(split) + " of " + std::to_string(unf.size());
            EXPECT_EQ(got.ending, want.ending) << where;
            EXPECT_EQ(got.offset, want.offset) << where;
            EXPECT_EQ(got.expected, want.expected) << where;
            EXPECT_EQ(got.records, want.records) << where;
            EXPECT_EQ(got.source_whole_end, want.source_whole_end) << where;
            EXPECT_EQ(read_file(dest), read_file(whole_dest)) << where;
        }
    }
}

// A short record, then one of the length the reader holds whole, through
// a pipe whose first read ends around the ends of the block and of the
// long frame: the long record comes out whole wherever the read leaves it.
TEST(SplitPipe, UnfcheckKeepsALongFrameWholeWhereverAReadEnds)
{
    const std::string big = distinct_bytes(WholeRecordBound);
    const std::string head = "1,a\r\n" + framed(big, big.size());
    const std::string unf = head + "3,xyz\r\n\x1a";
    for (const std::size_t around : {BlockSize, head.size()})
        for (std::size_t split = around - 6; split <= around + 6; ++split) {
            const std::string dest = temp_path("split.out");
            SplitFeed feed(unf, split);
            const ClosedCheck got = read_closed(feed.source(), std::fopen(dest.c_str(), "wb"));
            EXPECT_EQ(got.ending, Ending::completed) << "split at " << split;
            EXPECT_EQ(got.records, 3u) << "split at " << split;
            EXPECT_TRUE(read_file(dest) == "a" + big + "xyz") << "split at " << split;
        }
}

// recslice reads a header and records through a pipe whose first read ends
// at every byte, and writes the same as from a file.
TEST(SplitPipe, RecsliceConvertsTheSameWhereverAReadEnds)
{
    const std::string source = distinct_bytes(5 + 6 * 4 + 2);
    for (const std::size_t size : {source.size() - 2, source.size()}) {
        const std::string bytes = source.substr(0, size);
        const std::string want = framed(bytes.substr(5), 4) + (size % 4 == 1 ? "\x1a" : "");
        for (std::size_t split = 1; split < size; ++split) {
            const std::string dest = temp_path("dest");
            std::FILE *steps = std::fopen("/dev/null", "wb");
            SplitFeed feed(bytes, split);
            const ClosedCopy report = copy_closed(feed.source(), std::fopen(dest.c_str(), "wb"), 4, 5, steps);
            std::fclose(steps);
            EXPECT_EQ(report.ending, size % 4 == 1 ? Ending::completed : Ending::broken) << "split at " << split;
            EXPECT_FALSE(report.in_header) << "split at " << split;
            EXPECT_EQ(read_file(dest), want) << "split at " << split;
        }
    }
}

// --- the folder a new file's entry is synced in

// The folder of a name with no slash is the current one, and of /x the
// root, not an empty name.
TEST(NewFile, FolderIsTheOneItIsNamedIn)
{
    const std::string nested = temp_path("dir") + "/x.unf";
    ASSERT_EQ(mkdir(temp_path("dir").c_str(), 0700), 0);
    for (const auto &[path, folder] : {std::pair<std::string, std::string>{"/x.unf", "/"},
                                       {"x.unf", "."},
                                       {"/tmp/x.unf", "/tmp"},
                                       {nested, temp_path("dir")}}) {
        const int fd = recslice::sys::keep_directory(path.c_str());
        struct stat kept, want;
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(fstat(fd, &kept), 0);
        close(fd);
        ASSERT_EQ(stat(folder.c_str(), &want), 0) << folder;
        EXPECT_TRUE(kept.st_dev == want.st_dev && kept.st_ino == want.st_ino) << path;
    }
}

std::atomic<int> alarms{0};
void on_alarm(int)
{
    alarms = alarms + 1;
}

// A pipe whose reader is slow, and a signal every few hundred
// microseconds: writes come back short, and each goes on from the first
// byte the last one did not take.
TEST(ShortWrites, GoOnWhereTheLastOneStopped)
{
    struct sigaction on = {};
    on.sa_handler = on_alarm;
    sigemptyset(&on.sa_mask);
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGALRM, &on, &before), 0);

    const std::string data = distinct_bytes(4096 * 700);
    const std::string src = temp_path("src");
    write_file(src, data);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string got;
    std::thread reader([&got, fd = ends[0]] {
        char block[1000];
        ssize_t n;
        while ((n = read(fd, block, sizeof block)) != 0) {
            if (n > 0)
                got.append(block, static_cast<std::size_t>(n));
            usleep(20);
        }
        close(fd);
    });
    const itimerval every = {{0, 300}, {0, 300}}, off = {};
    alarms = 0;
    setitimer(ITIMER_REAL, &every, nullptr);
    std::FILE *steps = std::fopen("/dev/null", "wb");
    const ClosedCopy report = copy_closed(std::fopen(src.c_str(), "rb"), fdopen(ends[1], "wb"), 4096, 0, steps);
    setitimer(ITIMER_REAL, &off, nullptr);
    reader.join();
    std::fclose(steps);
    sigaction(SIGALRM, &before, nullptr);

    EXPECT_GT(alarms, 10) << "too few signals came to cut writes short";
    EXPECT_EQ(report.ending, Ending::completed);
    const std::string want = framed(data, 4096) + "\x1a";
    EXPECT_TRUE(got == want) << got.size() << " bytes against " << want.size();
}

} // namespace
