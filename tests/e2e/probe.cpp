// probe: a second Windows program that looks at the running vorkanth.exe from outside, as the
// end-to-end tests need: its window, controls, dialogs and drawn pixels. One command per run,
// one JSON object on standard output; exit code 1 when what was asked for did not appear.
//
//   probe window [SECONDS]           the main window: caption, class, styles, rectangles and
//                                    controls, once one is visible
//   probe count                      how many main windows are visible
//   probe dialog TEXT [SECONDS]      a visible dialog whose title, or the text of one of its
//                                    controls, contains TEXT: its texts, rectangle, whether
//                                    it holds a tree
//   probe no-dialog [SECONDS]        succeeds when no dialog of the program appears
//   probe gone [SECONDS]             succeeds when no main window is left
//   probe close                      posts WM_CLOSE to every main window
//   probe command ID                 posts WM_COMMAND ID to the main window
//   probe metrics                    CharWidth and LineHeight of the main window's system font
//   probe cells FILE                 compares the drawn table with the cells listed in FILE
//                                    ("COLUMN ROW TEXT" a line), drawn here the same way:
//                                    the figures of each cell, pixel for pixel
#include <windows.h>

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

// Visible dialogs (class #32770) of the main window's process.
std::vector<HWND> ProgramDialogs()
{
    std::vector<HWND> mains = MainWindows();
    std::vector<HWND> found;
    if (mains.empty())
        return found;
    DWORD program = 0;
    GetWindowThreadProcessId(mains[0], &program);
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, "#32770", NULL)) != NULL) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == program && IsWindowVisible(window))
            found.push_back(window);
    }
    return found;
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
    return ok ? 0 : 1;
}

// The table as drawn on screen, compared with the cells drawn here into memory the way the
// program draws them: the system font, right-aligned at column x CharWidth, on the face
// colour. Returns the cells whose pixels differ.
int CompareCells(const char *file)
{
    HWND window = WaitForMainWindow(5);
    if (window == NULL)
        return Print({{"error", "no window"}}, false);
    struct Cell {
        int column, row;
        std::string text;
    };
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

    int charWidth, lineHeight;
    LayoutUnits(window, &charWidth, &lineHeight);
    HDC windowDc = GetDC(window);
    RECT client;
    GetClientRect(window, &client);

    HDC expected = CreateCompatibleDC(windowDc);
    HBITMAP expectedBits = CreateCompatibleBitmap(windowDc, client.right, client.bottom);
    SelectObject(expected, expectedBits);
    HDC actual = CreateCompatibleDC(windowDc);
    HBITMAP actualBits = CreateCompatibleBitmap(windowDc, client.right, client.bottom);
    SelectObject(actual, actualBits);
    // The screen, not the window's own surface: what a person sees.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(NULL);
    BitBlt(actual, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
    ReleaseDC(NULL, screen);

    SelectObject(expected, GetCurrentObject(windowDc, OBJ_FONT));
    SetBkColor(expected, GetSysColor(COLOR_BTNFACE));
    SetTextAlign(expected, TA_RIGHT | TA_TOP);
    ordered_json wrong = ordered_json::array();
    for (const Cell &cell : cells) {
        int x = cell.column * charWidth, y = cell.row * lineHeight;
        // Only the figures are compared: a column frame's border may cross the leading blanks,
        // and the frame, a child window, paints itself over them.
        size_t figures = cell.text.find_first_not_of(' ');
        if (figures == std::string::npos)
            figures = 0;
        SIZE extent;
        GetTextExtentPoint32A(expected, cell.text.c_str() + figures,
                              (int)(cell.text.size() - figures), &extent);
        TextOutA(expected, x, y, cell.text.c_str(), (int)cell.text.size());
        int differing = 0;
        for (int py = y; py < y + extent.cy; py++)
            for (int px = x - extent.cx; px < x; px++)
                if (GetPixel(expected, px, py) != GetPixel(actual, px, py))
                    differing++;
        if (differing > 0)
            wrong.push_back({{"column", cell.column}, {"row", cell.row}, {"text", cell.text},
                             {"differing_pixels", differing}});
    }
    ReleaseDC(window, windowDc);
    DeleteDC(expected);
    DeleteDC(actual);
    DeleteObject(expectedBits);
    DeleteObject(actualBits);
    return Print({{"cells", cells.size()}, {"char_width", charWidth},
                  {"line_height", lineHeight}, {"wrong", wrong}},
                 wrong.empty() && !cells.empty());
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
    if (command == "count")
        return Print({{"windows", MainWindows().size()}}, true);
    if (command == "dialog" && argc > 2) {
        double limit = seconds(3, 10);
        for (int waited = 0; waited <= limit * 1000; waited += 50) {
            for (HWND dialog : ProgramDialogs()) {
                ordered_json report = WindowJson(dialog);
                std::string wanted = Utf8(argv[2]);
                bool matches = report["caption"].get<std::string>().find(wanted) != std::string::npos;
                for (const auto &control : report["controls"])
                    matches |= control["text"].get<std::string>().find(wanted) != std::string::npos;
                if (!matches)
                    continue;
                report["tree"] = HoldsTree(dialog);
                HWND owner = GetWindow(dialog, GW_OWNER);
                report["owner_class"] = owner ? ClassOf(owner) : "";
                return Print(report, true);
            }
            Sleep(50);
        }
        return Print({{"error", "no such dialog"}}, false);
    }
    if (command == "no-dialog") {
        double limit = seconds(2, 1.5);
        for (int waited = 0; waited <= limit * 1000; waited += 50) {
            std::vector<HWND> dialogs = ProgramDialogs();
            if (!dialogs.empty())
                return Print({{"dialog", TextOf(dialogs[0])}}, false);
            Sleep(50);
        }
        return Print({{"dialogs", 0}}, true);
    }
    if (command == "gone") {
        double limit = seconds(2, 10);
        for (int waited = 0; waited <= limit * 1000; waited += 50) {
            if (MainWindows().empty())
                return Print({{"windows", 0}}, true);
            Sleep(50);
        }
        return Print({{"windows", MainWindows().size()}}, false);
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
        int charWidth, lineHeight;
        LayoutUnits(window, &charWidth, &lineHeight);
        return Print({{"char_width", charWidth}, {"line_height", lineHeight}}, true);
    }
    if (command == "cells" && argc > 2)
        return CompareCells(argv[2]);
    fprintf(stderr, "probe: unknown command\n");
    return 2;
}
