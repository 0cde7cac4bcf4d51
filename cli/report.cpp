#include "cli/report.h"

#include <stdlib.h>
#include <string.h>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/terminal_text.h"
#include "display/layout_results.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Each cause: its words for a person, and its key in the JSON.
static const struct {
    enum SkipReason reason;
    const char *words;
    const char *key;
} Causes[] = {
    {ReasonNone, "", "none"},
    {ReasonNoAccess, "kein Zugriff", "no_access"},
    {ReasonVanished, "verschwunden", "vanished"},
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

const char *CauseText(SkipCause cause, char *text, int size)
{
    if (cause.reason == ReasonOther) {
        SystemErrorText(cause.code, text, size);
        return text;
    }
    return OwnText(Causes[cause.reason].words);
}

// Wide enough for every cell at its column: the widest, a 20-digit total, ends at column 46.
enum { LineSize = 256 };

// Room for a figure in full: 2^64 times a cluster size has 25 digits.
enum { FigureSize = 64 };

static void PutRightAligned(char *line, int *used, int column, const char *text, int length)
{
    int start = column - length;
    if (start < *used + (*used > 0 ? 1 : 0))
        start = *used + (*used > 0 ? 1 : 0);
    if (start < 0)
        start = 0;
    if (start + length >= LineSize)
        return;
    memcpy(line + start, text, (size_t)length);
    if (start + length > *used)
        *used = start + length;
}

static int InTable(const Report *report, uint32_t clusterSize)
{
    for (int i = 0; report->clusterSizes[i] != 0; i++)
        if (report->clusterSizes[i] == clusterSize)
            return 1;
    return 0;
}

uint32_t RecommendedClusterSize(const Report *report)
{
    long double raw = report->totals->RawBytes;
    long double bound = raw + raw * report->recommendPercent / 100.0L;
    uint32_t best = 0;
    for (int i = 0; report->clusterSizes[i] != 0; i++) {
        uint32_t size = report->clusterSizes[i];
        int accounted = AccountedSizeIndex(size);
        if (accounted >= 0 && report->totals->AllocatedBytes[accounted] <= bound && size > best)
            best = size;
    }
    return best;
}

// Slack of a profile class: what its files occupy at the profile's cluster size beyond their
// sizes.
static long double ClassSlack(const Report *report, int profileClass)
{
    int accounted = AccountedSizeIndex(report->profileClusterSize);
    return ExactValue(&report->profile->allocatedBytes[profileClass][accounted]) -
           ExactValue(&report->profile->rawBytes[profileClass]);
}

// "512 B", "64 KiB", "1 GiB": a power of two from 512 bytes on, in its largest whole unit.
static void PowerOfTwoText(uint64_t bytes, char *text, int size)
{
    static const char *const units[] = {"B", "KiB", "MiB", "GiB"};
    int unit = 0;
    while (unit < 3 && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        unit++;
    }
    snprintf(text, (size_t)size, "%llu %s", (unsigned long long)bytes, units[unit]);
}

// Writes text right-aligned in width characters; a UTF-8 character counts once.
static void PutPadded(FILE *out, const char *text, int width)
{
    int characters = 0;
    for (const unsigned char *at = (const unsigned char *)text; *at != '\0'; at++)
        characters += (*at & 0xC0) != 0x80;
    for (; characters < width; characters++)
        fputc(' ', out);
    fputs(text, out);
}

// Characters of the longest bar: the class that causes all the slack.
enum { BarWidth = 30 };

static void WriteTextProfile(FILE *out, const Report *report)
{
    long double total = 0;
    for (int c = 0; c < ProfileClassCount; c++)
        total += ClassSlack(report, c);
    fprintf(out, "\n%s %u %s:\n", OwnText("Dateien nach Größe, Verschnitt bei"),
            (unsigned)report->profileClusterSize, OwnText("Bytes je Cluster"));
    PutPadded(out, OwnText("Größe"), 12);
    PutPadded(out, OwnText("Dateien"), 11);
    PutPadded(out, "Bytes", 16);
    PutPadded(out, OwnText("Verschnitt"), 16);
    PutPadded(out, OwnText("Anteil"), 8);
    fputc('\n', out);
    for (int c = 0; c < ProfileClassCount; c++) {
        if (report->profile->files[c] == 0)
            continue;
        char label[32];
        char limit[24];
        if (c == 0) {
            snprintf(label, sizeof label, "0 B");
        } else if (c == ProfileClassCount - 1) {
            PowerOfTwoText(ProfileClassLimit(c - 1), limit, sizeof limit);
            snprintf(label, sizeof label, "%s %s", OwnText("über"), limit);
        } else {
            PowerOfTwoText(ProfileClassLimit(c), limit, sizeof limit);
            snprintf(label, sizeof label, "%s %s", OwnText("bis"), limit);
        }
        char files[32], raw[FigureSize], slack[FigureSize], share[16];
        snprintf(files, sizeof files, "%llu", (unsigned long long)report->profile->files[c]);
        FormatWholeNumber(raw, sizeof raw, 0, ExactValue(&report->profile->rawBytes[c]));
        long double classSlack = ClassSlack(report, c);
        FormatWholeNumber(slack, sizeof slack, 0, classSlack);
        long double part = total > 0 ? classSlack / total : 0;
        FormatWholeNumber(share, sizeof share, 0, part * 100);
        strcat(share, " %");
        PutPadded(out, label, 12);
        PutPadded(out, files, 11);
        PutPadded(out, raw, 16);
        PutPadded(out, slack, 16);
        PutPadded(out, share, 8);
        int bar = (int)(part * BarWidth + 0.5L);
        if (bar > 0)
            fputs("  ", out);
        for (int i = 0; i < bar; i++)
            fputc('#', out);
        fputc('\n', out);
    }
}

// The share of the raw total that bytes are, for the targets' tables: "-" without a total.
static void PercentText(long double bytes, long double raw, char *text, int size)
{
    if (raw > 0)
        FormatWholeNumber(text, size, 0, PercentOf(bytes, raw));
    else
        snprintf(text, (size_t)size, "-");
}

// The buckets in the order they are shown: the most slack first, then by path.
static int CompareBySlack(const void *left, const void *right)
{
    const FolderBucket *a = *(const FolderBucket *const *)left;
    const FolderBucket *b = *(const FolderBucket *const *)right;
    long double slackA = ExactValue(&a->whole.allocated) - ExactValue(&a->whole.raw);
    long double slackB = ExactValue(&b->whole.allocated) - ExactValue(&b->whole.raw);
    if (slackA != slackB)
        return slackA > slackB ? -1 : 1;
    return strcmp(a->path, b->path);
}

// The buckets in the order shown, in a new array (null without memory: the order made).
static const FolderBucket **FoldersBySlack(const Survey *survey)
{
    int count = survey->bucketCount;
    const FolderBucket **order =
        (const FolderBucket **)malloc((size_t)(count > 0 ? count : 1) * sizeof *order);
    if (order == NULL)
        return NULL;
    for (int i = 0; i < count; i++)
        order[i] = &survey->buckets[i];
    qsort(order, (size_t)count, sizeof *order, CompareBySlack);
    return order;
}

// The folders and their slack: files, bytes, allocation and slack of each folder's subtree, its
// share of the slack of the whole as a bar, and its path; "(unvollständig)" where something
// below it could not be counted.
static void WriteTextFolders(FILE *out, const Report *report)
{
    const Survey *survey = report->survey;
    const FolderBucket **order = FoldersBySlack(survey);
    long double total = 0;
    for (int i = 0; i < survey->bucketCount; i++)
        if (survey->buckets[i].parent < 0)
            total += ExactValue(&survey->buckets[i].whole.allocated) -
                     ExactValue(&survey->buckets[i].whole.raw);
    fprintf(out, "\n%s %u %s:\n", OwnText("Ordner nach Verschnitt bei"),
            (unsigned)report->foldersClusterSize, OwnText("Bytes je Cluster"));
    PutPadded(out, OwnText("Dateien"), 11);
    PutPadded(out, "Bytes", 16);
    PutPadded(out, OwnText("Belegt"), 16);
    PutPadded(out, OwnText("Verschnitt"), 16);
    PutPadded(out, OwnText("Anteil"), 8);
    fputs("  ", out);
    for (int i = 0; i < BarWidth; i++)
        fputc(' ', out);
    fprintf(out, "  %s\n", OwnText("Ordner"));
    for (int i = 0; i < survey->bucketCount; i++) {
        const FolderBucket *bucket = order != NULL ? order[i] : &survey->buckets[i];
        long double raw = ExactValue(&bucket->whole.raw);
        long double allocated = ExactValue(&bucket->whole.allocated);
        char files[32], bytes[FigureSize], taken[FigureSize], slack[FigureSize], share[16];
        snprintf(files, sizeof files, "%llu", (unsigned long long)bucket->whole.files);
        FormatWholeNumber(bytes, sizeof bytes, 0, raw);
        FormatWholeNumber(taken, sizeof taken, 0, allocated);
        FormatWholeNumber(slack, sizeof slack, 0, allocated - raw);
        long double part = total > 0 ? (allocated - raw) / total : 0;
        FormatWholeNumber(share, sizeof share, 0, part * 100);
        strcat(share, " %");
        PutPadded(out, files, 11);
        PutPadded(out, bytes, 16);
        PutPadded(out, taken, 16);
        PutPadded(out, slack, 16);
        PutPadded(out, share, 8);
        fputs("  ", out);
        int bar = (int)(part * BarWidth + 0.5L);
        for (int b = 0; b < BarWidth; b++)
            fputc(b < bar ? '#' : ' ', out);
        char shown[TerminalTextSize];
        TerminalText(bucket->path, RawC1Controls(), shown, sizeof shown);
        fprintf(out, "  %s%s\n", shown, bucket->whole.partial ? OwnText(" (unvollständig)") : "");
    }
    free(order);
}

// One table per file system: what the files, the folders and the file system's records take
// at each cluster size asked for, their sum in bytes, megabytes and per cent of the raw total.
static void WriteTextTargets(FILE *out, const Report *report)
{
    long double raw = report->totals->RawBytes;
    for (int i = 0; i < report->targetCount; i++) {
        const FileSystemModel *model = report->targets[i].model;
        int first = 1;
        for (int j = 0; j < i; j++)
            first &= report->targets[j].model != model;
        if (!first)
            continue;
        fprintf(out, "\n%s %s:\n", OwnText("Auf einem neuen Datenträger mit"), model->name);
        PutPadded(out, OwnText("Clustergr."), 10);
        PutPadded(out, OwnText("Dateien"), 16);
        PutPadded(out, OwnText("Ordner"), 14);
        PutPadded(out, OwnText("Verwaltung"), 14);
        PutPadded(out, OwnText("Summe"), 16);
        PutPadded(out, "MB", 10);
        PutPadded(out, "%", 7);
        fputc('\n', out);
        uint64_t tooLarge = 0;
        for (int j = i; j < report->targetCount; j++) {
            if (report->targets[j].model != model)
                continue;
            const TargetCost *cost = &report->targetCosts[j];
            ExactBytes total;
            TargetTotal(cost, &total);
            long double sum = ExactValue(&total);
            char cluster[16], files[FigureSize], folders[FigureSize], records[FigureSize],
                summed[FigureSize], megabytes[FigureSize], percent[FigureSize];
            snprintf(cluster, sizeof cluster, "%u", (unsigned)report->targets[j].clusterSize);
            FormatWholeNumber(files, sizeof files, 0, ExactValue(&cost->fileBytes));
            FormatWholeNumber(folders, sizeof folders, 0, ExactValue(&cost->folderBytes));
            FormatWholeNumber(records, sizeof records, 0, ExactValue(&cost->recordBytes));
            FormatWholeNumber(summed, sizeof summed, 0, sum);
            FormatWholeNumber(megabytes, sizeof megabytes, 0, MegabytesOf(sum));
            PercentText(sum, raw, percent, sizeof percent);
            PutPadded(out, cluster, 10);
            PutPadded(out, files, 16);
            PutPadded(out, folders, 14);
            PutPadded(out, records, 14);
            PutPadded(out, summed, 16);
            PutPadded(out, megabytes, 10);
            PutPadded(out, percent, 7);
            fputc('\n', out);
            tooLarge = cost->tooLargeFiles;
        }
        if (tooLarge > 0)
            fprintf(out, "%llu %s %s %s\n", (unsigned long long)tooLarge,
                    OwnText(tooLarge == 1 ? "Datei ist größer, als" : "Dateien sind größer, als"),
                    model->name, OwnText("speichern kann: der Ordner passt auf keinen solchen "
                                         "Datenträger"));
    }
}

// "1.5 GiB"-style words would hide the figure a script or a person compares: bytes in full,
// with the mebibytes beside them.
static void WriteTextFits(FILE *out, const Report *report)
{
    const FitsAnswer *fits = report->fits;
    char path[TerminalTextSize];
    TerminalText(fits->path, RawC1Controls(), path, sizeof path);
    char needed[FigureSize], free[FigureSize], difference[FigureSize];
    FormatWholeNumber(needed, sizeof needed, 0, fits->neededBytes);
    FormatWholeNumber(free, sizeof free, 0, (long double)fits->freeBytes);
    long double rest = (long double)fits->freeBytes - fits->neededBytes;
    FormatWholeNumber(difference, sizeof difference, 0, rest >= 0 ? rest : -rest);
    fprintf(out, "\n%s %s (%s, %u %s%s):\n", OwnText("Passt der Ordner auf"), path,
            fits->model->name, (unsigned)fits->clusterSize, OwnText("Bytes je Cluster"),
            fits->guessed ? OwnText(", wie --target sagt") : "");
    if (rest >= 0)
        fprintf(out, "%s: %s %s, %s %s, %s %s\n", OwnText("passt"), needed, OwnText("Bytes nötig"),
                free, OwnText("frei"), difference, OwnText("bleiben"));
    else
        fprintf(out, "%s: %s %s, %s %s, %s %s\n", OwnText("passt nicht"), needed,
                OwnText("Bytes nötig"), free, OwnText("frei"), difference, OwnText("fehlen"));
    if (fits->used)
        fprintf(out, "%s\n", OwnText("Der Datenträger ist nicht leer: die Antwort nimmt an, dass "
                                     "freie Plätze in schon vorhandenen Ordnern nicht genutzt "
                                     "werden."));
}

static void WriteTextImage(FILE *out, const Report *report)
{
    const ImageAnswer *image = report->image;
    fprintf(out, "\n%s %s, %u %s: ", OwnText("Kleinstes Abbild mit"), image->model->name,
            (unsigned)image->clusterSize, OwnText("Bytes je Cluster"));
    if (image->imageBytes == 0 && image->tooLargeFiles)
        fprintf(out, "%s\n", OwnText("keines, eine Datei ist für das Format zu groß"));
    else if (image->imageBytes == 0)
        fprintf(out, "%s\n", OwnText("keines, mit dieser Clustergröße ist kein Abbild groß genug"));
    else
        fprintf(out, "%llu Bytes (%llu MiB)\n", (unsigned long long)image->imageBytes,
                (unsigned long long)(image->imageBytes >> 20));
}

void WriteTextReport(FILE *out, const Report *report)
{
    ResultCell cells[MaxResultCells];
    int count = LayoutResults(report->totals, report->clusterSizes, report->volumeClusterSize,
                              cells);

    char shown[TerminalTextSize];
    TerminalText(report->path, RawC1Controls(), shown, sizeof shown);
    fprintf(out, "%s\n", shown);

    // The window's columns, and where each ends in this table: where the window has it, or
    // further right where a wider figure (a total of 10^15 bytes or more, a percentage of
    // eight digits) needs the room, so that every row stays aligned.
    static const struct {
        int column;
        const char *title;
    } headings[] = {
        {ClusterSizeColumn, "Clustergr."},
        {BytesColumn, "Bytes"},
        {MegabytesColumn, "MB"},
        {PercentColumn, "%"},
    };
    enum { ColumnCount = sizeof headings / sizeof headings[0] };
    int widths[ColumnCount];
    for (int c = 0; c < ColumnCount; c++)
        widths[c] = (int)strlen(headings[c].title);
    for (int i = 0; i < count; i++) {
        const char *text = cells[i].text + strspn(cells[i].text, " ");
        for (int c = 0; c < ColumnCount; c++)
            if (cells[i].column == headings[c].column && (int)strlen(text) > widths[c])
                widths[c] = (int)strlen(text);
    }
    int edges[ColumnCount];
    for (int c = 0; c < ColumnCount; c++) {
        int least = c == 0 ? widths[0] : edges[c - 1] + 1 + widths[c];
        edges[c] = headings[c].column > least ? headings[c].column : least;
    }

    char line[LineSize];
    int used = 0;
    memset(line, ' ', sizeof line);
    for (int c = 0; c < ColumnCount; c++)
        PutRightAligned(line, &used, edges[c], headings[c].title, (int)strlen(headings[c].title));
    fprintf(out, "%.*s\n", used, line);

    int i = 0;
    while (i < count) {
        int row = cells[i].row;
        used = 0;
        memset(line, ' ', sizeof line);
        for (; i < count && cells[i].row == row; i++) {
            const char *text = cells[i].text + strspn(cells[i].text, " ");
            int edge = cells[i].column;
            for (int c = 0; c < ColumnCount; c++)
                if (cells[i].column == headings[c].column)
                    edge = edges[c];
            PutRightAligned(line, &used, edge, text, (int)strlen(text));
        }
        fprintf(out, "%.*s\n", used, line);
    }

    if (report->volumeClusterSize != 0 && !InTable(report, report->volumeClusterSize))
        fprintf(out, "%s: %u\n", OwnText("Clustergröße des Datenträgers"),
                (unsigned)report->volumeClusterSize);
    if (report->recommend) {
        uint32_t recommended = RecommendedClusterSize(report);
        char bound[32];
        PercentText(report->recommendPercent, bound, sizeof bound);
        if (recommended != 0)
            fprintf(out, "%s: %u %s %s %s\n", OwnText("Empfehlung"), (unsigned)recommended,
                    OwnText("Bytes je Cluster, die größte Clustergröße der Tabelle mit höchstens"),
                    bound, OwnText("% Belegung über der Summe der Dateigrößen"));
        else
            fprintf(out, "%s %s %s\n",
                    OwnText("Empfehlung: keine, jede Clustergröße der Tabelle belegt mehr als"),
                    bound, OwnText("% über der Summe der Dateigrößen"));
    }
    if (report->profile != NULL)
        WriteTextProfile(out, report);
    if (report->folders)
        WriteTextFolders(out, report);
    WriteTextTargets(out, report);
    if (report->fits != NULL)
        WriteTextFits(out, report);
    if (report->image != NULL)
        WriteTextImage(out, report);
}

// Writes text as a JSON string: quotes, backslashes and control characters escaped, valid
// UTF-8 as it is, every other byte as U+FFFD.
static void WriteJsonString(FILE *out, const char *text)
{
    fputc('"', out);
    for (const unsigned char *in = (const unsigned char *)text; *in != '\0';) {
        unsigned codePoint;
        int length = Utf8Character(in, &codePoint);
        if (length == 0) {
            fputs("\xEF\xBF\xBD", out);
            in++;
            continue;
        }
        if (codePoint == '"' || codePoint == '\\')
            fprintf(out, "\\%c", (char)codePoint);
        else if (codePoint < 0x20)
            fprintf(out, "\\u%04x", codePoint);
        else
            fwrite(in, 1, (size_t)length, out);
        in += length;
    }
    fputc('"', out);
}

// A path as UTF-8: on Windows it comes in the ANSI code page, UTF-8 itself where the
// program's manifest took effect.
static const char *PathAsUtf8(const char *path, char *utf8, int size)
{
#ifdef _WIN32
    wchar_t wide[ExamplePathSize * 2];
    if (GetACP() != CP_UTF8 &&
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, ExamplePathSize * 2) > 0 &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, size, NULL, NULL) > 0)
        return utf8;
