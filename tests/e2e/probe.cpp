// probe: a second Windows program that looks at the running vorkanth.exe from outside, as the
// end-to-end tests need: its window, controls, dialogs, menus and drawn pixels. One command per
// run, one JSON object on standard output; exit code 1 when what was asked for did not appear
// in time. Every command that waits polls for its state and ends as soon as it is there.
//
//   probe window [SECONDS]           the main window: caption, class, styles, rectangles and
//                                    controls, once one is visible
//   probe count [N [SECONDS]]        how many main windows are visible; with N, once there
//                                    are N
//   probe field ID TEXT [SECONDS]    the main window, once its control ID has the text TEXT
//   probe dialog TEXT [SECONDS]      a visible dialog whose title, or the text of one of its
//                                    controls, contains TEXT: its texts, rectangle, whether
//                                    it holds a tree
//   probe dialog-field TEXT ID WANTED [SECONDS]
//                                    such a dialog, once its control ID's text contains WANTED
//   probe list TEXT ID               the items of such a dialog's list box ID, and which is
//                                    selected
//   probe legible TEXT               such a dialog's static texts as the screen shows them:
//                                    each one drawn, none cut by its control's edges
//   probe dialog-gone TEXT [SECONDS] succeeds once no such dialog is visible
//   probe no-dialog [SECONDS]        succeeds once no dialog of the program is visible
//   probe menu [SECONDS]             succeeds once a menu of the program is open
//   probe focus CLASS [SECONDS]      succeeds once a control of class CLASS in a dialog of
//                                    the program has the keyboard focus
//   probe tree-selected TEXT [SECONDS]
//                                    succeeds once the tree's selected item is TEXT (without
//                                    regard to case)
//   probe tree-expanded TEXT [SECONDS]
//                                    the same, once that item is also open and shows its
//                                    first child
//   probe gone [SECONDS]             succeeds when no main window is left
//   probe close                      posts WM_CLOSE to every main window
//   probe close-dialog TEXT          posts Esc's command (IDCANCEL) to such a dialog
//   probe command ID                 posts WM_COMMAND ID to the main window
//   probe syscommand ID              posts WM_SYSCOMMAND ID to the main window, as its
//                                    system menu's item ID does
//   probe metrics                    the main window's system font: CharWidth and LineHeight,
//                                    the text metrics they come from, the dialog base units,
//                                    the DPI,
//                                    the width of each figure, and the column frames
//   probe cells FILE [SECONDS]       finds the table's cells listed in FILE ("COLUMN ROW
//                                    TEXT" a line) on screen, wherever the program put them:
//                                    the figures of each cell, drawn here in the window's
//                                    font (or, for a column not found so, in a narrower font
//                                    of the same face), pixel for pixel between the lines of
//                                    its column frame as they stand on screen, a pixel clear
//                                    of them at least, below its caption; all cells of a
//                                    column at one right edge, in row order, each row at one
//                                    height in every column; the frames' lines whole; nothing
//                                    else drawn inside. Waits for the table to match, and
//                                    tells where each column and row stands, whether the
//                                    window's font has room for the column's widest figures,
//                                    and the narrower font's average width where one is used
//   probe logo EXE [SECONDS]         finds the LOGO bitmap of the program EXE on screen,
//                                    whole, its background in the face colour or its own;
//                                    tells where, and which frames it touches
#include <windows.h>

#include <commctrl.h>

#include "display/draw_results.h"
#include "tests/window_snapshot.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using nlohmann::ordered_json;

namespace {

// The program's layout units: the system font's average character width and its height with
// the external leading.
void LayoutUnits(HWND window, int *charWidth, int *lineHeight)
{
    HDC dc = GetDC(window);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    ReleaseDC(window, dc);
    *charWidth = metrics.tmAveCharWidth;
    *lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
}

std::string Utf8(const char *ansi)
{
    wchar_t wide[1024];
    char utf8[4096];
    if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 1024) == 0 ||
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, NULL, NULL) == 0)
        return "";
    return utf8;
}

std::string TextOf(HWND window)
{
    char text[1024] = "";
    // WM_GETTEXT reaches across processes where GetWindowTextA would not ask a control.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG, 2000,
                        NULL);
    return Utf8(text);
}

std::string ClassOf(HWND window)
{
    char name[128] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

ordered_json RectJson(const RECT &rect)
{
    return ordered_json::array({rect.left, rect.top, rect.right, rect.bottom});
}

std::vector<HWND> MainWindows()
{
    std::vector<HWND> found;
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, "Vorkanth", NULL)) != NULL)
        if (IsWindowVisible(window))
            found.push_back(window);
    return found;
}

