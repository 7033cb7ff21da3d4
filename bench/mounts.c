/* Bind-mounts the folder FROM onto COUNT folders made in INTO, so that a
 * run sees that many more mounts: what the table of mounts costs a run.
 * Run it in a mount namespace of its own (unshare -m), as root.
 * usage: mounts FROM INTO COUNT */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const long count = atol(argv[3]);
    for (long i = 0; i < count; ++i) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%ld", argv[2], i);
        if (mkdir(path, 0755) != 0 || mount(argv[1], path, NULL, MS_BIND, NULL) != 0) {
            perror(path);
            return 1;
        }
    }
    return 0;
}
