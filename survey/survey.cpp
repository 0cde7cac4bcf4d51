#include "survey/survey.h"

#include <float.h>
#include <stdlib.h>
#include <string.h>

#include "platform/winapi.h"

static_assert(LDBL_MANT_DIG == 64, "the totals need the 80-bit extended format");

const uint32_t ClusterSizeTable[ClusterSizeCount + 1] = {
    512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 0,
};

const uint32_t AccountedClusterSizes[AccountedSizeCount + 1] = {
    512,    1024,    2048,    4096,    8192,     16384,    32768,    65536,    131072,
    262144, 524288, 1048576, 2097152, 4194304, 8388608, 16777216, 33554432, 0,
};

int AccountedSizeIndex(uint32_t clusterSize)
{
    for (int i = 0; AccountedClusterSizes[i] != 0; i++)
        if (AccountedClusterSizes[i] == clusterSize)
            return i;
    return -1;
}

long double AllocatedAt(const AllocationTotalsRecord *totals, uint32_t clusterSize)
{
    int accounted = AccountedSizeIndex(clusterSize);
    return accounted >= 0 ? totals->AllocatedBytes[accounted] : 0.0L;
}

void InitSurvey(Survey *survey)
{
    memset(survey, 0, sizeof *survey);
    survey->folderDepth = -1;
}

int WantsHiddenEntries(const Survey *survey)
{
    return survey->everything || survey->targetCount > 0;
}

int WantsLinkTargets(const Survey *survey)
{
    return survey->targetCount > 0;
}

const ModelRefusals *RefusalsOf(const Survey *survey, const FileSystemModel *model)
{
    for (int m = 0; m < survey->modelCount && survey->refusals != NULL; m++)
        if (survey->models[m] == model)
            return &survey->refusals[m];
    return NULL;
}

void EndSurvey(Survey *survey)
{
    free(survey->refusals);
    survey->refusals = NULL;
    for (int i = 0; i < survey->bucketCount; i++)
        free(survey->buckets[i].name);
    free(survey->buckets);
    survey->buckets = NULL;
    survey->bucketCount = 0;
    survey->bucketsSize = 0;
}

void SurveyTotals(const Survey *survey, AllocationTotalsRecord *totals)
{
    // One conversion of each exact sum: the same totals for any number of walkers, in any order.
    totals->RawBytes = ExactValue(&survey->rawBytes);
    for (int i = 0; i < AccountedSizeCount; i++)
        totals->AllocatedBytes[i] = ExactValue(&survey->allocatedBytes[i]);
}

// Whether a separator follows name in the path of a folder below it: not where the name ends
// in one already, as a root does.
static int SeparatorAfter(const char *name)
{
    size_t length = strlen(name);
    return length > 0 && name[length - 1] != PATH_SEPARATOR;
}

static size_t BucketPathLength(const Survey *survey, int bucket)
{
    size_t length = 0;
    for (int at = bucket; at >= 0; at = survey->buckets[at].parent) {
        const char *name = survey->buckets[at].name;
        length += strlen(name) + (at != bucket && SeparatorAfter(name) ? 1 : 0);
    }
    return length;
}

// Places the bytes of a bucket's whole path (length bytes) that fall before room into path:
// its names from its own up to the start folder's, each where it falls.
static void PlaceBucketPath(const Survey *survey, int bucket, size_t length, char *path,
                            size_t room)
{
    size_t end = length;
    for (int at = bucket; at >= 0; at = survey->buckets[at].parent) {
        const char *name = survey->buckets[at].name;
        size_t part = strlen(name);
        if (at != bucket && SeparatorAfter(name)) {
            end--;
            if (end < room)
                path[end] = PATH_SEPARATOR;
        }
        end -= part;
        if (end < room)
            memcpy(path + end, name, part < room - end ? part : room - end);
    }
}

const char *BucketPath(const Survey *survey, int bucket, BucketPathBuffer *buffer)
{
    size_t length = BucketPathLength(survey, bucket);
    if (length < sizeof buffer->start) {
        PlaceBucketPath(survey, bucket, length, buffer->start, length);
        buffer->start[length] = '\0';
        return buffer->start;
    }
    if (length >= buffer->wholeSize) {
        // Room to spare, so that the paths of a deep chain, each a little longer, seldom move.
        size_t size = length + 1 > buffer->wholeSize * 2 ? length + 1 : buffer->wholeSize * 2;
        char *grown = (char *)realloc(buffer->whole, size);
        if (grown == NULL) {
            // MakeExamplePath reads no more of a path it cuts than it keeps: the start suffices.
            char start[ExamplePathSize];
            PlaceBucketPath(survey, bucket, length, start, sizeof start);
            MakeExamplePath(start, length, NULL, buffer->start);
            return buffer->start;
        }
        buffer->whole = grown;
        buffer->wholeSize = size;
    }
    PlaceBucketPath(survey, bucket, length, buffer->whole, length);
    buffer->whole[length] = '\0';
    return buffer->whole;
}

void FreeBucketPath(BucketPathBuffer *buffer)
{
    free(buffer->whole);
    buffer->whole = NULL;
    buffer->wholeSize = 0;
}

// Reads a bucket's whole path a byte at a time from the start of one folder's name on: that
// name and those below it down to the bucket's own, with the separators between.
typedef struct {
    const Survey *survey;
    int last;       // the bucket whose path is read
    int folder;     // the bucket whose name is being read
    const char *at; // its next byte
} PathReader;

// The next byte of the path, 0 after its end.
static int NextPathByte(PathReader *reader)
{
    const FolderBucket *buckets = reader->survey->buckets;
    while (*reader->at == '\0') {
        if (reader->folder == reader->last)
            return 0;
        // The folder below on the way to the last: found from there up, only where the paths
        // have not parted within a name, so seldom beyond the first.
        int below = reader->last;
        while (buckets[below].parent != reader->folder)
            below = buckets[below].parent;
        int separator = SeparatorAfter(buckets[reader->folder].name);
        reader->folder = below;
        reader->at = buckets[below].name;
        if (separator)
            return PATH_SEPARATOR;
    }
    return (unsigned char)*reader->at++;
}

int CompareBucketPaths(const Survey *survey, int left, int right)
{
    const FolderBucket *buckets = survey->buckets;
    // Up from both to where the paths part: two folders side by side in one, or two start
    // folders. What lies above them both paths share.
    int x = left, y = right;
    while (x != y && buckets[x].parent != buckets[y].parent) {
        if (buckets[x].depth >= buckets[y].depth)
            x = buckets[x].parent;
        else
            y = buckets[y].parent;
    }
    if (x == y) // one folder lies in the other, whose path begins its own (or they are one)
        return (buckets[left].depth > buckets[right].depth) -
               (buckets[left].depth < buckets[right].depth);
    PathReader readLeft = {survey, left, x, buckets[x].name};
    PathReader readRight = {survey, right, y, buckets[y].name};
    for (;;) {
        int a = NextPathByte(&readLeft), b = NextPathByte(&readRight);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
}
