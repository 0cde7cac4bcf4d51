/* The benchmark's reference floor: the least work that finds the survey's raw total.
 *
 *     floor FOLDER
 *
 * One thread; each folder opened relative to its parent (openat) and listed with getdents64
 * into a large buffer; the entry type taken from the listing; fstatat only for regular files
 * whose name does not start with "." (and for entries of unknown type). Every folder but "."
 * and ".." is descended into, dot-named ones too, as the survey does. Prints the raw total.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

/* Listing buffer per level: a folder of a few hundred entries comes in one call. */
enum { ListingSize = 64 * 1024 };

/* Levels whose buffers live on the stack at once: far below the default 8 MiB stack. */
enum { MaxDepth = 64 };

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

static uint64_t RawBytes;

static void Walk(int folder, int depth)
{
    char listing[ListingSize] __attribute__((aligned(8)));
    long length;
    while ((length = getdents64(folder, listing, sizeof listing)) > 0) {
        for (long at = 0; at < length;) {
            struct linux_dirent64 *item = (struct linux_dirent64 *)(listing + at);
            at += item->d_reclen;
            const char *name = item->d_name;
            unsigned char type = item->d_type;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            if (type == DT_UNKNOWN || (type == DT_REG && name[0] != '.')) {
                struct stat status;
                if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : 0;
                if (type == DT_REG && name[0] != '.')
                    RawBytes += (uint64_t)status.st_size;
            }
            if (type == DT_DIR && depth < MaxDepth) {
                int sub = openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                if (sub >= 0) {
                    Walk(sub, depth + 1);
                    close(sub);
                }
            }
        }
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: floor FOLDER\n");
        return 64;
    }
    int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        perror(argv[1]);
        return 2;
    }
    Walk(root, 0);
    printf("%llu\n", (unsigned long long)RawBytes);
    return 0;
}
