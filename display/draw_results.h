// Drawing the results table into the main window.
#ifndef VORKANTH_DISPLAY_DRAW_RESULTS_H
#define VORKANTH_DISPLAY_DRAW_RESULTS_H

#ifdef _WIN32

// Draws the table of the last survey into MainWindow through a device context of its own, so
// every paint draws the whole table; erases nothing.
void DrawResults(void);

#endif

#endif
