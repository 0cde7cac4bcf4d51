// Watching the modal dialogs that a call opens on this thread (message boxes, the folder
// chooser, the About box): a timer that the dialogs' own message loops dispatch notes each new
// one and then acts on it, so the call returns.
#ifndef VORKANTH_TESTS_DIALOG_WATCH_H
#define VORKANTH_TESTS_DIALOG_WATCH_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct SeenDialog {
    HWND window;
    std::string title;
    std::string message;     // a message box's text, else empty
    bool ownerVisible;       // the owner was visible while the dialog was up
    HWND owner;
    bool ownerEnabled;
    RECT rect;               // the dialog's window rectangle, in screen coordinates
    LONG style;
    std::vector<std::string> texts;       // the texts of its controls
    std::vector<std::string> classNames;  // and their classes
};

// What to do with a dialog once seen; the default closes it with IDCANCEL.
typedef std::function<void(const SeenDialog &)> DialogAction;

void CloseWithCancel(const SeenDialog &dialog);

// Runs call; every dialog of this thread that appears meanwhile is recorded and handed to act.
std::vector<SeenDialog> WatchDialogs(const std::function<void()> &call,
                                     const DialogAction &act = CloseWithCancel);

#endif
