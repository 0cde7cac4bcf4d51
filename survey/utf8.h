// The one reader of UTF-8 that every part uses: the models counting a name's UTF-16 units, the
// escaping of names for a terminal, the JSON.
#ifndef VORKANTH_SURVEY_UTF8_H
#define VORKANTH_SURVEY_UTF8_H

// Length of the UTF-8 character that starts at text (1 to 4), with its code point; 0 when the
// bytes there are no well-formed UTF-8: overlong, a surrogate, beyond Unicode, cut short (a
// terminating zero ends any sequence) or a stray byte.
int Utf8Character(const unsigned char *text, unsigned *codePoint);

#endif
