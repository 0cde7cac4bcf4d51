// File search over POSIX directories, in the shape of FindFirstFileA and its kin.
// Directories are reported with size 0 and symbolic links as themselves (size 0, never
// followed), as Windows reports them; a name starting with "." is hidden, as Windows file
// servers and Wine show such names. No file's contents are ever opened.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/winapi.h"

typedef struct {
    DIR *folder;
} PosixSearch;

static const char AllEntries[] = "*.*";

static int IsSelfOrParent(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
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

// Reads the next entry of the folder into data. The type comes from the listing where the
// file system tells it; only regular files (and entries of unknown type) need a stat. An entry
// that vanishes between the listing and its stat is passed over. Returns 0 at the end.
static int ReadNextEntry(PosixSearch *search, WIN32_FIND_DATAA *data)
{
    for (;;) {
        struct dirent *item = readdir(search->folder);
        if (item == NULL)
            return 0;

        unsigned char type = item->d_type;
        uint64_t size = 0;
        if (type == DT_REG || type == DT_UNKNOWN) {
            struct stat status;
            if (fstatat(dirfd(search->folder), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(status.st_mode)) {
                type = DT_REG;
                size = (uint64_t)status.st_size;
            } else if (S_ISDIR(status.st_mode)) {
                type = DT_DIR;
            } else if (S_ISLNK(status.st_mode)) {
                type = DT_LNK;
            } else {
                type = DT_FIFO; // any other special file: counted with size 0, never opened
            }
        }

        DWORD attributes;
        if (type == DT_DIR)
            attributes = FILE_ATTRIBUTE_DIRECTORY;
        else if (type == DT_LNK)
            attributes = FILE_ATTRIBUTE_REPARSE_POINT;
        else
            attributes = FILE_ATTRIBUTE_ARCHIVE;
        FillData(item->d_name, attributes, size, data);
        return 1;
    }
}

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    // The pattern is "FOLDER/*.*"; only that form, every entry of a folder, is understood.
    const char *separator = strrchr(pattern, PATH_SEPARATOR);
    const char *lastPart = separator ? separator + 1 : pattern;
    if (strcmp(lastPart, AllEntries) != 0)
        return INVALID_HANDLE_VALUE;

    char folder[MAX_PATH];
    size_t folderLength = separator ? (size_t)(separator - pattern) : 0;
    if (folderLength >= sizeof folder)
        return INVALID_HANDLE_VALUE;
    if (separator == NULL) {
        strcpy(folder, ".");
    } else if (folderLength == 0) {
        strcpy(folder, "/");
    } else {
        memcpy(folder, pattern, folderLength);
        folder[folderLength] = '\0';
    }

    int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return INVALID_HANDLE_VALUE;
    DIR *listing = fdopendir(descriptor);
    if (listing == NULL) {
        close(descriptor);
        return INVALID_HANDLE_VALUE;
    }

    PosixSearch *search = (PosixSearch *)malloc(sizeof *search);
    if (search == NULL) {
        closedir(listing);
        return INVALID_HANDLE_VALUE;
    }
    search->folder = listing;
    if (!ReadNextEntry(search, data)) {
        FindClose(search);
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

BOOL WINAPI FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data)
{
    if (search == NULL || search == INVALID_HANDLE_VALUE)
        return FALSE;
    return ReadNextEntry((PosixSearch *)search, data) ? TRUE : FALSE;
}

BOOL WINAPI FindClose(HANDLE search)
{
    if (search == NULL || search == INVALID_HANDLE_VALUE)
        return FALSE;
    closedir(((PosixSearch *)search)->folder);
    free(search);
    return TRUE;
}

#endif
