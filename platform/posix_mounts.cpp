/*
 * Reads the process's mount table to decide which mounts met below a walk's start folder show a
 * folder the walk already reaches. ReadMountTable takes the start folder's mount ID from statx and
 * its resolved path from /proc/self/fd, loads /proc/self/mountinfo whole, keeps only the start
 * folder's own mount and the mounts strictly below its path, and works out the start folder's path
 * inside its own file system. ShownElsewhere then compares devices and roots among those entries.
 * The entries' paths point into the table's text, so FreeMountTable must follow the last query.
 */
#ifndef _WIN32

#include "platform/posix_mounts.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

uint64_t MountOf(int descriptor)
{
#ifdef STATX_MNT_ID
    struct statx status;
    // An empty path with AT_EMPTY_PATH asks about the descriptor itself; the mask is checked
    // because a kernel without mount IDs can succeed without filling stx_mnt_id, and 0 then stands
    // for unknown.
    if (statx(descriptor, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) == 0 &&
        (status.stx_mask & STATX_MNT_ID))
        return status.stx_mnt_id;
#else
    (void)descriptor;
#endif
    return 0;
}

void UnescapeMountField(char *text)
{
    char *to = text;
    for (const char *at = text; *at != '\0'; at++) {
        // Only a backslash and three octal digits, the first at most 3 so the value fits a byte,
        // is an escape: "a\040b" becomes "a b". Writing never gets ahead of reading, so the work
        // can be done in place.
        if (at[0] == '\\' && at[1] >= '0' && at[1] <= '3' && at[2] >= '0' && at[2] <= '7' &&
            at[3] >= '0' && at[3] <= '7') {
            *to++ = (char)((at[1] - '0') * 64 + (at[2] - '0') * 8 + (at[3] - '0'));
            at += 3;
        } else {
            *to++ = *at;
        }
    }
    *to = '\0';
}

