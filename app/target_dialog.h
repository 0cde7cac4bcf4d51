// The target dialog, opened from the main window's system menu ("Ziel..."): what the last
// surveyed folder takes on one of the drives Windows offers, or on a file system and cluster
// size chosen by hand (with a capacity, for a card not at hand), and whether it fits there.
// It reads the last survey and writes nothing.
#ifndef VORKANTH_APP_TARGET_DIALOG_H
#define VORKANTH_APP_TARGET_DIALOG_H

#ifdef _WIN32

#include <windows.h>

// The command of the system menu's item "Ziel...".
enum { TargetMenuCommand = 2 };

// The dialog's controls.
enum {
    TargetDriveChoice = 101, // radio button: a drive of the list
    TargetDriveList = 102,
    TargetHandChoice = 103,  // radio button: a file system chosen by hand
    TargetFileSystem = 104,
    TargetClusterSize = 105,
    TargetCapacity = 106,    // the volume's size for a choice by hand; empty: none
    TargetFiles = 110,       // the figures: the files' clusters,
    TargetFolders = 111,     // the folders',
    TargetRecords = 112,     // the file system's own records,
    TargetSum = 113,         // their sum,
    TargetNeeded = 114,      // the most a copy needs in any order,
    TargetFree = 115,        // the free space there,
    TargetVerdict = 116,     // and "passt" or "passt nicht" with the reason
};

// Shows the modal dialog over owner until it is closed. Returns 0.
LRESULT ShowTargetDialog(HWND owner);

// The dialog's procedure; exported under this name.
extern "C" INT_PTR CALLBACK TargetDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                          LPARAM lParam);

#endif

#endif
