// Both tools against what POSIX systems do to a write: a size cap that cuts
// it short part-way through a record, and signals that make a write to a
// pipe come back short.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/time.h>
#include <unistd.h>

#include "convert/record_copy.h"
#include "convert/spinner.h"
#include "convert/unf_reader.h"
#include "size_cap.h"
#include "test_files.h"

using namespace recslice;
using namespace recslice_test;

namespace {

CopyStatus convert_capped(const std::string &source, int NumBytes, const std::string &dest, rlim_t cap)
{
    const std::string src = temp_path("src");
    write_file(src, source);
    std::FILE *in = std::fopen(src.c_str(), "rb");
    std::FILE *out = std::fopen(dest.c_str(), "wb");
    std::FILE *steps = std::fopen("/dev/null", "wb");
    const SizeCap capped(cap);
    EXPECT_TRUE(capped.ok);
    const CopyStatus status = copy_records(in, out, NumBytes, 0, steps).status;
    spin_to(stderr);
    std::fclose(steps);
    return status;
}

ReadStatus extract_capped(const std::string &unf, const std::string &dest, rlim_t cap)
{
    const std::string src = temp_path("in.unf");
    write_file(src, unf);
    std::FILE *in = std::fopen(src.c_str(), "rb");
    std::FILE *out = std::fopen(dest.c_str(), "wb");
    const SizeCap capped(cap);
    EXPECT_TRUE(capped.ok);
    return read_unf(in, out).status;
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
            const CopyStatus status = convert_capped(data.substr(0, size), 1000, dest, cap);
            const std::size_t fit = cap / 1007 * 1007 < frames.size() ? cap / 1007 * 1007 : frames.size();
            if (cap > frames.size()) {
                EXPECT_EQ(status, size == data.size() ? CopyStatus::read_failed : CopyStatus::completed);
                continue;
            }
            EXPECT_EQ(status, CopyStatus::write_failed) << "cap " << cap << ", source " << size;
            EXPECT_TRUE(read_file(dest) == frames.substr(0, fit)) << "cap " << cap << ", source " << size;
        }
    }
    // Three frames fill the cap exactly: the end mark is what cannot be written.
    const std::string dest = temp_path("dest");
    EXPECT_EQ(convert_capped(data.substr(0, 3000), 1000, dest, 3021), CopyStatus::write_failed);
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
            EXPECT_EQ(extract_capped(unf + tail, dest, cap), ReadStatus::write_failed) << "cap " << cap;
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
    for (const std::size_t length : {std::size_t{100}, std::size_t{129}, std::size_t{200}, std::size_t{249},
                                     std::size_t{1000}}) {
        const std::string bytes = distinct_bytes(5000 * length);
        const std::string unf = framed(bytes, length) + "\x1a";
        for (const rlim_t cap : {rlim_t{100352}, rlim_t{300000}, rlim_t{5000 * length - 1}}) {
            const std::string dest = temp_path("dest");
            EXPECT_EQ(extract_capped(unf, dest, cap), ReadStatus::write_failed) << length << " bytes, cap " << cap;
            const std::size_t fit = cap / length * length;
            EXPECT_TRUE(read_file(dest) == bytes.substr(0, fit))
                << length << " bytes, cap " << cap << ": " << read_file(dest).size() << " bytes against " << fit;
        }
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
    const CopyReport report = copy_records(std::fopen(src.c_str(), "rb"), fdopen(ends[1], "wb"), 4096, 0, steps);
    setitimer(ITIMER_REAL, &off, nullptr);
    reader.join();
    spin_to(stderr);
    std::fclose(steps);
    sigaction(SIGALRM, &before, nullptr);

    EXPECT_GT(alarms, 10) << "too few signals came to cut writes short";
    EXPECT_EQ(report.status, CopyStatus::completed);
    const std::string want = framed(data, 4096) + "\x1a";
    EXPECT_TRUE(got == want) << got.size() << " bytes against " << want.size();
}

} // namespace
