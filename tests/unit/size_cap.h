#ifndef RECSLICE_SIZE_CAP_H
#define RECSLICE_SIZE_CAP_H

// Caps the size of every file the process writes at limit bytes (0: no
// cap) while it lives: a write past the cap fails, after a short write up
// to it, as on a full disk. SIGXFSZ is ignored, as the tools ignore it.
// POSIX only; the unit tests and the fuzz targets share it.

#include <csignal>
#include <cstdint>

#include <sys/resource.h>

struct SizeCap {
    rlimit before;
    bool ok; // the cap is in place
    explicit SizeCap(std::uint64_t limit)
    {
        (void)std::signal(SIGXFSZ, SIG_IGN);
        ok = getrlimit(RLIMIT_FSIZE, &before) == 0;
        if (!ok || limit == 0)
            return;
        rlimit capped = before;
        capped.rlim_cur = limit < before.rlim_cur ? limit : before.rlim_cur;
        ok = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~SizeCap() { (void)setrlimit(RLIMIT_FSIZE, &before); }
};

#endif