HWND WaitForMainWindow(double seconds)
{
    for (int waited = 0; waited <= seconds * 1000; waited += 50) {
        std::vector<HWND> windows = MainWindows();
        if (!windows.empty())
            return windows[0];
        Sleep(50);
    }
    return NULL;
}

ordered_json ChildrenJson(HWND parent)
{
    ordered_json children = ordered_json::array();
    for (HWND child = GetWindow(parent, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect;
        GetWindowRect(child, &rect);
        children.push_back({{"class", ClassOf(child)},
                            {"id", (int)(short)GetDlgCtrlID(child)},
                            {"text", TextOf(child)},
                            {"style", (uint32_t)GetWindowLongA(child, GWL_STYLE)},
                            {"exstyle", (uint32_t)GetWindowLongA(child, GWL_EXSTYLE)},
                            {"visible", IsWindowVisible(child) != 0},
                            {"rect", RectJson(rect)}});
    }
    return children;
}

ordered_json WindowJson(HWND window)
{
    RECT rect, client;
    GetWindowRect(window, &rect);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return {{"caption", TextOf(window)},
            {"class", ClassOf(window)},
            {"process", process},
            {"style", (uint32_t)GetWindowLongA(window, GWL_STYLE)},
            {"exstyle", (uint32_t)GetWindowLongA(window, GWL_EXSTYLE)},
            {"enabled", IsWindowEnabled(window) != 0},
            {"rect", RectJson(rect)},
            {"client", ordered_json::array({origin.x, origin.y, origin.x + client.right,
                                            origin.y + client.bottom})},
            {"controls", ChildrenJson(window)}};
}

// Visible top-level windows of one class of the main window's process.
std::vector<HWND> ProgramWindows(const char *className)
{
    std::vector<HWND> mains = MainWindows();
    std::vector<HWND> found;
    if (mains.empty())
        return found;
    DWORD program = 0;
    GetWindowThreadProcessId(mains[0], &program);
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, className, NULL)) != NULL) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == program && IsWindowVisible(window))
            found.push_back(window);
    }
    return found;
}

// Visible dialogs (class #32770) of the main window's process.
std::vector<HWND> ProgramDialogs()
{
    return ProgramWindows("#32770");
}

bool HoldsTree(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT))
        if (_stricmp(ClassOf(child).c_str(), "SysTreeView32") == 0)
            return true;
    return false;
}

int Print(const ordered_json &report, bool ok)
{
    printf("%s\n", report.dump(-1, ' ', false, ordered_json::error_handler_t::replace).c_str());
    fflush(stdout);
    return ok ? 0 : 1;
}

// Polls condition every 50 ms until it holds or the time is up; whether it held.
template <typename Condition>
bool Until(double seconds, Condition condition)
{
    for (DWORD start = GetTickCount();; Sleep(50)) {
        if (condition())
            return true;
        if (GetTickCount() - start > seconds * 1000)
            return false;
    }
}

// A column frame of the main window: a group box, its rectangle in client coordinates, and
// the inside of its lines as found on screen.
struct Frame {
    std::string title;
    RECT rect;
    RECT inside; // the first and last pixel within the lines, both ends included
    bool holdsFrames;
};

