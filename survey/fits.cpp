// Whether a folder fits on a volume: the same answer for --fits and the window's target
// dialog.
#include "survey/fits.h"

#include <stdio.h>
#include <string.h>

int AnythingRefused(const ModelRefusals *refusals)
{
    for (int kind = 0; refusals != NULL && kind < RefusalCount; kind++)
        if (kind != WarnedCaseTwins && refusals->count[kind] > 0)
            return 1;
    return 0;
}

int ShortOfInodes(const FitsAnswer *fits)
{
    return fits->neededInodes > 0 && fits->neededInodes > fits->freeInodes;
}

int FolderFits(const FitsAnswer *fits)
{
    ExactBytes free = {fits->freeBytes, 0};
    // A file too large for the format is among what it refuses.
    return !AnythingRefused(fits->refusals) && CompareExact(&fits->neededBytes, &free) <= 0 &&
           !ShortOfInodes(fits);
}

// "@" stands for the file system's name.
static const struct {
    enum Refusal kind;
    const char *words;
    const char *key;
} Refusals[] = {
    {RefusedNameCharacters, "Namen mit Zeichen, die @ nicht erlaubt", "name_characters"},
    {RefusedCaseTwins, "Namen, die sich von einem anderen im selben Ordner nur in der Groß- und "
                       "Kleinschreibung unterscheiden", "case_twins"},
    {RefusedNameTooLong, "Namen, länger als @ sie speichert", "name_too_long"},
    {RefusedTooLargeFile, "Dateien, größer als @ sie speichern kann", "too_large_file"},
    {RefusedTooManyEntries, "Ordner mit mehr Einträgen, als @ in einem erlaubt",
     "too_many_entries"},
    {RefusedLinks, "Verknüpfungen (@ speichert keine, die Kopie schreibt keine)", "links"},
    {RefusedFolderLinks, "Verknüpfungen auf Ordner", "folder_links"},
    {RefusedDanglingLinks, "Verknüpfungen ins Leere", "dangling_links"},
    {RefusedSpecialFiles, "besondere Dateien (FIFOs, Sockets, Geräte)", "special_files"},
    {WarnedCaseTwins, "Namen, die sich von einem anderen im selben Ordner nur in der Groß- und "
                      "Kleinschreibung unterscheiden (@ speichert beide, Windows öffnet nur "
                      "einen)", "case_twins"},
};
static_assert(sizeof Refusals / sizeof Refusals[0] == RefusalCount, "words for every refusal");

void RefusalText(enum Refusal kind, const FileSystemModel *model, char *text, int size)
{
    int used = 0;
    for (const char *at = Refusals[kind].words; *at != '\0' && used < size - 1; at++) {
        if (*at != '@') {
            text[used++] = *at;
            continue;
        }
        int written = snprintf(text + used, (size_t)(size - used), "%s", model->name);
        used += written < size - used ? written : size - 1 - used;
    }
    text[used] = '\0';
}

const char *RefusalKey(enum Refusal kind)
{
    return Refusals[kind].key;
}

void AnswerFits(const Survey *survey, int target, FitsAnswer *fits)
{
    // The most the folder may take there: a copy that writes in the worst order must fit.
    const TargetCost *cost = &survey->targetCosts[target];
    TargetMost(cost, &fits->neededBytes);
    fits->tooLargeFiles = cost->tooLargeFiles;
    fits->refusals = RefusalsOf(survey, fits->model);
    // Every file, folder, link and special file takes an inode where mkfs made a fixed number:
    // the start folder's too. Not where the volume is not told (the kind was named).
    fits->neededInodes = 0;
    if (fits->model->fixedInodes && fits->freeInodes > 0 && !fits->guessed)
        fits->neededInodes = cost->files + cost->folders;
}

int FindTarget(const Survey *survey, const FileSystemModel *model, uint32_t clusterSize)
{
    for (int i = 0; i < survey->targetCount; i++)
        if (survey->targets[i].model == model && survey->targets[i].clusterSize == clusterSize)
            return i;
    return -1;
}

uint64_t ParseByteSize(const char *text)
{
    uint64_t value = 0;
    const char *at = text;
    for (; *at >= '0' && *at <= '9' && value < ((uint64_t)1 << 60); at++)
        value = value * 10 + (uint64_t)(*at - '0');
    if (at == text)
        return 0;
    static const char units[] = "KMGT";
    const char *unit = *at != '\0' ? strchr(units, *at & ~0x20) : NULL;
    int shift = unit != NULL && at[1] == '\0' ? 10 * (int)(unit - units + 1) : 0;
    if ((*at != '\0' && shift == 0) || value > ((uint64_t)1 << (60 - shift)))
        return 0;
    return value << shift;
}