#else
    (void)utf8;
    (void)size;
#endif
    return path;
}

static void WriteJsonPath(FILE *out, const char *path)
{
    char utf8[ExamplePathSize * 4];
    WriteJsonString(out, PathAsUtf8(path, utf8, sizeof utf8));
}

// A figure in full, as the table writes it: exact below 2^64, and beyond that the same digits
// the table shows, never 0.
static void WriteJsonFigure(FILE *out, long double value)
{
    char text[FigureSize];
    FormatWholeNumber(text, sizeof text, 0, value);
    fputs(text, out);
}

static void WriteJsonProfile(FILE *out, const Report *report)
{
    fprintf(out, ",\n  \"profile_cluster_size\": %u,\n  \"profile\": [",
            (unsigned)report->profileClusterSize);
    int written = 0;
    for (int c = 0; c < ProfileClassCount; c++) {
        if (report->profile->files[c] == 0)
            continue;
        fputs(written++ > 0 ? ",\n    {\"up_to\": " : "\n    {\"up_to\": ", out);
        if (c == ProfileClassCount - 1)
            fputs("null", out);
        else
            fprintf(out, "%llu", (unsigned long long)ProfileClassLimit(c));
        fprintf(out, ", \"files\": %llu, \"raw_bytes\": ",
                (unsigned long long)report->profile->files[c]);
        WriteJsonFigure(out, ExactValue(&report->profile->rawBytes[c]));
        fputs(", \"slack_bytes\": ", out);
        WriteJsonFigure(out, ClassSlack(report, c));
        fputc('}', out);
    }
    fputs(written > 0 ? "\n  ]" : "]", out);
}

