// The main window as WinMain makes it, for the tests that send it messages in-process.
#ifndef VORKANTH_TESTS_MAIN_WINDOW_FIXTURE_H
#define VORKANTH_TESTS_MAIN_WINDOW_FIXTURE_H

#include <vector>

#include "tests/dialog_watch.h"

// Registers the window class, makes MainWindow from the program's template and shows it.
// Returns the message boxes that came up while it was made (none while the logo loads).
std::vector<SeenDialog> OpenMainWindow();

// Destroys MainWindow and drops what it left in the queue, WM_QUIT among it.
void CloseMainWindow();

#endif
