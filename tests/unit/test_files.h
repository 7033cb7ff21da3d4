#ifndef RECSLICE_TEST_FILES_H
#define RECSLICE_TEST_FILES_H

// Files the unit tests write and read back, in TMPDIR (TEST_TMPDIR under
// wine): under the runner a folder of its own, by hand often /tmp. The
// names are the running test's, and each is removed as that test ends, so
// a run leaves the folder as it found it either way.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace recslice_test {

// Removes, as each test ends, every name temp_path gave it, the last
// first: a file before the folder it was made in.
class RemoveTempPaths : public testing::EmptyTestEventListener {
public:
    std::vector<std::string> paths;

    void OnTestEnd(const testing::TestInfo &) override
    {
        for (auto path = paths.rbegin(); path != paths.rend(); ++path)
            (void)std::remove(path->c_str());
        paths.clear();
    }
};

// The names given to the running test, with the listener that removes
// them handed to the test program once, at the first name.
inline std::vector<std::string> &temp_paths()
{
    static std::vector<std::string> *paths = [] {
        auto *listener = new RemoveTempPaths; // the test program owns it
        testing::UnitTest::GetInstance()->listeners().Append(listener);
        return &listener->paths;
    }();
    return *paths;
}

// A path in the run's folder, unique to the running test and name.
inline std::string temp_path(const std::string &name)
{
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string id = std::string(info->test_suite_name()) + "_" + info->name();
    for (char &c : id)
        if (c == '/')
            c = '_';
    std::string path = testing::TempDir() + id + "_" + name;
    temp_paths().push_back(path);
    return path;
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
