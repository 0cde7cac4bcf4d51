// Reading a compiled dialog template (the standard format) back from a module's resources.
#ifndef VORKANTH_TESTS_DIALOG_TEMPLATE_H
#define VORKANTH_TESTS_DIALOG_TEMPLATE_H

#include <windows.h>

#include <string>
#include <vector>

struct TemplateItem {
    DWORD style, exStyle;
    short x, y, cx, cy;
    int id;                 // as signed: 65535 reads as -1
    std::string className;  // "BUTTON", "STATIC", ... for the predefined atoms
    std::string text;       // in the ANSI code page
};

struct DialogTemplate {
    bool found;
    DWORD style, exStyle;
    short x, y, cx, cy;
    std::string menu, className, caption;
    int pointSize;          // -1 without DS_SETFONT
    std::string fontName;
    std::vector<TemplateItem> items;
};

DialogTemplate ReadDialogTemplate(HMODULE module, const char *name);

#endif
