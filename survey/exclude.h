// What a survey leaves out (--exclude): shell patterns, each matched against an entry's name
// and against its path below the start folder, as du's --exclude takes them. An entry that
// matches is not counted, and a folder that matches is not entered.
#ifndef VORKANTH_SURVEY_EXCLUDE_H
#define VORKANTH_SURVEY_EXCLUDE_H

#include <stddef.h>

typedef struct {
    const char *const *patterns;
    int count;
} ExcludeList;

// Whether pattern matches text whole: "*" any run of characters (separators too, as du's
// patterns), "?" any one character, "[...]" one of a set ("[!...]" or "[^...]" one not in
// it, "a-z" a range), "\" the next character as it is (on POSIX systems; on Windows it is a
// separator, and "/" and "\" match either one, and letters match in either case).
int MatchesPattern(const char *pattern, const char *text);

// Whether the entry name, at relative (its path below the start folder, the name at its end;
// name itself for an entry of the start folder), is left out by some pattern of list.
int IsExcluded(const ExcludeList *list, const char *name, const char *relative);

#endif
