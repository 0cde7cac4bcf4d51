/*
 * Runs a call while a 50 ms thread timer, dispatched by whatever message loop runs meanwhile,
 * enumerates this thread's top-level windows. It records each newly visible dialog-class window
 * once and then hands it to the action. The recorded list and the action sit in file-scope
 * pointers that are set only for the length of one watch.
 */
#include "tests/dialog_watch.h"

#include <string.h>

namespace {

std::vector<SeenDialog> *Seen;
const DialogAction *Act;

BOOL CALLBACK NoteDialog(HWND window, LPARAM)
{
    char className[64];
    GetClassNameA(window, className, sizeof className);
    // #32770 is the system dialog class; hidden windows and dialogs already recorded are passed
    // over, so a dialog still up on the next tick is acted on only once.
    if (strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    for (const SeenDialog &seen : *Seen)
        if (seen.window == window)
            return TRUE;

    SeenDialog dialog = {};
    dialog.window = window;
    char text[512];
    GetWindowTextA(window, text, sizeof text);
    dialog.title = text;
    // A message box's text is the static control with id 0xFFFF.
    if (GetDlgItemTextA(window, 0xFFFF, text, sizeof text) > 0)
        dialog.message = text;
    dialog.owner = GetWindow(window, GW_OWNER);
    dialog.ownerVisible = dialog.owner != NULL && IsWindowVisible(dialog.owner);
    dialog.ownerEnabled = dialog.owner != NULL && IsWindowEnabled(dialog.owner);
    GetWindowRect(window, &dialog.rect);
    dialog.style = GetWindowLongA(window, GWL_STYLE);
    for (HWND child = GetWindow(window, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT)) {
        GetWindowTextA(child, text, sizeof text);
        dialog.texts.push_back(text);
        GetClassNameA(child, text, sizeof text);
        dialog.classNames.push_back(text);
    }
    Seen->push_back(dialog);
    (*Act)(dialog);
    // Returning TRUE keeps the enumeration going, so several dialogs that appear together are all
    // seen.
    return TRUE;
}

void CALLBACK OnWatchTimer(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), NoteDialog, 0);
}

} // namespace

void CloseWithCancel(const SeenDialog &dialog)
{
    PostMessageA(dialog.window, WM_COMMAND, IDCANCEL, 0);
}

std::vector<SeenDialog> WatchDialogs(const std::function<void()> &call, const DialogAction &act)
{
    std::vector<SeenDialog> seen;
    Seen = &seen;
    Act = &act;
    UINT_PTR timer = SetTimer(NULL, 0, 50, OnWatchTimer);
    call();
    KillTimer(NULL, timer);
    // Only the watch's own timer messages go; a pending paint stays pending for the test.
    MSG message;
    while (PeekMessageA(&message, NULL, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    Seen = nullptr;
    Act = nullptr;
    return seen;
}
