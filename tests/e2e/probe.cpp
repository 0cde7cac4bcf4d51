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
//   probe command ID                 posts WM_COMMAND ID to the main window
//   probe metrics                    the main window's system font: CharWidth and LineHeight,
//                                    the text metrics they come from, the dialog base units,
//                                    the width of each figure, and the column frames
//   probe cells FILE [SECONDS]       compares the drawn table with the cells listed in FILE
//                                    ("COLUMN ROW TEXT" a line), drawn here the same way:
//                                    the figures of each cell, pixel for pixel, and each
//                                    figure's ink strictly between the lines of its column
//                                    frame as they stand on screen; waits for the table to
//                                    match
#include <windows.h>

#include <commctrl.h>

#include "tests/window_snapshot.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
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

// The innermost frame that holds the point, or null.
const Frame *FrameAt(const std::vector<Frame> &frames, int x, int y)
{
    const Frame *found = nullptr;
    for (const Frame &frame : frames)
        if (x >= frame.rect.left && x < frame.rect.right && y >= frame.rect.top &&
            y < frame.rect.bottom &&
            (found == nullptr || (frame.rect.right - frame.rect.left) *
                                         (frame.rect.bottom - frame.rect.top) <
                                     (found->rect.right - found->rect.left) *
                                         (found->rect.bottom - found->rect.top)))
            found = &frame;
    return found;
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

ordered_json FrameJson(const Frame &frame)
{
    return {{"title", frame.title}, {"rect", RectJson(frame.rect)},
            {"inside", RectJson(frame.inside)}};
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

// The table as drawn on screen, compared with the cells drawn here into memory the way the
// program draws them: the system font, right-aligned at column x CharWidth, on the face
// colour. A cell is wrong where its figures' pixels differ, and outside where any pixel of
// their ink lies on or beyond a line of the column frame that holds its right edge.
ordered_json CheckCells(HWND window, const std::vector<Cell> &cells)
{
    int charWidth, lineHeight;
    LayoutUnits(window, &charWidth, &lineHeight);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    Snapshot actual = Snapshot::OfScreen(window);

    std::vector<Frame> frames = GroupBoxes(window);
    ordered_json frameReport = ordered_json::array();
    bool linesFound = true;
    for (Frame &frame : frames) {
        if (!frame.holdsFrames)
            linesFound &= FindInside(actual, face, &frame);
        frameReport.push_back(FrameJson(frame));
    }

    HDC windowDc = GetDC(window);
    HDC expected = CreateCompatibleDC(windowDc);
    HBITMAP expectedBits = CreateCompatibleBitmap(windowDc, actual.width, actual.height);
    HGDIOBJ previous = SelectObject(expected, expectedBits);
    SelectObject(expected, GetCurrentObject(windowDc, OBJ_FONT));
    SetBkColor(expected, face);
    SetTextAlign(expected, TA_RIGHT | TA_TOP);
    std::vector<SIZE> extents;
    for (const Cell &cell : cells) {
        // Only the figures are compared: a column frame's border may cross the leading blanks,
        // and the frame, a child window, paints itself over them.
        size_t figures = cell.text.find_first_not_of(' ');
        if (figures == std::string::npos)
            figures = 0;
        SIZE extent;
        GetTextExtentPoint32A(expected, cell.text.c_str() + figures,
                              (int)(cell.text.size() - figures), &extent);
        extents.push_back(extent);
        TextOutA(expected, cell.column * charWidth, cell.row * lineHeight, cell.text.c_str(),
                 (int)cell.text.size());
    }
    SelectObject(expected, previous);
    Snapshot drawn(expectedBits);
    DeleteDC(expected);
    DeleteObject(expectedBits);
    ReleaseDC(window, windowDc);

    ordered_json wrong = ordered_json::array(), outside = ordered_json::array();
    for (size_t i = 0; i < cells.size(); i++) {
        const Cell &cell = cells[i];
        int x = cell.column * charWidth, y = cell.row * lineHeight;
        const Frame *frame = FrameAt(frames, x - 1, y);
        int differing = 0, astray = 0;
        for (int py = y; py < y + extents[i].cy; py++)
            for (int px = x - extents[i].cx; px < x; px++) {
                if (drawn.At(px, py) != actual.At(px, py))
                    differing++;
                bool ink = drawn.At(px, py) != face;
                bool within = frame != nullptr && !frame->holdsFrames &&
                              px >= frame->inside.left && px <= frame->inside.right &&
                              py >= frame->inside.top && py <= frame->inside.bottom;
                if (ink && !within)
                    astray++;
            }
        ordered_json where = {{"column", cell.column}, {"row", cell.row}, {"text", cell.text}};
        if (differing > 0) {
            where["differing_pixels"] = differing;
            wrong.push_back(where);
        }
        if (astray > 0) {
            where["frame"] = frame ? frame->title : "";
            where["ink_on_or_beyond_the_lines"] = astray;
            outside.push_back(where);
        }
    }
    return {{"cells", cells.size()}, {"char_width", charWidth}, {"line_height", lineHeight},
            {"lines_found", linesFound}, {"frames", frameReport}, {"wrong", wrong},
            {"outside", outside}};
}

int CompareCells(const char *file, double seconds)
{
    HWND window = WaitForMainWindow(5);
    if (window == NULL)
        return Print({{"error", "no window"}}, false);
    std::vector<Cell> cells = ReadCells(file);
    // The table reaches the screen a moment after the paint that drew it.
    ordered_json report;
    auto matches = [&] {
        report = CheckCells(window, cells);
        return !cells.empty() && report["lines_found"].get<bool>() && report["wrong"].empty() &&
               report["outside"].empty();
    };
    return Print(report, Until(seconds, matches));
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
    if (command == "metrics") {
        HWND window = WaitForMainWindow(5);
        if (window == NULL)
            return Print({{"error", "no window"}}, false);
        return Print(Metrics(window), true);
    }
    if (command == "cells" && argc > 2)
        return CompareCells(argv[2], seconds(3, 10));
    fprintf(stderr, "probe: unknown command\n");
    return 2;
}