std::vector<Frame> GroupBoxes(HWND window)
{
    std::vector<Frame> frames;
    for (HWND child = GetWindow(window, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (_stricmp(ClassOf(child).c_str(), "Button") != 0 ||
            (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX)
            continue;
        Frame frame = {};
        frame.title = TextOf(child);
        GetWindowRect(child, &frame.rect);
        MapWindowPoints(NULL, window, (POINT *)&frame.rect, 2);
        frames.push_back(frame);
    }
    for (Frame &outer : frames)
        for (const Frame &inner : frames)
            outer.holdsFrames |= &inner != &outer && inner.rect.left >= outer.rect.left &&
                                 inner.rect.right <= outer.rect.right &&
                                 inner.rect.top >= outer.rect.top &&
                                 inner.rect.bottom <= outer.rect.bottom;
    return frames;
}

// Finds the inside of a frame's lines on screen: from its bottom edge up through the bottom
// lines in its middle, then just above them across the side lines, and down the left line
// from its top edge to where the top line runs. False when a line is not where it should be.
bool FindInside(const Snapshot &screen, COLORREF face, Frame *frame)
{
    const RECT &r = frame->rect;
    int middle = (r.left + r.right) / 2, y = r.bottom - 1;
    while (y > r.top && screen.At(middle, y) != face)
        y--;
    frame->inside.bottom = y;
    int x = r.left;
    while (x < middle && screen.At(x, y) != face)
        x++;
    frame->inside.left = x;
    x = r.right - 1;
    while (x > middle && screen.At(x, y) != face)
        x--;
    frame->inside.right = x;
    // The left line starts at the top line; the inside starts below the top line's width.
    int top = r.top;
    while (top < y && screen.At(r.left, top) == face)
        top++;
    frame->inside.top = top + (frame->inside.left - r.left);
    return frame->inside.bottom < r.bottom - 1 && frame->inside.left > r.left &&
           frame->inside.right < r.right - 1 && top < y;
}

struct Cell {
    int column, row;
    std::string text;
};

std::vector<Cell> ReadCells(const char *file)
{
    std::vector<Cell> cells;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find(' '), second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        cells.push_back({atoi(line.c_str()), atoi(line.c_str() + first + 1),
                         line.substr(second + 1)});
    }
    return cells;
}

// A cell's figures as a font draws them on the face colour: the leading blanks left out,
// since a frame's line may cut them.
struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// Draws in font, or in the window's own font when font is null.
Picture DrawFigures(HWND window, HFONT font, const std::string &text, COLORREF face)
{
    size_t start = text.find_first_not_of(' ');
    std::string figures = start == std::string::npos ? text : text.substr(start);
    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    SelectObject(memory, font != NULL ? (HGDIOBJ)font : GetCurrentObject(windowDc, OBJ_FONT));
    SIZE extent;
    GetTextExtentPoint32A(memory, figures.c_str(), (int)figures.size(), &extent);
    HBITMAP bits = CreateCompatibleBitmap(windowDc, extent.cx, extent.cy);
    HGDIOBJ previous = SelectObject(memory, bits);
    SetBkColor(memory, face);
    TextOutA(memory, 0, 0, figures.c_str(), (int)figures.size());
    SelectObject(memory, previous);
    Snapshot drawn(bits);
    DeleteObject(bits);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    Picture picture;
    picture.width = drawn.width;
    picture.height = drawn.height;
    for (int y = 0; y < drawn.height; y++)
        for (int x = 0; x < drawn.width; x++)
            picture.pixels.push_back(drawn.At(x, y));
    return picture;
}

// The figures of a column's cells, in font or in the window's own font when font is null.
std::vector<Picture> ColumnPictures(HWND window, HFONT font, const std::vector<const Cell *> &cells,
                                    COLORREF face)
{
    std::vector<Picture> pictures;
    for (const Cell *cell : cells)
        pictures.push_back(DrawFigures(window, font, cell->text, face));
    return pictures;
}

std::vector<const Picture *> Pointers(const std::vector<Picture> &pictures)
{
    std::vector<const Picture *> pointers;
    for (const Picture &picture : pictures)
        pointers.push_back(&picture);
    return pointers;
}

// The window's font as the program describes it, from a context of the window.
LOGFONTA WindowFont(HWND window)
{
    LOGFONTA font = {};
    HDC dc = GetDC(window);
    GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font);
    ReleaseDC(window, dc);
    return font;
}

// The average character width the window's font was asked for, or has where it was not.
int AverageWidth(HWND window)
{
    LOGFONTA font = WindowFont(window);
    if (font.lfWidth > 0)
        return font.lfWidth;
    HDC dc = GetDC(window);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    ReleaseDC(window, dc);
    return metrics.tmAveCharWidth;
}

// The narrower font the program asks for where a column's figures do not fit between its
// frame's lines: its own function, over a context of the window, whose font is the program's;
// null where it gives none.
HFONT NarrowerFont(HWND window, int averageWidth)
{
    HDC dc = GetDC(window);
    HFONT font = CreateNarrowerFont(dc, averageWidth);
    ReleaseDC(window, dc);
    return font;
}

bool MatchesAt(const Snapshot &screen, const Picture &picture, int left, int top)
{
    for (int x = 0; x < picture.width; x++)
        for (int y = 0; y < picture.height; y++)
            if (screen.At(left + x, top + y) != picture.At(x, y))
                return false;
    return true;
}

// How far figures keep from a frame's side lines, in pixels at least.
const int LineClearance = 1;

// Where the cells of one column stand: one right edge for all, each below the one before.
struct Placement {
    bool found = false;
    int right = 0;
    std::vector<int> tops;
};

