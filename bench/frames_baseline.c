/* The least work recslice's output allows, for the throughput bench to
 * measure the tool against: the source is read in blocks of whole records
 * and each record is written straight from the block with a gather write of
 * its prefix, its bytes and CR LF. No header, no checks, no spinner.
 * usage: frames_baseline SOURCE DEST NUMBYTES */
#define _GNU_SOURCE
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <unistd.h>

static unsigned char block[256 * 1024];
static struct iovec pieces[IOV_MAX];

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const size_t record = (size_t)atoi(argv[3]);
    const int in = open(argv[1], O_RDONLY), out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || record == 0 || record > sizeof block)
        return 1;
    char prefix[16];
    const int prefix_len = snprintf(prefix, sizeof prefix, "%zu,", record);
    static char crlf[] = "\r\n";
    const size_t want = sizeof block / record * record;
    ssize_t got;
    while ((got = read(in, block, want)) > 0) {
        size_t count = 0;
        for (size_t at = 0; at + record <= (size_t)got; at += record) {
            pieces[count++] = (struct iovec){prefix, (size_t)prefix_len};
            pieces[count++] = (struct iovec){block + at, record};
            pieces[count++] = (struct iovec){crlf, 2};
            if (count + 3 > IOV_MAX) {
                (void)writev(out, pieces, (int)count);
                count = 0;
            }
        }
        if (count)
            (void)writev(out, pieces, (int)count);
    }
    (void)write(out, "\032", 1);
    return close(out) != 0;
}
