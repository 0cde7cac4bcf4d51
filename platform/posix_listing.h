// The records getdents64 writes, for the two POSIX walks that read folder listings whole:
// the file search under the window's survey, and the text front end's own walk.
#ifndef VORKANTH_PLATFORM_POSIX_LISTING_H
#define VORKANTH_PLATFORM_POSIX_LISTING_H

#ifndef _WIN32

#include <stddef.h>
#include <stdint.h>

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

#endif

#endif
