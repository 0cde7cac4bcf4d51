// The main window, built from the dialog template VORKANTH. WndProc only dispatches; each
// message it handles goes to a small function.
#ifdef _WIN32

#include "app/main_window.h"

#include <inttypes.h>
#include <shellapi.h>
#include <stdio.h>

#include "app/about_box.h"
#include "app/folder_selection.h"
#include "app/target_dialog.h"
#include "display/draw_results.h"
#include "display/logo.h"
#include "platform/system_text.h"
#include "survey/folder_survey.h"

HINSTANCE AppInstance;
HWND MainWindow;
int CharWidth;
int LineHeight;
HBITMAP LogoBitmap;

// The "Dir" button's and the path field's control ids.
enum { DirButton = 1, PathField = 11 };

void InitMainWindow(HWND window)
{
    // The system font, the template's font too: the table is laid out in its units. The
    // column frames are placed in dialog units and the table in character widths; they stay
    // in register only with metrics like those of Windows' system font (average width 7,
    // dialog base unit 8, figures 8 pixels wide), so each paint places by the frames whatever
    // would cross their lines (another font, another DPI), and draws a column whose widest
    // figures have no room between its frame's lines in a narrower font of the same family.
    HDC dc = GetDC(window);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    ReleaseDC(window, dc);
    CharWidth = metrics.tmAveCharWidth;
    LineHeight = metrics.tmHeight + metrics.tmExternalLeading;

    if (LogoBitmap == NULL) {
        LogoBitmap = LoadBitmapA(AppInstance, "logo");
        if (LogoBitmap == NULL)
            MessageBoxA(window, "LoadBitmap fails", "", MB_OK);
    }

    DragAcceptFiles(window, TRUE);
}

// Room for the note of a short total, in the system's code page.
enum { NoteSize = 64 };

// The path field shows the path, and after it, when the total is short, how many folders it
// lacks. It is a static control, which takes an "&" for the mark of an underlined letter:
// each one is written twice so that the field shows the path as it is.
static void ShowPath(HWND field, const char *path)
{
    char text[2 * sizeof CurrentPath + NoteSize]; // room for a path made only of "&"
    size_t length = 0;
    for (; *path != '\0'; path++) {
        if (*path == '&')
            text[length++] = '&';
        text[length++] = *path;
    }
    text[length] = '\0';
    uint64_t leftOut = FoldersLeftOut(&WindowSurvey.skips); // unreadable, or too long
    if (leftOut > 0) {
        char note[NoteSize], spelt[NoteSize];
        snprintf(note, sizeof note, "  (%" PRIu64 " Ordner nicht gezählt)", leftOut);
        snprintf(text + length, sizeof text - length, "%s",
                 SystemText(note, spelt, sizeof spelt));
    }
    SetWindowTextA(field, text);
}

static void PaintMainWindow(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    ShowPath(GetDlgItem(MainWindow, PathField), CurrentPath);
    WindowLayout layout;
    MeasureWindowLayout(MainWindow, CharWidth, LineHeight, LogoBitmap, &layout);
    DrawResults(MainWindow, &layout);
    DrawLogo(dc, (int16_t)layout.logoX, (int16_t)layout.logoY, LogoBitmap);
    EndPaint(window, &paint);
}

static void DestroyMainWindow(HWND window)
{
    DragAcceptFiles(window, FALSE);
    PostQuitMessage(0);
}

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:
        // WM_CREATE comes before the controls exist, WM_INITDIALOG after them where the
        // platform sends it to a window without a dialog procedure; both run the same set-up.
        InitMainWindow(window);
        return 1;
    case WM_DESTROY:
        DestroyMainWindow(window);
        return 0;
    case WM_PAINT:
        PaintMainWindow(window);
        return 0;
    case WM_COMMAND:
        // Only a click on "Dir" (id 1, BN_CLICKED); other commands end here too.
        if (wParam == DirButton)
            return ChooseFolder(window, wParam);
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == AboutMenuCommand)
            return ShowAboutBox(window);
        if (wParam == TargetMenuCommand)
            return ShowTargetDialog(window);
        break;
    case WM_DROPFILES:
        return DropFolder(window, wParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSA windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WndProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = DLGWINDOWEXTRA; // the dialog manager's bytes for the template
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, "Vorkanth");
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    windowClass.lpszMenuName = NULL;
    windowClass.lpszClassName = "Vorkanth";
    RegisterClassA(&windowClass);
}

#endif
