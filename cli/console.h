// What the text front end needs of the system around it: the terminal and the volume. One
// file per platform implements it (console_posix.cpp, console_windows.cpp).
#ifndef VORKANTH_CLI_CONSOLE_H
#define VORKANTH_CLI_CONSOLE_H

#include <stdint.h>
#include <stdio.h>

// Makes the console show what the program writes: on Windows its code page becomes the
// program's. Nothing elsewhere.
void PrepareConsole(void);

// Whether stream goes to a terminal, and its width in columns (80 when it does not tell).
int IsTerminal(FILE *stream);
int TerminalColumns(FILE *stream);

// The cluster size whose row is marked for the folder at path, after its survey: on Windows
// the one the survey found for the folder's drive; on POSIX, where a drive root names no
// volume, the allocation unit of the folder's own file system. 0 when the system does not tell.
uint32_t FolderClusterSize(const char *path);

// Whether raw bytes 0x80 to 0x9F that are no part of a UTF-8 character act as control
// characters on this system's terminals (8-bit C1 controls), and so must be escaped.
int RawC1Controls(void);

#endif
