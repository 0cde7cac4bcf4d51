// The report as text for a person: the window's table, then the tables and answers asked for.
#include <stdlib.h>
#include <string.h>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/terminal_text.h"
#include "display/layout_results.h"
#include "survey/tally.h"

// Wide enough for every cell of the main table at its column: the widest, a 39-digit total,
// ends far before.
enum { LineSize = 256 };

// Room for a figure in full: 2^128 has 39 digits.
enum { FigureSize = 64 };

// Characters of the longest bar: the class or folder that causes all the slack.
enum { BarWidth = 30 };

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

// A count in full, however large.
static void ExactCell(const ExactBytes *bytes, char *text)
{
    ExactText(bytes, text);
}

static void MebibytesCell(const ExactBytes *bytes, char *text)
{
    ExactBytes mebibytes = ExactMebibytes(bytes);
    ExactText(&mebibytes, text);
}

// The bytes and megabytes of the main table from the survey's exact counts: the layout's
// figures go through a long double, which holds every count below 2^64 and only the nearest
// one above.
static void UseExactFigures(ResultCell *cells, int count, const Report *report)
{
    const Survey *survey = report->survey;
    for (int i = 0; i < count; i++) {
        ResultCell *cell = &cells[i];
        if (cell->column != BytesColumn && cell->column != MegabytesColumn)
            continue;
        const ExactBytes *bytes = &survey->rawBytes;
        if (cell->row != TotalsRow) {
            int accounted = AccountedSizeIndex(report->clusterSizes[cell->row - FirstClusterRow]);
            bytes = &survey->allocatedBytes[accounted];
        }
        char text[ExactTextSize];
        if (cell->column == BytesColumn)
            ExactCell(bytes, text);
        else
            MebibytesCell(bytes, text);
        cell->length = snprintf(cell->text, sizeof cell->text, "%s", text);
    }
}

// The main table: the window's columns, each ending where the window has it, or further right
// where a wider figure (a total of 10^15 bytes or more, a percentage of eight digits) needs the
// room, so that every row stays aligned.
static void WriteMainTable(FILE *out, const Report *report)
{
    AllocationTotalsRecord totals;
    SurveyTotals(report->survey, &totals);
    ResultCell cells[MaxResultCells];
    int count = LayoutResults(&totals, report->clusterSizes, report->volumeClusterSize, cells);
    UseExactFigures(cells, count, report);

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
}

// The tables beside the main one. Each column is right-aligned and as wide as its usual room,
// or as its widest cell with a blank before it: a figure never runs into its neighbour.
enum { MostColumns = 8, CellSize = 64, TailSize = TerminalTextSize + 64 };

typedef struct {
    int columns;
    const char *titles[MostColumns]; // the program's own words
    int least[MostColumns];          // the usual width of each, in characters
    const char *tailTitle;           // after the columns, not aligned; may be null
} TableShape;

// Fills a row's cells (in the terminal's code page) and what follows them; returns 0 for a row
// that is not shown.
typedef int (*RowMaker)(const Report *report, const void *context, int row,
                        char cells[MostColumns][CellSize], char *tail);

// Characters of text: a UTF-8 character counts once.
static int Characters(const char *text)
{
    int characters = 0;
    for (const unsigned char *at = (const unsigned char *)text; *at != '\0'; at++)
        characters += (*at & 0xC0) != 0x80;
    return characters;
}

static void PutPadded(FILE *out, const char *text, int width)
{
    for (int characters = Characters(text); characters < width; characters++)
        fputc(' ', out);
    fputs(text, out);
}

