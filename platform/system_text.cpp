#include "platform/system_text.h"

#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

// Characters of the longest own text converted at once: the text front end's help.
enum { WideTextSize = 4096 };

// Copies text into out, cut to fit; a UTF-8 text is cut before a character, never inside one.
static char *CopyText(const char *text, char *out, int size, int utf8)
{
    size_t length = strnlen(text, (size_t)size);
    if (length == (size_t)size) {
        length = (size_t)size - 1;
        while (utf8 && length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80)
            length--;
    }
    memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

char *SystemText(const char *utf8, char *out, int size)
{
#ifdef _WIN32
    if (GetACP() != CP_UTF8) {
        wchar_t wide[WideTextSize];
        char converted[WideTextSize * 2];
        if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, WideTextSize) > 0 &&
            WideCharToMultiByte(CP_ACP, 0, wide, -1, converted, sizeof converted, NULL, NULL) > 0)
            return CopyText(converted, out, size, 0);
        out[0] = '\0'; // longer than any text of the program's own
        return out;
    }
#endif
    return CopyText(utf8, out, size, 1);
}
