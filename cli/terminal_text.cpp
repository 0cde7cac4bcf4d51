#include "cli/terminal_text.h"

#include <stdio.h>
#include <string.h>

#include "platform/system_text.h"

int Utf8Character(const unsigned char *text, unsigned *codePoint)
{
    unsigned char lead = text[0];
    int length;
    unsigned value;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    for (int i = 1; i < length; i++) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (text[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are no characters.
    static const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    *codePoint = value;
    return length;
}

int TerminalText(const char *text, int rawC1, char *out, int size)
{
    const unsigned char *in = (const unsigned char *)text;
    int used = 0;
    while (*in != '\0') {
        char escape[8];
        const char *piece = escape;
        int pieceLength;
        unsigned codePoint = 0;
        int length = Utf8Character(in, &codePoint);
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
            if (rawC1 && *in >= 0x80 && *in <= 0x9F) {
                pieceLength = snprintf(escape, sizeof escape, "\\x%02X", *in);
            } else {
                piece = (const char *)in;
                pieceLength = 1;
            }
        } else {
            piece = (const char *)in;
            pieceLength = length;
        }
        if (used + pieceLength >= size)
            break;
        memcpy(out + used, piece, (size_t)pieceLength);
        used += pieceLength;
        in += length;
    }
    out[used] = '\0';
    return used;
}

int CutToColumns(char *text, int columns)
{
    const unsigned char *in = (const unsigned char *)text;
    int at = 0;
    for (int column = 0; in[at] != '\0' && column < columns; column++) {
        unsigned codePoint;
        int length = Utf8Character(in + at, &codePoint);
        at += length > 0 ? length : 1;
    }
    text[at] = '\0';
    return at;
}

// Buffers that take turns, enough for the words of one line; the help is the longest text.
enum { OwnTextBuffers = 4, OwnTextSize = 4096 };

const char *OwnText(const char *utf8)
{
    static char buffers[OwnTextBuffers][OwnTextSize];
    static int next;
    char *buffer = buffers[next];
    next = (next + 1) % OwnTextBuffers;
    return SystemText(utf8, buffer, OwnTextSize);
}
