/*
 * Turns text into something a terminal shows as it is, and measures it in columns. TerminalText
 * walks the input one character at a time through Utf8Character and copies each character, or a
 * visible escape for it, whole into the caller's buffer. CharacterColumns looks a code point up in
 * two range tables, and CutToColumns uses it to cut a string in place at a column count. OwnWords
 * and Say pass the program's own UTF-8 words through SystemText before they reach the terminal.
 */
#include "cli/terminal_text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/system_text.h"

int TerminalText(const char *text, int utf8, char *out, int size)
{
    const unsigned char *in = (const unsigned char *)text;
    int used = 0;
    while (*in != '\0') {
        char escape[8];
        const char *piece = escape;
        int pieceLength;
        unsigned codePoint = 0;
        // A length of 0 is handled below as a byte that starts no UTF-8 character.
        int length = Utf8Character(in, &codePoint);
        // Only a one-byte character can be a C0 control or DEL; each becomes a two-byte named
        // escape, or four bytes such as \x1B for ESC.
        if (length == 1 && (codePoint < 0x20 || codePoint == 0x7F)) {
            if (codePoint == '\n')
                piece = "\\n";
            else if (codePoint == '\r')
                piece = "\\r";
            else if (codePoint == '\t')
                piece = "\\t";
            else
                snprintf(escape, sizeof escape, "\\x%02X", codePoint);
            pieceLength = (int)strlen(piece);
        } else if (length > 1 && ((codePoint >= 0x80 && codePoint <= 0x9F) ||
                                  codePoint == 0x2028 || codePoint == 0x2029)) {
            pieceLength = snprintf(escape, sizeof escape, "\\u%04X", codePoint);
        } else if (length == 0) {
            length = 1;
            if (utf8) {
                pieceLength = snprintf(escape, sizeof escape, "\\x%02X", *in);
            } else {
                piece = (const char *)in;
                pieceLength = 1;
            }
        } else {
            piece = (const char *)in;
            pieceLength = length;
        }
        // The >= keeps one byte for the terminator, and a piece is dropped whole rather than
        // split. With size 5 and "ab\n", "ab" takes 2 and the two-byte \n escape brings the total
        // to 4 < 5. Any further piece of even one byte would stop the copy.
        if (used + pieceLength >= size)
            break;
        memcpy(out + used, piece, (size_t)pieceLength);
        used += pieceLength;
        in += length;
    }
    out[used] = '\0';
    return used;
}

// Characters that take no column of their own (combining marks, zero-width ones), and those
// that take two (the wide and full-width ones of East Asian scripts, and pictographs), as
// terminals draw them; every other character takes one.
static const struct {
    unsigned first, last;
} ZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
}, DoubleWidth[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F3},
    {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB},
    {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F5},
    {0x26FA, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274E},
    {0x2753, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B55},
    {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
    {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF},
    {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

int CharacterColumns(unsigned codePoint)
{
    // Zero-width ranges are checked first, so a code point in both tables counts 0; each lookup
    // scans the tables linearly.
    for (const auto &range : ZeroWidth)
        if (codePoint >= range.first && codePoint <= range.last)
            return 0;
    for (const auto &range : DoubleWidth)
        if (codePoint >= range.first && codePoint <= range.last)
            return 2;
    return 1;
}

int CutToColumns(char *text, int columns)
{
    const unsigned char *in = (const unsigned char *)text;
    int at = 0;
    int used = 0;
    while (in[at] != '\0') {
        unsigned codePoint;
        int length = Utf8Character(in + at, &codePoint);
        // A byte that starts no character counts as one column and advances one byte.
        int width = length > 0 ? CharacterColumns(codePoint) : 1;
        // With columns 2 and "a" followed by a wide character, 1 + 2 = 3 > 2, so the text is cut
        // after "a" and 1 is returned.
        if (used + width > columns)
            break; // a wide character that would reach past the last column goes whole
        used += width;
        at += length > 0 ? length : 1;
    }
    // The cut is made in place, and the return value is a byte count, not a column count.
    text[at] = '\0';
    return at;
}

const char *OwnWords(const char *utf8, char *buffer, int size)
{
    return SystemText(utf8, buffer, size);
}

void Say(FILE *out, const char *format, ...)
{
    char converted[SayFormatSize];
    // Only the format is converted; vfprintf writes the values for its conversions as given.
    SystemText(format, converted, sizeof converted);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(out, converted, arguments);
    va_end(arguments);
}