static void WriteJsonFolders(FILE *out, const Report *report)
{
    const Survey *survey = report->survey;
    const FolderBucket **order = FoldersBySlack(survey);
    fprintf(out, ",\n  \"folders_cluster_size\": %u,\n  \"folders\": [",
            (unsigned)report->foldersClusterSize);
    for (int i = 0; i < survey->bucketCount; i++) {
        const FolderBucket *bucket = order != NULL ? order[i] : &survey->buckets[i];
        long double raw = ExactValue(&bucket->whole.raw);
        long double allocated = ExactValue(&bucket->whole.allocated);
        fputs(i > 0 ? ",\n    {\"path\": " : "\n    {\"path\": ", out);
        WriteJsonPath(out, bucket->path);
        fprintf(out, ", \"depth\": %d, \"files\": %llu, \"raw_bytes\": ", bucket->depth,
                (unsigned long long)bucket->whole.files);
        WriteJsonFigure(out, raw);
        fputs(", \"allocated_bytes\": ", out);
        WriteJsonFigure(out, allocated);
        fputs(", \"slack_bytes\": ", out);
        WriteJsonFigure(out, allocated - raw);
        fprintf(out, ", \"partial\": %s}", bucket->whole.partial ? "true" : "false");
    }
    fputs(survey->bucketCount > 0 ? "\n  ]" : "]", out);
    free(order);
}

