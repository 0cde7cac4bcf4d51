/*
 * Decodes one UTF-8 character. The lead byte fixes the length and its payload bits, and each
 * continuation byte adds six more. The result is refused when a shorter form could hold it, when
 * it is a surrogate, or when it lies beyond U+10FFFF.
 */
#include "survey/utf8.h"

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
