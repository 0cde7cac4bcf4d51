/*
 * Walks a DLGTEMPLATE resource in order. It reads the fixed header, then the variable-length menu,
 * class, caption and optional font fields. It then reads each item's DLGITEMTEMPLATE at a
 * four-byte boundary, followed by its class, its text and a skipped creation-data block. A WORD
 * cursor is passed by reference, so each field reader advances it past what it read.
 */
#include "tests/dialog_template.h"

namespace {

std::string Narrow(const WCHAR *text)
{
    char buffer[512];
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    // A failed conversion, such as a text longer than 511 bytes in the ANSI code page, gives the
    // empty string.
    return length > 0 ? std::string(buffer) : std::string();
}

// A name or ordinal field: 0 for none, 0xFFFF and an ordinal, or a zero-terminated string.
std::string ReadNameOrOrdinal(const WORD *&at)
{
    if (*at == 0) {
        at++;
        return "";
    }
    if (*at == 0xFFFF) {
        WORD ordinal = at[1];
        at += 2;
        switch (ordinal) {
        case 0x0080: return "BUTTON";
        case 0x0081: return "EDIT";
        case 0x0082: return "STATIC";
        case 0x0083: return "LISTBOX";
        case 0x0084: return "SCROLLBAR";
        case 0x0085: return "COMBOBOX";
        }
        // Other ordinals read as "#" and the number: 0x0086 reads as "#134".
        return "#" + std::to_string(ordinal);
    }
    std::string text = Narrow((const WCHAR *)at);
    // The cursor moves past the UTF-16 string and its terminating zero, whatever the conversion
    // gave.
    while (*at != 0)
        at++;
    at++;
    return text;
}

const WORD *AlignToDword(const WORD *at)
{
    // Rounds the address up to a multiple of 4: 0x1006 becomes 0x1008, and 0x1008 stays.
    return (const WORD *)(((uintptr_t)at + 3) & ~(uintptr_t)3);
}

} // namespace

DialogTemplate ReadDialogTemplate(HMODULE module, const char *name)
{
    DialogTemplate result = {};
    HRSRC resource = FindResourceA(module, name, (LPCSTR)RT_DIALOG);
    if (resource == NULL)
        return result;
    const DLGTEMPLATE *header = (const DLGTEMPLATE *)LockResource(LoadResource(module, resource));
    result.found = true;
    result.style = header->style;
    result.exStyle = header->dwExtendedStyle;
    result.x = header->x;
    result.y = header->y;
    result.cx = header->cx;
    result.cy = header->cy;

    const WORD *at = (const WORD *)(header + 1);
    result.menu = ReadNameOrOrdinal(at);
    result.className = ReadNameOrOrdinal(at);
    result.caption = ReadNameOrOrdinal(at);
    result.pointSize = -1;
    if (header->style & DS_SETFONT) {
        result.pointSize = *at++;
        result.fontName = ReadNameOrOrdinal(at);
    }

    for (int i = 0; i < header->cdit; i++) {
        at = AlignToDword(at);
        const DLGITEMTEMPLATE *item = (const DLGITEMTEMPLATE *)at;
        TemplateItem read;
        read.style = item->style;
        read.exStyle = item->dwExtendedStyle;
        read.x = item->x;
        read.y = item->y;
        read.cx = item->cx;
        read.cy = item->cy;
        read.id = (short)item->id;
        at = (const WORD *)(item + 1);
        read.className = ReadNameOrOrdinal(at);
        read.text = ReadNameOrOrdinal(at);
        // The WORD after the text counts the bytes of creation data, which are skipped unread.
        WORD extra = *at++;
        at = (const WORD *)((const BYTE *)at + extra);
        result.items.push_back(read);
    }
    return result;
}
