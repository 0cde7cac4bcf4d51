// The About box: the product's name, version and date and the maker's contact details.
#ifdef _WIN32

#include "app/about_box.h"

#include "app/main_window.h"

LRESULT ShowAboutBox(HWND owner)
{
    DialogBoxParamA(AppInstance, "AboutBox", owner, AboutDlgProc, 0);
    return 0;
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE; // the platform focuses the default button
    case WM_COMMAND:
        // OK or Enter (IDOK), Esc (IDCANCEL); a notification in the high word closes nothing.
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

#endif
