#include "survey/skips.h"

#include <errno.h>
#include <string.h>

#include "platform/winapi.h"

const SkipCause NoCause = {ReasonNone, 0};

int IsShortfall(enum SkipKind kind)
{
    return kind == SkipUnreadable || kind == SkipTooLong;
}

uint64_t FoldersLeftOut(const SurveySkipRecord *record)
{
    uint64_t count = 0;
    for (int kind = 0; kind < SkipKindCount; kind++)
        if (IsShortfall((enum SkipKind)kind))
            count += record->count[kind];
    return count;
}

// Whether a kind is a failure with a cause, kept with the failures' examples.
static int HasCause(enum SkipKind kind)
{
    return kind != SkipLink && kind != SkipHardLink;
}

enum SkipKind FailureKind(SkipCause cause)
{
    return cause.reason == ReasonVanished ? SkipVanished : SkipUnreadable;
}

SkipCause CauseOfErrno(int error)
{
    SkipCause cause = {ReasonOther, error};
    switch (error) {
    case EACCES:
    case EPERM:
        cause.reason = ReasonNoAccess;
        break;
    case ENOENT:
    case ENOTDIR: // gone, and something else made in its place
        cause.reason = ReasonVanished;
        break;
    case EMFILE:
    case ENFILE:
        cause.reason = ReasonNoDescriptors;
        break;
    case ENOMEM:
        cause.reason = ReasonNoMemory;
        break;
    case EIO:
        cause.reason = ReasonIoError;
        break;
    case ENAMETOOLONG:
        cause.reason = ReasonNameTooLong;
        break;
    case ENOSPC:
        cause.reason = ReasonDiskFull;
        break;
    case EPIPE:
        cause.reason = ReasonBrokenPipe;
        break;
    case EBADF:
        cause.reason = ReasonBadDescriptor;
        break;
    }
    return cause;
}

SkipCause CauseOfSystemError(uint32_t error)
{
    SkipCause cause = {ReasonOther, (int)error};
    switch (error) {
    case ERROR_ACCESS_DENIED:
        cause.reason = ReasonNoAccess;
        break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        cause.reason = ReasonVanished;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        cause.reason = ReasonNoDescriptors;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
        cause.reason = ReasonNoMemory;
        break;
    case ERROR_READ_FAULT:
        cause.reason = ReasonIoError;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        cause.reason = ReasonNameTooLong;
        break;
    }
    return cause;
}

// The mark at the end of an example cut to fit: "…" in UTF-8.
static const char CutMark[] = "\xE2\x80\xA6";

// Drops an incomplete UTF-8 character at the end of the used bytes of text; returns the bytes
// kept. Bytes that are no UTF-8 at all are kept as they are.
static size_t WholeCharacters(const char *text, size_t used)
{
    size_t lead = used;
    while (lead > 0 && used - lead < 3 && ((unsigned char)text[lead - 1] & 0xC0) == 0x80)
        lead--;
    if (lead == 0)
        return used;
    unsigned char first = (unsigned char)text[lead - 1];
    size_t length = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3
                    : (first & 0xF8) == 0xF0 ? 4 : 1;
    return length > 1 && lead - 1 + length > used ? lead - 1 : used;
}

void MakeExamplePath(const char *folder, size_t folderLength, const char *name, char *path)
{
    static const char separatorText[] = {PATH_SEPARATOR, '\0'};
    int separator = name != NULL && folderLength > 0 && folder[folderLength - 1] != PATH_SEPARATOR;
    const char *parts[3] = {folder, separatorText, name != NULL ? name : ""};
    size_t lengths[3] = {folderLength, separator ? 1u : 0u, name != NULL ? strlen(name) : 0};
    int cut = lengths[0] + lengths[1] + lengths[2] > ExamplePathSize - 1;
    size_t room = ExamplePathSize - 1 - (cut ? sizeof CutMark - 1 : 0);
    size_t used = 0;
    for (int i = 0; i < 3; i++) {
        size_t take = lengths[i] < room - used ? lengths[i] : room - used;
        memcpy(path + used, parts[i], take);
        used += take;
    }
    if (cut) {
        used = WholeCharacters(path, used);
        memcpy(path + used, CutMark, sizeof CutMark);
    } else {
        path[used] = '\0';
    }
}

static void CopyExample(char *to, const char *path)
{
    size_t length = strnlen(path, ExamplePathSize - 1);
    memcpy(to, path, length);
    to[length] = '\0';
}

int CountSkip(SurveySkipRecord *record, enum SkipKind kind)
{
    record->count[kind]++;
    int room = HasCause(kind) ? record->failures < SkipExampleCount
                                 : record->links < SkipExampleCount;
    return record->count[kind] == 1 || room;
}

void KeepSkipExample(SurveySkipRecord *record, enum SkipKind kind, const char *path,
                     SkipCause cause)
{
    if (record->count[kind] == 1) {
        CopyExample(record->first[kind], path);
        record->firstCause[kind] = cause;
    }
    if (HasCause(kind) && record->failures < SkipExampleCount) {
        record->failureCause[record->failures] = cause;
        CopyExample(record->failureExample[record->failures++], path);
    } else if (!HasCause(kind) && record->links < SkipExampleCount) {
        CopyExample(record->linkExample[record->links++], path);
    }
}

void MergeSkips(SurveySkipRecord *record, const SurveySkipRecord *walker)
{
    for (int kind = 0; kind < SkipKindCount; kind++) {
        if (record->count[kind] == 0 && walker->count[kind] > 0) {
            memcpy(record->first[kind], walker->first[kind], ExamplePathSize);
            record->firstCause[kind] = walker->firstCause[kind];
        }
        record->count[kind] += walker->count[kind];
    }
    for (int i = 0; i < walker->failures && record->failures < SkipExampleCount; i++) {
        record->failureCause[record->failures] = walker->failureCause[i];
        memcpy(record->failureExample[record->failures++], walker->failureExample[i],
               ExamplePathSize);
    }
    for (int i = 0; i < walker->links && record->links < SkipExampleCount; i++)
        memcpy(record->linkExample[record->links++], walker->linkExample[i], ExamplePathSize);
}

void ClearSkips(SurveySkipRecord *record)
{
    for (int kind = 0; kind < SkipKindCount; kind++)
        record->count[kind] = 0;
    record->failures = 0;
    record->links = 0;
}
