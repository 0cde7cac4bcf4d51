// The program's entry: the main window, the target and About items of its system menu, and
// the one message loop. The command line is ignored.
#ifdef _WIN32

#include <windows.h>

#include "app/main_window.h"
#include "app/target_dialog.h"
#include "platform/system_text.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    (void)commandLine;
    AppInstance = instance;

    // On 32-bit Windows previous is always null: every instance registers its own class.
    if (previous == NULL)
        RegisterMainWindowClass(instance);

    MainWindow = CreateDialogParamA(instance, "Vorkanth", NULL, NULL, 0);
    if (MainWindow == NULL)
        return 1; // no window, so no WM_QUIT would ever end the loop
    ShowWindow(MainWindow, showCommand);

    // "Ziel..." after a separator of its own, greyed until a folder has been surveyed; then
    // the separator and "Über", the last item.
    HMENU systemMenu = GetSystemMenu(MainWindow, FALSE);
    AppendMenuA(systemMenu, MF_SEPARATOR, 0, NULL);
    AppendMenuA(systemMenu, MF_STRING | MF_GRAYED, TargetMenuCommand, "Ziel...");
    AppendMenuA(systemMenu, MF_SEPARATOR, 0, NULL);
    char about[16];
    AppendMenuA(systemMenu, MF_STRING, AboutMenuCommand, SystemText("Über", about, sizeof about));

    // No dialog keyboard handling: Tab, Enter and Esc do nothing in the main window.
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return (int)message.wParam;
}

#endif
