// Choosing a folder through the shell's chooser or a drop, and surveying it.
#ifdef _WIN32

#include "app/folder_selection.h"

#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include "app/main_window.h"
#include "survey/folder_survey.h"

char BrowseResult[260];

// Paths are at most 259 characters; the survey takes at most 255 without a trailing "\".
enum { PathSize = 260 };

static const char ChooserTitle[] = "Pfad1 ausw\xE4hlen";
static const char TooLongText[] = "Der Pfad ist zu lang: h\xF6" "chstens 255 Zeichen.";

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

// Whether the survey takes path: at most 255 characters, not counting a trailing "\".
static int FitsSurvey(const char *path)
{
    size_t length = strlen(path);
    if (length > 0 && path[length - 1] == '\\')
        length--;
    return length <= SurveyPathLimit;
}

static void RefusePath(HWND window)
{
    // A drop may come while the About box or the chooser holds the window disabled. A message
    // owned by the window would enable it again on closing; owned by that box instead (the
    // window itself when none is open), it leaves the box the only way in.
    MessageBoxA(GetLastActivePopup(window), TooLongText, "Vorkanth", MB_OK | MB_ICONEXCLAMATION);
}

// The common road of a chosen and a dropped folder: show it, survey it, repaint everything.
static void SurveyChosenFolder(HWND window, const char *path)
{
    strcpy(CurrentPath, path);
    SurveyFolder(CurrentPath);
    InvalidateRect(window, NULL, TRUE);
}

LRESULT ChooseFolder(HWND window, WPARAM wParam)
{
    (void)wParam;
    const char *path = BrowseForPath(window, ChooserTitle);
    if (path[0] == '\0')
        return 0;
    if (!FitsSurvey(path)) {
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
    char path[PathSize];
    path[0] = '\0';
    if (length > 0 && length < PathSize)
        DragQueryFileA(drop, 0, path, PathSize);
    DragFinish(drop);

    if (length == 0)
        return 0;
    if (length >= PathSize || !FitsSurvey(path)) {
        RefusePath(window);
        return 0;
    }
    SurveyChosenFolder(window, path);
    return 0;
}

#endif
