#include "cli/report.h"

#include <stdlib.h>
#include <string.h>

#include "cli/console.h"
#include "cli/terminal_text.h"
#include "survey/tally.h"

const char *NoVolumeKey(const SurveyTarget *target, const TargetCost *cost)
{
    const FileSystemModel *model = target->model;
    if (model->mostMountedCluster != 0 && target->clusterSize > model->mostMountedCluster)
        return "not_mountable_here";
    if (model->largestVolume != NULL) {
        ExactBytes most;
        TargetMost(cost, &most);
        ExactBytes largest = {model->largestVolume(target->clusterSize), 0};
        if (CompareExact(&most, &largest) > 0)
            return "too_large";
    }
    return NULL;
}

uint32_t RecommendedClusterSize(const Report *report)
{
    AllocationTotalsRecord totals;
    SurveyTotals(report->survey, &totals);
    long double raw = totals.RawBytes;
    long double bound = raw + raw * report->recommendPercent / 100.0L;
    uint32_t best = 0;
    for (int i = 0; report->clusterSizes[i] != 0; i++) {
        uint32_t size = report->clusterSizes[i];
        int accounted = AccountedSizeIndex(size);
        if (accounted >= 0 && totals.AllocatedBytes[accounted] <= bound && size > best)
            best = size;
    }
    return best;
}

ExactBytes ClassSlack(const Report *report, int profileClass)
{
    const FileSizeProfile *profile = &report->survey->profile;
    int accounted = AccountedSizeIndex(report->profileClusterSize);
    return ExactDifference(&profile->allocatedBytes[profileClass][accounted],
                           &profile->rawBytes[profileClass]);
}

// A folder to sort, with the survey its comparison needs for the folders above it (qsort
// hands a comparison nothing else).
typedef struct {
    const Survey *survey;
    int bucket;
} FolderToSort;

static int CompareBySlack(const void *left, const void *right)
{
    const FolderToSort *a = (const FolderToSort *)left;
    const FolderToSort *b = (const FolderToSort *)right;
    const FolderBucket *bucketA = &a->survey->buckets[a->bucket];
    const FolderBucket *bucketB = &b->survey->buckets[b->bucket];
    ExactBytes slackA = ExactDifference(&bucketA->whole.allocated, &bucketA->whole.raw);
    ExactBytes slackB = ExactDifference(&bucketB->whole.allocated, &bucketB->whole.raw);
    int order = CompareExact(&slackB, &slackA);
    return order != 0 ? order : CompareBucketPaths(a->survey, a->bucket, b->bucket);
}

int *FoldersBySlack(const Survey *survey)
{
    size_t count = (size_t)survey->bucketCount;
    FolderToSort *sorted = (FolderToSort *)malloc((count > 0 ? count : 1) * sizeof *sorted);
    int *order = (int *)malloc((count > 0 ? count : 1) * sizeof *order);
    if (sorted != NULL && order != NULL) {
        for (size_t i = 0; i < count; i++) {
            sorted[i].survey = survey;
            sorted[i].bucket = (int)i;
        }
        qsort(sorted, count, sizeof *sorted, CompareBySlack);
        for (size_t i = 0; i < count; i++)
            order[i] = sorted[i].bucket;
    } else {
        free(order);
        order = NULL;
    }
    free(sorted);
    return order;
}

const LargeFileExample *NextTooLarge(const Report *report, const FileSystemModel *model,
                                     int *next)
{
    const Survey *survey = report->survey;
    while (model->largestFile != 0 && *next < survey->largeFileExamples) {
        const LargeFileExample *example = &survey->largeFileExample[(*next)++];
        if (example->size > model->largestFile)
            return example;
    }
    return NULL;
}

static const struct {
    enum SkipReason reason;
    const char *words;
    const char *key;
} Causes[] = {
    {ReasonNone, "", "none"},
    {ReasonNoAccess, "kein Zugriff", "no_access"},
    {ReasonVanished, "verschwunden oder umbenannt", "vanished"},
    {ReasonNoDescriptors, "zu viele offene Dateien", "no_descriptors"},
    {ReasonNoMemory, "kein Speicher", "no_memory"},
    {ReasonIoError, "Ein-/Ausgabefehler", "io_error"},
    {ReasonNameTooLong, "Name zu lang", "name_too_long"},
    {ReasonPathTooLong, "Pfad zu lang", "path_too_long"},
    {ReasonMovedAway, "verschoben", "moved_away"},
    {ReasonDiskFull, "Datenträger voll", "disk_full"},
    {ReasonBrokenPipe, "Empfänger beendet (Pipe)", "broken_pipe"},
    {ReasonBadDescriptor, "Ausgabe nicht offen", "bad_descriptor"},
    {ReasonOther, "", "other"},
};
static_assert(sizeof Causes / sizeof Causes[0] == SkipReasonCount, "words for every cause");

const char *CauseWords(enum SkipReason reason)
{
    return Causes[reason].words;
}

const char *CauseKey(enum SkipReason reason)
{
    return Causes[reason].key;
}

const char *CauseText(SkipCause cause, char *text, int size)
{
    if (cause.reason == ReasonOther)
        SystemErrorText(cause.code, text, size);
    else
        OwnWords(Causes[cause.reason].words, text, size);
    return text;
}

void WriteSkipReport(FILE *out, const SurveySkipRecord *skips)
{
    static const struct {
        enum SkipKind kind;
        const char *one;   // said of one
        const char *many;  // said of more
    } lines[] = {
        {SkipUnreadable, "Ordner nicht lesbar", "Ordner nicht lesbar"},
        {SkipTooLong, "Ordner nicht durchsucht, Pfad zu lang",
         "Ordner nicht durchsucht, Pfad zu lang"},
        {SkipLink, "Verknüpfung nicht verfolgt", "Verknüpfungen nicht verfolgt"},
        {SkipHardLink, "weiterer Name einer schon gezählten Datei (harter Link)",
         "weitere Namen schon gezählter Dateien (harte Links)"},
        {SkipVanished, "Eintrag verschwunden oder umbenannt, bevor er gezählt wurde",
         "Einträge verschwunden oder umbenannt, bevor sie gezählt wurden"},
    };
    for (const auto &line : lines) {
        uint64_t count = skips->count[line.kind];
        if (count == 0)
            continue;
        char shown[TerminalTextSize];
        TerminalText(skips->first[line.kind], NamesInUtf8(), shown, sizeof shown);
        // The cause of the first of them; a folder too long for the window's walk says so in
        // its line already.
        char why[160] = "";
        SkipCause cause = skips->firstCause[line.kind];
        if (cause.reason != ReasonNone && cause.reason != ReasonPathTooLong &&
            cause.reason != ReasonVanished) {
            char words[128];
            snprintf(why, sizeof why, " (%s)", CauseText(cause, words, sizeof words));
        }
        char what[256];
        OwnWords(count == 1 ? line.one : line.many, what, sizeof what);
        Say(out, "vorkanth-cli: %llu %s, z. B. %s%s\n", (unsigned long long)count, what, shown,
            why);
    }
}