Placement FindColumn(const Snapshot &screen, const RECT &inside,
                     const std::vector<const Picture *> &pictures)
{
    Placement placement;
    for (int right = inside.right + 1; right > inside.left && !placement.found; right--) {
        placement.tops.clear();
        int from = inside.top;
        for (const Picture *picture : pictures) {
            int left = right - picture->width, top = from;
            if (left < inside.left)
                break;
            while (top + picture->height - 1 <= inside.bottom &&
                   !MatchesAt(screen, *picture, left, top))
                top++;
            if (top + picture->height - 1 > inside.bottom)
                break;
            placement.tops.push_back(top);
            from = top + picture->height;
        }
        if (placement.tops.size() == pictures.size()) {
            placement.found = true;
            placement.right = right;
        }
    }
    return placement;
}

// The lines of a frame, found on screen: pixels of them that show the face colour (a text's
// background drawn over them, or a gap).
int BrokenLinePixels(const Snapshot &screen, COLORREF face, const Frame &frame)
{
    const RECT &in = frame.inside;
    int broken = 0;
    for (int y = in.top; y <= in.bottom; y++)
        broken += (screen.At(in.left - 1, y) == face) + (screen.At(in.right + 1, y) == face);
    for (int x = in.left; x <= in.right; x++)
        broken += screen.At(x, in.bottom + 1) == face;
    return broken;
}

// The table as drawn on screen, found cell by cell inside the column frames (the frames that
// lie within another). Columns are told apart by the cells' column numbers in ascending
// order, the frames by their left edges.
ordered_json CheckCells(HWND window, const std::vector<Cell> &cells, bool *ok)
{
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    Snapshot screen = Snapshot::OfScreen(window);
    HDC dc = GetDC(window);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    ReleaseDC(window, dc);

    std::vector<Frame> frames = GroupBoxes(window);
    std::vector<Frame> columns;
    bool linesFound = true;
    for (Frame &frame : frames) {
        if (frame.holdsFrames)
            continue;
        linesFound &= FindInside(screen, face, &frame);
        bool within = false;
        for (const Frame &outer : frames)
            within |= outer.holdsFrames && frame.rect.left >= outer.rect.left &&
                      frame.rect.right <= outer.rect.right;
        if (within)
            columns.push_back(frame);
    }
    std::sort(columns.begin(), columns.end(),
              [](const Frame &a, const Frame &b) { return a.rect.left < b.rect.left; });
    std::vector<int> numbers;
    for (const Cell &cell : cells)
        if (std::find(numbers.begin(), numbers.end(), cell.column) == numbers.end())
            numbers.push_back(cell.column);
    std::sort(numbers.begin(), numbers.end());

    ordered_json report = ordered_json::object(), columnReport = ordered_json::array();
    ordered_json missing = ordered_json::array(), broken = ordered_json::array(),
                 stray = ordered_json::array(), misaligned = ordered_json::array();
    std::map<int, int> rowTops; // row number: its top, as the first column found it
    for (size_t c = 0; c < numbers.size(); c++) {
        std::vector<const Cell *> ofColumn;
        for (const Cell &cell : cells)
            if (cell.column == numbers[c])
                ofColumn.push_back(&cell);
        std::sort(ofColumn.begin(), ofColumn.end(),
                  [](const Cell *a, const Cell *b) { return a->row < b->row; });
        if (c >= columns.size()) {
            missing.push_back({{"column", numbers[c]}, {"error", "no frame"}});
            continue;
        }
        const Frame &frame = columns[c];
        // Below the caption, which stands on the top line and reaches into the frame.
        RECT inside = frame.inside;
        if (inside.top < frame.rect.top + metrics.tmHeight)
            inside.top = frame.rect.top + metrics.tmHeight;
        // The figures keep clear of the side lines: a figure that touches a line reads as
        // part of it.
        RECT clear = inside;
        clear.left += LineClearance;
        clear.right -= LineClearance;
        std::vector<Picture> pictures = ColumnPictures(window, NULL, ofColumn, face);
        int widest = 0;
        for (const Picture &picture : pictures)
            widest = std::max(widest, picture.width);
        bool windowFontFits = widest <= clear.right - clear.left + 1;
        Placement placement = FindColumn(screen, clear, Pointers(pictures));
        // Else in a narrower font as the program makes it, the widest first.
        int narrowerWidth = 0;
        for (int width = AverageWidth(window) - 1; !placement.found && width >= 1; width--) {
            HFONT font = NarrowerFont(window, width);
            if (font == NULL)
                continue;
            pictures = ColumnPictures(window, font, ofColumn, face);
            DeleteObject(font);
            placement = FindColumn(screen, clear, Pointers(pictures));
            if (placement.found)
                narrowerWidth = width;
        }
        std::vector<const Picture *> order = Pointers(pictures);
        ordered_json rows = ordered_json::array();
        if (!placement.found) {
            for (const Cell *cell : ofColumn)
                missing.push_back({{"column", cell->column}, {"row", cell->row},
                                   {"text", cell->text}, {"frame", frame.title}});
        } else {
            for (size_t i = 0; i < ofColumn.size(); i++) {
                int row = ofColumn[i]->row, top = placement.tops[i];
                rows.push_back({{"row", row}, {"top", top}});
                auto seen = rowTops.find(row);
                if (seen == rowTops.end())
                    rowTops[row] = top;
                else if (seen->second != top)
                    misaligned.push_back({{"column", numbers[c]}, {"row", row}, {"top", top},
                                          {"elsewhere", seen->second}});
            }
            // Nothing drawn inside the frame but the cells.
            int strayPixels = 0;
            for (int y = inside.top; y <= inside.bottom; y++)
                for (int x = inside.left; x <= inside.right; x++) {
                    if (screen.At(x, y) == face)
                        continue;
                    bool ofCell = false;
                    for (size_t i = 0; i < order.size() && !ofCell; i++)
                        ofCell = x >= placement.right - order[i]->width && x < placement.right &&
                                 y >= placement.tops[i] &&
                                 y < placement.tops[i] + order[i]->height;
                    strayPixels += !ofCell;
                }
            if (strayPixels > 0)
                stray.push_back({{"frame", frame.title}, {"pixels", strayPixels}});
        }
        int brokenPixels = BrokenLinePixels(screen, face, frame);
        if (brokenPixels > 0)
            broken.push_back({{"frame", frame.title}, {"pixels", brokenPixels}});
        columnReport.push_back({{"column", numbers[c]}, {"frame", frame.title},
                                {"rect", RectJson(frame.rect)}, {"inside", RectJson(inside)},
                                {"right", placement.found ? placement.right : -1},
                                {"window_font_fits", windowFontFits},
                                {"narrower_font", narrowerWidth > 0 ? ordered_json(narrowerWidth)
                                                                    : ordered_json(nullptr)},
                                {"rows", rows}});
    }
    *ok = linesFound && !cells.empty() && missing.empty() && broken.empty() && stray.empty() &&
          misaligned.empty();
    return {{"cells", cells.size()},
            {"lines_found", linesFound},
            {"columns", columnReport},
            {"missing", missing},
            {"lines_broken", broken},
            {"stray", stray},
            {"misaligned", misaligned}};
}

