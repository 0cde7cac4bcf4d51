// Text for the terminal: names made harmless, and the program's own words in the terminal's
// code page.
#ifndef VORKANTH_CLI_TERMINAL_TEXT_H
#define VORKANTH_CLI_TERMINAL_TEXT_H

#include <stdio.h>

#include "survey/utf8.h"

// Room for any name the front end shows once escaped: every byte of the longest example path
// may become four characters.
enum { TerminalTextSize = 4 * 520 + 1 };

// Writes text into out (size bytes) with every control character shown as a visible escape,
// so that no name can move the cursor, retitle the terminal or break the line: C0 controls
// and DEL as \n, \r, \t or \xNN; C1 controls (U+0080 to U+009F) and the line and paragraph
// separators as \uNNNN; where utf8 (NamesInUtf8) says names are UTF-8, every byte that is no
// part of a UTF-8 character as \xNN. Everything else, backslashes and the bytes of a code page
// where names are in one, stays as it is. Cut at a character's edge to fit. Returns the length.
// Every name the text output shows goes through it.
int TerminalText(const char *text, int utf8, char *out, int size);

// The columns a terminal gives a character: 0 for combining and zero-width ones, 2 for wide
// East Asian ones and pictographs, else 1.
int CharacterColumns(unsigned codePoint);

// Cuts text where it would pass the given columns of a terminal (each UTF-8 character as
// CharacterColumns says; a byte that is no part of one takes one). Returns the new length.
int CutToColumns(char *text, int columns);

// The program's own words, spelt in UTF-8 in the sources, in the code page the terminal gets
// (see SystemText), in buffer (size bytes). Returns buffer.
const char *OwnWords(const char *utf8, char *buffer, int size);

// The longest format Say takes, in bytes.
enum { SayFormatSize = 1024 };

#ifdef __MINGW32__
#define SAY_FORMAT __attribute__((format(gnu_printf, 2, 3)))
#else
#define SAY_FORMAT __attribute__((format(printf, 2, 3)))
#endif

// Writes format, the program's own words spelt in UTF-8 with printf's conversions, in the code
// page the terminal gets; what the conversions insert goes in as it is (names as the system
// gave them, figures, words already converted).
void Say(FILE *out, const char *format, ...) SAY_FORMAT;

#endif
