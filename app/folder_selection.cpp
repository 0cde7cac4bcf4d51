// Choosing a folder through the shell's chooser or a drop, and surveying it.
#ifdef _WIN32

#include "app/folder_selection.h"

#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include "app/main_window.h"
#include "app/target_dialog.h"
#include "platform/system_text.h"
#include "survey/folder_survey.h"

char CurrentPath[PatternSize];
char BrowseResult[PatternSize];

static const char ChooserTitle[] = "Pfad1 auswählen";
static const char TooLongText[] = "Der Pfad ist zu lang: höchstens 255 Bytes.";

// Room for the program's own texts in the system's code page.
enum { OwnTextSize = 128 };

char *BrowseForPath(HWND owner, const char *title)
{
    BROWSEINFOA info;
    info.hwndOwner = owner;
    info.pidlRoot = NULL; // the tree starts at the desktop
    info.pszDisplayName = BrowseResult;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = NULL;
    info.lParam = 0;
    info.iImage = 0;

    BrowseResult[0] = '\0';
    LPITEMIDLIST folder = SHBrowseForFolderA(&info);
    if (folder == NULL) {
        // A cancelled chooser may leave part of a display name behind.
        memset(BrowseResult, 0, sizeof BrowseResult);
        return BrowseResult;
    }
    if (!SHGetPathFromIDListA(folder, BrowseResult))
        BrowseResult[0] = '\0'; // an item outside the file system: nothing to survey
    CoTaskMemFree(folder);
    return BrowseResult;
}

static void RefusePath(HWND window)
{
    // A drop may come while the About box or the chooser holds the window disabled. A message
    // owned by the window would enable it again on closing; owned by that box instead (the
    // window itself when none is open), it leaves the box the only way in.
    char text[OwnTextSize];
    MessageBoxA(GetLastActivePopup(window), SystemText(TooLongText, text, sizeof text),
                "Vorkanth", MB_OK | MB_ICONEXCLAMATION);
}

// The common road of a chosen and a dropped folder: show it, survey it, repaint everything.
static void SurveyChosenFolder(HWND window, const char *path)
{
    strcpy(CurrentPath, path);
    SurveyFolder(CurrentPath);
    EnableMenuItem(GetSystemMenu(window, FALSE), TargetMenuCommand, MF_BYCOMMAND | MF_ENABLED);
    InvalidateRect(window, NULL, TRUE);
}

LRESULT ChooseFolder(HWND window, WPARAM wParam)
{
    (void)wParam;
    char title[OwnTextSize];
    const char *path = BrowseForPath(window, SystemText(ChooserTitle, title, sizeof title));
    if (path[0] == '\0')
        return 0;
    if (SurveyPathLength(path) != SurveyPathFits) {
        RefusePath(window);
        return 0;
    }
    SurveyChosenFolder(window, path);
    return 0;
}

LRESULT DropFolder(HWND window, WPARAM wParam)
{
    HDROP drop = (HDROP)wParam;
    // The length first: a path cut to fit the buffer could name another folder.
    UINT length = DragQueryFileA(drop, 0, NULL, 0);
    char path[PatternSize];
    path[0] = '\0';
    if (length > 0 && length < PatternSize)
        DragQueryFileA(drop, 0, path, PatternSize);
    DragFinish(drop);

    if (length == 0)
        return 0;
    if (length >= PatternSize || SurveyPathLength(path) != SurveyPathFits) {
        RefusePath(window);
        return 0;
    }
    SurveyChosenFolder(window, path);
    return 0;
}

#endif
