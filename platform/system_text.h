// The program's own texts for the system's 8-bit calls.
#ifndef VORKANTH_PLATFORM_SYSTEM_TEXT_H
#define VORKANTH_PLATFORM_SYSTEM_TEXT_H

// Writes a text of the program's own, spelt in UTF-8 as the sources are, into out in the
// code page that the system's 8-bit calls and the console read: the ANSI code page on Windows
// (UTF-8 where the program's manifest took effect, Windows-1252 or another on older systems,
// which show a character they lack as "?"), unchanged elsewhere. Cut to fit size, which must
// be at least 1. Returns out.
char *SystemText(const char *utf8, char *out, int size);

#endif