// Two passes over the rows: the first finds each column's width, the second writes them.
static void WriteTable(FILE *out, const Report *report, const TableShape *shape, int rows,
                       RowMaker makeRow, const void *context)
{
    char titles[MostColumns][CellSize];
    int widths[MostColumns];
    for (int c = 0; c < shape->columns; c++) {
        OwnWords(shape->titles[c], titles[c], CellSize);
        widths[c] = shape->least[c];
        int title = Characters(titles[c]) + (c > 0);
        if (title > widths[c])
            widths[c] = title;
    }
    char cells[MostColumns][CellSize];
    char tail[TailSize];
    for (int row = 0; row < rows; row++) {
        if (!makeRow(report, context, row, cells, tail))
            continue;
        for (int c = 0; c < shape->columns; c++) {
            int width = Characters(cells[c]) + (c > 0);
            if (width > widths[c])
                widths[c] = width;
        }
    }
    for (int c = 0; c < shape->columns; c++)
        PutPadded(out, titles[c], widths[c]);
    if (shape->tailTitle != NULL) {
        char tailTitle[TailSize];
        fputs(OwnWords(shape->tailTitle, tailTitle, sizeof tailTitle), out);
    }
    fputc('\n', out);
    for (int row = 0; row < rows; row++) {
        if (!makeRow(report, context, row, cells, tail))
            continue;
        for (int c = 0; c < shape->columns; c++)
            PutPadded(out, cells[c], widths[c]);
        fputs(tail, out);
        fputc('\n', out);
    }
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

// A share of a whole in per cent, "12 %", and its bar of '#', as long as BarWidth for all.
static void ShareText(long double part, char *text)
{
    FormatWholeNumber(text, CellSize - 2, 0, part * 100);
    strcat(text, " %");
}

static int BarLength(long double part)
{
    return (int)(part * BarWidth + 0.5L);
}

// The slack of all files of the profile, for each class's share.
static long double ProfileSlack(const Report *report)
{
    long double total = 0;
    for (int c = 0; c < ProfileClassCount; c++) {
        ExactBytes slack = ClassSlack(report, c);
        total += ExactValue(&slack);
    }
    return total;
}

static int ProfileRow(const Report *report, const void *context, int c,
                      char cells[MostColumns][CellSize], char *tail)
{
    const FileSizeProfile *profile = &report->survey->profile;
    if (profile->files[c] == 0)
        return 0;
    char limit[24], word[16];
    if (c == 0) {
        snprintf(cells[0], CellSize, "0 B");
    } else if (c == ProfileClassCount - 1) {
        PowerOfTwoText(ProfileClassLimit(c - 1), limit, sizeof limit);
        snprintf(cells[0], CellSize, "%s %s", OwnWords("über", word, sizeof word), limit);
    } else {
        PowerOfTwoText(ProfileClassLimit(c), limit, sizeof limit);
        snprintf(cells[0], CellSize, "bis %s", limit);
    }
    snprintf(cells[1], CellSize, "%llu", (unsigned long long)profile->files[c]);
    ExactCell(&profile->rawBytes[c], cells[2]);
    ExactBytes slack = ClassSlack(report, c);
    ExactCell(&slack, cells[3]);
    long double total = *(const long double *)context;
    long double part = total > 0 ? ExactValue(&slack) / total : 0;
    ShareText(part, cells[4]);
    int bar = BarLength(part);
    int used = 0;
    if (bar > 0)
        used = snprintf(tail, TailSize, "  ");
    for (int i = 0; i < bar; i++)
        tail[used++] = '#';
    tail[used] = '\0';
    return 1;
}

static void WriteTextProfile(FILE *out, const Report *report)
{
    Say(out, "\nDateien nach Größe, Verschnitt bei %u Bytes je Cluster:\n",
        (unsigned)report->profileClusterSize);
    static const TableShape shape = {
        5, {"Größe", "Dateien", "Bytes", "Verschnitt", "Anteil"}, {12, 11, 16, 16, 8}, NULL};
    long double total = ProfileSlack(report);
    WriteTable(out, report, &shape, ProfileClassCount, ProfileRow, &total);
}

// The folders in the order shown, and the slack of the whole, for each folder's share.
typedef struct {
    int *order;
    long double slack;
    BucketPathBuffer *path; // where each row's path is made
} FolderRows;

static int FolderRow(const Report *report, const void *context, int i,
                     char cells[MostColumns][CellSize], char *tail)
{
    const FolderRows *rows = (const FolderRows *)context;
    int place = rows->order != NULL ? rows->order[i] : i;
    const FolderBucket *bucket = &report->survey->buckets[place];
    ExactBytes slack = ExactDifference(&bucket->whole.allocated, &bucket->whole.raw);
    snprintf(cells[0], CellSize, "%llu", (unsigned long long)bucket->whole.files);
    ExactCell(&bucket->whole.raw, cells[1]);
    ExactCell(&bucket->whole.allocated, cells[2]);
    ExactCell(&slack, cells[3]);
    long double part = rows->slack > 0 ? ExactValue(&slack) / rows->slack : 0;
    ShareText(part, cells[4]);
    int bar = BarLength(part);
    int used = snprintf(tail, TailSize, "  ");
    for (int b = 0; b < BarWidth; b++)
        tail[used++] = b < bar ? '#' : ' ';
    char shown[TerminalTextSize], partial[48] = "";
    TerminalText(BucketPath(report->survey, place, rows->path), NamesInUtf8(), shown,
                 sizeof shown);
    if (bucket->whole.partial)
        OwnWords(" (unvollständig)", partial, sizeof partial);
    snprintf(tail + used, (size_t)(TailSize - used), "  %s%s", shown, partial);
    return 1;
}

// The folders and their slack: files, bytes, allocation and slack of each folder's subtree, its
// share of the slack of the whole as a bar, and its path; "(unvollständig)" where something
// below it could not be counted.
static void WriteTextFolders(FILE *out, const Report *report)
{
    const Survey *survey = report->survey;
    BucketPathBuffer path;
    memset(&path, 0, sizeof path);
    FolderRows rows = {FoldersBySlack(survey), 0, &path};
    for (int i = 0; i < survey->bucketCount; i++)
        if (survey->buckets[i].parent < 0) {
            ExactBytes slack = ExactDifference(&survey->buckets[i].whole.allocated,
                                               &survey->buckets[i].whole.raw);
            rows.slack += ExactValue(&slack);
        }
    Say(out, "\nOrdner nach Verschnitt bei %u Bytes je Cluster:\n",
        (unsigned)report->foldersClusterSize);
    char tailTitle[2 + BarWidth + 16];
    snprintf(tailTitle, sizeof tailTitle, "  %*s  Ordner", BarWidth, "");
    TableShape shape = {
        5, {"Dateien", "Bytes", "Belegt", "Verschnitt", "Anteil"}, {11, 16, 16, 16, 8}, tailTitle};
    WriteTable(out, report, &shape, survey->bucketCount, FolderRow, &rows);
    FreeBucketPath(&path);
    free(rows.order);
}

// The targets of one file system, in the order --target gave them.
static int TargetRow(const Report *report, const void *context, int i,
                     char cells[MostColumns][CellSize], char *tail)
{
    const Survey *survey = report->survey;
    if (survey->targets[i].model != (const FileSystemModel *)context)
        return 0;
    const TargetCost *cost = &survey->targetCosts[i];
    ExactBytes total;
    TargetTotal(cost, &total);
    snprintf(cells[0], CellSize, "%u", (unsigned)survey->targets[i].clusterSize);
    ExactCell(&cost->fileBytes, cells[1]);
    ExactCell(&cost->folderBytes, cells[2]);
    ExactCell(&cost->recordBytes, cells[3]);
    ExactCell(&total, cells[4]);
    MebibytesCell(&total, cells[5]);
    if (ExactValue(&survey->rawBytes) > 0)
        FormatWholeNumber(cells[6], CellSize, 0,
                          PercentOf(ExactValue(&total), ExactValue(&survey->rawBytes)));
    else
        snprintf(cells[6], CellSize, "-");
    tail[0] = '\0';
    return 1;
}

// What the format refuses of the folder (warnings: what it only warns of), a line each kind:
// "  Namen mit Zeichen, die fat32 nicht erlaubt: 3, z. B. daten/a:b". Returns the lines written.
static int WriteRefusalLines(FILE *out, const ModelRefusals *refusals,
                             const FileSystemModel *model, int warnings, int skipTooLarge)
{
    int written = 0;
    for (int kind = 0; refusals != NULL && kind < RefusalCount; kind++) {
        if (refusals->count[kind] == 0 || (kind == WarnedCaseTwins) != warnings ||
            (skipTooLarge && kind == RefusedTooLargeFile))
            continue;
        char words[256], shown[TerminalTextSize] = "";
        RefusalText((enum Refusal)kind, model, words, sizeof words);
        if (refusals->hasExample[kind])
            TerminalText(refusals->example[kind], NamesInUtf8(), shown, sizeof shown);
        char line[sizeof words + 64];
        snprintf(line, sizeof line, "  %s: %llu", words, (unsigned long long)refusals->count[kind]);
        if (shown[0] != '\0')
            Say(out, "%s, z. B. %s\n", OwnWords(line, words, sizeof words), shown);
        else
            Say(out, "%s\n", OwnWords(line, words, sizeof words));
        written++;
    }
    return written;
}

// What the table's rule left out, which a copy carries and the targets count.
static void WriteHidden(FILE *out, const Report *report)
{
    const Survey *survey = report->survey;
    if (survey->hiddenFiles == 0)
        return;
    char bytes[ExactTextSize];
    ExactText(&survey->hiddenBytes, bytes);
    if (survey->everything && survey->targetCount > 0)
        Say(out, "\nVersteckte und Systemdateien: %llu mit %s Bytes, in der Tabelle und auf den "
                 "Ziel-Datenträgern mitgezählt\n", (unsigned long long)survey->hiddenFiles, bytes);
    else if (survey->everything)
        Say(out, "\nVersteckte und Systemdateien: %llu mit %s Bytes, in der Tabelle mitgezählt\n",
            (unsigned long long)survey->hiddenFiles, bytes);
    else
        Say(out, "\nVersteckte und Systemdateien: %llu mit %s Bytes, nicht in der Tabelle, aber "
                 "auf den Ziel-Datenträgern mitgezählt: eine Kopie nimmt sie mit\n",
            (unsigned long long)survey->hiddenFiles, bytes);
}

// Beneath a file system's table: where the order of a copy may take more, where no volume of
// the kind could be, and what the format refuses.
static void WriteTargetNotes(FILE *out, const Report *report, const FileSystemModel *model)
{
    const Survey *survey = report->survey;
    for (int i = 0; i < report->targetCount; i++) {
        const SurveyTarget *target = &survey->targets[i];
        if (target->model != model)
            continue;
        const TargetCost *cost = &survey->targetCosts[i];
        if (cost->mostExtraBytes.low != 0 || cost->mostExtraBytes.high != 0) {
            char most[ExactTextSize];
            ExactBytes mostBytes;
            TargetMost(cost, &mostBytes);
            ExactText(&mostBytes, most);
            Say(out, "%u: bis %s Bytes, wenn eine Kopie die Namen großer Ordner in ungünstiger "
                     "Reihenfolge schreibt\n", (unsigned)target->clusterSize, most);
        }
        const char *noVolume = NoVolumeKey(target, cost);
        if (noVolume != NULL && strcmp(noVolume, "too_large") == 0)
            Say(out, "%u: kein %s-Datenträger mit dieser Clustergröße ist so groß\n",
                (unsigned)target->clusterSize, model->name);
        else if (noVolume != NULL)
            Say(out, "%u: %s mit dieser Blockgröße lässt sich hier nicht einhängen (höchstens "
                     "%u)\n", (unsigned)target->clusterSize, model->name,
                (unsigned)model->mostMountedCluster);
    }
    const ModelRefusals *refusals = RefusalsOf(survey, model);
    if (AnythingRefused(refusals)) {
        Say(out, "%s kann nicht speichern, der Ordner passt auf keinen solchen Datenträger:\n",
            model->name);
        WriteRefusalLines(out, refusals, model, 0, 0);
    }
    if (refusals != NULL && refusals->count[WarnedCaseTwins] > 0) {
        Say(out, "Hinweis zu %s:\n", model->name);
        WriteRefusalLines(out, refusals, model, 1, 0);
    }
}

// One table per file system of --target: what the files, the folders and the file system's
// records take at each cluster size asked for, their sum in bytes, megabytes and per cent of
// the raw total.
static void WriteTextTargets(FILE *out, const Report *report)
{
    const Survey *survey = report->survey;
    static const TableShape shape = {
        7, {"Clustergr.", "Dateien", "Ordner", "Verwaltung", "Summe", "MB", "%"},
        {10, 16, 14, 14, 16, 10, 7}, NULL};
    for (int i = 0; i < report->targetCount; i++) {
        const FileSystemModel *model = survey->targets[i].model;
        int first = 1;
        for (int j = 0; j < i; j++)
            first &= survey->targets[j].model != model;
        if (!first)
            continue;
        Say(out, "\nAuf einem neuen Datenträger mit %s:\n", model->name);
        WriteTable(out, report, &shape, report->targetCount, TargetRow, model);
        WriteTargetNotes(out, report, model);
    }
}

// The files too large for the format, by path as far as the survey kept them.
static void WriteTooLarge(FILE *out, const Report *report, const FileSystemModel *model)
{
    int next = 0;
    for (const LargeFileExample *example; (example = NextTooLarge(report, model, &next));) {
        char shown[TerminalTextSize];
        TerminalText(example->path, NamesInUtf8(), shown, sizeof shown);
        Say(out, "  %s (%llu Bytes)\n", shown, (unsigned long long)example->size);
    }
}

// "1.5 GiB"-style words would hide the figure a script or a person compares: bytes in full,
// with the mebibytes beside them.
static void WriteTextFits(FILE *out, const Report *report)
{
    const FitsAnswer *fits = report->fits;
    char path[TerminalTextSize];
    TerminalText(fits->path, NamesInUtf8(), path, sizeof path);
    char needed[ExactTextSize], difference[ExactTextSize];
    ExactText(&fits->neededBytes, needed);
    ExactBytes free = {fits->freeBytes, 0};
    int room = CompareExact(&fits->neededBytes, &free) <= 0;
    ExactBytes rest = room ? ExactDifference(&free, &fits->neededBytes)
                           : ExactDifference(&fits->neededBytes, &free);
    ExactText(&rest, difference);
    char guessed[64] = "";
    if (fits->guessed)
        OwnWords(", wie --target sagt", guessed, sizeof guessed);
    Say(out, report->total != NULL ? "\nPasst eine Kopie aller Ordner auf %s (%s, %u Bytes je "
                                     "Cluster%s):\n"
                                   : "\nPasst der Ordner auf %s (%s, %u Bytes je Cluster%s):\n",
        path, fits->model->name,
        (unsigned)fits->clusterSize, guessed);
    int refused = AnythingRefused(fits->refusals);
    if (fits->tooLargeFiles > 0) {
        if (fits->tooLargeFiles == 1)
            Say(out, "passt nicht: 1 Datei ist größer, als %s speichern kann (höchstens %llu "
                     "Bytes)\n", fits->model->name,
                (unsigned long long)fits->model->largestFile);
        else
            Say(out, "passt nicht: %llu Dateien sind größer, als %s speichern kann (höchstens "
                     "%llu Bytes)\n", (unsigned long long)fits->tooLargeFiles,
                fits->model->name, (unsigned long long)fits->model->largestFile);
        WriteTooLarge(out, report, fits->model);
    }
    int others = 0;
    for (int kind = 0; refused && kind < RefusalCount; kind++)
        others += kind != RefusedTooLargeFile && kind != WarnedCaseTwins &&
                  fits->refusals->count[kind] > 0;
    if (others > 0) {
        if (fits->tooLargeFiles > 0)
            Say(out, "%s kann auch nicht speichern:\n", fits->model->name);
        else
            Say(out, "passt nicht: %s kann nicht alles speichern:\n", fits->model->name);
        WriteRefusalLines(out, fits->refusals, fits->model, 0, 1);
    }
    if (ShortOfInodes(fits)) {
        Say(out, "passt nicht: %llu Dateien und Ordner, aber nur %llu freie Inodes\n",
            (unsigned long long)fits->neededInodes, (unsigned long long)fits->freeInodes);
        Say(out, "%s Bytes nötig, %llu frei\n", needed, (unsigned long long)fits->freeBytes);
    } else if (fits->tooLargeFiles > 0 || others > 0) {
        Say(out, "%s Bytes nötig, %llu frei\n", needed, (unsigned long long)fits->freeBytes);
    } else if (room) {
        Say(out, "passt: %s Bytes nötig, %llu frei, %s bleiben\n", needed,
            (unsigned long long)fits->freeBytes, difference);
    } else {
        Say(out, "passt nicht: %s Bytes nötig, %llu frei, %s fehlen\n", needed,
            (unsigned long long)fits->freeBytes, difference);
    }
    uint64_t furtherNames = report->survey->skips.count[SkipHardLink];
    if (fits->model->keepsHardLinks && furtherNames > 0)
        Say(out, "Hinweis: weitere Namen schon gezählter Dateien (harte Links, hier %llu) "
                 "zählen als Namen, wie cp -a und rsync -H sie schreiben; cp -r schreibt jeden "
                 "als ganze Datei, so zählt -l\n", (unsigned long long)furtherNames);
    if (fits->refusals != NULL && fits->refusals->count[WarnedCaseTwins] > 0) {
        Say(out, "Hinweis zu %s:\n", fits->model->name);
        WriteRefusalLines(out, fits->refusals, fits->model, 1, 0);
    }
    if (fits->used)
        Say(out, "Der Datenträger ist nicht leer: die Antwort nimmt an, dass freie Plätze in "
                 "schon vorhandenen Ordnern nicht genutzt werden.\n");
}

// Why an image of --image has no answer, in the program's words.
static void NoImageWords(const ImageAnswer *image, char *text, int size)
{
    if (image->tooLargeFiles == 1)
        snprintf(text, (size_t)size, "keines, eine Datei ist für das Format zu groß");
    else if (image->tooLargeFiles > 1)
        snprintf(text, (size_t)size, "keines, %llu Dateien sind für das Format zu groß",
                 (unsigned long long)image->tooLargeFiles);
    else if (image->size.noImage != NULL)
        snprintf(text, (size_t)size, "keines, %s", image->size.noImage);
    else
        snprintf(text, (size_t)size, "keines, kein Abbild des Formats ist groß genug");
}

static int ImageRow(const Report *report, const void *, int row, char cells[MostColumns][CellSize],
                    char *tail)
{
    const ImageAnswer *image = &report->images[row];
    const ImageSize *size = &image->size;
    char words[160];
    snprintf(cells[0], CellSize, "%s", image->format->name);
    uint32_t cluster = size->clusterSize != 0 ? size->clusterSize : image->askedCluster;
    if (cluster != 0)
        snprintf(cells[1], CellSize, "%u", (unsigned)cluster);
    else
        snprintf(cells[1], CellSize, "-");
    if (size->bytes == 0) {
        for (int c = 2; c < 7; c++)
            snprintf(cells[c], CellSize, "-");
        NoImageWords(image, words, sizeof words);
        snprintf(tail, TailSize, "  %s", OwnWords(words, words, sizeof words));
        return 1;
    }
    snprintf(cells[2], CellSize, "%llu", (unsigned long long)size->bytes);
    snprintf(cells[3], CellSize, "%llu", (unsigned long long)(size->bytes / 1024));
    snprintf(cells[4], CellSize, "%llu", (unsigned long long)((size->bytes + (1u << 20) - 1) >> 20));
    snprintf(cells[5], CellSize, "%llu", (unsigned long long)(size->bytes / 512));
    if (size->inodes != 0)
        snprintf(cells[6], CellSize, "%llu", (unsigned long long)size->inodes);
    else
        snprintf(cells[6], CellSize, "-");
    snprintf(tail, TailSize, "  %s",
             OwnWords(size->limitedBy == ImageLimitedByInodes ? "Inodes" : "Platz", words,
                      sizeof words));
    return 1;
}

// The least images of --image, a row each; then what their formats cannot store, and the files
// too large for them.
static void WriteTextImages(FILE *out, const Report *report)
{
    static const TableShape shape = {
        7,
        {"Dateisystem", "Cluster", "Bytes", "KiB", "MiB", "Sektoren", "Inodes"},
        {11, 8, 14, 12, 8, 12, 10},
        "  begrenzt durch",
    };
    Say(out, report->total != NULL
                 ? "\nKleinste Abbilder, die alle Ordner in ihrem Wurzelordner aufnehmen:\n"
                 : "\nKleinste Abbilder, die den Inhalt des Ordners in ihrem Wurzelordner "
                   "aufnehmen:\n");
    WriteTable(out, report, &shape, report->imageCount, ImageRow, NULL);
    for (int i = 0; i < report->imageCount; i++) {
        const FileSystemModel *model = report->images[i].format->model;
        int first = 1;
        for (int j = 0; j < i; j++)
            first &= report->images[j].format->model != model;
        if (!first)
            continue;
        const ModelRefusals *refusals = RefusalsOf(report->survey, model);
        if (AnythingRefused(refusals)) {
            Say(out, "%s kann nicht alles speichern, ein Abbild hält den Ordner nicht ganz:\n",
                report->images[i].format->name);
            WriteRefusalLines(out, refusals, model, 0, 0);
        }
        if (report->images[i].tooLargeFiles > 0) {
            Say(out, "Zu groß für %s (höchstens %llu Bytes):\n", report->images[i].format->name,
                (unsigned long long)model->largestFile);
            WriteTooLarge(out, report, model);
        }
    }
}

// What is left of the usable bytes, or with "-" what is missing.
static void LeftCell(const CapacityAnswer *answer, char *cell)
{
    ExactBytes usable = {answer->capacity.usableBytes, 0};
    if (CompareExact(&answer->neededBytes, &usable) <= 0) {
        ExactBytes left = ExactDifference(&usable, &answer->neededBytes);
        ExactCell(&left, cell);
    } else {
        ExactBytes missing = ExactDifference(&answer->neededBytes, &usable);
        ExactCell(&missing, cell + 1); // a figure of 39 digits at most: room for the sign
        cell[0] = '-';
    }
}

static int CapacityRow(const Report *report, const void *, int i,
                       char cells[MostColumns][CellSize], char *tail)
{
    const CapacityAnswer *answer = &report->capacity[i];
    const SurveyTarget *target = &report->survey->targets[i];
    char words[96];
    snprintf(cells[0], CellSize, "%s", target->model->name);
    snprintf(cells[1], CellSize, "%u%s", (unsigned)target->clusterSize,
             answer->mkfsDefault ? "*" : "");
    ExactCell(&answer->neededBytes, cells[3]);
    tail[0] = '\0';
    if (!answer->made) {
        snprintf(cells[2], CellSize, "-");
        snprintf(cells[4], CellSize, "-");
        snprintf(cells[5], CellSize, "%s", OwnWords("nein", words, sizeof words));
        snprintf(cells[6], CellSize, "-");
        snprintf(tail, TailSize, "  %s",
                 OwnWords("mkfs formatiert so keinen Datenträger", words, sizeof words));
        return 1;
    }
    snprintf(cells[2], CellSize, "%llu", (unsigned long long)answer->capacity.usableBytes);
    LeftCell(answer, cells[4]);
    snprintf(cells[5], CellSize, "%s", OwnWords(answer->fits ? "ja" : "nein", words, sizeof words));
    snprintf(cells[6], CellSize, "%llu", (unsigned long long)answer->capacity.tableBytes);
    if (answer->neededInodes != 0)
        snprintf(tail, TailSize, "  %llu von %llu Inodes", (unsigned long long)answer->neededInodes,
                 (unsigned long long)answer->capacity.freeInodes);
    return 1;
}

// --capacity: a volume of the size asked for each target, as mkfs makes it.
static void WriteTextCapacity(FILE *out, const Report *report)
{
    static const TableShape shape = {
        7,
        {"Dateisystem", "Cluster", "nutzbar", "belegt", "übrig", "passt", "Tabellen"},
        {11, 9, 15, 15, 15, 6, 12},
        NULL,
    };
    Say(out, "\nAuf einem Datenträger von %llu Bytes, wie mkfs ihn formatiert (* die Clustergröße, "
             "die mkfs selbst wählt):\n", (unsigned long long)report->capacityBytes);
    WriteTable(out, report, &shape, report->targetCount, CapacityRow, NULL);
}

static void WriteAdvice(FILE *out, const Report *report)
{
    uint32_t recommended = RecommendedClusterSize(report);
    char bound[32];
    PercentText(report->recommendPercent, bound, sizeof bound);
    if (recommended != 0)
        Say(out, "Empfehlung: %u Bytes je Cluster, die größte Clustergröße der Tabelle mit "
                 "höchstens %s %% Belegung über der Summe der Dateigrößen\n",
            (unsigned)recommended, bound);
    else
        Say(out, "Empfehlung: keine, jede Clustergröße der Tabelle belegt mehr als %s %% über "
                 "der Summe der Dateigrößen\n", bound);
}

// The heading of a total over several folders, and the folders it does not count.
static void WriteTotalHeading(FILE *out, const TotalOfFolders *total)
{
    Say(out, "Summe von %d Ordnern%s:\n", total->pathCount,
        total->eachHardLink ? "" : " (eine Datei mit mehreren Namen einmal)");
    char shown[TerminalTextSize], within[TerminalTextSize];
    for (int i = 0; i < total->insideCount; i++) {
        TerminalText(total->inside[i].path, NamesInUtf8(), shown, sizeof shown);
        TerminalText(total->inside[i].within, NamesInUtf8(), within, sizeof within);
        Say(out, "  %s liegt in %s und zählt nicht noch einmal\n", shown, within);
    }
    for (int i = 0; i < total->unsurveyedCount; i++) {
        TerminalText(total->unsurveyed[i], NamesInUtf8(), shown, sizeof shown);
        Say(out, "  %s ist nicht gezählt\n", shown);
    }
}

void WriteTextReport(FILE *out, const Report *report)
{
    char shown[TerminalTextSize];
    if (report->total != NULL) {
        WriteTotalHeading(out, report->total);
    } else {
        TerminalText(report->path, NamesInUtf8(), shown, sizeof shown);
        fprintf(out, "%s\n", shown);
    }
    WriteMainTable(out, report);
    if (report->volumeClusterSize != 0 && !InTable(report, report->volumeClusterSize))
        Say(out, "Clustergröße des Datenträgers: %u\n", (unsigned)report->volumeClusterSize);
    if (report->excluding)
        Say(out, "Ausgelassen (--exclude): %llu %s, nicht gezählt\n",
            (unsigned long long)report->survey->excludedEntries,
            report->survey->excludedEntries == 1 ? "Eintrag" : "Einträge");
    if (report->recommend)
        WriteAdvice(out, report);
    if (report->profile)
        WriteTextProfile(out, report);
    if (report->folders)
        WriteTextFolders(out, report);
    if (WantsHiddenEntries(report->survey))
        WriteHidden(out, report);
    WriteTextTargets(out, report);
    if (report->fits != NULL)
        WriteTextFits(out, report);
    if (report->imageCount > 0)
        WriteTextImages(out, report);
    if (report->capacity != NULL)
        WriteTextCapacity(out, report);
}