// Whether path is base or lies below it.
static int Within(const char *path, const char *base)
{
    size_t length = strlen(base);
    // The root "/" holds every absolute path, which the general test below would miss by asking
    // for a second '/'. With base "/home", "/home" and "/home/x" are within and "/homes" is not.
    if (length == 1 && base[0] == '/')
        return path[0] == '/';
    return strncmp(path, base, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

// The whole table, read into memory of its own (free it), or null.
static char *ReadWhole(const char *name)
{
    FILE *file = fopen(name, "re");
    if (file == NULL)
        return NULL;
    size_t size = 0, used = 0;
    char *text = NULL;
    for (;;) {
        // Keeps room for a full 4096-byte read and the closing zero; size grows 4097, 12291,
        // 28679. The file is read until fread gives nothing, not by a size known ahead.
        if (used + 4096 + 1 > size) {
            size = size * 2 + 4096 + 1;
            char *grown = (char *)realloc(text, size);
            if (grown == NULL) {
                free(text);
                fclose(file);
                return NULL;
            }
            text = grown;
        }
        size_t read = fread(text + used, 1, size - used - 1, file);
        used += read;
        if (read == 0)
            break;
    }
    fclose(file);
    text[used] = '\0';
    return text;
}

// Splits one line of the table (ID, parent ID, major:minor, root, mount point, ...) into
// entry; 0 for a line it cannot read.
static int ParseLine(char *line, MountEntry *entry)
{
    char *fields[5];
    char *at = line;
    // Fields end at single blanks; a line with fewer than five blanks is skipped, and the fields
    // past the mount point are left unsplit.
    for (int i = 0; i < 5; i++) {
        fields[i] = at;
        at = strchr(at, ' ');
        if (at == NULL)
            return 0;
        *at++ = '\0';
    }
    unsigned major, minor;
    if (sscanf(fields[2], "%u:%u", &major, &minor) != 2)
        return 0;
    entry->id = strtoull(fields[0], NULL, 10);
    // Major in the high 32 bits and minor in the low, so two devices compare as one number.
    entry->device = ((uint64_t)major << 32) | minor;
    UnescapeMountField(fields[3]);
    UnescapeMountField(fields[4]);
    entry->root = fields[3];
    entry->point = fields[4];
    return 1;
}

int ReadMountTable(MountTable *table, int descriptor)
{
    memset(table, 0, sizeof *table);
    table->startMount = MountOf(descriptor);
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char start[PATH_MAX];
    ssize_t length = readlink(link, start, sizeof start - 1);
    // Without a mount ID or an absolute resolved path nothing can be matched, so the table reports
    // that it cannot tell.
    if (table->startMount == 0 || length <= 0 || start[0] != '/')
        return 0;
    start[length] = '\0';
    table->text = ReadWhole("/proc/self/mountinfo");
    if (table->text == NULL)
        return 0;
    // One entry per newline plus one for a last line without it: an upper bound, since unreadable
    // lines are skipped.
    int lines = 1;
    for (const char *at = table->text; *at != '\0'; at++)
        lines += *at == '\n';
    table->entries = (MountEntry *)malloc((size_t)lines * sizeof *table->entries);
    if (table->entries == NULL) {
        FreeMountTable(table);
        return 0;
    }
    const MountEntry *own = NULL;
    for (char *line = table->text, *end; *line != '\0'; line = end) {
        end = strchr(line, '\n');
        if (end != NULL)
            *end++ = '\0';
        else
            end = line + strlen(line);
        MountEntry entry;
        if (!ParseLine(line, &entry))
            continue;
        // Only the start folder's own mount and those below it matter to its walk.
        if (entry.id == table->startMount || (Within(entry.point, start) &&
                                              strcmp(entry.point, start) != 0)) {
            table->entries[table->count++] = entry;
            if (entry.id == table->startMount)
                own = &table->entries[table->count - 1];
        }
    }
    if (own == NULL) {
        FreeMountTable(table);
        return 0;
    }
    // The start folder in its file system: the root its mount shows, then its path below the
    // mount point.
    const char *below = start + (strcmp(own->point, "/") == 0 ? 0 : strlen(own->point));
    size_t rootLength = strlen(own->root);
    if (rootLength == 1 && own->root[0] == '/' && below[0] != '\0')
        rootLength = 0; // "/" and "/below": no separator twice
    table->startRoot = (char *)malloc(rootLength + strlen(below) + 1);
    if (table->startRoot == NULL) {
        FreeMountTable(table);
        return 0;
    }
    memcpy(table->startRoot, own->root, rootLength);
    strcpy(table->startRoot + rootLength, below);
    return 1;
}

void FreeMountTable(MountTable *table)
{
    free(table->entries);
    free(table->text);
    free(table->startRoot);
    // Zeroed, the table can be freed again harmlessly.
    memset(table, 0, sizeof *table);
}

int ShownElsewhere(const MountTable *table, uint64_t mount, int sameDevice)
{
    const MountEntry *met = NULL, *own = NULL;
    for (int i = 0; i < table->count; i++) {
        if (table->entries[i].id == mount)
            met = &table->entries[i];
        if (table->entries[i].id == table->startMount)
            own = &table->entries[i];
    }
    // met == own is the start folder's own mount, which the walk covers anyway.
    if (met == NULL || own == NULL || met == own)
        return 0;
    // The start folder's own file system shows everything below the start folder.
    if (met->device == own->device && Within(met->root, table->startRoot))
        return 1;
    for (int i = 0; i < table->count; i++) {
        const MountEntry *other = &table->entries[i];
        if (other == met || other == own || other->device != met->device ||
            (sameDevice && other->device != own->device))
            continue;
        int same = strcmp(met->root, other->root) == 0;
        // Another mount of the same device showing a folder strictly above met's root covers it;
        // for the same root the lower ID wins: of IDs 40 and 52 both showing "/srv", 52 gives 1
        // through 40, while 40 is not counted as shown by 52.
        if ((Within(met->root, other->root) && !same) || (same && other->id < met->id))
            return 1;
    }
    return 0;
}

#endif
