#include "cli/report.h"

#include <string.h>

#include "cli/console.h"
#include "cli/terminal_text.h"
#include "display/layout_results.h"

#ifdef _WIN32
#include <windows.h>
#endif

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

void WriteTextReport(FILE *out, const char *path, const AllocationTotalsRecord *totals,
                     uint32_t volumeClusterSize)
{
    ResultCell cells[MaxResultCells];
    int count = LayoutResults(totals, ClusterSizeTable, volumeClusterSize, cells);

    char shown[TerminalTextSize];
    TerminalText(path, RawC1Controls(), shown, sizeof shown);
    fprintf(out, "%s\n", shown);

    static const struct {
        int column;
        const char *title;
    } headings[] = {
        {ClusterSizeColumn, "Clustergr."},
        {BytesColumn, "Bytes"},
        {MegabytesColumn, "MB"},
        {PercentColumn, "%"},
    };
    char line[LineSize];
    int used = 0;
    memset(line, ' ', sizeof line);
    for (const auto &heading : headings)
        PutRightAligned(line, &used, heading.column, heading.title, (int)strlen(heading.title));
    fprintf(out, "%.*s\n", used, line);

    int i = 0;
    while (i < count) {
        int row = cells[i].row;
        used = 0;
        memset(line, ' ', sizeof line);
        for (; i < count && cells[i].row == row; i++)
            PutRightAligned(line, &used, cells[i].column, cells[i].text, cells[i].length);
        fprintf(out, "%.*s\n", used, line);
    }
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

void WriteJsonReport(FILE *out, const char *path, const AllocationTotalsRecord *totals,
                     uint32_t volumeClusterSize, const SurveySkipRecord *skips)
{
    long double raw = totals->RawBytes;
    fputs("{\n  \"path\": ", out);
    WriteJsonPath(out, path);
    fputs(",\n  \"raw_bytes\": ", out);
    WriteJsonFigure(out, raw);
    fprintf(out, ",\n  \"volume_cluster_size\": %u,\n  \"rows\": [", (unsigned)volumeClusterSize);
    for (int i = 0; i < ClusterSizeCount && ClusterSizeTable[i] != 0; i++) {
        long double allocated = totals->AllocatedBytes[i];
        fprintf(out, "%s\n    {\n      \"cluster_size\": %u,\n      \"allocated_bytes\": ",
                i > 0 ? "," : "", (unsigned)ClusterSizeTable[i]);
        WriteJsonFigure(out, allocated);
        fputs(",\n      \"megabytes\": ", out);
        WriteJsonFigure(out, MegabytesOf(allocated));
        fputs(",\n      \"percent\": ", out);
        if (raw > 0.0L)
            WriteJsonFigure(out, PercentOf(allocated, raw));
        else
            fputs("null", out);
        fprintf(out, ",\n      \"marked\": %s\n    }",
                ClusterSizeTable[i] == volumeClusterSize ? "true" : "false");
    }
    fprintf(out, "\n  ],\n  \"skipped\": {\n    \"unreadable\": %llu,\n    \"too_long\": %llu,\n"
                 "    \"links\": %llu,\n    \"examples\": [",
            (unsigned long long)skips->count[SkipUnreadable],
            (unsigned long long)skips->count[SkipTooLong],
            (unsigned long long)skips->count[SkipLink]);
    // The folders the totals lack first, then links, up to the number the survey keeps.
    int written = 0;
    for (int i = 0; i < skips->failures && written < SkipExampleCount; i++, written++) {
        fputs(written > 0 ? ",\n      " : "\n      ", out);
        WriteJsonPath(out, skips->failureExample[i]);
    }
    for (int i = 0; i < skips->links && written < SkipExampleCount; i++, written++) {
        fputs(written > 0 ? ",\n      " : "\n      ", out);
        WriteJsonPath(out, skips->linkExample[i]);
    }
    fputs(written > 0 ? "\n    ]\n  }\n}\n" : "]\n  }\n}\n", out);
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
    };
    for (const auto &line : lines) {
        uint64_t count = skips->count[line.kind];
        if (count == 0)
            continue;
        char shown[TerminalTextSize];
        TerminalText(skips->first[line.kind], RawC1Controls(), shown, sizeof shown);
        fprintf(out, "vorkanth-cli: %llu %s, %s %s\n", (unsigned long long)count,
                OwnText(count == 1 ? line.one : line.many), OwnText("z. B."), shown);
    }
}
