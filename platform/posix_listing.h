// The records getdents64 writes, for the two POSIX walks that read folder listings whole:
// the file search under the window's survey, and the text front end's own walk.
#ifndef VORKANTH_PLATFORM_POSIX_LISTING_H
#define VORKANTH_PLATFORM_POSIX_LISTING_H

#ifndef _WIN32

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// Bytes of listing read at once: a folder of about a thousand short names in one call.
enum { ListingSize = 32 * 1024 };

// The head of one getdents64 record, as the kernel lays it out; the name follows it.
typedef struct {
    uint64_t inode;
    int64_t offset;
    uint16_t length; // of the whole record, padding included
    uint8_t type;    // DT_* or DT_UNKNOWN
} ListingRecord;

// The name starts right after the type byte, not at the padded end of the head.
enum { ListingNameOffset = offsetof(ListingRecord, type) + 1 };
static_assert(ListingNameOffset == 19, "getdents64 puts the name 19 bytes into a record");

// What both POSIX walks count of one listed entry, decided here alone.
typedef struct {
    unsigned char type; // DT_REG, DT_DIR, DT_LNK, or DT_FIFO for any other special file
    int hidden;         // a name starting with ".": such a file is not counted
    uint64_t size;      // of a visible regular file; 0 for any other entry
    nlink_t links;      // names of a visible regular file (1 where it was not asked)
    dev_t device;       // and its identity, to count a file with several names once
    ino_t inode;
} ListedEntry;

// Reads what counts of the entry name of the open folder, listed with listedType: only a
// visible regular file needs a stat (for its size), and an entry whose type the listing does
// not tell (for its type); a hidden file is never counted, so its size is not read. Returns 1,
// or 0 with errno set when the stat failed (ENOENT: gone since the listing, rightly not
// counted).
int ReadListedEntry(int folder, const char *name, unsigned char listedType, ListedEntry *entry);

#endif

#endif