static void WriteJsonTargets(FILE *out, const Report *report)
{
    fputs(",\n  \"targets\": [", out);
    for (int i = 0; i < report->targetCount; i++) {
        const TargetCost *cost = &report->targetCosts[i];
        ExactBytes total;
        TargetTotal(cost, &total);
        fprintf(out, "%s\n    {\"file_system\": \"%s\", \"cluster_size\": %u, \"file_bytes\": ",
                i > 0 ? "," : "", report->targets[i].model->name,
                (unsigned)report->targets[i].clusterSize);
        WriteJsonFigure(out, ExactValue(&cost->fileBytes));
        fputs(", \"folder_bytes\": ", out);
        WriteJsonFigure(out, ExactValue(&cost->folderBytes));
        fputs(", \"record_bytes\": ", out);
        WriteJsonFigure(out, ExactValue(&cost->recordBytes));
        fputs(", \"total_bytes\": ", out);
        WriteJsonFigure(out, ExactValue(&total));
        fprintf(out, ", \"too_large_files\": %llu}", (unsigned long long)cost->tooLargeFiles);
    }
    fputs("\n  ]", out);
}

void WriteJsonReport(FILE *out, const Report *report)
{
    const AllocationTotalsRecord *totals = report->totals;
    const SurveySkipRecord *skips = report->skips;
    const uint32_t *sizes = report->clusterSizes;
    uint32_t volumeClusterSize = report->volumeClusterSize;
    long double raw = totals->RawBytes;
    fputs("{\n  \"path\": ", out);
    WriteJsonPath(out, report->path);
    fputs(",\n  \"raw_bytes\": ", out);
    WriteJsonFigure(out, raw);
    fprintf(out, ",\n  \"volume_cluster_size\": %u,\n  \"rows\": [", (unsigned)volumeClusterSize);
    for (int i = 0; sizes[i] != 0; i++) {
        long double allocated = AllocatedAt(totals, sizes[i]);
        fprintf(out, "%s\n    {\n      \"cluster_size\": %u,\n      \"allocated_bytes\": ",
                i > 0 ? "," : "", (unsigned)sizes[i]);
        WriteJsonFigure(out, allocated);
        fputs(",\n      \"megabytes\": ", out);
        WriteJsonFigure(out, MegabytesOf(allocated));
        fputs(",\n      \"percent\": ", out);
        if (raw > 0.0L)
            WriteJsonFigure(out, PercentOf(allocated, raw));
        else
            fputs("null", out);
        fprintf(out, ",\n      \"marked\": %s\n    }",
                sizes[i] == volumeClusterSize ? "true" : "false");
    }
    fprintf(out, "\n  ],\n  \"skipped\": {\n    \"unreadable\": %llu,\n    \"too_long\": %llu,\n"
                 "    \"links\": %llu,\n    \"hard_links\": %llu,\n    \"vanished\": %llu,\n"
                 "    \"examples\": [",
            (unsigned long long)skips->count[SkipUnreadable],
            (unsigned long long)skips->count[SkipTooLong],
            (unsigned long long)skips->count[SkipLink],
            (unsigned long long)skips->count[SkipHardLink],
            (unsigned long long)skips->count[SkipVanished]);
    // The folders the totals lack first, then links and hard links, up to the number the
    // survey keeps.
    int written = 0;
    for (int i = 0; i < skips->failures && written < SkipExampleCount; i++, written++) {
        fputs(written > 0 ? ",\n      " : "\n      ", out);
        WriteJsonPath(out, skips->failureExample[i]);
    }
    for (int i = 0; i < skips->links && written < SkipExampleCount; i++, written++) {
        fputs(written > 0 ? ",\n      " : "\n      ", out);
        WriteJsonPath(out, skips->linkExample[i]);
    }
    // Beside each example its cause, in the same order: null for links and further names.
    fputs(written > 0 ? "\n    ],\n    \"reasons\": [" : "],\n    \"reasons\": [", out);
    written = 0;
    for (int i = 0; i < skips->failures && written < SkipExampleCount; i++, written++)
        fprintf(out, "%s\"%s\"", written > 0 ? ", " : "",
                Causes[skips->failureCause[i].reason].key);
    for (int i = 0; i < skips->links && written < SkipExampleCount; i++, written++)
        fputs(written > 0 ? ", null" : "null", out);
    fputs("]\n  }", out);
    if (report->recommend) {
        uint32_t recommended = RecommendedClusterSize(report);
        if (recommended != 0)
            fprintf(out, ",\n  \"recommended\": %u", (unsigned)recommended);
        else
            fputs(",\n  \"recommended\": null", out);
    }
    if (report->profile != NULL)
        WriteJsonProfile(out, report);
    if (report->folders)
        WriteJsonFolders(out, report);
    if (report->targetCount > 0)
        WriteJsonTargets(out, report);
    if (report->fits != NULL) {
        const FitsAnswer *fits = report->fits;
        fputs(",\n  \"fits\": {\"path\": ", out);
        WriteJsonPath(out, fits->path);
        fprintf(out, ", \"file_system\": \"%s\", \"cluster_size\": %u, \"free_bytes\": %llu, "
                     "\"needed_bytes\": ",
                fits->model->name, (unsigned)fits->clusterSize,
                (unsigned long long)fits->freeBytes);
        WriteJsonFigure(out, fits->neededBytes);
        fprintf(out, ", \"fits\": %s}",
                fits->neededBytes <= (long double)fits->freeBytes ? "true" : "false");
    }
    if (report->image != NULL) {
        fprintf(out, ",\n  \"image\": {\"file_system\": \"%s\", \"cluster_size\": %u, "
                     "\"image_bytes\": ",
                report->image->model->name, (unsigned)report->image->clusterSize);
        if (report->image->imageBytes != 0)
            fprintf(out, "%llu}", (unsigned long long)report->image->imageBytes);
        else
            fputs("null}", out);
    }
    fputs("\n}\n", out);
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
        {SkipVanished, "Ordner verschwunden, während er durchsucht wurde",
         "Ordner verschwunden, während sie durchsucht wurden"},
    };
    for (const auto &line : lines) {
        uint64_t count = skips->count[line.kind];
        if (count == 0)
            continue;
        char shown[TerminalTextSize];
        TerminalText(skips->first[line.kind], RawC1Controls(), shown, sizeof shown);
        // The cause of the first of them; a folder too long for the window's walk says so in
        // its line already.
        char why[160] = "";
        SkipCause cause = skips->firstCause[line.kind];
        if (cause.reason != ReasonNone && cause.reason != ReasonPathTooLong &&
            cause.reason != ReasonVanished) {
            char system[128];
            snprintf(why, sizeof why, " (%s)", CauseText(cause, system, sizeof system));
        }
        fprintf(out, "vorkanth-cli: %llu %s, %s %s%s\n", (unsigned long long)count,
                OwnText(count == 1 ? line.one : line.many), OwnText("z. B."), shown, why);
    }
}
