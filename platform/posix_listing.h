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
    int hidden;         // a name starting with ".": such a file is not counted in the table
    uint64_t size;      // of a regular file that was read; 0 for any other entry
    uint64_t held;      // the bytes its data holds on the volume (a sparse file's are fewer)
    nlink_t links;      // names of a regular file that was read (1 where it was not asked)
    dev_t device;       // and its identity, to count a file with several names once
    ino_t inode;
    uint64_t linkLength;      // of a link, where its target was asked: what it names, in bytes
    unsigned char linkTarget; // and what that is: DT_REG, DT_DIR, DT_FIFO, or 0 for nothing
    uint64_t targetSize;      // the size of the file it names
} ListedEntry;

// What is asked of the entries beyond what the table counts.
enum {
    ListHidden = 1,      // hidden files are read too
    ListLinkTargets = 2, // what links name, followed to the end
};

// Reads what counts of the entry name of the open folder, listed with listedType: only a
// visible regular file needs a stat (for its size), and an entry whose type the listing does
// not tell (for its type); a hidden file is read only where asked (ListHidden), and a link's
// target only where asked (ListLinkTargets). Returns 1, or 0 with errno set when the stat
// failed (ENOENT: gone since the listing).
int ReadListedEntry(int folder, const char *name, unsigned char listedType, int asked,
                    ListedEntry *entry);

#endif

#endif