int CompareCells(const char *file, double seconds)
{
    HWND window = WaitForMainWindow(5);
    if (window == NULL)
        return Print({{"error", "no window"}}, false);
    std::vector<Cell> cells = ReadCells(file);
    // The table reaches the screen a moment after the paint that drew it.
    ordered_json report;
    bool ok = false;
    Until(seconds, [&] {
        report = CheckCells(window, cells, &ok);
        return ok;
    });
    return Print(report, ok);
}

// The program's logo on screen: the bitmap LOGO of its executable, each pixel as it is there,
// except that its background (the colour at 2,2) may show the face colour instead, as the
// program paints it under any face colour but the classic grey.
int FindLogo(const char *program, double seconds)
{
    HWND window = WaitForMainWindow(5);
    if (window == NULL)
        return Print({{"error", "no window"}}, false);
    HMODULE module = LoadLibraryExA(program, NULL, LOAD_LIBRARY_AS_DATAFILE);
    HBITMAP bitmap = module ? (HBITMAP)LoadImageA(module, "LOGO", IMAGE_BITMAP, 0, 0,
                                                  LR_CREATEDIBSECTION)
                            : NULL;
    if (bitmap == NULL)
        return Print({{"error", "no logo in the program"}}, false);
    Snapshot logo(bitmap);
    DeleteObject(bitmap);
    COLORREF key = logo.At(2, 2), face = GetSysColor(COLOR_BTNFACE);
    // The first pixel of the picture itself, to find candidates quickly.
    int anchorX = -1, anchorY = -1;
    for (int y = 0; y < logo.height && anchorX < 0; y++)
        for (int x = 0; x < logo.width && anchorX < 0; x++)
            if (logo.At(x, y) != key) {
                anchorX = x;
                anchorY = y;
            }
    auto matches = [&](const Snapshot &screen, int left, int top) {
        for (int y = 0; y < logo.height; y++)
            for (int x = 0; x < logo.width; x++) {
                COLORREF want = logo.At(x, y), seen = screen.At(left + x, top + y);
                if (seen != want && !(want == key && seen == face))
                    return false;
            }
        return true;
    };
    int foundX = 0, foundY = 0;
    bool found = Until(seconds, [&] {
        Snapshot screen = Snapshot::OfScreen(window);
        for (int top = 0; top + logo.height <= screen.height; top++)
            for (int left = 0; left + logo.width <= screen.width; left++)
                if (screen.At(left + anchorX, top + anchorY) == logo.At(anchorX, anchorY) &&
                    matches(screen, left, top)) {
                    foundX = left;
                    foundY = top;
                    return true;
                }
        return false;
    });
    if (!found)
        return Print({{"error", "logo not found whole"}}, false);
    RECT rect = {foundX, foundY, foundX + logo.width, foundY + logo.height};
    ordered_json touched = ordered_json::array();
    for (const Frame &frame : GroupBoxes(window)) {
        RECT overlap;
        if (IntersectRect(&overlap, &rect, &frame.rect))
            touched.push_back(frame.title);
    }
    return Print({{"rect", RectJson(rect)}, {"frames_touched", touched}}, true);
}

