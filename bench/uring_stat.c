// Whether io_uring would speed up the stat of each file: the sizes of every regular file of a
// tree, walked in one thread by openat and getdents64, each folder's files asked for one by one
// with fstatat ("fstatat"), or all at once as a batch of statx requests through io_uring
// ("uring"). Prints the total and the time of each way, best of ROUNDS.
//   cc -O2 -o uring_stat bench/uring_stat.c -luring && ./uring_stat TREE [ROUNDS]
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// ListingSize is the getdents64 buffer in bytes, MostNames caps the files and the subfolders kept
// per folder, and Ring is both the io_uring queue size and the most statx requests submitted
// together.
enum { ListingSize = 32 * 1024, MostNames = 8192, Ring = 256 };

// One entry as getdents64 lays it out in the buffer: length is the whole record's size in bytes,
// so adding it to the offset reaches the next record.
struct Record {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[];
};

static struct io_uring ring;

static uint64_t StatBatch(int folder, char names[][256], int count, int useRing)
{
    uint64_t total = 0;
    if (!useRing) {
        for (int i = 0; i < count; i++) {
            struct stat status;
            if (fstatat(folder, names[i], &status, AT_SYMLINK_NOFOLLOW) == 0)
                total += (uint64_t)status.st_size;
        }
        return total;
    }
    // Static so that each batch's answers outlive the requests pointing at them; index i of a
    // batch is the slot of names[start + i].
    static struct statx results[Ring];
    for (int start = 0; start < count; start += Ring) {
        int batch = count - start < Ring ? count - start : Ring;
        for (int i = 0; i < batch; i++) {
            struct io_uring_sqe *sqe = io_uring_get_sqe(&ring);
            io_uring_prep_statx(sqe, folder, names[start + i], AT_SYMLINK_NOFOLLOW, STATX_SIZE,
                                &results[i]);
            // Completions may arrive in any order, so each one carries its slot to find its
            // result.
            sqe->user_data = (uint64_t)i;
        }
        // Submits the batch and blocks until batch completions are ready; the loop below then
        // reaps exactly that many.
        io_uring_submit_and_wait(&ring, (unsigned)batch);
        for (int i = 0; i < batch; i++) {
            struct io_uring_cqe *cqe;
            io_uring_wait_cqe(&ring, &cqe);
            if (cqe->res == 0)
                total += results[cqe->user_data].stx_size;
            io_uring_cqe_seen(&ring, cqe);
        }
    }
    return total;
}

static uint64_t Walk(int folder, int useRing)
{
    // Static and shared by every level of the recursion: this folder's names are statted before
    // any subfolder is walked, so the deeper calls may reuse it. Subfolders are still needed after
    // the recursion, so they are allocated per level.
    static char names[MostNames][256];
    char listing[ListingSize];
    uint64_t total = 0;
    int count = 0;
    char (*subfolders)[256] = malloc(sizeof(char[256]) * MostNames);
    int subfolderCount = 0;
    long filled;
    while ((filled = getdents64(folder, listing, sizeof listing)) > 0) {
        for (long at = 0; at < filled;) {
            struct Record *record = (struct Record *)(listing + at);
            at += record->length;
            // Skips ".", ".." and every other name beginning with a dot, in both ways alike.
            if (record->name[0] == '.')
                continue;
            if (record->type == DT_DIR && subfolderCount < MostNames)
                strcpy(subfolders[subfolderCount++], record->name);
            else if (record->type == DT_REG && count < MostNames)
                strcpy(names[count++], record->name);
        }
    }
    total += StatBatch(folder, names, count, useRing);
    for (int i = 0; i < subfolderCount; i++) {
        int below = openat(folder, subfolders[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (below >= 0) {
            total += Walk(below, useRing);
            close(below);
        }
    }
    free(subfolders);
    return total;
}

static double Seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc < 2 || io_uring_queue_init(Ring, &ring, 0) != 0)
        return 2;
    int rounds = argc > 2 ? atoi(argv[2]) : 5;
    const char *ways[] = {"fstatat", "uring"};
    double best[2] = {1e9, 1e9};
    uint64_t totals[2] = {0, 0};
    // Round 0 is a warm-up and is left out of best, so each way is walked rounds + 1 times; totals
    // keep the last round's.
    for (int round = 0; round <= rounds; round++) {
        for (int way = 0; way < 2; way++) {
            int root = open(argv[1], O_RDONLY | O_DIRECTORY);
            double start = Seconds();
            totals[way] = Walk(root, way);
            double took = Seconds() - start;
            close(root);
            if (round > 0 && took < best[way])
                best[way] = took;
        }
    }
    for (int way = 0; way < 2; way++)
        printf("%-8s %llu bytes, best %.3f s\n", ways[way], (unsigned long long)totals[way],
               best[way]);
    return 0;
}
