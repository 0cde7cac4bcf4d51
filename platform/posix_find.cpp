// File search over POSIX directories, in the shape of FindFirstFileA and its kin.
// Directories are reported with size 0 and symbolic links as themselves (size 0, never
// followed), as Windows reports them; a name starting with "." is hidden, as Windows file
// servers and Wine show such names. No file's contents are ever opened: only folders, read-only.
//
// A survey spends nearly all its time here, and nearly all of that in the kernel's stat of
// each file, so the search makes no call the walk does not need: the listing comes straight
// from getdents64 into the search's own buffer (no stat of the folder, no second descriptor
// flag call, as fdopendir makes), the entry type comes from the listing, and only regular
// files that the walk counts are stat-ed.
#ifndef _WIN32

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/entry_names.h"
#include "platform/posix_listing.h"
#include "platform/winapi.h"

// One open search. Each holds a listing buffer, so memory grows with the depth of the walk,
// never with its breadth.
typedef struct PosixSearch {
    int folder;                // descriptor of the folder, opened read-only
    long filled;               // bytes of the buffer holding records
    long next;                 // where the next record starts
    DWORD passedOver;          // the error of an entry passed over, told when the listing ends
    struct PosixSearch *spare; // the next closed search, while this one is closed
    alignas(8) char listing[ListingSize];
} PosixSearch;

// Closed searches, kept for the next folders: a walk opens and closes a search per folder, and
// freeing each would hand the heap's top back to the system and take it again every time.
// There are never more than the most searches that were open at once.
static PosixSearch *SpareSearches;

static const char AllEntries[] = "*.*";

// Each thread's last error, as Windows keeps it: the survey asks right after a failed call.
static thread_local DWORD LastError;

DWORD WINAPI GetLastError(void)
{
    return LastError;
}

void WINAPI SetLastError(DWORD error)
{
    LastError = error;
}

// The Windows error code closest to a POSIX one, for the kinds the survey tells apart.
static DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EIO:
        return ERROR_READ_FAULT;
    default:
        return ERROR_GEN_FAILURE;
    }
}

static void FillData(const char *name, DWORD attributes, uint64_t size, WIN32_FIND_DATAA *data)
{
    memset(data, 0, sizeof *data);
    if (name[0] == '.' && !IsSelfOrParent(name))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    data->dwFileAttributes = attributes;
    data->nFileSizeHigh = (DWORD)(size >> 32);
    data->nFileSizeLow = (DWORD)size;
    size_t length = strnlen(name, sizeof data->cFileName - 1);
    memcpy(data->cFileName, name, length);
}

// The next record of the folder's listing, reading more when the buffer is used up; null at
// the end, with the last error saying whether the listing ended or failed. A folder that
// vanishes while it is listed ends there (the kernel lists nothing more of a removed folder);
// what was read counts.
static const char *NextRecord(PosixSearch *search)
{
    if (search->next >= search->filled) {
        ssize_t filled = getdents64(search->folder, search->listing, sizeof search->listing);
        if (filled < 0) {
            SetLastError(ErrorFromErrno(errno));
            return NULL;
        }
        if (filled == 0) {
            SetLastError(search->passedOver != 0 ? search->passedOver : ERROR_NO_MORE_FILES);
            return NULL;
        }
        search->filled = (long)filled;
        search->next = 0;
    }
    const char *record = search->listing + search->next;
    search->next += ((const ListingRecord *)record)->length;
    return record;
}

// Reads the next entry of the folder into data. Returns 0 at the end.
static int ReadNextEntry(PosixSearch *search, WIN32_FIND_DATAA *data)
{
    for (;;) {
        const char *record = NextRecord(search);
        if (record == NULL)
            return 0;
        const char *name = record + ListingNameOffset;
        unsigned char type = ((const ListingRecord *)record)->type;

        ListedEntry entry;
        if (!ReadListedEntry(search->folder, name, type, 0, &entry)) {
            // Gone since the listing: rightly not counted. Any other failure leaves the
            // folder's total short, which the end of the listing tells.
            if (errno != ENOENT)
                search->passedOver = ErrorFromErrno(errno);
            continue;
        }
        type = entry.type;
        uint64_t size = entry.size;

        DWORD attributes;
        if (type == DT_DIR)
            attributes = FILE_ATTRIBUTE_DIRECTORY;
        else if (type == DT_LNK)
            attributes = FILE_ATTRIBUTE_REPARSE_POINT;
        else
            attributes = FILE_ATTRIBUTE_ARCHIVE;
        FillData(name, attributes, size, data);
        return 1;
    }
}

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    // The pattern is "FOLDER/*.*"; only that form, every entry of a folder, is understood.
    const char *separator = strrchr(pattern, PATH_SEPARATOR);
    const char *lastPart = separator ? separator + 1 : pattern;
    if (strcmp(lastPart, AllEntries) != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }

    char folder[MAX_PATH];
    size_t folderLength = separator ? (size_t)(separator - pattern) : 0;
    if (folderLength >= sizeof folder) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    if (separator == NULL) {
        strcpy(folder, ".");
    } else if (folderLength == 0) {
        strcpy(folder, "/");
    } else {
        memcpy(folder, pattern, folderLength);
        folder[folderLength] = '\0';
    }

    int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    PosixSearch *search = SpareSearches;
    if (search != NULL)
        SpareSearches = search->spare;
    else
        search = (PosixSearch *)malloc(sizeof *search);
    if (search == NULL) {
        close(descriptor);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    search->folder = descriptor;
    search->filled = 0;
    search->next = 0;
    search->passedOver = 0;
    if (!ReadNextEntry(search, data)) {
        // No entry at all, not even "." and "..": as Windows says of an empty volume root.
        DWORD error = GetLastError();
        FindClose(search);
        SetLastError(error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : error);
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

BOOL WINAPI FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data)
{
    if (search == NULL || search == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    return ReadNextEntry((PosixSearch *)search, data) ? TRUE : FALSE;
}

BOOL WINAPI FindClose(HANDLE search)
{
    if (search == NULL || search == INVALID_HANDLE_VALUE)
        return FALSE;
    PosixSearch *closed = (PosixSearch *)search;
    close(closed->folder);
    closed->spare = SpareSearches;
    SpareSearches = closed;
    return TRUE;
}

#endif
