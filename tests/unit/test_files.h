#ifndef RECSLICE_TEST_FILES_H
#define RECSLICE_TEST_FILES_H

// Files the unit tests write and read back. Every run of the tests has a
// folder of its own (TMPDIR, or TEST_TMPDIR under wine), made and removed
// by the runner; the names in it are the running test's.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace recslice_test {

// A path in the run's folder, unique to the running test and name.
inline std::string temp_path(const std::string &name)
{
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string id = std::string(info->test_suite_name()) + "_" + info->name();
    for (char &c : id)
        if (c == '/')
            c = '_';
    return testing::TempDir() + id + "_" + name;
}

inline void write_file(const std::string &path, const std::string &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

// The file's bytes, or "<missing>".
inline std::string read_file(const std::string &path)
{
    std::string bytes;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.append(block, got);
    std::fclose(f);
    return bytes;
}

// size bytes that differ from their neighbours and from the same place in
// other records: a byte dropped, doubled or moved shows.
inline std::string distinct_bytes(std::size_t size, std::uint32_t seed = 1)
{
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// "<length>,<record>\r\n" for each record of record_size bytes in data.
inline std::string framed(const std::string &data, std::size_t record_size)
{
    std::string unf;
    for (std::size_t at = 0; at + record_size <= data.size(); at += record_size)
        unf += std::to_string(record_size) + "," + data.substr(at, record_size) + "\r\n";
    return unf;
}

} // namespace recslice_test

#endif
