#include "cli/report.h"

#include <stdlib.h>
#include <string.h>

#include <nlohmann/json.hpp>
#include <string>

#include "display/layout_results.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Wide enough for every cell at its column: the widest, a 20-digit total, ends at column 46.
enum { LineSize = 256 };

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

    fprintf(out, "%s\n", path);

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

// The path as UTF-8: on Windows it comes in the ANSI code page.
static std::string PathAsUtf8(const char *path)
{
#ifdef _WIN32
    wchar_t wide[MAX_PATH * 2];
    int wideLength = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH * 2);
    if (wideLength > 0) {
        char utf8[MAX_PATH * 8];
        if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, NULL, NULL) > 0)
            return utf8;
    }
#endif
    return path;
}

static uint64_t WholeNumber(const char *text)
{
    return strtoull(text, NULL, 10);
}

void WriteJsonReport(FILE *out, const char *path, const AllocationTotalsRecord *totals,
                     uint32_t volumeClusterSize)
{
    ResultCell cells[MaxResultCells];
    LayoutResults(totals, ClusterSizeTable, volumeClusterSize, cells);
    bool hasPercent = totals->RawBytes > 0.0L;

    nlohmann::ordered_json report;
    report["path"] = PathAsUtf8(path);
    report["raw_bytes"] = (uint64_t)totals->RawBytes;
    report["volume_cluster_size"] = volumeClusterSize;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int i = 0; ClusterSizeTable[i] != 0; i++) {
        // The cells of cluster row i, in layout order: size, bytes, megabytes, percent.
        int first = 2 + i * (hasPercent ? 4 : 3);
        nlohmann::ordered_json row;
        row["cluster_size"] = ClusterSizeTable[i];
        row["allocated_bytes"] = (uint64_t)totals->AllocatedBytes[i];
        row["megabytes"] = WholeNumber(cells[first + 2].text);
        if (hasPercent)
            row["percent"] = WholeNumber(cells[first + 3].text);
        else
            row["percent"] = nullptr;
        row["marked"] = ClusterSizeTable[i] == volumeClusterSize;
        rows.push_back(row);
    }
    report["rows"] = rows;
    std::string text = report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    fprintf(out, "%s\n", text.c_str());
}
