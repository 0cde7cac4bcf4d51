// Choosing a folder: the "Dir" button's folder chooser, or an item dropped onto the window.
// Either way the folder becomes CurrentPath, is surveyed at once, and the window is repainted.
#ifndef VORKANTH_APP_FOLDER_SELECTION_H
#define VORKANTH_APP_FOLDER_SELECTION_H

#ifdef _WIN32

#include <windows.h>

#include "survey/folder_survey.h"

// The folder last chosen or dropped, shown in the path field; empty at start, never cleared.
extern char CurrentPath[PatternSize];

// The chooser's result: the confirmed folder's path, or empty; valid until the next call.
extern char BrowseResult[PatternSize];

// Shows the shell's folder chooser, modal to owner, with title above its tree. Returns
// BrowseResult: the chosen folder's path, or the empty string when the user cancels or the
// item has no file-system path.
char *BrowseForPath(HWND owner, const char *title);

// The "Dir" button: choose a folder and survey it. Returns 0.
LRESULT ChooseFolder(HWND window, WPARAM wParam);

// WM_DROPFILES: survey the first dropped item; wParam is the drop handle. Returns 0.
LRESULT DropFolder(HWND window, WPARAM wParam);

#endif

#endif