ordered_json Metrics(HWND window)
{
    HDC dc = GetDC(window);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    char face[LF_FACESIZE] = "";
    GetTextFaceA(dc, sizeof face, face);
    INT figures[10];
    GetCharWidth32A(dc, '0', '9', figures);
    ReleaseDC(window, dc);
    int charWidth, lineHeight;
    LayoutUnits(window, &charWidth, &lineHeight);
    LONG base = GetDialogBaseUnits();
    HDC screen = GetDC(NULL);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(NULL, screen);
    ordered_json frames = ordered_json::array();
    for (const Frame &frame : GroupBoxes(window))
        frames.push_back({{"title", frame.title}, {"rect", RectJson(frame.rect)}});
    RECT client;
    GetClientRect(window, &client);
    return {{"char_width", charWidth},
            {"line_height", lineHeight},
            {"face", face},
            {"ave_char_width", metrics.tmAveCharWidth},
            {"height", metrics.tmHeight},
            {"external_leading", metrics.tmExternalLeading},
            {"dialog_base_units", ordered_json::array({LOWORD(base), HIWORD(base)})},
            {"dpi", dpi},
            {"figure_widths", figures},
            {"client", RectJson(client)},
            {"frames", frames}};
}

// The folder chooser's tree, if a chooser is up.
HWND ChooserTree()
{
    for (HWND dialog : ProgramDialogs())
        for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL;
             child = GetWindow(child, GW_HWNDNEXT))
            if (_stricmp(ClassOf(child).c_str(), "SysTreeView32") == 0)
                return child;
    return NULL;
}

// The selected item of another process's tree: its text, whether it is open, and whether it
// shows a child. The item record and its text buffer must lie in the tree's own process.
struct TreeItem {
    bool found = false;
    std::string text;
    bool expanded = false, showsChild = false;
};

TreeItem SelectedItem(HWND tree)
{
    TreeItem item;
    HTREEITEM selected = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (tree == NULL || selected == NULL)
        return item;
    DWORD process = 0;
    GetWindowThreadProcessId(tree, &process);
    HANDLE handle = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                                FALSE, process);
    if (handle == NULL)
        return item;
    const int textSize = 260;
    char *remote = (char *)VirtualAllocEx(handle, NULL, sizeof(TVITEMW) + textSize * 2,
                                          MEM_COMMIT, PAGE_READWRITE);
    if (remote != NULL) {
        TVITEMW request = {};
        request.mask = TVIF_TEXT | TVIF_STATE;
        request.hItem = selected;
        request.stateMask = TVIS_EXPANDED;
        request.pszText = (LPWSTR)(remote + sizeof(TVITEMW));
        request.cchTextMax = textSize;
        WriteProcessMemory(handle, remote, &request, sizeof request, NULL);
        if (SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)remote)) {
            TVITEMW answer;
            wchar_t text[textSize + 1] = {};
            ReadProcessMemory(handle, remote, &answer, sizeof answer, NULL);
            ReadProcessMemory(handle, remote + sizeof(TVITEMW), text, textSize * 2, NULL);
            char utf8[4 * textSize];
            WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
            item.found = true;
            item.text = utf8;
            item.expanded = (answer.state & TVIS_EXPANDED) != 0;
            item.showsChild = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                           (LPARAM)selected) != 0;
        }
        VirtualFreeEx(handle, remote, 0, MEM_RELEASE);
    }
    CloseHandle(handle);
    return item;
}

// Whether a popup menu (class #32768) of the main window's process is open.
bool MenuOpen()
{
    return !ProgramWindows("#32768").empty();
}

// Whether each static text of a dialog shows whole on the screen: its pixels (those not of the
// dialog's face colour) inside its control, none in the control's last row, nor in the column
// where the text would be cut (the left one of a right-aligned text, else the right one).
ordered_json LegibleTexts(HWND dialog)
{
    Snapshot screen = Snapshot::OfScreen(dialog);
    POINT origin = {0, 0};
    ClientToScreen(dialog, &origin);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    ordered_json cut = ordered_json::array(), blank = ordered_json::array();
    int checked = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT)) {
        std::string text = TextOf(child);
        if (_stricmp(ClassOf(child).c_str(), "Static") != 0 || text.empty() ||
            !IsWindowVisible(child))
            continue;
        RECT rect;
        GetWindowRect(child, &rect);
        OffsetRect(&rect, -origin.x, -origin.y);
        int left = INT_MAX, right = -1, bottom = -1;
        for (int y = rect.top; y < rect.bottom; y++)
            for (int x = rect.left; x < rect.right; x++)
                if (screen.At(x, y) != face && screen.At(x, y) != CLR_INVALID) {
                    left = x < left ? x : left;
                    right = x > right ? x : right;
                    bottom = y > bottom ? y : bottom;
                }
        checked++;
        bool rightAligned = (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_RIGHT;
        if (right < 0)
            blank.push_back(text);
        else if (bottom == rect.bottom - 1 || (rightAligned && left == rect.left) ||
                 (!rightAligned && right == rect.right - 1))
            cut.push_back({{"text", text}, {"rect", RectJson(rect)},
                           {"ink", ordered_json::array({left, right, bottom})}});
    }
    return {{"checked", checked}, {"cut", cut}, {"blank", blank}};
}

// The first visible dialog of the program that shows text in its title or a control.
HWND DialogWith(const std::string &wanted, ordered_json *report)
{
    for (HWND dialog : ProgramDialogs()) {
        ordered_json seen = WindowJson(dialog);
        bool matches = seen["caption"].get<std::string>().find(wanted) != std::string::npos;
        for (const auto &control : seen["controls"])
            matches |= control["text"].get<std::string>().find(wanted) != std::string::npos;
        if (matches) {
            *report = seen;
            return dialog;
        }
    }
    return NULL;
}

} // namespace

int main(int argc, char **argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    auto seconds = [&](int index, double fallback) {
        return argc > index ? atof(argv[index]) : fallback;
    };

    if (command == "window") {
        HWND window = WaitForMainWindow(seconds(2, 20));
        if (window == NULL)
            return Print({{"error", "no window"}}, false);
        return Print(WindowJson(window), true);
    }
    if (command == "count") {
        size_t wanted = argc > 2 ? (size_t)atoi(argv[2]) : 0;
        bool reached = argc <= 2 || Until(seconds(3, 20), [&] {
            return MainWindows().size() == wanted;
        });
        return Print({{"windows", MainWindows().size()}}, reached);
    }
    if (command == "field" && argc > 3) {
        int id = atoi(argv[2]);
        std::string wanted = Utf8(argv[3]), seen;
        HWND window = NULL;
        bool shown = Until(seconds(4, 30), [&] {
            window = WaitForMainWindow(0);
            seen = window ? TextOf(GetDlgItem(window, id)) : "";
            return window != NULL && seen == wanted;
        });
        if (!shown)
            return Print({{"error", "not shown"}, {"text", seen}}, false);
        return Print(WindowJson(window), true);
    }
    if (command == "dialog" && argc > 2) {
        ordered_json report;
        HWND dialog = NULL;
        if (!Until(seconds(3, 10), [&] { return (dialog = DialogWith(Utf8(argv[2]), &report)); }))
            return Print({{"error", "no such dialog"}}, false);
        report["tree"] = HoldsTree(dialog);
        HWND owner = GetWindow(dialog, GW_OWNER);
        report["owner_class"] = owner ? ClassOf(owner) : "";
        return Print(report, true);
    }
    if (command == "dialog-field" && argc > 4) {
        ordered_json report;
        std::string wanted = Utf8(argv[4]), seen;
        int id = atoi(argv[3]);
        bool shown = Until(seconds(5, 10), [&] {
            HWND dialog = DialogWith(Utf8(argv[2]), &report);
            seen = dialog != NULL ? TextOf(GetDlgItem(dialog, id)) : "";
            return seen.find(wanted) != std::string::npos;
        });
        if (!shown)
            return Print({{"error", "not shown"}, {"text", seen}}, false);
        return Print(report, true);
    }
    if (command == "list" && argc > 3) {
        ordered_json report;
        HWND dialog = NULL;
        if (!Until(3, [&] { return (dialog = DialogWith(Utf8(argv[2]), &report)); }))
            return Print({{"error", "no such dialog"}}, false);
        HWND list = GetDlgItem(dialog, atoi(argv[3]));
        ordered_json items = ordered_json::array();
        int count = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < count; i++) {
            wchar_t text[512] = {};
            if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 512)
                SendMessageW(list, LB_GETTEXT, i, (LPARAM)text);
            char utf8[2048];
            WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
            items.push_back(utf8);
        }
        return Print({{"items", items}, {"selected", (int)SendMessageW(list, LB_GETCURSEL, 0, 0)}},
                     true);
    }
    if (command == "legible" && argc > 2) {
        ordered_json report;
        HWND dialog = NULL;
        if (!Until(3, [&] { return (dialog = DialogWith(Utf8(argv[2]), &report)); }))
            return Print({{"error", "no such dialog"}}, false);
        return Print(LegibleTexts(dialog), true);
    }
    if (command == "dialog-gone" && argc > 2) {
        ordered_json report;
        bool gone = Until(seconds(3, 10), [&] { return !DialogWith(Utf8(argv[2]), &report); });
        return Print(gone ? ordered_json({{"gone", argv[2]}}) : report, gone);
    }
    if (command == "no-dialog") {
        bool none = Until(seconds(2, 10), [] { return ProgramDialogs().empty(); });
        std::vector<HWND> dialogs = ProgramDialogs();
        if (!none && !dialogs.empty())
            return Print({{"dialog", TextOf(dialogs[0])}}, false);
        return Print({{"dialogs", 0}}, true);
    }
    if (command == "menu")
        return Print({{"menu", "open"}}, Until(seconds(2, 10), MenuOpen));
    if (command == "focus" && argc > 2) {
        HWND focus = NULL;
        bool focused = Until(seconds(3, 10), [&] {
            focus = NULL;
            for (HWND dialog : ProgramDialogs()) {
                GUITHREADINFO info = {};
                info.cbSize = sizeof info;
                if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, NULL), &info) &&
                    info.hwndFocus != NULL && IsChild(dialog, info.hwndFocus))
                    focus = info.hwndFocus;
            }
            return focus != NULL && _stricmp(ClassOf(focus).c_str(), argv[2]) == 0;
        });
        return Print({{"focus_class", focus ? ClassOf(focus) : ""}}, focused);
    }
    if ((command == "tree-selected" || command == "tree-expanded") && argc > 2) {
        std::string wanted = Utf8(argv[2]);
        bool open = command == "tree-expanded";
        TreeItem item;
        bool reached = Until(seconds(3, 10), [&] {
            item = SelectedItem(ChooserTree());
            return item.found && _stricmp(item.text.c_str(), wanted.c_str()) == 0 &&
                   (!open || (item.expanded && item.showsChild));
        });
        return Print({{"selected", item.text}, {"expanded", item.expanded},
                      {"shows_child", item.showsChild}},
                     reached);
    }
    if (command == "gone") {
        bool gone = Until(seconds(2, 10), [] { return MainWindows().empty(); });
        return Print({{"windows", MainWindows().size()}}, gone);
    }
    if (command == "close-dialog" && argc > 2) {
        ordered_json report;
        HWND dialog = NULL;
        if (!Until(3, [&] { return (dialog = DialogWith(Utf8(argv[2]), &report)); }))
            return Print({{"error", "no such dialog"}}, false);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return Print({{"closed", argv[2]}}, true);
    }
    if (command == "close") {
        std::vector<HWND> windows = MainWindows();
        for (HWND window : windows)
            PostMessageA(window, WM_CLOSE, 0, 0);
        return Print({{"closed", windows.size()}}, true);
    }
    if (command == "command" && argc > 2) {
        HWND window = WaitForMainWindow(5);
        if (window == NULL)
            return Print({{"error", "no window"}}, false);
        PostMessageA(window, WM_COMMAND, (WPARAM)strtoul(argv[2], NULL, 0), 0);
        return Print({{"posted", argv[2]}}, true);
    }
    if (command == "syscommand" && argc > 2) {
        HWND window = WaitForMainWindow(5);
        if (window == NULL)
            return Print({{"error", "no window"}}, false);
        PostMessageA(window, WM_SYSCOMMAND, (WPARAM)strtoul(argv[2], NULL, 0), 0);
        return Print({{"posted", argv[2]}}, true);
    }
    if (command == "metrics") {
        HWND window = WaitForMainWindow(5);
        if (window == NULL)
            return Print({{"error", "no window"}}, false);
        return Print(Metrics(window), true);
    }
    if (command == "cells" && argc > 2)
        return CompareCells(argv[2], seconds(3, 10));
    if (command == "logo" && argc > 2)
        return FindLogo(argv[2], seconds(3, 10));
    fprintf(stderr, "probe: unknown command\n");
    return 2;
}
